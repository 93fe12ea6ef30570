#include "textout/rasterizer.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "textout/rounding.h"

namespace zel {

namespace {

constexpr int kSubRows = 16;
// Keeps w * 16 sub-columns within 32 bits; no bitmap comes near it.
constexpr int kMaxWidth = (1 << 27) - 1;

// Each chain's crossings take 16 entries in a block of 32: an edge's
// sampler always writes 16 lanes from its first sub-row on, and the lanes
// beyond the row land in the spare half (or are overwritten by the next
// edge of the chain).
constexpr size_t kStride = 2 * kSubRows;
// Rows are gathered in bands of at most this many cells (32 KB) and rows.
constexpr size_t kBandCells = 8192;
constexpr int64_t kMaxBandRows = 64;

// The crossings of the sub-rows from an edge's dy = first (a half-integer)
// on, limited to 0 ... right. |dy * Slope| stays within the edge's width,
// far below 2^51, where adding and removing 1.5 * 2^52 rounds exactly as
// nearbyint does (see RoundHalfEvenSmall).
#if defined(__SSE2__)
inline void SampleEdge(const TOutlineEdge& e, double first, double right, int32_t* out) {
  const __m128d slope = _mm_set1_pd(e.Slope), shift = _mm_set1_pd(6755399441055744.0);
  const __m128d x0 = _mm_set1_pd(e.X0), zero = _mm_setzero_pd(), limit = _mm_set1_pd(right);
  const __m128d two = _mm_set1_pd(2);
  __m128d dy = _mm_set_pd(first + 1, first);
  for (int j = 0; j < kSubRows; j += 2, dy = _mm_add_pd(dy, two)) {
    __m128d at = _mm_add_pd(_mm_sub_pd(_mm_add_pd(_mm_mul_pd(dy, slope), shift), shift), x0);
    at = _mm_min_pd(_mm_max_pd(at, zero), limit);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + j), _mm_cvttpd_epi32(at));
  }
}
#else
inline void SampleEdge(const TOutlineEdge& e, double first, double right, int32_t* out) {
  for (int j = 0; j < kSubRows; ++j) {
    const double at = RoundHalfEvenSmall((first + j) * e.Slope) + e.X0;
    out[j] = static_cast<int32_t>(std::min(std::max(at, 0.0), right));
  }
}
#endif

// The crossing of an edge's sub-row k (counted from its top), not yet
// limited: nint((k + 0.5) * Slope) + X0 as SampleEdge makes it. The product
// stays within the edge's width (below 2^33), where adding 1.5 * 2^52 rounds
// it to the nearest integer, even on a tie, and leaves that integer in the
// low bits of the sum.
inline int64_t CrossingAt(const TOutlineEdge& e, int64_t k) {
  const double t = (static_cast<double>(k) + 0.5) * e.Slope + 6755399441055744.0;
  int64_t bits;
  std::memcpy(&bits, &t, sizeof bits);
  return bits - 0x4338000000000000 + e.X0;
}

// Sums over sub-rows [k0, k1) of an edge (at most 16, one row's) of the
// rounded products r = nint((k + 0.5) * slope) of CrossingAt (before X0 is
// added): of r, and of r limited to at most bound (a whole number). All the
// products of a row are made side by side in vector lanes, none waiting for
// another, and summed there; nothing then goes through the sub-rows one
// after another.
struct TSums {
  int64_t Sum, Limited;
};

