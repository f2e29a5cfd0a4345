// The shared state right after start-up.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>

#include "data/shared.h"

TEST(StartupState, BuiltInDataSet) {
  ResetSharedState();
  LoadDefaultDataSet();
  EXPECT_EQ(RowCount, 2048);
  EXPECT_EQ(PointCount, 2048);
  EXPECT_EQ(SeriesCount, 1);
  EXPECT_EQ(Transformed, 0);
  EXPECT_DOUBLE_EQ(DataTable[0][0], -6.283185307179586);
  EXPECT_DOUBLE_EQ(DataTable[0][2047], 6.283185307179586);
  EXPECT_NEAR(DataTable[0][1023], -0.0030695, 1e-7);
  EXPECT_NEAR(DataTable[0][1024], 0.0030695, 1e-7);
  for (int i = 0; i < RowCount; ++i) ASSERT_NE(DataTable[0][i], 0.0);
  EXPECT_NEAR(DataTable[0][1] - DataTable[0][0], 0.0061389, 1e-7);
  EXPECT_NEAR(DataTable[1][1791], -0.9999997, 1e-7);
  EXPECT_NEAR(DataTable[1][256], 0.9999997, 1e-7);
  for (int i = 0; i < RowCount; ++i) ASSERT_EQ(RowValueCounts[i], 2);
  for (int i = 0; i < kColumns; ++i) EXPECT_EQ(ColorTable[i], i + 1);
  EXPECT_EQ(BackgroundColor, 8);
}

// Versions that differ only by rows appended form one lineage, so that what
// was kept for the shorter one (the drawing index) can be extended; any
// other write starts a new lineage.
TEST(DataColumns, AppendsKeepTheLineageOtherWritesStartANewOne) {
  DataColumns table;
  table.Reset(10000, 2, 1.0);
  const std::uint64_t lineage = table.Lineage();
  EXPECT_EQ(lineage, table.Serial());
  const std::uint64_t before = table.Serial();
  table.ForAppend(1)[9999] = 2.0;
  EXPECT_NE(table.Serial(), before);
  EXPECT_EQ(table.Lineage(), lineage);
  table.Reserve(20000);
  EXPECT_EQ(table.Lineage(), lineage);
  {
    // Appended to a held column while a pass holds the version: in place,
    // behind the holder's rows, with a new serial.
    const std::shared_ptr<const DataBlock> held = table.Version();
    const std::uint64_t serial = table.Serial();
    table.ForAppend(1)[12000] = 4.0;
    EXPECT_EQ(table.Version(), held);
    EXPECT_NE(table.Serial(), serial);
    EXPECT_EQ(table.Lineage(), lineage);
    EXPECT_EQ(held->columns[1][0], 1.0);
  }
  {
    // A column not held yet: a copy, in the same lineage.
    const std::shared_ptr<const DataBlock> held = table.Version();
    table.ForAppend(2)[15000] = 3.0;  // a column not held before is made, its cells missing
    EXPECT_NE(table.Version(), held);
    EXPECT_EQ(table.Lineage(), lineage);
    EXPECT_TRUE(std::isnan(table.Column(2)[0]));
  }
  table[1][0] = 5.0;
  EXPECT_NE(table.Lineage(), lineage);
  EXPECT_EQ(table.Lineage(), table.Serial());
  const std::uint64_t written = table.Lineage();
  table.Adopt(std::make_shared<DataBlock>(*table.Version()));
  EXPECT_NE(table.Lineage(), written);
}

// A table grown keeps its cells and zeroes the new ones, also where the
// copy of a long table is shared among threads.
TEST(DataColumns, GrowingKeepsTheCellsAndZeroesTheNewOnes) {
  for (const std::size_t rows : {std::size_t{10000}, std::size_t{1500000}}) {
    DataColumns table;
    table.Reset(rows, 2, 1.0);
    for (std::size_t r = 0; r < rows; r += 997) table[1][r] = static_cast<double>(r);
    table.Reserve(rows * 5 / 3);
    ASSERT_EQ(table.Rows(), rows * 5 / 3);
    EXPECT_EQ(table.Column(2), nullptr);  // a column not held stays so
    for (std::size_t r = 0; r < table.Rows(); ++r) {
      const double x = r < rows ? 1.0 : 0.0, y = r >= rows      ? 0.0
                                                 : r % 997 == 0 ? static_cast<double>(r)
                                                                : 1.0;
      ASSERT_EQ(table.Column(0)[r], x) << rows << " rows, row " << r;
      ASSERT_EQ(table.Column(1)[r], y) << rows << " rows, row " << r;
    }
  }
}

// A grown column keeps room to grow, so the next growth, with no pass
// holding the version, happens in place: nothing copied, the new cells
// zeroed, the lineage kept. A held version is never changed under its
// holder.
TEST(DataColumns, GrowsInPlaceWhereTheColumnsHaveRoom) {
  DataColumns table;
  table.Reset(10000, 2, 1.0);
  const std::uint64_t lineage = table.Lineage();
  table.Reserve(12000);  // copied: the reset columns had no room
  const double* x = table.Column(0);
  table.ForAppend(1)[11999] = 7.0;
  const std::uint64_t serial = table.Serial();
  table.Reserve(15000);
  EXPECT_EQ(table.Column(0), x);
  EXPECT_EQ(table.Rows(), 15000u);
  EXPECT_NE(table.Serial(), serial);
  EXPECT_EQ(table.Lineage(), lineage);
  EXPECT_EQ(table.Column(1)[9999], 1.0);
  EXPECT_EQ(table.Column(1)[11999], 7.0);
  for (std::size_t r = 12000; r < 15000; ++r) ASSERT_EQ(table.Column(1)[r], 0.0) << r;

  const std::shared_ptr<const DataBlock> held = table.Version();
  table.Reserve(16000);
  EXPECT_NE(table.Column(0), x);
  EXPECT_EQ(held->rows, 15000u);
  EXPECT_EQ(held->columns[0].data(), x);
  EXPECT_EQ(table.Column(1)[11999], 7.0);
  EXPECT_EQ(table.Column(1)[15999], 0.0);
  EXPECT_EQ(table.Lineage(), lineage);
}
