/*
 * Stores scan-converted glyph coverage in a hash multimap guarded by one mutex, keyed by a hash of
 * the outline's points, the scale and the phase. Find and Add hash the key, then compare every
 * entry in the matching bucket point for point, so a hash collision never returns the wrong
 * coverage. When an addition would pass the entry limit or the value limit, the whole map is
 * emptied rather than trimmed. Coverage already handed out stays alive through its shared
 * pointers.
 */
#include "textout/glyph_coverage_cache.h"

#include <cstring>

namespace zel {

namespace {

// Enough for the glyphs of many faces and sizes at every phase (a 48-pixel
// glyph holds about 1,500 values); 32 MB of coverage at most.
constexpr size_t kMaxEntries = 65536;
constexpr size_t kMaxStored = size_t{16} << 20;

uint64_t Mix(uint64_t hash, uint64_t value) {
  hash ^= value + 0x9E3779B97F4A7C15ull + (hash << 6) + (hash >> 2);
  return hash;
}

// Scale and coordinates are hashed and compared by bit pattern, so 0.0 and -0.0 count as different
// keys.
uint64_t Bits(float v) {
  uint32_t bits = 0;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

bool Matches(const TGlyphCoverage& stored, const TGlyphCoverageKey& key) {
  return Bits(stored.Scale) == Bits(key.Scale) && stored.PhaseX == key.PhaseX && stored.PhaseY == key.PhaseY &&
         stored.Path == *key.Path;
}

}  // namespace

uint64_t TGlyphCoverageCache::Hash(const TGlyphCoverageKey& key) {
  uint64_t hash = Mix(key.Path->Points.size(), Bits(key.Scale));
  // Phases run 0 to 15, so PhaseX fits below bit 8 and PhaseY sits above it.
  hash = Mix(hash, static_cast<uint64_t>(key.PhaseX) | static_cast<uint64_t>(key.PhaseY) << 8);
  for (const TPathPoint& p : key.Path->Points)
    hash = Mix(hash, (Bits(p.X) | Bits(p.Y) << 32) ^ (static_cast<uint64_t>(static_cast<uint32_t>(p.Command)) << 60));
  return hash;
}

std::shared_ptr<const TGlyphCoverage> TGlyphCoverageCache::Find(const TGlyphCoverageKey& key, uint64_t hash) const {
  std::lock_guard guard(fLock);
  const auto [first, last] = fEntries.equal_range(hash);
  for (auto it = first; it != last; ++it)
    if (Matches(*it->second, key)) return it->second;
  return nullptr;
}

void TGlyphCoverageCache::Add(std::shared_ptr<const TGlyphCoverage> coverage) {
  const TGlyphCoverageKey key{&coverage->Path, coverage->Scale, coverage->PhaseX, coverage->PhaseY};
  const uint64_t hash = Hash(key);
  Add(std::move(coverage), hash);
}

// The value count is taken before locking. The limit check runs before the duplicate check, so a
// full cache is emptied even when this entry was already stored.
void TGlyphCoverageCache::Add(std::shared_ptr<const TGlyphCoverage> coverage, uint64_t hash) {
  const TGlyphCoverageKey key{&coverage->Path, coverage->Scale, coverage->PhaseX, coverage->PhaseY};
  const size_t values = coverage->Coverage.Coverage.size();
  std::lock_guard guard(fLock);
  if (fEntries.size() >= kMaxEntries || fStored + values > kMaxStored) {
    fEntries.clear();
    fStored = 0;
  }
  const auto [first, last] = fEntries.equal_range(hash);
  for (auto it = first; it != last; ++it)
    if (Matches(*it->second, key)) return;  // another thread made it meanwhile
  fEntries.emplace(hash, std::move(coverage));
  fStored += values;
}

void TGlyphCoverageCache::Clear() {
  std::lock_guard guard(fLock);
  fEntries.clear();
  fStored = 0;
}

size_t TGlyphCoverageCache::Count() const {
  std::lock_guard guard(fLock);
  return fEntries.size();
}

TGlyphCoverageCache& GlobalGlyphCoverage() {
  static TGlyphCoverageCache cache;
  return cache;
}

}  // namespace zel