inline TSums SumCrossings(double slope, int64_t k0, int64_t k1, int64_t bound) {
  constexpr double kShift = 6755399441055744.0;
  constexpr uint64_t kShiftBits = 0x4338000000000000;
  const auto n = static_cast<uint64_t>(k1 - k0);
#if defined(__SSE2__)
  // t = (k + 0.5) * slope + 1.5 * 2^52 holds r in the low bits of its bit
  // pattern, and the patterns of such numbers order as the numbers do: the
  // lanes add up patterns, the limited ones against bound + 1.5 * 2^52; with
  // wrap-around, 1.5 * 2^52 taken off per value leaves the sums. Two lanes
  // at a time here.
  const __m128d step = _mm_set1_pd(slope), shift = _mm_set1_pd(kShift), two = _mm_set1_pd(2);
  const __m128d limit = _mm_set1_pd(static_cast<double>(bound) + kShift);
  __m128d k = _mm_set_pd(static_cast<double>(k0) + 1.5, static_cast<double>(k0) + 0.5);
  __m128i sum = _mm_setzero_si128(), limited = _mm_setzero_si128();
  int64_t i = k0;
  for (; i + 2 <= k1; i += 2, k = _mm_add_pd(k, two)) {
    const __m128d t = _mm_add_pd(_mm_mul_pd(k, step), shift);
    sum = _mm_add_epi64(sum, _mm_castpd_si128(t));
    limited = _mm_add_epi64(limited, _mm_castpd_si128(_mm_min_pd(t, limit)));
  }
  if (i < k1) {
    // The last sub-row alone, in the low lane.
    const __m128d t = _mm_add_sd(_mm_mul_sd(k, step), shift);
    sum = _mm_add_epi64(sum, _mm_move_epi64(_mm_castpd_si128(t)));
    limited = _mm_add_epi64(limited, _mm_move_epi64(_mm_castpd_si128(_mm_min_sd(t, limit))));
  }
  sum = _mm_add_epi64(sum, _mm_unpackhi_epi64(sum, sum));
  limited = _mm_add_epi64(limited, _mm_unpackhi_epi64(limited, limited));
  return {static_cast<int64_t>(static_cast<uint64_t>(_mm_cvtsi128_si64(sum)) - n * kShiftBits),
          static_cast<int64_t>(static_cast<uint64_t>(_mm_cvtsi128_si64(limited)) - n * kShiftBits)};
#else
  (void)n;
  TSums sums{0, 0};
  for (int64_t k = k0; k < k1; ++k) {
    const double t = (static_cast<double>(k) + 0.5) * slope + kShift;
    int64_t bits;
    std::memcpy(&bits, &t, sizeof bits);
    const int64_t r = bits - static_cast<int64_t>(kShiftBits);
    sums.Sum += r;
    sums.Limited += std::min(r, bound);
  }
  return sums;
#endif
}

#if defined(__x86_64__) && defined(__GNUC__)
#define ZEL_RASTER_AVX2 1
// SumCrossings four lanes at a time where the processor has AVX2: the same
// operations on the same values, so the same sums. All 16 sub-rows are
// taken, those from k1 on counted as nothing, so that it runs the same way
// for every piece (no loop end to mispredict).
__attribute__((target("avx2"))) inline TSums SumCrossingsAvx2(double slope, int64_t k0, int64_t k1, int64_t bound) {
  constexpr double kShift = 6755399441055744.0;
  constexpr uint64_t kShiftBits = 0x4338000000000000;
  const __m256d step = _mm256_set1_pd(slope), shift = _mm256_set1_pd(kShift);
  const __m256d limit = _mm256_set1_pd(static_cast<double>(bound) + kShift);
  const __m256d end = _mm256_set1_pd(static_cast<double>(k1));
  const __m256d first = _mm256_set1_pd(static_cast<double>(k0) + 0.5);
  // The four groups of lanes side by side (none waits for another), their
  // sums added pairwise.
  __m256i sums[4], limits[4];
#define ZEL_GROUP(j, a, b, c, d)                                                       \
  {                                                                                    \
    const __m256d k = _mm256_add_pd(first, _mm256_set_pd(d, c, b, a));                 \
    const __m256i valid = _mm256_castpd_si256(_mm256_cmp_pd(k, end, _CMP_LT_OQ));      \
    const __m256d t = _mm256_add_pd(_mm256_mul_pd(k, step), shift);                    \
    sums[j] = _mm256_and_si256(_mm256_castpd_si256(t), valid);                         \
    limits[j] = _mm256_and_si256(_mm256_castpd_si256(_mm256_min_pd(t, limit)), valid); \
  }
  ZEL_GROUP(0, 0, 1, 2, 3)
  ZEL_GROUP(1, 4, 5, 6, 7)
  ZEL_GROUP(2, 8, 9, 10, 11)
  ZEL_GROUP(3, 12, 13, 14, 15)
#undef ZEL_GROUP
  const __m256i sum = _mm256_add_epi64(_mm256_add_epi64(sums[0], sums[1]), _mm256_add_epi64(sums[2], sums[3]));
  const __m256i lim = _mm256_add_epi64(_mm256_add_epi64(limits[0], limits[1]), _mm256_add_epi64(limits[2], limits[3]));
  __m128i s2 = _mm_add_epi64(_mm256_castsi256_si128(sum), _mm256_extracti128_si256(sum, 1));
  __m128i l2 = _mm_add_epi64(_mm256_castsi256_si128(lim), _mm256_extracti128_si256(lim, 1));
  s2 = _mm_add_epi64(s2, _mm_unpackhi_epi64(s2, s2));
  l2 = _mm_add_epi64(l2, _mm_unpackhi_epi64(l2, l2));
  const auto n = static_cast<uint64_t>(k1 - k0);
  return {static_cast<int64_t>(static_cast<uint64_t>(_mm_cvtsi128_si64(s2)) - n * kShiftBits),
          static_cast<int64_t>(static_cast<uint64_t>(_mm_cvtsi128_si64(l2)) - n * kShiftBits)};
}

