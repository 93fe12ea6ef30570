// The standard navigation bar's skin: the grid of cells its frame is made
// of, the cell that holds the buttons, the looks of the buttons the skin
// offers ("ACTION-" + name sections) and the button slots. Read from the
// skin's INI document; pictures come through a loader so that the skin
// neither knows packages nor decoders.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "core/strings.h"
#include "player/nav_picture.h"

namespace zel {

class TIniStorage;

// A texture by its file name (already joined to the skin's folder); an
// empty picture when it cannot be had.
using TNavPictureLoader = std::function<TNavPicture(const TString& fileName)>;

enum class TNavLook : uint8_t { Normal = 0, Hover = 1, Pressed = 2 };
inline constexpr size_t kNavLookCount = 3;

struct TNavButtonLook {
  TNavPicture background;
  TNavPicture face;
  TNavPicture facePlay;  // the pause button's face while the show does not play
};

struct TNavSkinButton {
  TString name;  // lower case, one of kNavButtonNames
  std::array<TNavButtonLook, kNavLookCount> looks;
};

struct TNavSlot {
  int32_t space = 0;
  int32_t shiftPressed = 0;
  bool grayNormal = false;
  bool grayDisabled = false;
};

struct TNavSkin {
  // Larger grids and more slots than this are cut: no real bar needs them,
  // and a damaged file must not make the bar allocate without bound.
  static constexpr int32_t kMaxCells = 64;
  static constexpr int32_t kMaxSlots = 32;

  bool videoStyle = false;
  int32_t columns = 0, rows = 0;
  std::vector<TNavPicture> cells;  // column + row x columns
  int32_t buttonColumn = 0, buttonRow = 0;
  int32_t leftOffset = 0, topOffset = 0, rightOffset = 0, bottomOffset = 0;
  std::vector<TNavSkinButton> buttons;  // the skin's sections, in kNavButtonNames order
  std::vector<TNavSlot> slots;

  const TNavPicture& Cell(int32_t column, int32_t row) const {
    return cells[static_cast<size_t>(row * columns + column)];
  }
  // The skin's button of that name (compared without regard to case).
  const TNavSkinButton* Button(TStringView name) const;
};

// The names buttons go by, in the order the skin is searched.
extern const std::array<const char16_t*, 7> kNavButtonNames;

// The skin, or none when the document is malformed (the fault is logged).
// The folder is put before every texture name as it stands.
std::optional<TNavSkin> ReadNavSkin(const TIniStorage& document, TStringView folder, const TNavPictureLoader& load);

// Whole numbers separated by commas; nullopt when a field is not one.
std::optional<std::vector<int32_t>> ParseNavNumbers(TStringView text);

}  // namespace zel
