/*
 * Opens a show package found at the end of a file and serves its entries by name. The constructor
 * runs the opening steps in a fixed order: tail bounds, index position, inflated and size-checked
 * index text, position shift, then a check of every entry's numbers. A step that refuses sets
 * fError and stops the rest. Only a package that passes every step keeps its file stream in fFile,
 * which is what Ready() tests. Lookups read the parsed index held in fIndex and add fShift to each
 * stored position. Each OpenEntry opens the file again and returns a stream of the entry's bytes,
 * stored, inflated into memory or descrambled.
 */
#include "package/zel_unpack.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/log.h"
#include "package/crypt_stream.h"
#include "package/z_streams.h"

namespace zel {

const char* const kEntryKey = "E9D4A7C1035B86F2DA41C07E9B3258FA";
const char* const kPackageNotFound = "Slideshow File not Found";
const char* const kPackageModified = "Slide-show File Modified";
const char* const kPackageDamaged = "Slide-show File Damaged";
const char* const kProtectionSection = "$protection$";

namespace {

// The four bytes that close every package tail, in either form FindBounds accepts.
constexpr char kMarker[4] = {'.', 'd', 'n', 'e'};
constexpr char16_t kEntryPosition[] = u"_ps";
constexpr char16_t kEntrySize[] = u"_sz";
constexpr char16_t kEntryMethod[] = u"_pm";

// A negative position comes from a file too short for the tail being probed; it is refused before
// any seek. A short read also counts as no marker.
bool ReadMarkerAt(TStream& file, int64_t position) {
  if (position < 0) return false;
  char bytes[4];
  file.SetPosition(position);
  if (file.Read(std::span<uint8_t>(reinterpret_cast<uint8_t*>(bytes), 4), 4) != 4) return false;
  return std::memcmp(bytes, kMarker, 4) == 0;
}

// The value is read unsigned and reinterpreted, so a stored number above INT64_MAX comes out
// negative and is caught by the callers' range checks.
int64_t ReadInt64At(TStream& file, int64_t position) {
  file.SetPosition(position);
  return static_cast<int64_t>(file.ReadUInt64());
}

// A decimal number of the index, or -1 when absent or not a number. Read as
// 64 bits so that packages beyond 2 GiB keep their positions.
int64_t IndexNumber(const TIniSection& section, TStringView key) {
  // A stored "-1" cannot be told apart from an absent key, and FindEntry treats both as missing.
  const TIniIdent* ident = section.FindKey(key);
  if (!ident) return -1;
  return TryStrToInt(ident->ValueView()).value_or(-1);
}

// Built again on each call, so callers that loop over sections take it once beforehand.
TString Protection() { return AsciiToString(kProtectionSection); }

// A stored position or size: nothing when absent or no decimal number (the
// entry is then missing), -1 when it is a number no package can hold
// (negative, or beyond 64 bits).
std::optional<int64_t> StoredNumber(const TIniSection& section, TStringView key) {
  const TIniIdent* ident = section.FindKey(key);
  if (!ident) return std::nullopt;
  TStringView text = ident->ValueView();
  while (!text.empty() && (text.front() == u' ' || text.front() == u'\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == u' ' || text.back() == u'\t')) text.remove_suffix(1);
  // The sign is skipped only for the digit test; TryStrToInt still gets the sign, so "-7" yields
  // -1 while " 7\t" yields 7.
  TStringView digits = text;
  if (!digits.empty() && (digits[0] == u'-' || digits[0] == u'+')) digits.remove_prefix(1);
  if (digits.empty() || digits.find_first_not_of(u"0123456789") != TStringView::npos) return std::nullopt;
  const auto value = TryStrToInt(text);
  // A run of digits that TryStrToInt cannot hold comes back empty and is reported as -1, the same
  // as a negative value.
  if (!value || *value < 0) return -1;
  return value;
}

void LogRefusal(const std::string& fileName, const std::string& what) {
  Log().Write("Package " + QuoteShowText(fileName) + " refused: " + what);
}

// Inflates a text of compressedSize deflated bytes, stopping as soon as it
// passes the text limits.
std::unique_ptr<TMemoryStream> InflateText(TStream& deflated, int64_t compressedSize, const std::string& fileName,
                                           const char* what) {
  // The limit depends on the compressed size. For example, a 1000-byte index may inflate to 4 MiB,
  // but not to 1000 × 200.
  const int64_t limit = TextInflateLimit(compressedSize);
  TInflateStream inflate(deflated);
  try {
    return InflateToMemory(inflate, limit);
  } catch (const EZDecompressionError& e) {
    LogRefusal(fileName, std::string(what) + " (" + std::to_string(compressedSize) + " bytes): " + e.Message());
    // The exception is passed on after logging. In Open it turns into kPackageDamaged, and in
    // OpenEntry it reaches the caller.
    throw;
  }
}

}  // namespace

int64_t TextInflateLimit(int64_t compressedSize) {
  // An empty or unknown size still gets the ratio-free allowance.
  if (compressedSize <= 0) return kTextRatioFreeSize;
  // Tested before the multiplication so it cannot overflow. Any size from 335544 bytes upward gets
  // the flat 64 MiB cap.
  if (compressedSize >= kPackageTextLimit / kMaxTextInflationRatio) return kPackageTextLimit;
  return std::max(kTextRatioFreeSize, compressedSize * kMaxTextInflationRatio);
}

int64_t CountTextLines(std::span<const uint8_t> text, int64_t limit) {
  int64_t lines = 0;
  // The loop stops once the count passes limit, so a huge text costs no more than limit + 1 line
  // ends to reject.
  for (size_t i = 0; i < text.size() && lines <= limit; ++i) {
    // A CR followed by LF is skipped so that CR LF counts once, on its LF. For example, "a\r\nb"
    // counts 1 here and 2 after the unended last line.
    if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) ++lines;
  }
  if (lines <= limit && !text.empty() && text.back() != '\n' && text.back() != '\r') ++lines;
  return lines;
}

int64_t CountSectionLines(std::span<const uint8_t> text, int64_t limit) {
  int64_t sections = 0;
  bool lineStart = true;
  // Like CountTextLines, the scan stops once the count passes limit.
  for (size_t i = 0; i < text.size() && sections <= limit; ++i) {
    const uint8_t c = text[i];
    // Every CR or LF starts a new line, so blank lines and CR LF pairs simply reset the flag.
    if (c == '\n' || c == '\r') {
      lineStart = true;
    } else if (lineStart && c != ' ' && c != '\t') {
      if (c == '[') ++sections;
      lineStart = false;
    }
  }
  return sections;
}

// For example, "pic[1].jpg" is looked up as the section "pic<1>.jpg".
TString EntryIndexName(TStringView name) {
  TString out(name);
  for (char16_t& c : out) {
    if (c == u'[') c = u'<';
    if (c == u']') c = u'>';
  }
  return out;
}

// Open runs in the constructor. Apart from EAbort, nothing escapes it, and the outcome is read
// through Ready() and ErrorMessage().
TZelUnpack::TZelUnpack(const std::string& fileName)
    : fFileName(fileName), fKey(kEntryKey), fInflateLimit(TInflator::kDefaultLimit) {
  Open();
}

// EAbort is passed on untouched. Any other std::exception from the opening steps, such as a failed
// read or inflate, marks the package damaged.
void TZelUnpack::Open() {
  std::unique_ptr<TFileStream> file = OpenFile();
  if (!file) return;
  try {
    // The stream is kept only on success, so Ready() is false after any refusal.
    if (ReadPackage(*file)) fFile = std::move(file);
  } catch (const EAbort&) {
    throw;
  } catch (const std::exception&) {
    // A tail or index that cannot be read as one: the package is damaged.
    fError = kPackageDamaged;
  }
}

std::unique_ptr<TFileStream> TZelUnpack::OpenFile() {
  try {
    // A file that cannot be opened sets the not-found message, unlike a file that opens but holds
    // no package.
    return TFileStream::OpenRead(fFileName, fsRead);
  } catch (const std::exception&) {
    fError = kPackageNotFound;
    return nullptr;
  }
}

// The order matters: the index position bounds the index block, the index supplies strucpos for
// the shift, and EntriesAreSound needs both fShift and fIndex.
bool TZelUnpack::ReadPackage(TStream& file) {
  if (!FindBounds(file)) return false;
  const std::optional<int64_t> indexPosition = FindIndexPosition(file);
  if (!indexPosition) return false;
  TRef<TUnpackStruc> index = ReadIndex(file, *indexPosition);
  if (!index) return false;
  if (!FindShift(index->Index, *indexPosition)) return false;
  fVersion = index->Index.ReadString(Protection(), u"zelversion", u"");
  // fIndex is set before the entry check because EntriesAreSound reads it, and it is cleared again
  // if that check fails.
  fIndex = std::move(index);
  if (!EntriesAreSound()) {
    fIndex = nullptr;
    fError = kPackageDamaged;
    return false;
  }
  return true;
}

bool TZelUnpack::FindBounds(TStream& file) {
  const int64_t fileSize = file.GetSize();
  // Plain form: the file is the package, ending in the 8-byte index position and the marker, hence
  // at least 12 bytes.
  if (fileSize >= 12 && ReadMarkerAt(file, fileSize - 4)) {
    fStart = 0;
    fEnd = fileSize;
    return true;
  }
  // Appended form: marker, then an 8-byte length of the package. For example, a 1000-byte program
  // plus a 500-byte package and the length gives size 1508, fEnd 1500, length 500 and fStart 1000.
  if (!(fileSize >= 20 && ReadMarkerAt(file, fileSize - 12))) return false;  // no package: no message
  fEnd = fileSize - 8;
  const int64_t length = ReadInt64At(file, fileSize - 8);
  // Checked before any arithmetic: the numbers come from the file.
  if (length < 12 || length > fEnd) {
    fError = kPackageDamaged;
    return false;
  }
  fStart = fEnd - length;
  return true;
}

std::optional<int64_t> TZelUnpack::FindIndexPosition(TStream& file) {
  // The index position sits just before the marker, 12 bytes from fEnd, and counts from fStart.
  const int64_t relativeIndex = ReadInt64At(file, fEnd - 12);
  // It must leave the index block inside [fStart, fEnd - 12]. A value of exactly fEnd - 12 -
  // fStart gives an empty block.
  if (relativeIndex < 0 || relativeIndex > fEnd - 12 - fStart) {
    fError = kPackageDamaged;
    return std::nullopt;
  }
  return fStart + relativeIndex;
}

TRef<TUnpackStruc> TZelUnpack::ReadIndex(TStream& file, int64_t indexPosition) {
  auto index = MakeRef<TUnpackStruc>();
  // The index block runs from its position to the start of the 12-byte tail.
  const int64_t blockSize = fEnd - 12 - indexPosition;
  TPartialStream block(file, blockSize, indexPosition);
  auto text = InflateText(block, blockSize, fFileName, "the index");
  // Both counts are taken on the inflated bytes before the parser sees them, so an oversized index
  // is refused without being parsed.
  if (CountTextLines(text->Bytes(), kIndexLineLimit) > kIndexLineLimit ||
      CountSectionLines(text->Bytes(), kIndexSectionLimit) > kIndexSectionLimit) {
    LogRefusal(fFileName, "the index has more than " + std::to_string(kIndexLineLimit) + " lines or " +
                              std::to_string(kIndexSectionLimit) + " sections");
    fError = kPackageDamaged;
    return nullptr;
  }
  if (!index->Index.LoadFromStream(*text)) {
    fError = kPackageDamaged;
    return nullptr;
  }
  return index;
}

bool TZelUnpack::FindShift(const TIniFile& index, int64_t indexPosition) {
  const TString protection = Protection();
  const TString strucpos = index.ReadString(protection, u"strucpos", u"");
  fShift = 0;
  // An empty strucpos, or one matching where the index was found, means the package has not moved.
  if (strucpos.empty() || strucpos == IntToStr(indexPosition)) return true;
  // A moved package is accepted only when its index allows it.
  if (!index.ReadBool(protection, u"allowmodify", false)) {
    fError = kPackageModified;
    return false;
  }
  const auto recorded = TryStrToInt(strucpos);
  // Both lie in [0, indexPosition], so the difference cannot overflow.
  if (!recorded || *recorded < 0 || *recorded > indexPosition) {
    LogRefusal(fFileName,
               "the recorded index position " + StringToUtf8(strucpos.substr(0, 40)) + " does not fit the file");
    fError = kPackageDamaged;
    return false;
  }
  // For example, an index recorded at 5000 but found at 5300 gives a shift of 300, added to every
  // entry position.
  fShift = indexPosition - *recorded;
  return true;
}

bool TZelUnpack::EntriesAreSound() const {
  std::vector<TString> sections;
  fIndex->Index.SectionNames(sections);
  const TString protection = Protection();
  for (const auto& name : sections) {
    // The protection section holds package settings, not an entry.
    if (SameText(name, protection)) continue;
    const TIniSection* section = fIndex->Index.FindSection(name);
    if (!section) continue;
    const auto position = StoredNumber(*section, kEntryPosition);
    const auto size = StoredNumber(*section, kEntrySize);
    const char* fault = nullptr;
    // Absent numbers pass here. FindEntry later treats such an entry as missing rather than
    // refusing the package.
    if ((position && *position < 0) || (size && *size < 0)) {
      fault = "a negative or overlong position or size";
    } else if (position && *position > INT64_MAX - fShift) {
      fault = "a position that overflows when shifted";
    } else if (position && size && *size > INT64_MAX - fShift - *position) {
      fault = "an end that overflows";
    }
    if (fault) {
      LogRefusal(fFileName, std::string("entry ") + StringToUtf8(TStringView(name).substr(0, 200)) + " has " + fault);
      return false;
    }
  }
  return true;
}

bool TZelUnpack::IsTextEntry(TStringView name) const {
  // Matched without regard to case, like the section names.
  for (const auto& text : fTextEntries) {
    if (SameText(text, name)) return true;
  }
  return false;
}

std::optional<TPackageEntry> TZelUnpack::FindEntry(TStringView name) const {
  // With no ready package there is no index to consult.
  if (!Ready()) return std::nullopt;
  const TIniSection* section = fIndex->Index.FindSection(EntryIndexName(name));
  if (!section) return std::nullopt;
  TPackageEntry entry;
  const int64_t position = IndexNumber(*section, kEntryPosition);
  entry.size = IndexNumber(*section, kEntrySize);
  if (position == -1 || entry.size == -1) return std::nullopt;
  // Checked when the package opened; kept so that no entry is ever made of
  // numbers that do not fit.
  if (position < 0 || entry.size < 0 || position > INT64_MAX - fShift) return std::nullopt;
  entry.position = position + fShift;
  const int64_t method = IndexNumber(*section, kEntryMethod);
  // A missing method number means pmStored.
  entry.method = static_cast<uint8_t>(method == -1 ? 0 : method);
  return entry;
}

std::vector<TString> TZelUnpack::EntryNames() const {
  std::vector<TString> names;
  if (!Ready()) return names;
  std::vector<TString> sections;
  fIndex->Index.SectionNames(sections);
  const TString protection = Protection();
  for (auto& name : sections) {
    if (SameText(name, protection)) continue;
    // Sections whose position or size cannot be read are left out of the list.
    if (FindEntry(name)) names.push_back(std::move(name));
  }
  return names;
}

std::unique_ptr<TStream> TZelUnpack::OpenEntry(TStringView name, const TProgressCallback& progress) const {
  const auto entry = FindEntry(name);
  if (!entry) return nullptr;
  const bool text = IsTextEntry(name);
  // A deflated text is bounded while inflating instead. A stored or scrambled one is refused by
  // its stored size before any file is opened.
  if (text && entry->method != pmDeflated && entry->size > kPackageTextLimit) {
    fTextRefused = true;
    LogRefusal(fFileName, StringToUtf8(name) + " is larger than " + std::to_string(kPackageTextLimit) + " bytes");
    throw EStreamError("The text exceeds the limit of " + std::to_string(kPackageTextLimit) + " bytes");
  }
  std::unique_ptr<TFileStream> file;
  try {
    // Each entry gets its own file handle, so streams of several entries can be read side by side.
    file = TBufferedFileStream::OpenRead(fFileName, fsRead);
  } catch (const std::exception&) {
    return nullptr;
  }
  auto window = std::make_unique<TPartialStream>(std::move(file), entry->size, entry->position);
  switch (entry->method) {
    case pmDeflated: {
      // The window is rewound before the inflater reads it from its start.
      window->SetPosition(0);
      if (progress) window->SetProgressCallback(TPartialStream::kDefaultChunkSize, progress);
      std::unique_ptr<TMemoryStream> memory;
      // A text inflates under TextInflateLimit of its compressed size, and any other deflated
      // entry under fInflateLimit.
      if (text) {
        try {
          memory = InflateText(*window, entry->size, fFileName, StringToUtf8(name).c_str());
        } catch (const EZDecompressionError&) {
          fTextRefused = true;
          throw;
        }
      } else {
        TInflateStream inflate(*window);
        memory = InflateToMemory(inflate, fInflateLimit);
      }
      // Once inflated, the window and its file handle are no longer needed and are released before
      // the memory copy is returned.
      window.reset();
      const int64_t size = memory->GetSize();
      // The memory is wrapped in a window of its own so that the progress callback follows the
      // reads the caller makes.
      auto whole = std::make_unique<TPartialStream>(std::move(memory), size, 0);
      if (progress) whole->SetProgressCallback(TPartialStream::kDefaultChunkSize, progress);
      return whole;
    }
    case pmScrambled:
      if (progress) window->SetProgressCallback(TPartialStream::kDefaultChunkSize, progress);
      return std::make_unique<TCryptStream>(std::move(window), fKey);
    // Stored entries and any method number not handled above are returned as raw bytes.
    default:
      if (progress) window->SetProgressCallback(TPartialStream::kDefaultChunkSize, progress);
      return window;
  }
}

// Every exception, EAbort included, is taken to mean the file is no ready package.
bool IsShowPackage(const std::string& fileName, TString* version) {
  try {
    TZelUnpack package(fileName);
    if (!package.Ready()) return false;
    if (version) *version = package.Version();
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace zel