// (At static initialisation, so the processor is looked at first.)
const bool kHaveAvx2 = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}();
#endif

inline int32_t Limit(int64_t x, int32_t right) { return static_cast<int32_t>(std::clamp<int64_t>(x, 0, right)); }

}  // namespace

void TRasterizer::Rasterize(TOutline& outline, int width, int height, TRowSink& sink) {
  outline.Close();
  const std::vector<TOutlineChain>& chains = outline.Chains();
  const std::vector<TOutlineEdge>& edges = outline.Edges();
  if (chains.empty() || width <= 0 || height <= 0) return;
  fWidth = std::min(width, kMaxWidth);
  fRight = fWidth * 16;
  // One spare cell left of each row and three right of it.
  fStride = static_cast<size_t>(fWidth) + 4;
  int64_t bottom = 0;
  for (const TOutlineChain& chain : chains) bottom = std::max(bottom, chain.Bottom);
  const int64_t lastRow = std::min<int64_t>(height, (bottom + kSubRows - 1) / kSubRows);
  const int64_t bandRows = std::clamp<int64_t>(static_cast<int64_t>(kBandCells / fStride), 1, kMaxBandRows);
  if (fCellCount < fStride * static_cast<size_t>(bandRows)) {
    // Room for any band of this size or less.
    fCellCount = std::max(fStride * static_cast<size_t>(bandRows), kBandCells);
    fCells = std::make_unique<int32_t[]>(fCellCount);
  }
  if (fCoverage.size() < static_cast<size_t>(fWidth)) fCoverage.assign(static_cast<size_t>(fWidth), 0);
  fCursor.resize(chains.size());
  fActive.clear();
  size_t next = 0;
  int64_t firstRow = std::max<int64_t>(chains[0].Top, 0) / kSubRows;
  while (firstRow < lastRow) {
    const int64_t rows = std::min(bandRows, lastRow - firstRow);
    Admit(chains, next, firstRow * kSubRows, (firstRow + rows) * kSubRows);
    if (fActive.empty()) {
      if (next >= chains.size()) break;
      firstRow = chains[next].Top / kSubRows;
      continue;
    }
    RasterizeBand(edges, chains, firstRow, rows, outline.EvenOdd(), sink);
    firstRow += rows;
  }
}

