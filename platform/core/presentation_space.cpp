// Presentation spaces: recording of Gpi calls and their presentation.
#include "platform/core/presentation_space.h"

#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <future>
#include <mutex>
#include <system_error>

#include "platform/core/window_rec.h"
#include "platform/graphics/default_font.h"
#include "platform/graphics/raster.h"

struct PresentationSpace {
  HWND window = nullptr;  // null for a memory presentation space
  LONG memoryWidth = 0;
  LONG memoryHeight = 0;
  PsRecording current;    // the pass being recorded
  PsRecording presented;  // the last presented pass
  POINTL position{0, 0};
  // The font is taken at its first use, so that a memory presentation
  // space can be made while the default font is still being built.
  std::shared_ptr<const GlyphAtlas> font;
  bool fontTaken = false;
  PsImage image;
  bool imageCurrent = false;  // image holds the presented pass
  RasterScratch scratch;
  IndexedPicture indexed;
  // A file presentation space's picture memory, mapped on another thread
  // while the caller records its first pass.
  std::future<IndexedPicture> preparedIndexes;
  std::future<std::vector<PsPrimitive>> preparedOps;  // room for the first pass's primitives
};

namespace {

constexpr std::size_t kPreparedBytes = 512 * 1024;  // smaller pictures gain nothing from it

constexpr unsigned kMemoryHelpers = 3;  // threads besides the caller's for a memory pass

constexpr std::size_t kWriteAhead = 16;  // primitives from a store to the one whose memory is asked for

const GlyphAtlas* FontOf(HPS hps) {
  if (!hps->fontTaken) {
    hps->font = PsDefaultFont();
    hps->fontTaken = true;
  }
  return hps->font.get();
}

// Asks for the cache line at `address` to be brought in for writing; it is
// not read. x86's own hint takes the line for writing, where the generic one
// would only share it.
inline void PrefetchForWriting(std::uintptr_t address) {
#if defined(__x86_64__) || defined(__i386__)
  __asm__ __volatile__("prefetchw %0" ::"m"(*reinterpret_cast<const char*>(address)));
#else
  __builtin_prefetch(reinterpret_cast<const void*>(address), 1);
#endif
}

void Record(HPS hps, PsOp op, LONG a, POINTL p, POINTL q) {
  std::vector<PsPrimitive>& ops = hps->current.ops;
  // When several threads rasterised the last pass, they read the
  // primitives' memory: a store there waits for the line to leave their
  // caches, which was most of the cost of recording. The line a few
  // primitives ahead is asked for meanwhile, once a line (two primitives).
  if (hps->scratch.threads > 1 && (ops.size() & 1) == 0 && ops.size() + kWriteAhead < ops.capacity())
    PrefetchForWriting(reinterpret_cast<std::uintptr_t>(ops.data() + ops.size()) +
                       kWriteAhead * sizeof(PsPrimitive));
  ops.push_back(PsPrimitive{op, a, p, q, 0, 0});
}

// The recorded pass, ended at the given size, becomes the presented one;
// the next pass starts empty.
void EndPass(HPS hps, LONG width, LONG height) {
  hps->current.width = width;
  hps->current.height = height;
  std::swap(hps->presented, hps->current);
  hps->current.ops.clear();
  hps->current.texts.clear();
}

}  // namespace

HPS WinGetPS(HWND hwnd) {
  auto* ps = new PresentationSpace;
  ps->window = hwnd == HWND_DESKTOP ? nullptr : hwnd;
  const WindowRec* w = hwnd == HWND_DESKTOP ? nullptr : WindowRecOf(hwnd);
  ps->font = (w != nullptr && w->font) ? w->font : PsDefaultFont();
  ps->fontTaken = true;
  return ps;
}

HPS GpiCreateMemoryPS(LONG width, LONG height) {
  auto* ps = new PresentationSpace;
  ps->memoryWidth = width;
  ps->memoryHeight = height;
  return ps;
}

