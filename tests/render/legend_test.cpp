// The legend step of the drawing pass: off, or without names, it draws
// nothing; on, each named series gets its line and name in its colour,
// inside the plot's top right corner.
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "data/series_names.h"
#include "data/shared.h"
#include "platform/core/presentation_space.h"
#include "render/draw_plot.h"

namespace {

struct Label {
  std::string text;
  POINTL at;
  LONG color;
};

// Every text the pass draws with the colour it is drawn in.
std::vector<Label> DrawLabels() {
  HPS hps = GpiCreateMemoryPS(600, 400);
  DrawPlot(hps);
  const PsRecording& r = PsRecorded(hps);
  std::vector<Label> labels;
  LONG color = 0;
  for (const PsPrimitive& op : r.ops) {
    if (op.op == PsOp::Color) color = op.a;
    if (op.op == PsOp::Text) labels.push_back({r.TextOf(op), op.p, color});
  }
  WinReleasePS(hps);
  return labels;
}

const Label* Find(const std::vector<Label>& labels, const char* text) {
  for (const Label& l : labels)
    if (l.text == text) return &l;
  return nullptr;
}

class LegendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSharedState();
    LoadDefaultDataSet();
    std::lock_guard<std::mutex> guard(SharedDataLock);
    ClientWidth = 600;
    ClientHeight = 400;
    CharHeight = 12;
    CharWidth = 10;
    SeriesCount = 3;
    for (int r = 0; r < RowCount; ++r) DataTable[2][r] = DataTable[3][r] = DataTable[1][r];
    std::strcpy(SeriesNames[0], "co2");
    std::strcpy(SeriesNames[2], "Temp (C)");
  }
};

TEST_F(LegendTest, OffOrWithoutNamesDrawsNothing) {
  EXPECT_EQ(Find(DrawLabels(), "co2"), nullptr);
  {
    std::lock_guard<std::mutex> guard(SharedDataLock);
    ShowLegend = 1;
    ClearSeriesNamesLocked();
  }
  EXPECT_EQ(Find(DrawLabels(), "co2"), nullptr);
}

TEST_F(LegendTest, NamedSeriesInTheirColoursAtTheTopRight) {
  {
    std::lock_guard<std::mutex> guard(SharedDataLock);
    ShowLegend = 1;
  }
  const std::vector<Label> labels = DrawLabels();
  const Label* first = Find(labels, "co2");
  const Label* third = Find(labels, "Temp (C)");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(first->color, ColorTable[1]);
  EXPECT_EQ(third->color, ColorTable[3]);
  EXPECT_EQ(first->at.x, third->at.x);  // one column, names left-aligned
  EXPECT_GT(first->at.y, third->at.y);  // series order, downwards
  EXPECT_GT(first->at.x, 600 / 2);
  EXPECT_GT(first->at.y, 400 / 2);
  EXPECT_LE(first->at.x + 8 * 10, 600);  // the widest name fits in the client
}

}  // namespace
