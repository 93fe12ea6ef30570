// Coverage of glyph outlines kept across pictures, per outline, scale and
// sub-pixel phase of the glyph's origin.
//
// A glyph placed with its origin on the 1/16-pixel grid is scan-converted in
// a frame of its own: the outline scaled, moved by the origin's phase (its
// sixteenths) and by whole pixels to lie clear of the frame's top-left
// corner. The coverage then depends on nothing but the outline, the scale
// and the phase, and is the same wherever the glyph lands: whole-pixel moves
// shift every crossing by whole pixels. So a text that repeats its letters,
// or a show that makes many pictures of one face and size, scan-converts
// each glyph once per phase. The outline is compared point for point, so
// two faces with one glyph index never share coverage.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "textout/coverage_cache.h"
#include "textout/path.h"

namespace zel {

struct TGlyphCoverageKey {
  const TPath* Path = nullptr;
  float Scale = 1;
  int PhaseX = 0, PhaseY = 0;  // sixteenths of a pixel, 0 ... 15
};

struct TGlyphCoverage {
  TPath Path;
  float Scale = 1;
  int PhaseX = 0, PhaseY = 0;
  // Where the frame's top-left pixel lies from the glyph's whole-pixel origin.
  int OffsetX = 0, OffsetY = 0;
  TCoverageCache::TEntry Coverage;  // rows relative to the frame
};

class TGlyphCoverageCache {
 public:
  // The stored coverage of the glyph, or null.
  std::shared_ptr<const TGlyphCoverage> Find(const TGlyphCoverageKey& key) const { return Find(key, Hash(key)); }
  // Keeps a glyph's coverage; past the limits the cache starts again.
  void Add(std::shared_ptr<const TGlyphCoverage> coverage);
  // The same with the key's Hash already worked out.
  std::shared_ptr<const TGlyphCoverage> Find(const TGlyphCoverageKey& key, uint64_t hash) const;
  void Add(std::shared_ptr<const TGlyphCoverage> coverage, uint64_t hash);
  void Clear();
  size_t Count() const;

  static uint64_t Hash(const TGlyphCoverageKey& key);

 private:
  mutable std::mutex fLock;
  std::unordered_multimap<uint64_t, std::shared_ptr<const TGlyphCoverage>> fEntries;
  size_t fStored = 0;  // coverage values in all entries
};

// The one cache of the process: every thread that makes text pictures
// shares it (under its lock).
TGlyphCoverageCache& GlobalGlyphCoverage();

}  // namespace zel