HPS PsCreateFilePS(LONG width, LONG height, std::size_t primitives) {
  HPS ps = GpiCreateMemoryPS(width, height);
  const std::size_t area = static_cast<std::size_t>(std::max<LONG>(width, 0)) *
                           static_cast<std::size_t>(std::max<LONG>(height, 0));
  if (area < kPreparedBytes) return ps;
  // The primitives' room first: the pass is recorded before it is
  // rasterised.
  std::promise<std::vector<PsPrimitive>> ops;
  std::future<std::vector<PsPrimitive>> opsReady = ops.get_future();
  try {
    ps->preparedIndexes = std::async(std::launch::async, [area, primitives, ops = std::move(ops)]() mutable {
      std::vector<PsPrimitive> room;
      if (primitives > 0 && primitives <= room.max_size()) {
        try {
          room.reserve(primitives);
          TouchPages(room.data(), primitives * sizeof(PsPrimitive));
        } catch (const std::bad_alloc&) {
          // The pass makes its own room.
        }
      }
      ops.set_value(std::move(room));
      IndexedPicture picture;
      PrepareIndexes(picture, area);
      return picture;
    });
    ps->preparedOps = std::move(opsReady);
  } catch (const std::system_error&) {
    // The first pass maps the memory itself.
  }
  return ps;
}

BOOL WinReleasePS(HPS hps) {
  delete hps;
  return TRUE;
}

BOOL WinFillRect(HPS hps, const RECTL* rect, LONG color) {
  if (hps == nullptr || rect == nullptr) return FALSE;
  Record(hps, PsOp::Fill, color, POINTL{rect->xLeft, rect->yBottom}, POINTL{rect->xRight, rect->yTop});
  return TRUE;
}

BOOL GpiSetColor(HPS hps, LONG color) {
  if (hps == nullptr) return FALSE;
  Record(hps, PsOp::Color, color, POINTL{0, 0}, POINTL{0, 0});
  return TRUE;
}

BOOL GpiMove(HPS hps, const POINTL* point) {
  if (hps == nullptr || point == nullptr) return FALSE;
  Record(hps, PsOp::Move, 0, *point, *point);
  hps->position = *point;
  return TRUE;
}

LONG GpiLine(HPS hps, const POINTL* point) {
  if (hps == nullptr || point == nullptr) return 0;
  Record(hps, PsOp::Line, 0, *point, hps->position);
  hps->position = *point;
  return 1;
}

LONG GpiCharStringAt(HPS hps, const POINTL* point, LONG count, PCSZ text) {
  if (hps == nullptr || point == nullptr || text == nullptr || count < 0) return 0;
  PsPrimitive op{PsOp::Text,
                 0,
                 *point,
                 *point,
                 static_cast<std::uint32_t>(hps->current.texts.size()),
                 static_cast<std::uint32_t>(count)};
  hps->current.texts.append(text, static_cast<std::size_t>(count));
  hps->current.ops.push_back(op);
  hps->position = *point;
  return 1;
}

void PsReserve(HPS hps, std::size_t ops) {
  if (hps == nullptr) return;
  if (hps->preparedOps.valid()) {
    std::vector<PsPrimitive> room = hps->preparedOps.get();
    if (hps->current.ops.empty() && room.capacity() > hps->current.ops.capacity())
      hps->current.ops.swap(room);
  }
  hps->current.ops.reserve(ops);
}

BOOL GpiQueryFontMetrics(HPS hps, LONG size, FONTMETRICS* metrics) {
  if (hps == nullptr || metrics == nullptr || size <= 0) return FALSE;
  FONTMETRICS fm{};
  const GlyphAtlas* font = FontOf(hps);
  // Without a font the metrics of a 10-point face at 96 dpi stand in.
  fm.lMaxAscender = font ? font->ascender : 12;
  fm.lMaxDescender = font ? font->descender : 3;
  fm.lMaxCharInc = font ? font->maxCharInc : 8;
  fm.lAveCharWidth = font ? font->averageCharWidth : 8;
  fm.lEmHeight = font ? font->emHeight : 13;
  fm.lMaxBaselineExt = fm.lMaxAscender + fm.lMaxDescender;
  std::strncpy(fm.szFacename, "Plot", sizeof fm.szFacename - 1);
  std::size_t n = static_cast<std::size_t>(size) < sizeof fm ? static_cast<std::size_t>(size) : sizeof fm;
  std::memcpy(metrics, &fm, n);
  return TRUE;
}

