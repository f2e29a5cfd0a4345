// Definitions of the shared tables and state, with their initial values.
#include "data/shared.h"

#include <cmath>
#include <cstring>

#include "data/series_names.h"

// Holds the process-wide state that the main thread changes and the render thread draws from.
// ResetSharedState returns the tables, options and window handles to their start values;
// LoadDefaultDataSet fills the first RowCount rows with a sine. Both lock SharedDataLock
// themselves, so the caller must not hold it already, while ResetViewLocked relies on a caller
// that does.
std::mutex SharedDataLock;

DataColumns DataTable;
WorkColumns WorkTable;

int RowCount = kDefaultRows;
int SeriesCount = 1;
int PointCount = kDefaultRows;
int SavedRowCount = 0;
int TransformLength = 0;
ValueCounts RowValueCounts;
unsigned long DataEdits = 0;

int Transformed = 0;
int YLog = 0;
int ScaleEachCol = 0;
int ReadSingleCol = 0;
int LinearSmoothing = 0;
int LowFreq = 0;
int HiFreq = 0;
int Threshold = 0;
double SpectrumMax = 0.0;
double SpectrumScale = 0.0;
DataColumns SpectrumImag;
double SpectrumBinWidth = 0.0;
int SpectrumMagnitude = 0;
int FrequencyAxis = 0;

int ColorTable[kColumns];
int BackgroundColor = CLR_DARKGRAY;

PlotView View{};
std::atomic<unsigned> ViewSerial{0};

char TokenBuffer[kTokenSlots][kTokenChars];
char MessageText[kMessageChars];

char LastLoadedPath[kPathChars];
void* FileImage = nullptr;
unsigned long FileImageSize = 0;
ATOM LastPathAtom = 0;

AppState App;
std::atomic<bool> ClosingDown{false};

int ClientWidth = 0;
int ClientHeight = 0;
int CharHeight = 0;
int CharWidth = 0;

void ResetSharedState() {
  std::lock_guard<std::mutex> guard(SharedDataLock);
  DataTable.Clear();
  WorkTable.Clear();
  RowValueCounts.Clear();
  std::memset(ColorTable, 0, sizeof ColorTable);
  // These 2048 rows fit the tables just cleared, whose columns hold kMaxRows = 4097 cells.
  RowCount = kDefaultRows;
  SeriesCount = 1;
  PointCount = kDefaultRows;
  SavedRowCount = 0;
  TransformLength = 0;
  Transformed = YLog = ScaleEachCol = ReadSingleCol = LinearSmoothing = 0;
  LowFreq = HiFreq = Threshold = 0;
  SpectrumMax = SpectrumScale = 0.0;
  SpectrumImag.Clear();
  SpectrumBinWidth = 0.0;
  SpectrumMagnitude = FrequencyAxis = 0;
  BackgroundColor = CLR_DARKGRAY;
  App.TitleBuffer[0] = '\0';
  LastLoadedPath[0] = '\0';
  MessageText[0] = '\0';
  LastPathAtom = 0;
  App.FrameWindow = App.ClientWindow = App.ToolsDialog = nullptr;
  ClosingDown.store(false);
  View = PlotView{};
  ClearSeriesNamesLocked();
  ShowLegend = 0;
  XHoldsTimes = 0;
}

// Clears the flag alone; the ranges keep their old numbers, unused while zoomed is 0.
void ResetViewLocked() { View.zoomed = 0; }

void LoadDefaultDataSet() {
  constexpr double kPi = 3.141592653589793;
  std::lock_guard<std::mutex> guard(SharedDataLock);
  PointCount = RowCount;
  Transformed = 0;
  XHoldsTimes = 0;
  for (int i = 0; i < RowCount; ++i) {
    // Dividing by RowCount - 1 includes both ends: with 2048 rows, row 0 gives -2 pi and row 2047
    // gives 2 pi.
    DataTable[0][i] = (4.0 * kPi * i) / (RowCount - 1) + (-2.0 * kPi);
    DataTable[1][i] = std::sin(DataTable[0][i]);
    // The count includes x, so one series makes two.
    RowValueCounts[i] = 2;
  }
  SeriesCount = 1;
  for (int i = 0; i < kColumns; ++i) ColorTable[i] = i + 1;
}
