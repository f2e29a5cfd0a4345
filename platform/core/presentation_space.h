// Presentation spaces.
//
// Every Gpi call records a primitive (fill, colour, move, line, text at a
// baseline point) in device pixels with the origin at the lower-left corner.
// A presentation space of a window is presented with PsPresentPS: it is
// rasterised into an off-screen image on the calling thread and handed to
// the window, which only blits it. The recorded primitives stay readable
// until the next pass starts, for tests and for other outputs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/graphics/recording.h"
#include "platform/types.h"

struct FONTMETRICS {
  char szFamilyname[32];
  char szFacename[32];
  LONG lEmHeight;
  LONG lXHeight;
  LONG lMaxAscender;
  LONG lMaxDescender;
  LONG lLowerCaseAscent;
  LONG lLowerCaseDescent;
  LONG lInternalLeading;
  LONG lExternalLeading;
  LONG lAveCharWidth;
  LONG lMaxCharInc;
  LONG lEmInc;
  LONG lMaxBaselineExt;
  LONG reserved[32];
};

HPS WinGetPS(HWND hwnd);
BOOL WinReleasePS(HPS hps);

// A presentation space released when it goes out of scope.
class PsGuard {
 public:
  explicit PsGuard(HPS hps) : hps_(hps) {}
  ~PsGuard() {
    if (hps_ != nullptr) WinReleasePS(hps_);
  }
  PsGuard(const PsGuard&) = delete;
  PsGuard& operator=(const PsGuard&) = delete;
  HPS Get() const { return hps_; }

 private:
  HPS hps_;
};
// A presentation space drawing into a plain image of the given size, tied
// to no window (batch output, tests).
HPS GpiCreateMemoryPS(LONG width, LONG height);
// A memory presentation space whose pictures go to files: its passes are
// ended with PsEndPass and written by the picture writers, which rasterise
// a PNG's pass straight into palette indexes. The memory of that picture,
// and room for `primitives` primitives of the first pass (for PsReserve),
// are mapped on another thread meanwhile.
HPS PsCreateFilePS(LONG width, LONG height, std::size_t primitives = 0);

BOOL WinFillRect(HPS hps, const RECTL* rect, LONG color);
BOOL GpiSetColor(HPS hps, LONG color);
BOOL GpiMove(HPS hps, const POINTL* point);
LONG GpiLine(HPS hps, const POINTL* point);
LONG GpiCharStringAt(HPS hps, const POINTL* point, LONG count, PCSZ text);

// Room for `ops` primitives in the pass being recorded, so that a long pass
// allocates its store once instead of growing it step by step.
void PsReserve(HPS hps, std::size_t ops);
BOOL GpiQueryFontMetrics(HPS hps, LONG size, FONTMETRICS* metrics);

// Ends a pass: rasterises what was recorded since the last presentation
// and, for a window's presentation space, hands the image to the window.
BOOL PsPresentPS(HPS hps);

// Ends a pass without rasterising it, for outputs made from the recorded
// primitives alone (SVG): the pass becomes the last presented one for
// PsRecorded, and the last image stays as it was.
BOOL PsEndPass(HPS hps);

// What the presentation space recorded in its current pass (before
// PsPresentPS) or its last presented pass.
const PsRecording& PsRecorded(HPS hps);

// The pixels of the last presented pass, for a memory presentation space.
// A window's presentation space hands its pixels to the window when
// presented and keeps a recycled buffer in their place.
const PsImage& PsLastImage(HPS hps);

// Whether the last pass was presented (rather than ended with PsEndPass).
bool PsPassPresented(HPS hps);
// The image of the last pass, presented or ended: the pass is rasterised
// now when it was ended without presenting it.
const PsImage& PsPassImage(HPS hps);

// The last pass rasterised now as palette indexes, without an image; null
// when some part of it meets more than 256 colours.
struct IndexedPicture;
const IndexedPicture* PsPassIndexed(HPS hps);

// Whether an image buffer with room for `capacity` pixels is far larger
// than the `pixels` a picture needs: twice as large and larger by more than
// a few megabytes. Such a buffer is freed rather than reused, so that a
// window made much smaller gives its memory back.
bool PsBufferOversized(std::size_t capacity, std::size_t pixels);

// Hands memory the heap holds free back to the system, after large buffers
// were freed.
void PsReturnFreedMemory();
