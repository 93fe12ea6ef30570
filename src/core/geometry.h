// Points, rectangles and sizes, in whole pixels and in floats: the one
// vocabulary every layer shares, from the display's window bounds, the
// bitmaps' clipping and a texture's size to the part of a picture a quad
// shows. The whole-pixel types name their fields in capitals (X, Left,
// Width) and the float types in small letters (x, left, width), as the code
// that reads them always has.
#pragma once

#include <algorithm>

namespace zel {

struct TPoint {
  int X = 0;
  int Y = 0;
  bool operator==(const TPoint&) const = default;
};

// Left and top inside, right and bottom outside.
struct TRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;

  static TRect FromSize(int left, int top, int width, int height) { return {left, top, left + width, top + height}; }
  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
  bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
  TRect Intersect(const TRect& other) const {
    return {std::max(Left, other.Left), std::max(Top, other.Top), std::min(Right, other.Right),
            std::min(Bottom, other.Bottom)};
  }
  bool operator==(const TRect&) const = default;
};

struct TSize {
  int Width = 0;
  int Height = 0;
  bool operator==(const TSize&) const = default;
  bool IsEmpty() const { return Width <= 0 || Height <= 0; }
};

struct TFloatPoint {
  float x = 0, y = 0;
  bool operator==(const TFloatPoint&) const = default;
};

// Left and top inside, right and bottom outside, as for TRect.
struct TFloatRect {
  float left = 0, top = 0, right = 0, bottom = 0;
  bool IsEmpty() const noexcept { return right <= left || bottom <= top; }
  bool operator==(const TFloatRect&) const = default;
};

struct TFloatSize {
  float width = 0, height = 0;
  bool operator==(const TFloatSize&) const = default;
  bool IsEmpty() const noexcept { return width <= 0 || height <= 0; }
};

}  // namespace zel
