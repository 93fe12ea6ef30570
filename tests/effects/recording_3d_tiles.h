// A tile grid for the turning transitions' tests: every tile records its
// batches, the mapped triangles in space and the coloured ones, so a test
// sees what the effect drew, in what order and with which flags.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "effects/eff_tiles.h"

namespace zel::testing_support {

struct TRecordedMapped {
  std::array<TEffSourcePoint, 3> source;
  std::array<TEffPoint3D, 3> dest;
};

// One entry per batch, in the order the effect drew them across tiles.
struct TRecordedBatch {
  int column = 0, row = 0;
  bool textured = false, fullModulation = false;
  std::vector<TRecordedMapped> mapped;
  std::vector<TEffColours> coloured;
};

class TRecording3DController;

class TRecording3DTile : public TEffTile {
 public:
  TRecording3DTile(TEffController& controller, const TRect& rect, int column, int row,
                   std::vector<TRecordedBatch>& batches)
      : TEffTile(controller, rect, column, row), fBatches(batches) {}

  void BeginTriangles(bool textured, bool fullModulation) override {
    EXPECT_FALSE(fOpen);
    fOpen = true;
    fBatches.push_back({Column(), Row(), textured, fullModulation, {}, {}});
  }
  void AddTriangle(const TEffTriangle&) override { ADD_FAILURE() << "plain triangle"; }
  void AddColouredTriangle(const std::array<TEffPoint, 3>&, const TEffColours& colours) override {
    EXPECT_TRUE(fOpen);
    fBatches.back().coloured.push_back(colours);
  }
  void AddMappedTriangle(const std::array<TEffSourcePoint, 3>&, const std::array<TEffPoint, 3>&) override {
    ADD_FAILURE() << "flat mapped triangle";
  }
  void AddColouredTriangle3D(const std::array<TEffPoint3D, 3>&, const TEffColours& colours) override {
    EXPECT_TRUE(fOpen);
    fBatches.back().coloured.push_back(colours);
  }
  void AddMappedTriangle3D(const std::array<TEffSourcePoint, 3>& source,
                           const std::array<TEffPoint3D, 3>& dest) override {
    EXPECT_TRUE(fOpen);
    fBatches.back().mapped.push_back({source, dest});
  }
  void EndTriangles() override {
    EXPECT_TRUE(fOpen);
    fOpen = false;
  }

 private:
  std::vector<TRecordedBatch>& fBatches;
  bool fOpen = false;
};

// A grid of equal cells over the rectangle.
class TRecording3DController : public TEffController {
 public:
  TRecording3DController(const TRect& rect, int columns, int rows) {
    std::vector<float> xs, ys;
    for (int i = 0; i <= columns; ++i) xs.push_back(rect.Left + static_cast<float>(rect.Width()) * i / columns);
    for (int j = 0; j <= rows; ++j) ys.push_back(rect.Top + static_cast<float>(rect.Height()) * j / rows);
    SetGrid(xs, ys);
  }

  std::vector<TRecordedBatch> batches;

 protected:
  std::unique_ptr<TEffTile> CreateTile(const TRect& rect, int column, int row) override {
    return std::make_unique<TRecording3DTile>(*this, rect, column, row, batches);
  }
};

}  // namespace zel::testing_support
