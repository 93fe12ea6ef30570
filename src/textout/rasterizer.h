// Scan conversion of an outline with 16 x 16 sub-pixel coverage: each pixel
// gathers up to 16 units in each of its 16 sub-rows, 256 when fully inside.
//
// A sample is a sub-row centre at a whole sub-column; it is inside when the
// edges crossing its sub-row at or left of it wind to a non-zero (even-odd:
// an odd) total, and a pixel's coverage counts its inside samples. An edge
// crosses sub-row k (counted from its top) at nint((k + 0.5) * Slope) + X0,
// nearest even on a tie, in doubles exactly as written; the crossing is
// limited to 0 ... w * 16.
//
// The converter works on bands of pixel rows (a glyph is one band), chain by
// chain and edge by edge. Every piece of an edge in a pixel row adds the
// signed coverage of its crossings (the samples right of each) to that
// row's cells, from which a running sum gives every pixel: an upright edge
// as one run; a sloping edge whose crossings stay within two neighbouring
// pixels (they never go back, so its first and last crossing tell) from two
// sums over its sub-rows, of the crossings and of the crossings limited to
// the first pixel's right side, made side by side in vector lanes; other
// pieces crossing by crossing. Then row by row: when, in every run of
// sub-rows where the same chains are present, the chains' ranges of
// crossings follow one another left to right and the winding after each
// chain is 0 or one sign, every sample winds 0 or that sign and the signed
// sums are exactly the counts of inside samples, under either rule. Rows
// where that does not hold (chains that cross or overlap, windings of 2)
// are taken back and walked sub-row by sub-row instead: each chain's 16
// crossings sampled, sorted, and the spans between them added. Both give
// the same counts.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/obj.h"
#include "textout/outline.h"

namespace zel {

class TRasterizer : public TObj {
 public:
  // Receives a pixel row's coverage (indexed by column) with the lowest and
  // highest columns that may be non-zero.
  class TRowSink {
   public:
    virtual void CoverageRow(int row, const uint16_t* coverage, int lo, int hi) = 0;
    // Where the coverage of columns lo ... hi of a row may be written in
    // place of a CoverageRow call (column lo first), or null.
    virtual uint16_t* RowBuffer(int /*row*/, int /*lo*/, int /*hi*/) { return nullptr; }

   protected:
    ~TRowSink() = default;
  };

  // Fills the outline (closing it first) over a width x height area.
  void Rasterize(TOutline& outline, int width, int height, TRowSink& sink);

 private:
  struct TCrossing {
    int32_t X;
    int32_t Direction;
  };
  // A chain in one row.
  struct TChainRow {
    int32_t Min, Max;  // its lowest and highest crossing in the row
    int32_t From, To;  // the sub-rows of the row it crosses (none when From >= To)
    int32_t Direction;
    uint32_t Start;  // its first edge in the row
  };
  void Admit(const std::vector<TOutlineChain>& chains, size_t& next, int64_t bandTop, int64_t bandBottom);
  // Rows First ... Last of a band (none when Last < First).
  struct TSpan {
    int64_t First, Last;
  };
  TSpan AccumulateChain(const std::vector<TOutlineEdge>& edges, const TOutlineChain& chain, uint32_t& cursor,
                        int64_t firstRow, int64_t rows, TChainRow* rowsOfChain, size_t step);
  TSpan AccumulateChainAvx2(const std::vector<TOutlineEdge>& edges, const TOutlineChain& chain, uint32_t& cursor,
                            int64_t firstRow, int64_t rows, TChainRow* rowsOfChain, size_t step);
  template <bool kAvx2>
  TSpan AccumulateChainOf(const std::vector<TOutlineEdge>& edges, const TOutlineChain& chain, uint32_t& cursor,
                          int64_t firstRow, int64_t rows, TChainRow* rowsOfChain, size_t step);
  template <bool kAvx2>
  void PieceOf(const TOutlineEdge& e, int64_t k0, int64_t k1, TChainRow& r, int32_t* cells, int32_t s);
  void RasterizeBand(const std::vector<TOutlineEdge>& edges, const std::vector<TOutlineChain>& chains, int64_t firstRow,
                     int64_t rows, bool evenOdd, TRowSink& sink);
  // The chains of a row together: the lowest and highest crossing, a mark at
  // every sub-row where one starts or ends, whether all cross every sub-row.
  struct TRowChains {
    int32_t Lo, Hi;
    uint32_t Marks;
    bool Full;
  };
  TRowChains OrderRow(const TChainRow* rowOfChains, size_t count);
  void WalkBySubRow(const std::vector<TOutlineEdge>& edges, const std::vector<TOutlineChain>& chains, int64_t rowTop,
                    size_t count, bool evenOdd, int32_t* cells);
  bool InOrder(size_t count, int32_t& sign) const;
  bool InOrderByRuns(size_t count, uint32_t marks, int32_t& sign) const;
  void SampleChain(const std::vector<TOutlineEdge>& edges, const TOutlineChain& chain, uint32_t start, int64_t rowTop,
                   int32_t* x) const;
  void AccumulateBySubRow(size_t count, bool evenOdd, int32_t* cells);
  void AddSpan(int32_t* cells, int32_t start, int32_t end);
  void EmitRow(int row, int32_t sign, int32_t* cells, TRowSink& sink);

  int fWidth = 0;
  int32_t fRight = 0;
  size_t fStride = 0;  // cells in a row
  // A band of rows of cells, each row per pixel column (one spare at the
  // left, three at the right): coverage differences, all zero between rows.
  std::unique_ptr<int32_t[]> fCells;
  size_t fCellCount = 0;
  std::vector<uint16_t> fCoverage;
  int fLo = 0, fHi = -1, fCellHi = -1;
  // The chains crossing the current band, each one's current edge (by
  // chain), the rows of the band each crosses and there its crossings (by
  // row, then by position in fActive).
  std::vector<uint32_t> fActive;
  std::vector<uint32_t> fCursor;
  std::vector<TSpan> fSpans;
  std::vector<TChainRow> fBand;
  // The chains crossing the last row in their order left to right, the
  // chains of the band by their first row, the chains crossing the current
  // row in order (with the position of each in fActive), and for the sub-row
  // walk their 16 crossings (-1 where a chain does not cross a sub-row; a
  // block of 32 per chain, see SampleEdge).
  std::vector<uint32_t> fSlots, fPending;
  std::vector<const TChainRow*> fRows;
  std::vector<uint32_t> fRowSlots;
  std::vector<int32_t> fX;
  std::vector<TCrossing> fCrossings;
};

}  // namespace zel