// Every active chain's crossings in rows [firstRow, firstRow + rows) into
// the cells, edge by edge, with each chain's rows in the band (by row, then
// by position in fActive); then row by row, the signed sums checked, or
// taken back and walked sub-row by sub-row.
void TRasterizer::RasterizeBand(const std::vector<TOutlineEdge>& edges, const std::vector<TOutlineChain>& chains,
                                int64_t firstRow, int64_t rows, bool evenOdd, TRowSink& sink) {
  const size_t active = fActive.size();
  fBand.resize(active * static_cast<size_t>(rows));
  fSpans.resize(active);
  for (size_t a = 0; a < active; ++a) {
    const uint32_t c = fActive[a];
#if defined(ZEL_RASTER_AVX2)
    if (kHaveAvx2) {
      fSpans[a] = AccumulateChainAvx2(edges, chains[c], fCursor[c], firstRow, rows, &fBand[a], active);
      continue;
    }
#endif
    fSpans[a] = AccumulateChain(edges, chains[c], fCursor[c], firstRow, rows, &fBand[a], active);
  }
  // The chains by their first row, to join the row's chains (fSlots) there.
  fPending.clear();
  for (size_t a = 0; a < active; ++a) {
    if (fSpans[a].First < 0) continue;
    size_t k = fPending.size();
    fPending.push_back(static_cast<uint32_t>(a));
    for (; k > 0 && fSpans[fPending[k - 1]].First > fSpans[a].First; --k) fPending[k] = fPending[k - 1];
    fPending[k] = static_cast<uint32_t>(a);
  }
  fSlots.resize(active);
  fRows.resize(active);
  fRowSlots.resize(active);
  size_t pending = 0, present = 0;
  for (int64_t i = 0; i < rows; ++i) {
    size_t kept = 0;
    for (size_t j = 0; j < present; ++j)
      if (fSpans[fSlots[j]].Last >= i) fSlots[kept++] = fSlots[j];
    present = kept;
    for (; pending < fPending.size() && fSpans[fPending[pending]].First == i; ++pending)
      fSlots[present++] = fPending[pending];
    if (present == 0) continue;
    const TRowChains row = OrderRow(&fBand[static_cast<size_t>(i) * active], present);
    int32_t* cells = &fCells[static_cast<size_t>(i) * fStride + 1];
    fLo = row.Lo >> 4;
    fCellHi = (row.Hi >> 4) + 1;
    fHi = fCellHi - 1;
    int32_t sign = 1;
    if (!(row.Full ? InOrder(present, sign) : InOrderByRuns(present, row.Marks, sign))) {
      std::fill(cells + fLo, cells + fCellHi + 1, 0);
      WalkBySubRow(edges, chains, (firstRow + i) * kSubRows, present, evenOdd, cells);
      sign = 1;
    }
    EmitRow(static_cast<int>(firstRow + i), sign, cells, sink);
  }
}

// Puts the row's chains (fSlots[0 ... count), still in the last row's
// order, which mostly holds) in order left to right by their lowest and
// highest crossing, in fRows (and fRowSlots, and fSlots for the next row).
TRasterizer::TRowChains TRasterizer::OrderRow(const TChainRow* rowOfChains, size_t count) {
  TRowChains row{INT32_MAX, INT32_MIN, 1u | 1u << kSubRows, true};
  for (size_t j = 0; j < count; ++j) {
    const uint32_t slot = fSlots[j];
    const TChainRow* r = &rowOfChains[slot];
    size_t k = j;
    for (; k > 0 && (r->Min < fRows[k - 1]->Min || (r->Min == fRows[k - 1]->Min && r->Max < fRows[k - 1]->Max)); --k) {
      fRows[k] = fRows[k - 1];
      fRowSlots[k] = fRowSlots[k - 1];
    }
    fRows[k] = r;
    fRowSlots[k] = slot;
    row.Lo = std::min(row.Lo, r->Min);
    row.Hi = std::max(row.Hi, r->Max);
    row.Marks |= 1u << r->From | 1u << r->To;
    row.Full &= r->From == 0 && r->To == kSubRows;
  }
  for (size_t k = 0; k < count; ++k) fSlots[k] = fRowSlots[k];
  return row;
}

// The row's count chains (in fRows) sampled sub-row by sub-row and walked.
void TRasterizer::WalkBySubRow(const std::vector<TOutlineEdge>& edges, const std::vector<TOutlineChain>& chains,
                               int64_t rowTop, size_t count, bool evenOdd, int32_t* cells) {
  fLo = fWidth;
  fHi = fCellHi = -1;
  fX.resize(count * kStride);
  for (size_t k = 0; k < count; ++k)
    SampleChain(edges, chains[fActive[fRowSlots[k]]], fRows[k]->Start, rowTop, &fX[k * kStride]);
  AccumulateBySubRow(count, evenOdd, cells);
}

// Drops the chains that end above the band and takes in those that start in it.
void TRasterizer::Admit(const std::vector<TOutlineChain>& chains, size_t& next, int64_t bandTop, int64_t bandBottom) {
  size_t kept = 0;
  for (uint32_t c : fActive)
    if (chains[c].Bottom > bandTop) fActive[kept++] = c;
  fActive.resize(kept);
  for (; next < chains.size() && chains[next].Top < bandBottom; ++next) {
    if (chains[next].Bottom <= bandTop) continue;
    fCursor[next] = chains[next].First;
    fActive.push_back(static_cast<uint32_t>(next));
  }
}

