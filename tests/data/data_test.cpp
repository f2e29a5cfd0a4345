// The shared state right after start-up.
#include <gtest/gtest.h>

#include <cmath>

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
