// The shared tables and state of the program: fixed-size, process-wide,
// living for the whole run.
//
// Threads: the main thread makes every change; the render thread reads the
// items it draws from only while it holds SharedDataLock, copying them into
// its own snapshot. So every write to an item the render thread reads
// (marked [R]) is made under SharedDataLock, never across a message box or
// file dialog. Items not marked [R] belong to the main thread alone.
#pragma once

#include <atomic>
#include <mutex>

#include "data/data_set.h"
#include "platform/types.h"

constexpr int kMaxSeries = 9;       // y series at most
constexpr int kTokenSlots = 20;     // tokens a line buffer holds
constexpr int kTokenChars = 318;    // a token of 317 characters ("%f" of -DBL_MAX) and its terminator
constexpr int kTitleChars = 128;    // TitleBuffer
constexpr int kPathChars = 260;     // LastLoadedPath
constexpr int kMessageChars = 128;  // MessageText
constexpr int kDefaultRows = 2048;  // rows of the built-in data set

// Guards every item the render thread reads.
extern std::mutex SharedDataLock;

// ---------------------------------------------------------------------------
// Tables
// ---------------------------------------------------------------------------
// The tables are sized for the data set they hold (data/data_set.h); the
// render thread draws from a version of DataTable that no change touches.
extern DataColumns DataTable;  // [R] column 0 x, columns 1..9 the series
extern WorkColumns WorkTable;  // transform scratch, interleaved spectra

// ---------------------------------------------------------------------------
// Counts
// ---------------------------------------------------------------------------
extern int RowCount;                // [R] valid rows, at most DataTable.Rows()
extern int SeriesCount;             // [R] y series, <= 9; -1 after a file without values
extern int PointCount;              // [R] point count of the current transform state
extern int SavedRowCount;           // RowCount at the last FFT
extern int TransformLength;         // length of the kept spectra, 0 when none
extern ValueCounts RowValueCounts;  // values of the line each row came from
extern unsigned long DataEdits;     // tools that changed the data so far (main thread)

// ---------------------------------------------------------------------------
// Flags, options and filter parameters
// ---------------------------------------------------------------------------
extern int Transformed;       // [R] the data show a spectrum
extern int YLog;              // [R] "Y Log"
extern int ScaleEachCol;      // [R] "Scale Each Col"
extern int ReadSingleCol;     // "Read Single Col"
extern int LinearSmoothing;   // "Linear Smoothing"
extern int LowFreq;           // [R] "Low Freq"
extern int HiFreq;            // [R] "Hi Freq"
extern int Threshold;         // [R] "Threshold"
extern double SpectrumMax;    // largest spectrum value of the last FFT
extern double SpectrumScale;  // display divisor of the spectrum

// The spectrum as a signal is read: display options of the View menu, and
// what the last FFT left for them. They change the picture only.
extern DataColumns SpectrumImag;  // [R] Im X / SpectrumScale of each bin, sized as DataTable; 0 where unknown
extern double SpectrumBinWidth;   // [R] frequency of one bin, 1 / (n dx) of the last FFT; 0 when unknown
extern int SpectrumMagnitude;     // [R] View > Spectrum Magnitude: bins show |X| / SpectrumScale
extern int FrequencyAxis;         // [R] View > Frequency Axis: x is the bin's frequency

// ---------------------------------------------------------------------------
// Colours: indices of the default colour table
// ---------------------------------------------------------------------------
extern int ColorTable[kColumns];  // [R] 0 the grid, 1..9 the series
extern int BackgroundColor;       // [R]

// ---------------------------------------------------------------------------
// The view: the ranges the plot shows, or the full picture of the data
// ---------------------------------------------------------------------------
struct PlotView {
  int zoomed;         // 0: the full view, the ranges below unused
  double xMin, xMax;  // data x; the bin number in spectrum mode
  double yMin, yMax;  // series 1's scale; its natural logarithm under Y Log
  int yLog;           // the Y Log the y range was taken under
};
extern PlotView View;  // [R]
// Counts the view changes the window asks to be drawn; the render thread
// skips a queued view pass once a newer one is asked for.
extern std::atomic<unsigned> ViewSerial;

// ---------------------------------------------------------------------------
// Scratch owned by one routine
// ---------------------------------------------------------------------------
extern char TokenBuffer[kTokenSlots][kTokenChars];
extern char MessageText[kMessageChars];

// ---------------------------------------------------------------------------
// Text buffers and file state
// ---------------------------------------------------------------------------
extern char LastLoadedPath[kPathChars];
extern void* FileImage;
extern unsigned long FileImageSize;
extern ATOM LastPathAtom;

// ---------------------------------------------------------------------------
// The program's windows, queues and threads, and the title buffer: one
// state, set up by start-up and read by every layer
// ---------------------------------------------------------------------------
struct AppState {
  HAB AnchorBlock = 0;
  HWND FrameWindow = nullptr;
  HWND ClientWindow = nullptr;
  HWND ToolsDialog = nullptr;
  std::atomic<HMQ> RenderQueue{nullptr};  // set by the render thread, read by senders
  TID RenderThreadId = 0;
  HATOMTBL AtomTable = nullptr;
  void* ScratchPool = nullptr;
  char TitleBuffer[kTitleChars] = {};
};
extern AppState App;
// Set when the client window is destroyed: the render thread draws no more,
// and a pass it is drawing ends early, so that the program ends at once
// even while the thread gets no processor time at its idle priority.
extern std::atomic<bool> ClosingDown;

// ---------------------------------------------------------------------------
// Window metrics, written by the client window
// ---------------------------------------------------------------------------
extern int ClientWidth;   // [R]
extern int ClientHeight;  // [R]
extern int CharHeight;    // [R]
extern int CharWidth;     // [R]

// Puts the data items above back to their values before start-up: zero
// tables, RowCount 2048, BackgroundColor 8, options 0, an empty title
// buffer and no frame, client or Tools window. The anchor block, the queues,
// the atom table and the scratch pool stay: they belong to the run.
void ResetSharedState();

// The full view again; with SharedDataLock held. Loading a file and every
// tool that changes the data call it.
void ResetViewLocked();

// The built-in data set: 2048 points of sin x over [-2 pi, 2 pi], one
// series, the colours 1..10; PointCount = RowCount, Transformed 0.
void LoadDefaultDataSet();