// Sub-rows [k0, k1) of a sloping edge, all in one row: its crossings never
// go back, so they lie between the first and the last.
template <bool kAvx2>
__attribute__((always_inline)) inline void TRasterizer::PieceOf(const TOutlineEdge& e, int64_t k0, int64_t k1,
                                                                TChainRow& r, int32_t* cells, int32_t s) {
  const int64_t first = CrossingAt(e, k0), last = CrossingAt(e, k1 - 1);
  const int32_t a = Limit(first, fRight), b = Limit(last, fRight);
  r.Min = std::min(r.Min, std::min(a, b));
  r.Max = std::max(r.Max, std::max(a, b));
  const int64_t pa = first >> 4, pb = last >> 4;
  if (a != first || b != last || pb - pa > 1 || pa - pb > 1) {
    // Partly outside, or passing more than two pixels: crossing by crossing.
    for (int64_t k = k0; k < k1; ++k) {
      const int32_t x = Limit(CrossingAt(e, k), fRight);
      cells[x >> 4] += s * (16 - (x & 15));
      cells[(x >> 4) + 1] += s * (x & 15);
    }
    return;
  }
  // The crossings lie in pixel l or l + 1: at rel = x - 16 * l, each adds
  // the samples right of it, 16 - min(rel, 16) in l, min(rel, 32 - rel) in
  // l + 1 and max(rel - 16, 0) in l + 2 (differences of the coverage). Over
  // the n crossings, with R the sum of rel and M that of min(rel, 16):
  // 16 * n - M, 2 * M - R and R - M.
  const int64_t l = std::min(pa, pb), n = k1 - k0, offset = e.X0 - 16 * l;
  TSums sums;
#if defined(ZEL_RASTER_AVX2)
  if constexpr (kAvx2)
    sums = SumCrossingsAvx2(e.Slope, k0, k1, 16 - offset);
  else
#endif
    sums = SumCrossings(e.Slope, k0, k1, 16 - offset);
  const auto sum = static_cast<int32_t>(sums.Sum + n * offset),
             limited = static_cast<int32_t>(sums.Limited + n * offset);
  cells[l] += s * (16 * static_cast<int32_t>(n) - limited);
  cells[l + 1] += s * (2 * limited - sum);
  cells[l + 2] += s * (sum - limited);
}

// Adds the chain's crossings in rows [firstRow, firstRow + rows) to the
// cells, signed by its direction, and notes in each row it crosses (in
// rowsOfChain, every step-th) which sub-rows it crosses and where. The rows
// it crosses, counted from firstRow, are returned.
template <bool kAvx2>
__attribute__((always_inline)) inline TRasterizer::TSpan TRasterizer::AccumulateChainOf(
    const std::vector<TOutlineEdge>& edges, const TOutlineChain& chain, uint32_t& cursor, int64_t firstRow,
    int64_t rows, TChainRow* rowsOfChain, size_t step) {
  const int64_t bandTop = firstRow * kSubRows, bandBottom = (firstRow + rows) * kSubRows;
  const uint32_t end = chain.First + chain.Count;
  while (cursor + 1 < end && int64_t{edges[cursor].Top} + edges[cursor].Height <= bandTop) ++cursor;
  const int32_t s = chain.Direction;
  // Sub-rows are counted from the band's top here, rows from its first.
  int64_t current = -1, first = -1;
  for (uint32_t i = cursor; i < end && edges[i].Top < bandBottom; ++i) {
    const TOutlineEdge& e = edges[i];
    const int64_t top = e.Top - bandTop;
    int64_t from = std::max<int64_t>(top, 0);
    const int64_t to = std::min<int64_t>(top + e.Height, bandBottom - bandTop);
    // The row of sub-row from: begun afresh when the chain enters it.
    const auto note = [&](int64_t row, int64_t rowEnd) -> TChainRow& {
      TChainRow& r = rowsOfChain[static_cast<size_t>(row) * step];
      if (row != current) {
        if (current < 0) first = row;
        current = row;
        r = {INT32_MAX, INT32_MIN, static_cast<int32_t>(from & 15), 0, s, i};
      }
      r.To = static_cast<int32_t>(rowEnd - row * kSubRows);
      return r;
    };
    if (e.Slope == 0) {
      // Upright edges, the commonest in text: one run a row.
      const int32_t x = Limit(e.X0, fRight), p = x >> 4, part = x & 15;
      for (; from < to;) {
        const int64_t row = from >> 4, rowEnd = std::min(to, (row + 1) * kSubRows);
        TChainRow& r = note(row, rowEnd);
        r.Min = std::min(r.Min, x);
        r.Max = std::max(r.Max, x);
        const auto n = static_cast<int32_t>(rowEnd - from);
        int32_t* cells = &fCells[static_cast<size_t>(row) * fStride + 1];
        cells[p] += s * n * (16 - part);
        cells[p + 1] += s * n * part;
        from = rowEnd;
      }
      continue;
    }
    for (; from < to;) {
      const int64_t row = from >> 4, rowEnd = std::min(to, (row + 1) * kSubRows);
      PieceOf<kAvx2>(e, from - top, rowEnd - top, note(row, rowEnd), &fCells[static_cast<size_t>(row) * fStride + 1],
                     s);
      from = rowEnd;
    }
  }
  return {first, current};
}

