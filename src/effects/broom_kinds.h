// The eight kinds of broom, one per side and corner the pivot lies beyond
// (b the offset, w and h the rectangle's size):
//   up          (middle, top - b)            right      (right + b, middle)
//   down        (middle, bottom + b)         left       (left - b, middle)
//   up-right    (right + b, top - b)         down-right (right + b, bottom + b)
//   down-left   (left - b, bottom + b)       up-left    (left - b, top - b)
// The side kinds measure the soft band at b plus half the rectangle's
// depth, the corner kinds at the distance of the rectangle's middle.
#pragma once

#include <memory>

#include "effects/broom.h"

namespace zel {

class TBroomUp : public TBroom {
 public:
  using TBroom::TBroom;
  TEffPoint Pivot() const override;

 protected:
  double SoftDistance() const override;
  double LeadingAngle() const override;
  double TrailingAngle() const override;
};

class TBroomRight : public TBroom {
 public:
  using TBroom::TBroom;
  TEffPoint Pivot() const override;

 protected:
  double SoftDistance() const override;
  double LeadingAngle() const override;
  double TrailingAngle() const override;
};

// Turns through straight up: its angles run from pi to 3 pi.
class TBroomDown : public TBroom {
 public:
  using TBroom::TBroom;
  TEffPoint Pivot() const override;

 protected:
  double SoftDistance() const override;
  double LeadingAngle() const override;
  double TrailingAngle() const override;
  double FirstSampleAngle() const override;
};

class TBroomLeft : public TBroom {
 public:
  using TBroom::TBroom;
  TEffPoint Pivot() const override;

 protected:
  double SoftDistance() const override;
  double LeadingAngle() const override;
  double TrailingAngle() const override;
};

// The corner kinds share the soft distance.
class TCornerBroom : public TBroom {
 public:
  using TBroom::TBroom;

 protected:
  double SoftDistance() const override;
  // The angles at which the pivot sees the corners nearest to it along
  // the rectangle's height and width: arctan(b / (b + h)), arctan(b / (b + w)).
  double HeightTurn() const;
  double WidthTurn() const;
};

class TBroomUpRight : public TCornerBroom {
 public:
  using TCornerBroom::TCornerBroom;
  TEffPoint Pivot() const override;

 protected:
  double LeadingAngle() const override;
  double TrailingAngle() const override;
};

class TBroomDownRight : public TCornerBroom {
 public:
  using TCornerBroom::TCornerBroom;
  TEffPoint Pivot() const override;

 protected:
  double LeadingAngle() const override;
  double TrailingAngle() const override;
};

class TBroomDownLeft : public TCornerBroom {
 public:
  using TCornerBroom::TCornerBroom;
  TEffPoint Pivot() const override;

 protected:
  double LeadingAngle() const override;
  double TrailingAngle() const override;
};

class TBroomUpLeft : public TCornerBroom {
 public:
  using TCornerBroom::TCornerBroom;
  TEffPoint Pivot() const override;

 protected:
  double LeadingAngle() const override;
  double TrailingAngle() const override;
};

// Directions 1 to 8 in the order up, right, down, left, up-right,
// down-right, down-left, up-left; none for any other direction.
std::unique_ptr<TBroom> MakeBroom(int direction, const TRect& rect, float softWidth, float offset);

}  // namespace zel
