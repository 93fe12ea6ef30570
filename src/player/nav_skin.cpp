/*
 * Reads a navigation skin from its INI document in a fixed order: the Common flag and cell grid,
 * the button cell and its offsets, one button for each name whose ACTION- section exists, then the
 * slots. Any malformed field is logged and stops the reader, and ReadNavSkin then returns no skin
 * at all. Absent sections mean empty cells, default values or buttons the skin leaves out.
 * Textures come through the loader with the folder put before the name, and pieces are cut from
 * them by left, top, right, bottom bounds.
 */
#include "player/nav_skin.h"

#include <algorithm>

#include "core/log.h"
#include "ini/ini_document.h"

namespace zel {

// This order is the order Read looks for ACTION- sections, and so the order of skin.buttons.
const std::array<const char16_t*, 7> kNavButtonNames = {u"home",  u"backward", u"forward", u"pause",
                                                        u"print", u"help",     u"exit"};

namespace {

// Indexed by TNavLook's values; gives key parts such as BtnTextureHoverBounds.
constexpr std::array<const char16_t*, kNavLookCount> kLookNames = {u"Normal", u"Hover", u"Pressed"};

TStringView Trimmed(TStringView text) {
  while (!text.empty() && (text.front() == u' ' || text.front() == u'\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == u' ' || text.back() == u'\t')) text.remove_suffix(1);
  return text;
}

// A rectangle given as left, top, right, bottom, clipped to the texture
// so that a piece never reads outside it.
TNavPicture PieceOf(const TNavPicture& texture, const std::vector<int32_t>& bounds) {
  // Callers pass exactly four numbers: ReadGrid checks the count, and ReadLook calls this only for
  // non-empty bounds, which ButtonBounds makes four.
  return CropPicture(texture, TRect{bounds[0], bounds[1], bounds[2], bounds[3]});
}

class TSkinReader {
 public:
  TSkinReader(const TIniStorage& document, TStringView folder, const TNavPictureLoader& load)
      : fDocument(document), fFolder(folder), fLoad(load) {}

  bool Read(TNavSkin& skin);

 private:
  bool ReadGrid(TNavSkin& skin);
  bool ReadButtonCell(TNavSkin& skin);
  bool ReadButton(const TIniSection& section, TNavSkinButton& button);
  bool ReadLook(const TIniSection& section, TNavLook look, TNavButtonLook& result);
  void ReadSlots(TNavSkin& skin);
  std::optional<std::vector<int32_t>> ButtonBounds(const TIniSection& section, TStringView key);
  TNavPicture Texture(const TIniSection& section, TStringView key);

  const TIniStorage& fDocument;
  TStringView fFolder;
  const TNavPictureLoader& fLoad;
};

bool TSkinReader::Read(TNavSkin& skin) {
  skin.videoStyle = fDocument.ReadBool(u"Common", u"VideoStyle", false);
  // The grid is read first because ReadButtonCell checks the button cell against its columns and
  // rows.
  if (!ReadGrid(skin) || !ReadButtonCell(skin)) return false;
  for (const char16_t* name : kNavButtonNames) {
    const TIniSection* section = fDocument.FindSection(TString(u"ACTION-") + name);
    // A missing section leaves that button out, while a malformed one rejects the whole skin.
    if (!section) continue;
    TNavSkinButton button;
    button.name = name;
    if (!ReadButton(*section, button)) return false;
    skin.buttons.push_back(std::move(button));
  }
  ReadSlots(skin);
  return true;
}

bool TSkinReader::ReadGrid(TNavSkin& skin) {
  // Each count is clamped to 0..64, so at most 4096 cells are allocated and a negative count reads
  // as 0.
  skin.columns = std::clamp(fDocument.ReadInteger(u"Common", u"ColsCount", 0), 0, TNavSkin::kMaxCells);
  skin.rows = std::clamp(fDocument.ReadInteger(u"Common", u"RowsCount", 0), 0, TNavSkin::kMaxCells);
  skin.cells.resize(static_cast<size_t>(skin.columns) * skin.rows);
  for (int32_t row = 0; row < skin.rows; ++row)
    for (int32_t column = 0; column < skin.columns; ++column) {
      const TString name = u"Cell(" + IntToStr(column) + u":" + IntToStr(row) + u")";
      const TIniSection* section = fDocument.FindSection(name);
      if (!section) continue;  // a cell without its section is empty
      // A present cell section needs Bounds: absent or blank gives an empty list, which fails the
      // check for four just as "1,2,3" does.
      const auto bounds = ParseNavNumbers(section->ReadString(u"Bounds", u""));
      if (!bounds || bounds->size() != 4) {
        Log().Write(u"Incorrect number of parameters in field \"Bounds\" in [" + name + u"]");
        return false;
      }
      // Without flnm_Texture the texture is empty, and so is the cropped cell.
      skin.cells[static_cast<size_t>(row * skin.columns + column)] =
          PieceOf(Texture(*section, u"flnm_Texture"), *bounds);
    }
  return true;
}

bool TSkinReader::ReadButtonCell(TNavSkin& skin) {
  const TIniSection* section = fDocument.FindSection(u"CellWithObjects");
  // Without a CellWithObjects section the button cell stays at column 0, row 0 with zero offsets.
  if (!section) return true;
  const auto cell = ParseNavNumbers(section->ReadString(u"Cell", u""));
  if (!cell || cell->size() != 2) {
    Log().Write("Incorrect number of parameters in field \"Cell\"");
    return false;
  }
  skin.buttonColumn = (*cell)[0];
  skin.buttonRow = (*cell)[1];
  // Checked against the clamped grid; with 0 columns or 0 rows every Cell value is rejected.
  if (skin.buttonColumn < 0 || skin.buttonColumn >= skin.columns || skin.buttonRow < 0 || skin.buttonRow >= skin.rows) {
    Log().Write("navigation skin: the button cell lies outside the grid");
    return false;
  }
  skin.leftOffset = section->ReadInteger(u"LeftOffset", 0);
  skin.topOffset = section->ReadInteger(u"TopOffset", 0);
  skin.rightOffset = section->ReadInteger(u"RightOffset", 0);
  skin.bottomOffset = section->ReadInteger(u"BottomOffset", 0);
  return true;
}

bool TSkinReader::ReadButton(const TIniSection& section, TNavSkinButton& button) {
  // Normal is read first, so malformed normal bounds fail the skin before the other looks can fall
  // back to them.
  for (TNavLook look : {TNavLook::Normal, TNavLook::Hover, TNavLook::Pressed})
    if (!ReadLook(section, look, button.looks[static_cast<size_t>(look)])) return false;
  // The disabled look is never shown; its bounds are still held to the rule.
  return ButtonBounds(section, u"BtnTextureDisabledBounds") && ButtonBounds(section, u"BgTextureDisabledBounds");
}

// A look without its own texture file uses the normal one's file, and
// without its own bounds the normal bounds.
bool TSkinReader::ReadLook(const TIniSection& section, TNavLook look, TNavButtonLook& result) {
  const TString state = kLookNames[static_cast<size_t>(look)];
  struct TPiece {
    const char16_t* prefix;
    const char16_t* suffix;
    TNavPicture* target;
  };
  const TPiece pieces[] = {{u"BgTexture", u"", &result.background},
                           {u"BtnTexture", u"", &result.face},
                           {u"BtnTexture", u"Play", &result.facePlay}};
  for (const TPiece& piece : pieces) {
    // Keys are prefix + state + "Bounds", e.g. BgTextureHoverBounds; the Play face shares the
    // face's bounds key, and its suffix only changes the file key, e.g. flnm_BtnTextureHoverPlay.
    auto bounds = ButtonBounds(section, piece.prefix + state + u"Bounds");
    if (!bounds) return false;
    // Example: Hover with no BtnTextureHoverBounds and BtnTextureNormalBounds=0,0,20,20 crops
    // 0,0,20,20; when both are absent the whole texture is used.
    if (bounds->empty() && look != TNavLook::Normal)
      bounds = ButtonBounds(section, TString(piece.prefix) + u"NormalBounds");
    if (!bounds) return false;
    TString file = section.ReadString(u"flnm_" + (piece.prefix + state) + piece.suffix, u"");
    if (file.empty()) file = section.ReadString(TString(u"flnm_") + piece.prefix + u"Normal" + piece.suffix, u"");
    // With no file for this look and none for the normal look, the piece stays empty and the skin
    // is not rejected.
    if (file.empty()) continue;
    const TNavPicture texture = fLoad(TString(fFolder) + file);
    *piece.target = bounds->empty() ? texture : PieceOf(texture, *bounds);
  }
  return true;
}

void TSkinReader::ReadSlots(TNavSkin& skin) {
  // At most 32 slots are read, from sections Object1 to ObjectN, each key with default 0 or false;
  // reading slots never rejects the skin.
  const int32_t count = std::clamp(fDocument.ReadInteger(u"Objects", u"Count", 0), 0, TNavSkin::kMaxSlots);
  for (int32_t i = 1; i <= count; ++i) {
    const TString name = u"Object" + IntToStr(i);
    TNavSlot slot;
    slot.space = fDocument.ReadInteger(name, u"Space", 0);
    slot.shiftPressed = fDocument.ReadInteger(name, u"ShiftPressed", 0);
    slot.grayNormal = fDocument.ReadBool(name, u"GrayNormal", false);
    slot.grayDisabled = fDocument.ReadBool(name, u"GrayDisabled", false);
    skin.slots.push_back(slot);
  }
}

// Empty when the key is absent (the whole texture); nullopt, logged, when
// it does not hold four numbers.
std::optional<std::vector<int32_t>> TSkinReader::ButtonBounds(const TIniSection& section, TStringView key) {
  const TString text = section.ReadString(key, u"");
  // Blank or whitespace-only text counts as absent.
  if (Trimmed(text).empty()) return std::vector<int32_t>{};
  const auto bounds = ParseNavNumbers(text);
  // A value that does not parse is reported as 0 values found.
  const size_t found = bounds ? bounds->size() : 0;
  if (found == 4) return bounds;
  Log().Write("Bounds should contains 4 values. For example: BtnTextureNormalBounds=0,0,20,20. But ZEL found only " +
              std::to_string(found) + " values.");
  return std::nullopt;
}

TNavPicture TSkinReader::Texture(const TIniSection& section, TStringView key) {
  const TString file = section.ReadString(key, u"");
  if (file.empty()) return {};
  return fLoad(TString(fFolder) + file);
}

}  // namespace

const TNavSkinButton* TNavSkin::Button(TStringView name) const {
  // Returns the first match in kNavButtonNames order, or nullptr when the skin has no such
  // section.
  for (const TNavSkinButton& button : buttons)
    if (SameText(button.name, name)) return &button;
  return nullptr;
}

std::optional<std::vector<int32_t>> ParseNavNumbers(TStringView text) {
  std::vector<int32_t> numbers;
  // Blank text gives an empty list, not a failure.
  if (Trimmed(text).empty()) return numbers;
  while (true) {
    const size_t comma = text.find(u',');
    const auto value = TryStrToInt(Trimmed(text.substr(0, comma)));
    if (!value) return std::nullopt;
    // Clamping to half the int32 range keeps the sum or difference of any two values within int32.
    // Example: " 0, 0 ,20,20" gives {0, 0, 20, 20}, and "1,x" gives nullopt.
    numbers.push_back(static_cast<int32_t>(std::clamp<int64_t>(*value, INT32_MIN / 2, INT32_MAX / 2)));
    if (comma == TStringView::npos) return numbers;
    text.remove_prefix(comma + 1);
  }
}

std::optional<TNavSkin> ReadNavSkin(const TIniStorage& document, TStringView folder, const TNavPictureLoader& load) {
  TNavSkin skin;
  // On failure the partly filled skin is thrown away.
  if (!TSkinReader(document, folder, load).Read(skin)) return std::nullopt;
  return skin;
}

}  // namespace zel