TRasterizer::TSpan TRasterizer::AccumulateChain(const std::vector<TOutlineEdge>& edges, const TOutlineChain& chain,
                                                uint32_t& cursor, int64_t firstRow, int64_t rows,
                                                TChainRow* rowsOfChain, size_t step) {
  return AccumulateChainOf<false>(edges, chain, cursor, firstRow, rows, rowsOfChain, step);
}

#if defined(ZEL_RASTER_AVX2)
// The same built for AVX2, the sums of every piece made in place.
__attribute__((target("avx2"))) TRasterizer::TSpan TRasterizer::AccumulateChainAvx2(
    const std::vector<TOutlineEdge>& edges, const TOutlineChain& chain, uint32_t& cursor, int64_t firstRow,
    int64_t rows, TChainRow* rowsOfChain, size_t step) {
  return AccumulateChainOf<true>(edges, chain, cursor, firstRow, rows, rowsOfChain, step);
}
#endif

// Whether the signed sums in the cells count the inside samples, for a row
// whose chains (in fRows, left to right by their lowest crossing) all cross
// every sub-row: when the chains' ranges of crossings follow one another
// and the winding after each chain is 0 or the sign of the first, every
// sample winds 0 or that sign, which both rules call inside. The sign is
// that of the coverage the cells sum to.
bool TRasterizer::InOrder(size_t count, int32_t& sign) const {
  sign = fRows[0]->Direction;
  int32_t winding = 0, previous = INT32_MIN;
  for (size_t k = 0; k < count; ++k) {
    const TChainRow* r = fRows[k];
    if (r->Min < previous) return false;
    previous = r->Max;
    winding += r->Direction;
    if (winding != 0 && winding != sign) return false;
  }
  return winding == 0;
}

// The same for a row where chains start or end: in every run of sub-rows
// between two marks the same chains are present, and each run must pass
// (with one sign for the row).
bool TRasterizer::InOrderByRuns(size_t count, uint32_t marks, int32_t& sign) const {
  int32_t chosen = 0;
  for (int from = 0; from < kSubRows;) {
    const int to = from + 1 + std::countr_zero(marks >> (from + 1));
    int32_t winding = 0, previous = INT32_MIN;
    for (size_t k = 0; k < count; ++k) {
      const TChainRow* r = fRows[k];
      if (r->From > from || r->To < to) continue;
      if (r->Min < previous) return false;
      previous = r->Max;
      if (chosen == 0) chosen = r->Direction;
      winding += r->Direction;
      if (winding != 0 && winding != chosen) return false;
    }
    if (winding != 0) return false;
    from = to;
  }
  sign = chosen == 0 ? 1 : chosen;
  return true;
}

// The chain's 16 crossings in the row from its edge `start` on, sampled one
// by one (-1 where it does not cross a sub-row).
void TRasterizer::SampleChain(const std::vector<TOutlineEdge>& edges, const TOutlineChain& chain, uint32_t start,
                              int64_t rowTop, int32_t* x) const {
  const int64_t rowBottom = rowTop + kSubRows;
  const uint32_t end = chain.First + chain.Count;
  int64_t marked = rowTop;
  const double right = fRight;
  for (uint32_t i = start; i < end && edges[i].Top < rowBottom; ++i) {
    const TOutlineEdge& e = edges[i];
    const int64_t from = std::max<int64_t>(e.Top, rowTop);
    const int64_t to = std::min<int64_t>(int64_t{e.Top} + e.Height, rowBottom);
    if (from >= to) continue;
    for (; marked < from; ++marked) x[marked - rowTop] = -1;
    marked = to;
    int32_t* out = x + (from - rowTop);
    if (e.Slope == 0) {
      const int32_t at = Limit(e.X0, fRight);
      for (int j = 0; j < kSubRows; ++j) out[j] = at;
    } else {
      SampleEdge(e, static_cast<double>(from - e.Top) + 0.5, right, out);
    }
  }
  for (; marked < rowBottom; ++marked) x[marked - rowTop] = -1;
}