BOOL PsPresentPS(HPS hps) {
  if (hps == nullptr) return FALSE;
  LONG width = hps->memoryWidth, height = hps->memoryHeight;
  WindowRec* window = nullptr;
  if (hps->window != nullptr) {
    window = WindowRecOf(hps->window);
    // A window that is gone, or going, takes no more pictures: the pass is
    // dropped at once, so that the thread drawing it can end without delay.
    if (window == nullptr || window->destroying.load()) {
      EndPass(hps, 0, 0);
      return FALSE;
    }
    width = window->cx.load();
    height = window->cy.load();
  }
  // A picture much smaller than the last ones starts from fresh buffers.
  const std::size_t pixels = static_cast<std::size_t>(std::max<LONG>(width, 0)) *
                             static_cast<std::size_t>(std::max<LONG>(height, 0));
  const bool shrink = PsBufferOversized(hps->image.pixels.capacity(), pixels);
  if (shrink) {
    hps->image = PsImage{};
    hps->scratch = RasterScratch{};
  }
  // A window's pass is drawn on the render thread alone; a memory
  // presentation space (batch output) shares a large image among threads.
  RasterisePass(hps->current, FontOf(hps), width, height, hps->image, hps->scratch,
                window != nullptr ? &window->destroying : nullptr, window != nullptr ? 0 : kMemoryHelpers);
  if (shrink) PsReturnFreedMemory();
  if (window != nullptr && window->sink != nullptr && !window->destroying.load())
    window->sink->Present(hps->image);
  EndPass(hps, width, height);
  hps->imageCurrent = true;
  return TRUE;
}

BOOL PsEndPass(HPS hps) {
  if (hps == nullptr) return FALSE;
  const WindowRec* window = hps->window != nullptr ? WindowRecOf(hps->window) : nullptr;
  if (hps->window != nullptr && window == nullptr) {
    EndPass(hps, 0, 0);
    return FALSE;
  }
  EndPass(hps, window != nullptr ? window->cx.load() : hps->memoryWidth,
          window != nullptr ? window->cy.load() : hps->memoryHeight);
  hps->imageCurrent = false;
  return TRUE;
}

bool PsPassPresented(HPS hps) { return hps->imageCurrent; }

const PsImage& PsPassImage(HPS hps) {
  if (!hps->imageCurrent) {
    const PsRecording& pass = hps->presented;
    RasterisePass(pass, FontOf(hps), pass.width, pass.height, hps->image, hps->scratch, nullptr,
                  hps->window == nullptr ? kMemoryHelpers : 0);
    hps->imageCurrent = true;
  }
  return hps->image;
}

const IndexedPicture* PsPassIndexed(HPS hps) {
  if (hps->preparedIndexes.valid()) {
    IndexedPicture prepared = hps->preparedIndexes.get();
    if (prepared.capacity > hps->indexed.capacity) hps->indexed = std::move(prepared);
  }
  const PsRecording& pass = hps->presented;
  if (!RasteriseIndexed(pass, FontOf(hps), pass.width, pass.height, hps->indexed, hps->scratch,
                        hps->window == nullptr ? kMemoryHelpers : 0))
    return nullptr;
  return &hps->indexed;
}

const PsRecording& PsRecorded(HPS hps) { return hps->current.ops.empty() ? hps->presented : hps->current; }

const PsImage& PsLastImage(HPS hps) { return hps->image; }

bool PsBufferOversized(std::size_t capacity, std::size_t pixels) {
  constexpr std::size_t kSlack = (4u << 20) / sizeof(std::uint32_t);  // 4 MiB of pixels
  return capacity > 2 * pixels && capacity - pixels > kSlack;
}

void PsReturnFreedMemory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}
