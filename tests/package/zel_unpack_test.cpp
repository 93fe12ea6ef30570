/*
 * Builds show packages on disk with the test-support helpers, opens them with TZelUnpack and
 * checks what comes back. Each case writes a file, either a full package from an entry list or a
 * hand-made index around a body. It then asserts one of two things: Ready() holds and every entry
 * reads back byte for byte, or Ready() fails with a fixed error message. The cases cover plain and
 * appended files, name lookup, entries that lack a field, the strucpos shift, numbers that
 * overflow 64 bits, and read positions and progress calls for each stream.
 */
#include <gtest/gtest.h>

#include "log_capture.h"
#include "package/package_test_support.h"
#include "package/zel_unpack.h"

namespace zel {
namespace {

using namespace testing_support;

// Four entries, one for each method the package uses (deflated, stored, scrambled) plus an empty
// one, so a round trip covers every reading path and a zero-length window.
std::vector<TTestEntry> SampleEntries() {
  std::vector<uint8_t> big(200000);
  // The fill repeats each value for 7 bytes and wraps modulo 256, so the data is never constant.
  // For example, i = 20 gives (20 / 7) * 13 = 26.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>((i / 7) * 13);
  return {
      {u"Project.zel", Bytes("[Main]\r\nZelVersion=9.1\r\n"), pmDeflated},
      {u"Pictures\\Beach.jpg", big, pmStored},
      {u"Secret[1].txt", Bytes("scrambled entry text that is longer than the key itself"), pmScrambled},
      {u"empty.bin", {}, pmStored},
  };
}

// ASSERT_NE in this void helper ends only the helper, so a missing entry stops the loop rather
// than the calling test.
void ExpectEntriesReadBack(const TZelUnpack& package, const std::vector<TTestEntry>& entries) {
  for (const auto& e : entries) {
    auto stream = package.OpenEntry(e.name);
    ASSERT_NE(stream, nullptr) << StringToUtf8(e.name);
    EXPECT_EQ(stream->GetSize(), static_cast<int64_t>(e.bytes.size()));
    EXPECT_EQ(ReadAllBytes(*stream), e.bytes) << StringToUtf8(e.name);
  }
}

TEST(Package, APlainShowFileOpensAndEveryEntryReadsBack) {
  TTempFolder folder;
  const auto file = folder.File("show.ZlShow");
  const auto entries = SampleEntries();
  MakePackage(file, entries);
  TZelUnpack package(file);
  ASSERT_TRUE(package.Ready()) << package.ErrorMessage();
  // In a plain file the package spans the whole file, from 0 to its size, and no positions are
  // shifted.
  EXPECT_EQ(package.PackageStart(), 0);
  EXPECT_EQ(package.PackageEnd(), static_cast<int64_t>(FileBytes(file).size()));
  EXPECT_EQ(package.PositionShift(), 0);
  EXPECT_EQ(package.Version(), u"9.1");
  ExpectEntriesReadBack(package, entries);
  EXPECT_EQ(package.EntryNames().size(), entries.size());
}

TEST(Package, AnAppendedPackageStartsAtTheFirstByteOfTheExecutable) {
  TTempFolder folder;
  const auto file = folder.File("player");
  const auto entries = SampleEntries();
  // 5000 bytes put in front give the appended form. The file then ends in an 8-byte little-endian
  // package length, which the loop below reads back as file size minus 8.
  MakePackage(file, entries, std::vector<uint8_t>(5000, 0x90));
  const auto bytes = FileBytes(file);
  uint64_t length = 0;
  for (int i = 0; i < 8; ++i) length |= uint64_t{bytes[bytes.size() - 8 + static_cast<size_t>(i)]} << (8 * i);
  EXPECT_EQ(length, bytes.size() - 8);
  TZelUnpack package(file);
  ASSERT_TRUE(package.Ready()) << package.ErrorMessage();
  // The package is still reported from byte 0 and ends just before the 8-byte length, so the entry
  // data lies behind the 5000 prefix bytes.
  EXPECT_EQ(package.PackageStart(), 0);
  EXPECT_EQ(package.PackageEnd(), static_cast<int64_t>(bytes.size()) - 8);
  ExpectEntriesReadBack(package, entries);
  // The lookup ignores case, so a differently cased name finds the same entry.
  const auto entry = package.FindEntry(u"pictures\\beach.JPG");
  ASSERT_TRUE(entry.has_value());
  EXPECT_GE(entry->position, 5000);
}

TEST(Package, NamesAreFoundWithoutCaseAndBracketsAsAngles) {
  TTempFolder folder;
  const auto file = folder.File("show.ZlShow");
  MakePackage(file, SampleEntries());
  TZelUnpack package(file);
  ASSERT_TRUE(package.Ready());
  EXPECT_TRUE(package.FindEntry(u"SECRET[1].TXT").has_value());
  // Square brackets in a name match angle brackets, so both spellings reach the one index section.
  EXPECT_TRUE(package.FindEntry(u"secret<1>.txt").has_value());  // the same section
  EXPECT_TRUE(package.Index().SectionExists(u"Secret<1>.txt"));
  EXPECT_FALSE(package.FindEntry(u"Secret.txt").has_value());
  EXPECT_EQ(package.OpenEntry(u"missing.png"), nullptr);
}

TEST(Package, AnEntryNeedsBothPositionAndSize) {
  TTempFolder folder;
  const auto file = folder.File("handmade.ZlShow");
  // The body is "0123456789". "whole" at 2 with size 5 reads "23456". Entries without a size, or
  // with a size that is not a number, are dropped. An unknown _pm falls back to stored.
  WriteFileBytes(file, PackageAroundIndex(Bytes("0123456789"),
                                          "[$protection$]\r\n"
                                          "[whole]\r\n_ps=2\r\n_sz=5\r\n"
                                          "[nosize]\r\n_ps=0\r\n"
                                          "[badsize]\r\n_ps=0\r\n_sz=five\r\n"
                                          "[nomethod]\r\n_ps=0\r\n_sz=3\r\n_pm=x\r\n"));
  TZelUnpack package(file);
  ASSERT_TRUE(package.Ready()) << package.ErrorMessage();
  EXPECT_FALSE(package.FindEntry(u"nosize").has_value());
  EXPECT_FALSE(package.FindEntry(u"badsize").has_value());
  ASSERT_TRUE(package.FindEntry(u"nomethod").has_value());
  EXPECT_EQ(package.FindEntry(u"nomethod")->method, pmStored);
  auto stream = package.OpenEntry(u"whole");
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(ReadAllBytes(*stream), Bytes("23456"));
}

TEST(Package, DataInsertedInFrontShiftsPositionsOnlyWhenModifyingIsAllowed) {
  TTempFolder folder;
  const auto entries = SampleEntries();
  for (bool allow : {true, false}) {
    const auto file = folder.File(allow ? "allowed" : "refused");
    MakePackage(file, entries, std::vector<uint8_t>(100, 0x11), allow);
    auto bytes = FileBytes(file);
    // The 777 bytes inserted in front move the index 777 bytes away from where strucpos recorded
    // it. With allowmodify that difference becomes the shift; without it the file is refused as
    // modified.
    bytes.insert(bytes.begin(), 777, 0x22);  // D = 777
    WriteFileBytes(file, bytes);
    TZelUnpack package(file);
    if (allow) {
      ASSERT_TRUE(package.Ready()) << package.ErrorMessage();
      EXPECT_EQ(package.PackageStart(), 777);
      EXPECT_EQ(package.PositionShift(), 777);
      ExpectEntriesReadBack(package, entries);
    } else {
      EXPECT_FALSE(package.Ready());
      EXPECT_EQ(package.ErrorMessage(), "Slide-show File Modified");
    }
  }
}

TEST(Package, AnEmptyStrucposMeansNoShift) {
  TTempFolder folder;
  const auto file = folder.File("nostrucpos");
  auto body = std::vector<uint8_t>(50, 0x33);
  // An empty strucpos is taken as no record, so the entry keeps its written position 10.
  auto bytes = PackageAroundIndex(body, "[$protection$]\r\nstrucpos=\r\n[a]\r\n_ps=10\r\n_sz=4\r\n");
  WriteFileBytes(file, bytes);
  TZelUnpack package(file);
  ASSERT_TRUE(package.Ready()) << package.ErrorMessage();
  EXPECT_EQ(package.PositionShift(), 0);
  EXPECT_EQ(package.FindEntry(u"a")->position, 10);
}

TEST(Package, ABadOrLargerStrucposIsDamage) {
  TTempFolder folder;
  // "12x" is not a number. 999999 lies past the index's real position, which would make a negative
  // shift. Both count as damage.
  for (const char* recorded : {"12x", "999999"}) {
    const auto file = folder.File("damaged");
    WriteFileBytes(file,
                   PackageAroundIndex(std::vector<uint8_t>(50, 0),
                                      std::string("[$protection$]\r\nallowmodify=1\r\nstrucpos=") + recorded + "\r\n"));
    TZelUnpack package(file);
    EXPECT_FALSE(package.Ready()) << recorded;
    EXPECT_EQ(package.ErrorMessage(), "Slide-show File Damaged") << recorded;
  }
}

TEST(Package, FilesThatAreNoPackage) {
  TTempFolder folder;
  TZelUnpack missing(folder.File("nothing-here"));
  EXPECT_FALSE(missing.Ready());
  EXPECT_EQ(missing.ErrorMessage(), "Slideshow File not Found");

  const auto plain = folder.File("plain.txt");
  WriteFileBytes(plain, Bytes("just some text, no marker at all"));
  TZelUnpack text(plain);
  EXPECT_FALSE(text.Ready());
  // A file without the package marker fails with an empty message, which sets "not a package"
  // apart from a damaged one.
  EXPECT_EQ(text.ErrorMessage(), "");
  EXPECT_FALSE(IsShowPackage(plain));

  const auto tiny = folder.File("tiny");
  // Four bytes are too short to hold the tail.
  WriteFileBytes(tiny, Bytes(".dne"));
  EXPECT_FALSE(TZelUnpack(tiny).Ready());
}

TEST(Package, BadTailsAndIndexesAreRefusedWithoutACrash) {
  TTempFolder folder;
  const auto good = folder.File("good");
  MakePackage(good, SampleEntries());
  const auto bytes = FileBytes(good);

  // The index position points outside the file.
  auto outside = bytes;
  // Bytes size-12 to size-5 of the tail hold the index position. Setting all eight to 0x7F makes
  // it point far outside the file.
  for (int i = 0; i < 8; ++i) outside[outside.size() - 12 + static_cast<size_t>(i)] = 0x7F;
  WriteFileBytes(folder.File("outside"), outside);
  TZelUnpack a(folder.File("outside"));
  EXPECT_FALSE(a.Ready());
  EXPECT_EQ(a.ErrorMessage(), "Slide-show File Damaged");

  // The index block does not inflate.
  auto garbage = PackageAroundIndex({}, "");
  // The last 12 bytes of a real package are kept as the tail and put behind 300 bytes of 0xFF, so
  // the index points at data that is no deflated block.
  std::vector<uint8_t> tail(garbage.end() - 12, garbage.end());
  garbage = std::vector<uint8_t>(300, 0xFF);
  tail[0] = 0;  // index at 0
  garbage.insert(garbage.end(), tail.begin(), tail.end());
  WriteFileBytes(folder.File("garbage"), garbage);
  TZelUnpack b(folder.File("garbage"));
  EXPECT_FALSE(b.Ready());
  EXPECT_EQ(b.ErrorMessage(), "Slide-show File Damaged");

  // Cut in the middle: the tail is gone.
  WriteFileBytes(folder.File("truncated"), std::vector<uint8_t>(bytes.begin(), bytes.begin() + 1000));
  EXPECT_FALSE(TZelUnpack(folder.File("truncated")).Ready());

  // An appended length larger than the file.
  auto appended = bytes;
  // Byte 6 = 0x10 gives an appended length of 0x10 << 48 = 2^52, far beyond the file's size.
  for (int i = 0; i < 8; ++i) appended.push_back(i == 6 ? 0x10 : 0);
  WriteFileBytes(folder.File("longlength"), appended);
  EXPECT_FALSE(TZelUnpack(folder.File("longlength")).Ready());
}

TEST(Package, HugeNumbersInTheTailOrIndexAreDamageNotArithmetic) {
  TTempFolder folder;
  auto put64 = [](std::vector<uint8_t>& bytes, size_t at, uint64_t value) {
    for (int i = 0; i < 8; ++i) bytes[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
  };
  // Appended form: a length and an index position that overflow when added.
  auto bytes = PackageAroundIndex({}, "[a]\r\n_ps=0\r\n_sz=1\r\n");
  bytes.resize(bytes.size() + 8);
  // The appended length 0x7FFFFFFFFFFFFF00 is near the int64 limit, so adding the index position
  // to it would overflow. This must be reported as damage, not computed.
  put64(bytes, bytes.size() - 8, 0x7FFFFFFFFFFFFF00ull);
  WriteFileBytes(folder.File("huge-length"), bytes);
  EXPECT_EQ(TZelUnpack(folder.File("huge-length")).ErrorMessage(), "Slide-show File Damaged");
  // With the length set back to its real value, the index position now sits 20 bytes from the end:
  // the 12-byte tail shifted by the 8 appended bytes.
  put64(bytes, bytes.size() - 8, bytes.size() - 8);
  put64(bytes, bytes.size() - 20, 0x5A7B000000000000ull);
  WriteFileBytes(folder.File("huge-index"), bytes);
  EXPECT_EQ(TZelUnpack(folder.File("huge-index")).ErrorMessage(), "Slide-show File Damaged");

  // The most negative numbers as the package length and as the index position.
  put64(bytes, bytes.size() - 8, 0x8000000000000000ull);
  WriteFileBytes(folder.File("negative-length"), bytes);
  EXPECT_EQ(TZelUnpack(folder.File("negative-length")).ErrorMessage(), "Slide-show File Damaged");
  put64(bytes, bytes.size() - 8, bytes.size() - 8);
  put64(bytes, bytes.size() - 20, 0x8000000000000000ull);
  WriteFileBytes(folder.File("negative-index"), bytes);
  EXPECT_EQ(TZelUnpack(folder.File("negative-index")).ErrorMessage(), "Slide-show File Damaged");

  // An entry far beyond the end whose end still fits in 64 bits.
  WriteFileBytes(folder.File("far-entry"), PackageAroundIndex(Bytes("data"),
                                                              "[$protection$]\r\n"
                                                              "[far]\r\n_ps=9223372036854775000\r\n_sz=100\r\n"));
  TZelUnpack package(folder.File("far-entry"));
  ASSERT_TRUE(package.Ready()) << package.ErrorMessage();
  EXPECT_THROW(package.OpenEntry(u"far"), EStreamError);  // past the end, without overflowing
}

// A package whose index holds the entry lines.
std::string PackageWithEntryLines(const TTempFolder& folder, const std::string& name, const std::string& lines,
                                  const std::string& protection = "") {
  // The body is "0123456789", so the index lies at 10. "good" at 2 with size 3 reads "234". The
  // given lines make up the "bad" section, and any protection lines follow the [$protection$]
  // header.
  const auto file = folder.File(name);
  WriteFileBytes(file, PackageAroundIndex(Bytes("0123456789"), "[$protection$]\r\n" + protection +
                                                                   "[good]\r\n_ps=2\r\n_sz=3\r\n[bad]\r\n" + lines));
  return file;
}

TEST(Package, NegativeOrOverflowingEntryNumbersAreDamage) {
  TTempFolder folder;
  // INT64_MAX is 9223372036854775807, so 9223372036854775000 + 808 is one past it, while + 807
  // below fits exactly. "_ps=-1" shows that the sign is checked even when no size follows.
  const std::vector<std::string> bad = {
      "_ps=-5\r\n_sz=2\r\n",
      "_ps=0\r\n_sz=-1\r\n",
      "_ps=-9223372036854775808\r\n_sz=2\r\n",
      "_ps=0\r\n_sz=-9223372036854775808\r\n",
      "_ps=99999999999999999999\r\n_sz=2\r\n",  // beyond 64 bits
      "_ps=0\r\n_sz=-99999999999999999999\r\n",
      "_ps=-1\r\n",                                              // negative even without a size
      "_ps=9223372036854775807\r\n_sz=9223372036854775807\r\n",  // the end overflows
      "_ps=9223372036854775000\r\n_sz=808\r\n",
  };
  int i = 0;
  for (const auto& lines : bad) {
    TLogCapture log;
    TZelUnpack package(PackageWithEntryLines(folder, "bad" + std::to_string(i++), lines));
    EXPECT_FALSE(package.Ready()) << lines;
    EXPECT_EQ(package.ErrorMessage(), "Slide-show File Damaged") << lines;
    // Each refused entry is logged exactly once, naming the entry.
    EXPECT_EQ(log.Containing("entry bad has"), 1) << lines;
  }
  // The largest end that fits, and numbers that are no numbers, stay as they were.
  for (const std::string lines :
       {"_ps=9223372036854775000\r\n_sz=807\r\n", "_ps=x\r\n_sz=-\r\n", "_ps=0\r\n_sz=1e3\r\n"}) {
    TZelUnpack package(PackageWithEntryLines(folder, "fits", lines));
    ASSERT_TRUE(package.Ready()) << lines << package.ErrorMessage();
    EXPECT_EQ(ReadAllBytes(*package.OpenEntry(u"good")), Bytes("234"));
  }
}

TEST(Package, ANegativeStrucposIsDamage) {
  TTempFolder folder;
  // -9223372036854775809 is below INT64_MIN, so parsing it overflows. It must still be refused as
  // damage with one log line.
  for (const char* recorded : {"-1", "-9223372036854775808", "-9223372036854775809"}) {
    TLogCapture log;
    TZelUnpack package(PackageWithEntryLines(folder, "strucpos", "_ps=0\r\n_sz=1\r\n",
                                             std::string("allowmodify=1\r\nstrucpos=") + recorded + "\r\n"));
    EXPECT_FALSE(package.Ready()) << recorded;
    EXPECT_EQ(package.ErrorMessage(), "Slide-show File Damaged") << recorded;
    EXPECT_EQ(log.Containing("recorded index position"), 1) << recorded;
  }
}

TEST(Package, AShiftThatPushesAnEntryPastSixtyFourBitsIsDamage) {
  TTempFolder folder;
  // The index lies at 10; recorded at 0, every position moves by 10.
  const std::string allow = "allowmodify=1\r\nstrucpos=0\r\n";
  // strucpos=0 while the index lies at 10 gives a shift of 10, so "good" moves from 2 to 12.
  TZelUnpack shifted(PackageWithEntryLines(folder, "shifted", "_ps=0\r\n_sz=1\r\n", allow));
  ASSERT_TRUE(shifted.Ready()) << shifted.ErrorMessage();
  EXPECT_EQ(shifted.PositionShift(), 10);
  EXPECT_EQ(shifted.FindEntry(u"good")->position, 12);
  // 9223372036854775800 + 10 = ...810 passes INT64_MAX (...807). So does 790 + 10 + 8 = ...808,
  // which counts the entry's end.
  for (const std::string lines : {"_ps=9223372036854775800\r\n_sz=0\r\n", "_ps=9223372036854775790\r\n_sz=8\r\n"}) {
    TZelUnpack package(PackageWithEntryLines(folder, "overflow", lines, allow));
    EXPECT_FALSE(package.Ready()) << lines;
    EXPECT_EQ(package.ErrorMessage(), "Slide-show File Damaged") << lines;
  }
}

TEST(Package, AnEntryWindowPastTheEndIsAStreamError) {
  TTempFolder folder;
  const auto file = folder.File("pastend");
  // The body is 10 bytes, so offset 5 plus 100000 runs past the end. Loading does not check this;
  // OpenEntry throws.
  WriteFileBytes(file, PackageAroundIndex(Bytes("0123456789"), "[big]\r\n_ps=5\r\n_sz=100000\r\n"));
  TZelUnpack package(file);
  ASSERT_TRUE(package.Ready());
  try {
    package.OpenEntry(u"big");
    FAIL() << "no error";
  } catch (const EStreamError& e) {
    EXPECT_STREQ(e.what(), "Insufficient Source Size");
  }
}

TEST(Package, EveryOpenEntryHasItsOwnPlace) {
  TTempFolder folder;
  const auto file = folder.File("show.ZlShow");
  const auto entries = SampleEntries();
  MakePackage(file, entries);
  TZelUnpack package(file);
  // Two streams on one entry keep separate positions. After reading 1000 bytes, a's next 500 bytes
  // must equal bytes 1000 to 1499, however far b has read.
  auto a = package.OpenEntry(u"Pictures\\Beach.jpg");
  auto b = package.OpenEntry(u"Pictures\\Beach.jpg");
  std::vector<uint8_t> first(1000), second(500);
  ASSERT_EQ(a->Read(first), 1000);
  ASSERT_EQ(b->Read(second), 500);
  ASSERT_EQ(a->Read(second), 500);
  EXPECT_TRUE(std::equal(second.begin(), second.end(), entries[1].bytes.begin() + 1000));
}

TEST(Package, TheProgressCallbackRunsWhileReading) {
  TTempFolder folder;
  const auto file = folder.File("show.ZlShow");
  MakePackage(file, SampleEntries());
  TZelUnpack package(file);
  int calls = 0;
  auto stream = package.OpenEntry(u"Pictures\\Beach.jpg", [&] { ++calls; });
  ReadAllBytes(*stream);
  // 200000 / 256 = 781, so the callback must run at least once per 256 bytes read.
  EXPECT_GE(calls, 200000 / 256);
}

TEST(Package, IsShowPackageGivesTheVersion) {
  TTempFolder folder;
  const auto file = folder.File("show.ZlShow");
  // The version written into the package comes back through IsShowPackage's output parameter.
  MakePackage(file, SampleEntries(), {}, false, u"10.0.4");
  TString version;
  EXPECT_TRUE(IsShowPackage(file, &version));
  EXPECT_EQ(version, u"10.0.4");
}

}  // namespace
}  // namespace zel