// The general walk: per sub-row, the crossings sorted left to right; the
// span from one crossing to the next is inside when the winding so far is
// non-zero (even-odd: odd).
void TRasterizer::AccumulateBySubRow(size_t count, bool evenOdd, int32_t* cells) {
  const int32_t mask = evenOdd ? 1 : -1;
  for (int j = 0; j < kSubRows; ++j) {
    fCrossings.clear();
    for (size_t k = 0; k < count; ++k) {
      const int32_t x = fX[k * kStride + static_cast<size_t>(j)];
      if (x >= 0) fCrossings.push_back({x, fRows[k]->Direction});
    }
    for (size_t i = 1; i < fCrossings.size(); ++i)
      for (size_t k = i; k > 0 && fCrossings[k].X < fCrossings[k - 1].X; --k)
        std::swap(fCrossings[k], fCrossings[k - 1]);
    int32_t winding = 0, spanDirection = 1, previous = 0;
    for (const TCrossing& crossing : fCrossings) {
      if (winding == 0) spanDirection = crossing.Direction;
      if (previous < crossing.X && ((winding * spanDirection) & mask) > 0) AddSpan(cells, previous, crossing.X);
      previous = crossing.X;
      winding += crossing.Direction;
      if (crossing.X >= fRight) break;
    }
  }
}

// Sub-columns [start, end): each pixel gains the samples of the span in it.
void TRasterizer::AddSpan(int32_t* cells, int32_t start, int32_t end) {
  cells[start >> 4] += 16 - (start & 15);
  cells[(start >> 4) + 1] += start & 15;
  cells[end >> 4] -= 16 - (end & 15);
  cells[(end >> 4) + 1] -= end & 15;
  fLo = std::min(fLo, start >> 4);
  fHi = std::max(fHi, (end - 1) >> 4);
  fCellHi = std::max(fCellHi, (end >> 4) + 1);
}

// Turns a row of cells into coverage (the running sum times sign), hands it
// over and clears the cells.
void TRasterizer::EmitRow(int row, int32_t sign, int32_t* cells, TRowSink& sink) {
  if (fCellHi < fLo) return;
  const int lo = fLo, hi = std::min(fHi, fWidth - 1);
  uint16_t* const buffer = hi >= lo ? sink.RowBuffer(row, lo, hi) : nullptr;
  // Indexed by column either way.
  uint16_t* const coverage = buffer ? buffer - lo : fCoverage.data();
  int p = lo;
  int32_t sum = 0;
#if defined(__SSE2__)
  // Four columns at a time: the running sum within the four by two shifted
  // adds, plus the sum before them; negated as (v ^ m) - m with m all ones.
  const __m128i zero = _mm_setzero_si128(), negate = _mm_set1_epi32(sign < 0 ? -1 : 0);
  __m128i before = zero;
  for (; p + 4 <= hi + 1; p += 4) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cells + p));
    v = _mm_add_epi32(v, _mm_slli_si128(v, 4));
    v = _mm_add_epi32(v, _mm_slli_si128(v, 8));
    v = _mm_add_epi32(v, before);
    before = _mm_shuffle_epi32(v, 0xFF);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(cells + p), zero);
    const __m128i signed_ = _mm_sub_epi32(_mm_xor_si128(v, negate), negate);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(coverage + p), _mm_packs_epi32(signed_, signed_));
  }
  sum = _mm_cvtsi128_si32(before);
#endif
  for (; p <= hi; ++p) {
    sum += cells[p];
    cells[p] = 0;
    coverage[p] = static_cast<uint16_t>(sum * sign);
  }
  for (p = std::max(hi + 1, lo); p <= fCellHi; ++p) cells[p] = 0;
  if (hi >= lo && !buffer) sink.CoverageRow(row, fCoverage.data(), lo, hi);
}

}  // namespace zel
