/*
 * Keeps, per mip level, a list of bitmaps under one lock: the first entry is the level's native
 * bitmap from CreateLevel, and any later ones are copies converted by CloneAs into another format
 * or class. GetMipLevel grows the level list on demand, makes the native bitmap on the first
 * request, and then returns a matching entry or caches a new conversion. The system store reads a
 * native level where it can; otherwise it halves the level above, which it fetches back through
 * GetMipLevel. The wrapper store hands its single bitmap out as level 0. HalveBitmap does the
 * halving with a 1-2-1 filter, and LevelForSize picks a level for a target size.
 */
#include "imaging/bitmap_store.h"

#include <algorithm>
#include <mutex>
#include <string>

namespace zel {

TBitmapStore::TBitmapStore(TString name, int width, int height, TCommonPixelFormat* format)
    : fName(std::move(name)), fWidth(width), fHeight(height), fFormat(format) {}

// Bitmaps go before the companions, which may describe them.
TBitmapStore::~TBitmapStore() {
  fLevels.clear();
  fAttached.clear();
}

void TBitmapStore::Attach(std::unique_ptr<TObj> object) {
  std::lock_guard guard(fLock);
  fAttached.push_back(std::move(object));
}

int TBitmapStore::CachedBitmapCount(int level) const {
  // The method is const but still takes the lock, hence the cast.
  std::lock_guard guard(const_cast<TCriticalSection&>(fLock));
  // A level outside the list counts zero bitmaps and is not created.
  if (level < 0 || static_cast<size_t>(level) >= fLevels.size()) return 0;
  return static_cast<int>(fLevels[static_cast<size_t>(level)].size());
}

bool TBitmapStore::Matches(const TBitmap& bitmap, TCommonPixelFormat* format, TBitmapClass bitmapClass) const {
  return bitmap.Format() == format && BitmapIsClass(bitmap, bitmapClass);
}

TBitmap* TBitmapStore::GetMipLevel(int level, TCommonPixelFormat* format, TBitmapClass bitmapClass) {
  std::lock_guard guard(fLock);
  if (level < 0) {
    // The store's own check reports it.
    (void)CreateLevel(level, format, bitmapClass);
    ZEL_ASSERT(false, RefClassName() + ".GetMipLevel - Index<0");
  }
  const size_t index = static_cast<size_t>(level);
  if (index >= fLevels.size()) {
    // The list grows to at least four entries and then doubles until the index fits: with 0
    // entries and level 9 it goes 4, 8, 16 and is resized to 16.
    size_t size = std::max<size_t>(fLevels.size(), 4);
    while (size <= index) size *= 2;
    fLevels.resize(size);
  }
  // An empty cache means the native bitmap was never made; nothing here empties a cache again, so
  // CreateLevel runs once per level.
  if (fLevels[index].empty()) {
    TLevelBitmap made = CreateLevel(level, format, bitmapClass);
    ZEL_ASSERT(made.Bitmap != nullptr,
               "\"" + RefClassName() + ".GetMipLevel(" + std::to_string(level) + ")\" Not Assigned");
    ZEL_ASSERT(made.Level == level, "Incorrect MipLevelIndex");
    // The store's progress goes only to a bitmap that has no notification of its own.
    if (fProgress && !made.Bitmap->Progress()) made.Bitmap->SetProgress(fProgress);
    // CreateLevel may have fetched other levels and grown the caches.
    fLevels[index].push_back({made.Bitmap, std::move(made.Owned)});
  }
  // The reference is taken only now, after CreateLevel, because a nested GetMipLevel may have
  // resized fLevels and moved every cache.
  auto& cache = fLevels[index];
  TBitmap* native = cache.front().Bitmap;
  // A null format asks for the level's native format.
  TCommonPixelFormat* wanted = format ? format : native->Format();
  if (bitmapClass == TBitmapClass::None) {
    bitmapClass = DefBitmapClass();
    ZEL_ASSERT(bitmapClass != TBitmapClass::None, "vxBitmap.DefBitmapClass Not Assigned");
  }
  for (const auto& entry : cache)
    if (Matches(*entry.Bitmap, wanted, bitmapClass)) return entry.Bitmap;
  // The loop above returns the first match, so the native bitmap wins whenever its format and
  // class fit. Otherwise a converted copy is made once and kept in the cache, which owns it, so a
  // later request for the same format and class finds it.
  std::unique_ptr<TBitmap> copy = native->CloneAs(wanted, bitmapClass);
  ZEL_ASSERT(copy != nullptr, "Invalid Combination Of Bitmap Parameters");
  TBitmap* result = copy.get();
  cache.push_back({result, std::move(copy)});
  return result;
}

// ---------------------------------------------------------------------------

TSysBitmapStore::TSysBitmapStore(TString name, int width, int height, TCommonPixelFormat* format,
                                 TPostLoadHook postLoad)
    : TBitmapStore(std::move(name), width, height, format), fPostLoad(std::move(postLoad)) {}

// The format argument is not used: a natively read level keeps its own format, and a halved level
// comes in the working format for GetMipLevel to convert.
TLevelBitmap TSysBitmapStore::CreateLevel(int level, TCommonPixelFormat*, TBitmapClass bitmapClass) {
  ZEL_ASSERT(level >= 0, "TSysBitmapStore.GetMipLevel - Index<0");
  const TPictureMemoryScope pictureMemory;
  if (std::unique_ptr<TBitmap> native = ReadNativeLevel(level)) {
    ApplyPostLoad(native);
    return TLevelBitmap::Own(std::move(native), level);
  }
  // Level 0 has nothing to halve from, so an unreadable level 0 gives an empty result, which
  // GetMipLevel's assertion then reports.
  if (level == 0) return {};
  // Both working formats have 3 or 4 bytes per pixel, the only sizes HalveBitmap accepts; the
  // alpha one is chosen when the store's format carries alpha.
  TCommonPixelFormat* working = Format() && Format()->HasAlpha() ? FormatA8R8G8B8() : FormatR8G8B8();
  // Fetching level - 1 recurses down to the first level that exists, so asking a fresh store for
  // level 3 makes levels 0, 1 and 2 on the way.
  const TBitmap* above = GetMipLevel(level - 1, working, TBitmapClass::None);
  return TLevelBitmap::Own(HalveBitmap(*above, bitmapClass, Progress()), level);
}

TWrapperBitmapStore::TWrapperBitmapStore(TString name, std::unique_ptr<TBitmap> bitmap, TPostLoadHook postLoad)
    : TSysBitmapStore(std::move(name), bitmap ? bitmap->Width() : 0, bitmap ? bitmap->Height() : 0,
                      bitmap ? bitmap->Format() : nullptr, std::move(postLoad)),
      fOwned(std::move(bitmap)), fBitmap(fOwned.get()) {
  ZEL_ASSERT(fBitmap != nullptr, "TWrapperBitmapStore.Create - Bitmap not Assigned");
  // The hook may turn the picture; the store then reports the turned size.
  ApplyPostLoad(fOwned);
  // ApplyPostLoad can put a different bitmap into fOwned, so the raw pointer is read again.
  fBitmap = fOwned.get();
  SetSize(fBitmap->Width(), fBitmap->Height());
}

// The borrowed form leaves fOwned empty, so level 0 is cached without an owner and the caller
// keeps the bitmap alive.
TWrapperBitmapStore::TWrapperBitmapStore(TString name, TBitmap* bitmap)
    : TSysBitmapStore(std::move(name), bitmap ? bitmap->Width() : 0, bitmap ? bitmap->Height() : 0,
                      bitmap ? bitmap->Format() : nullptr),
      fBitmap(bitmap) {
  ZEL_ASSERT(fBitmap != nullptr, "TWrapperBitmapStore.Create - Bitmap not Assigned");
}

TLevelBitmap TWrapperBitmapStore::CreateLevel(int level, TCommonPixelFormat* format, TBitmapClass bitmapClass) {
  // Level 0 is the wrapped bitmap itself; GetMipLevel asks for it once, so fOwned is moved out
  // only once.
  if (level == 0) {
    TLevelBitmap result;
    result.Bitmap = fBitmap;
    result.Owned = std::move(fOwned);  // the cache owns it from now on
    return result;
  }
  return TSysBitmapStore::CreateLevel(level, format, bitmapClass);
}

// The wrapper has no native levels beyond its bitmap, so every higher level is halved from the one
// above.
std::unique_ptr<TBitmap> TWrapperBitmapStore::ReadNativeLevel(int) { return nullptr; }

// ---------------------------------------------------------------------------

TImage::TImage(TRef<TBitmapStore> store) : fStore(std::move(store)) {
  ZEL_ASSERT(fStore, "TImage.Create - BitmapStore not Assigned");
  // The image copies name, size and format once; a later change of the store's size is not seen
  // here.
  fName = fStore->Name();
  fWidth = fStore->Width();
  fHeight = fStore->Height();
  fFormat = fStore->Format();
}

// ---------------------------------------------------------------------------

std::unique_ptr<TBitmap> HalveBitmap(const TBitmap& source, TBitmapClass bitmapClass, const TBitmapProgress& progress) {
  const int bpp = source.Format()->BytesPerPixel();
  ZEL_ASSERT(bpp == 3 || bpp == 4, "HalveBitmap - Unsupported Pixel Format");
  const int w = source.Width(), h = source.Height();
  // Odd sizes round up: a width of 5 gives 3, and a width of 1 stays 1.
  const int nw = (w + 1) / 2, nh = (h + 1) / 2;
  std::unique_ptr<TBitmap> result = CreateBitmap(nw, nh, source.Format(), progress, nullptr, bitmapClass);
  // Column offsets of the three taps, clamped at the borders.
  std::vector<int> taps(static_cast<size_t>(nw) * 3);
  // Output column x centres on source column 2x, with neighbours 2x - 1 and 2x + 1 clamped to the
  // row; for w = 5, x = 2 uses columns 3, 4 and 4, and x = 0 uses 0, 0 and 1.
  for (int x = 0; x < nw; ++x) {
    taps[static_cast<size_t>(x) * 3] = std::max(2 * x - 1, 0) * bpp;
    taps[static_cast<size_t>(x) * 3 + 1] = (2 * x) * bpp;
    taps[static_cast<size_t>(x) * 3 + 2] = std::min(2 * x + 1, w - 1) * bpp;
  }
  for (int y = 0; y < nh; ++y) {
    // A false answer from the progress stops the halving with EAbort before row y is made.
    if (progress && !progress(static_cast<float>(y) / static_cast<float>(nh))) throw EAbort();
    const uint8_t* r0 = source.ScanLine(std::max(2 * y - 1, 0));
    const uint8_t* r1 = source.ScanLine(2 * y);
    const uint8_t* r2 = source.ScanLine(std::min(2 * y + 1, h - 1));
    uint8_t* out = result->ScanLine(y);
    for (int x = 0; x < nw; ++x, out += bpp) {
      const int a = taps[static_cast<size_t>(x) * 3], b = taps[static_cast<size_t>(x) * 3 + 1],
                c = taps[static_cast<size_t>(x) * 3 + 2];
      for (int k = 0; k < bpp; ++k) {
        // Weights 1-2-1 across and 1-2-1 down add up to 16, and (sum + 8) >> 4 rounds to nearest:
        // a flat area of 200 sums to 3200, and 3208 shifted gives 200 again.
        const int sum = r0[a + k] + 2 * r0[b + k] + r0[c + k] + 2 * (r1[a + k] + 2 * r1[b + k] + r1[c + k]) +
                        r2[a + k] + 2 * r2[b + k] + r2[c + k];
        out[k] = static_cast<uint8_t>((sum + 8) >> 4);
      }
    }
  }
  if (progress) progress(1.0f);
  return result;
}

// Returns the deepest level whose size still exceeds the target in both dimensions, or 0. For a
// width of 1000 and a target of 300, level 1 (500) exceeds it and level 2 (250) does not, so the
// answer is 1.
int LevelForSize(int width, int height, int targetWidth, int targetHeight) {
  ZEL_ASSERT(targetWidth > 0 && targetHeight > 0, "LevelForSize - Target Size must be positive");
  int level = -1;
  // 64-bit sizes keep w + 1 from overflowing for the largest int.
  int64_t w = width, h = height;
  while (w > targetWidth && h > targetHeight) {
    ++level;
    w = (w + 1) / 2;
    h = (h + 1) / 2;
  }
  return std::max(level, 0);
}

}  // namespace zel
