// Packages made to exhaust the reader: index and project texts that inflate
// far beyond anything a show needs, and stored numbers that do not fit.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <zlib.h>

#include <chrono>

#include "log_capture.h"
#include "package/package_test_support.h"
#include "package/show_locator.h"
#include "package/zel_unpack.h"

namespace zel {
namespace {

using namespace testing_support;

constexpr int64_t kMiB = int64_t{1} << 20;

// Raw deflate data that inflates to `copies` times the piece: the piece is
// compressed once, ended with a full flush (so that it refers to nothing
// before it) and repeated, then a final empty block ends the data.
std::vector<uint8_t> RepeatedDeflate(const std::vector<uint8_t>& piece, int copies) {
  z_stream z{};
  // The arguments are level 9, raw deflate (windowBits -15, no header or checksum) and memLevel 9.
  EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY), Z_OK);
  std::vector<uint8_t> chunk(deflateBound(&z, piece.size()) + 64);
  z.next_in = const_cast<Bytef*>(piece.data());
  z.avail_in = static_cast<uInt>(piece.size());
  z.next_out = chunk.data();
  z.avail_out = static_cast<uInt>(chunk.size());
  EXPECT_EQ(deflate(&z, Z_FULL_FLUSH), Z_OK);
  // The whole piece must be consumed in one call, or the repeated chunk would be incomplete.
  EXPECT_EQ(z.avail_in, 0u);
  chunk.resize(chunk.size() - z.avail_out);
  std::vector<uint8_t> end(64);
  z.next_out = end.data();
  z.avail_out = static_cast<uInt>(end.size());
  // With no input left, Z_FINISH emits only the final block, which fits in 64 bytes.
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  end.resize(end.size() - z.avail_out);
  deflateEnd(&z);
  std::vector<uint8_t> out;
  // Reserving avoids reallocating while thousands of copies are appended.
  out.reserve(chunk.size() * static_cast<size_t>(copies) + end.size());
  for (int i = 0; i < copies; ++i) out.insert(out.end(), chunk.begin(), chunk.end());
  out.insert(out.end(), end.begin(), end.end());
  return out;
}

int64_t PeakResidentBytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // ru_maxrss is the process-wide peak in kilobytes, so it never falls. A difference shows only
  // how far this call raised the peak.
  return static_cast<int64_t>(usage.ru_maxrss) * 1024;
}

// Opens the package, expecting the damaged-package refusal quickly and
// without taking memory in proportion to what the data would inflate to.
void ExpectRefusedCheaply(const std::string& file) {
  TLogCapture log;
  const int64_t peakBefore = PeakResidentBytes();
  const auto start = std::chrono::steady_clock::now();
  TZelUnpack package(file);
  const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_FALSE(package.Ready());
  EXPECT_EQ(package.ErrorMessage(), "Slide-show File Damaged");
  // These time and memory bounds catch a reader that inflates the whole index before checking its
  // size.
  EXPECT_LT(seconds, 5.0);
  EXPECT_LT(PeakResidentBytes() - peakBefore, 300 * kMiB);
  // Exactly one log line may carry the index refusal.
  EXPECT_EQ(log.Containing("refused: the index"), 1);
}

TEST(PackageLimits, TheTextLimitFollowsTheCompressedSize) {
  // Compressed sizes up to some threshold get the fixed free size. Larger ones get size times the
  // ratio, capped at kPackageTextLimit.
  EXPECT_EQ(TextInflateLimit(0), kTextRatioFreeSize);
  EXPECT_EQ(TextInflateLimit(1000), kTextRatioFreeSize);  // small texts compress as they like
  EXPECT_EQ(TextInflateLimit(100000), 100000 * kMaxTextInflationRatio);
  EXPECT_EQ(TextInflateLimit(kMiB), kPackageTextLimit);
  // The multiplication must not wrap: even INT64_MAX yields the cap.
  EXPECT_EQ(TextInflateLimit(INT64_MAX), kPackageTextLimit);  // no overflow
  EXPECT_EQ(kPackageTextLimit, 64 * kMiB);
}

TEST(PackageLimits, ASmallIndexThatInflatesFarBeyondItsRatioIsRefused) {
  TTempFolder folder;
  // About 150 KB of index that would inflate to 146 MiB.
  const auto block = RepeatedDeflate(std::vector<uint8_t>(static_cast<size_t>(kMiB), 0), 146);
  // Keeping the block small ensures the ratio, not the absolute cap, is what refuses it.
  ASSERT_LT(block.size(), size_t{200000});
  WriteFileBytes(folder.File("ratio"), PackageAroundIndexBlock(Bytes("data"), block));
  ExpectRefusedCheaply(folder.File("ratio"));
}

TEST(PackageLimits, AnIndexThatInflatesToGigabytesStopsAtTheLimit) {
  TTempFolder folder;
  // 4 MB of index that would inflate to 4 GiB: the ratio allows it 64 MiB.
  const auto block = RepeatedDeflate(std::vector<uint8_t>(static_cast<size_t>(kMiB), 0), 4096);
  // 4096 MiB is 4 GiB. The block is large enough that its ratio allowance exceeds 64 MiB, so the
  // absolute cap must stop it.
  ASSERT_GT(static_cast<int64_t>(block.size()) * kMaxTextInflationRatio, kPackageTextLimit);
  // With an empty body, the index position written after the block is 0.
  WriteFileBytes(folder.File("gigabytes"), PackageAroundIndexBlock({}, block));
  ExpectRefusedCheaply(folder.File("gigabytes"));
}

TEST(PackageLimits, AnIndexThatCompressesWellButStaysSmallStillReads) {
  TTempFolder folder;
  // The index has entry a at position 0 with size 4, matching the body data, followed by 1000-byte
  // comment lines until it passes 3 MiB.
  std::string text = "[$protection$]\r\n[a]\r\n_ps=0\r\n_sz=4\r\n";
  while (text.size() < size_t{3 * kMiB}) text += ";" + std::string(998, 'x') + "\r\n";
  const auto bytes = PackageAroundIndex(Bytes("data"), text);
  // This proves the text inflates beyond the ratio times the whole package, yet the test still
  // expects it to open.
  ASSERT_LT(static_cast<int64_t>(bytes.size()) * kMaxTextInflationRatio, static_cast<int64_t>(text.size()));
  WriteFileBytes(folder.File("comments"), bytes);
  TZelUnpack package(folder.File("comments"));
  ASSERT_TRUE(package.Ready()) << package.ErrorMessage();
  auto stream = package.OpenEntry(u"a");
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(ReadAllBytes(*stream), Bytes("data"));
}

TEST(PackageLimits, AnIndexOfManyEntriesStillReads) {
  TTempFolder folder;
  std::vector<TTestEntry> entries;
  for (int i = 0; i < 3000; ++i) {
    // The method byte cycles through 0, 1 and 2, so all three methods appear.
    entries.push_back({u"Pictures\\Photo " + IntToStr(i) + u".jpg", Bytes("photo " + std::to_string(i)),
                       static_cast<uint8_t>(i % 3)});
  }
  const auto file = folder.File("many.ZlShow");
  MakePackage(file, entries);
  TZelUnpack package(file);
  ASSERT_TRUE(package.Ready()) << package.ErrorMessage();
  EXPECT_EQ(package.EntryNames().size(), entries.size());
  auto stream = package.OpenEntry(u"Pictures\\Photo 2999.jpg");
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(ReadAllBytes(*stream), Bytes("photo 2999"));
}

TEST(PackageLimits, AProjectTextBombIsADamagedPackage) {
  TTempFolder folder;
  // This is 146 MiB of spaces, stored as Project.zel with _pm=1 and a size equal to the block
  // length.
  const auto bomb = RepeatedDeflate(std::vector<uint8_t>(static_cast<size_t>(kMiB), ' '), 146);
  const auto file = folder.File("bomb.ZlShow");
  WriteFileBytes(file, PackageAroundIndex(bomb, "[$protection$]\r\n[Project.zel]\r\n_ps=0\r\n_sz=" +
                                                    std::to_string(bomb.size()) + "\r\n_pm=1\r\n"));
  TLogCapture log;
  const int64_t peakBefore = PeakResidentBytes();
  std::string message;
  // Opening it as a show refuses Project.zel under the text limits and reports the damaged-package
  // message.
  EXPECT_EQ(OpenExecutableShow(Utf8ToString(file), message), nullptr);
  EXPECT_EQ(message, "Slide-show File Damaged");
  EXPECT_LT(PeakResidentBytes() - peakBefore, 300 * kMiB);
  EXPECT_EQ(log.Containing("refused: Project.zel"), 1);

  // The same entry read as any other entry is not held to the text limits.
  TZelUnpack package(file);
  ASSERT_TRUE(package.Ready());
  package.SetInflateLimit(200 * kMiB);
  auto stream = package.OpenEntry(u"Project.zel");
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(stream->GetSize(), 146 * kMiB);
}

TEST(PackageLimits, AProjectOfNormalSizeInAPackageOpens) {
  TTempFolder folder;
  std::string text = "[Main]\r\nZelVersion=9.5\r\n";
  while (text.size() < size_t{2 * kMiB}) text += ";" + std::string(998, 'x') + "\r\n";
  const auto file = folder.File("normal.ZlShow");
  MakePackage(file, {{u"Project.zel", Bytes(text), pmDeflated}});
  std::string message;
  auto show = OpenExecutableShow(Utf8ToString(file), message);
  ASSERT_NE(show, nullptr) << message;
  EXPECT_EQ(show->Version(), u"9.5");
}

TEST(PackageLimits, APlainProjectLargerThanTheLimitIsNotRead) {
  TTempFolder folder;
  std::string text = "[Main]\r\nZelVersion=9.5\r\n";
  // Each line is 1025 bytes, and the loop stops at the first length above kPackageTextLimit.
  const std::string line = ";" + std::string(1022, 'x') + "\r\n";
  // Reserving room for two extra lines avoids reallocating about 64 MiB of text repeatedly.
  text.reserve(static_cast<size_t>(kPackageTextLimit) + 2 * line.size());
  while (static_cast<int64_t>(text.size()) <= kPackageTextLimit) text += line;
  WriteFileBytes(folder.File("Huge.zel"), Bytes(text));
  TLogCapture log;
  EXPECT_EQ(OpenProjectFile(Utf8ToString(folder.File("Huge.zel"))), nullptr);
  EXPECT_EQ(log.Containing("larger than"), 1);

  // Cutting the text to 2050 bytes keeps the header plus a partial comment line, and the test
  // expects that to parse.
  text.resize(2 * line.size());
  WriteFileBytes(folder.File("Small.zel"), Bytes(text));
  auto show = OpenProjectFile(Utf8ToString(folder.File("Small.zel")));
  ASSERT_NE(show, nullptr);
  EXPECT_EQ(show->Version(), u"9.5");
}

}  // namespace
}  // namespace zel

namespace zel {
namespace {

using namespace testing_support;

int64_t Lines(const std::string& text, int64_t limit = 100) {
  return CountTextLines(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()), limit);
}

TEST(PackageLimits, LinesAreCountedAsTheParserSplitsThem) {
  EXPECT_EQ(Lines(""), 0);
  EXPECT_EQ(Lines("a"), 1);
  // A trailing line break does not start a new line.
  EXPECT_EQ(Lines("a\r\n"), 1);
  EXPECT_EQ(Lines("a\r\nb"), 2);
  // Each of \r, \n and \r\n ends a line, giving a, b, c and one empty line: 4.
  EXPECT_EQ(Lines("a\rb\nc\r\n\r\n"), 4);
  // A lone \r still counts as one empty line.
  EXPECT_EQ(Lines("\r"), 1);
  // Counting stops at limit + 1, here 11, instead of scanning all 1000 breaks.
  EXPECT_EQ(Lines(std::string(1000, '\n'), 10), 11);  // stops once past the limit
}

// An index text of the lines around one entry.
std::string IndexOfLines(int64_t lines) {
  std::string text = "[$protection$]\r\n[a]\r\n_ps=0\r\n_sz=4\r\n";
  // The header is 4 lines and each added \r\n is one empty line, so the total equals lines when
  // lines is at least 4.
  for (int64_t i = 4; i < lines; ++i) text += "\r\n";
  return text;
}

TEST(PackageLimits, AnIndexOfTooManyLinesIsRefused) {
  TTempFolder folder;
  // One line over kIndexLineLimit is refused, while exactly the limit opens below.
  WriteFileBytes(folder.File("lines"), PackageAroundIndex(Bytes("data"), IndexOfLines(kIndexLineLimit + 1)));
  TLogCapture log;
  TZelUnpack refused(folder.File("lines"));
  EXPECT_FALSE(refused.Ready());
  EXPECT_EQ(refused.ErrorMessage(), "Slide-show File Damaged");
  EXPECT_EQ(log.Containing("refused: the index has more than"), 1);

  WriteFileBytes(folder.File("lines"), PackageAroundIndex(Bytes("data"), IndexOfLines(kIndexLineLimit)));
  TZelUnpack package(folder.File("lines"));
  ASSERT_TRUE(package.Ready()) << package.ErrorMessage();
  EXPECT_EQ(ReadAllBytes(*package.OpenEntry(u"a")), Bytes("data"));
}

std::string ProjectOfLines(int64_t lines) {
  std::string text = "[Main]\r\nZelVersion=9.5\r\n";
  // Two header lines plus lines - 2 comment lines.
  for (int64_t i = 2; i < lines; ++i) text += ";\r\n";
  return text;
}

int64_t Sections(const std::string& text, int64_t limit = 100) {
  return CountSectionLines(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()), limit);
}

TEST(PackageLimits, SectionsAreLinesThatStartWithABracket) {
  EXPECT_EQ(Sections(""), 0);
  EXPECT_EQ(Sections("[a]"), 1);
  // Leading spaces and tabs are skipped, so [a], [c] and [d] count. k=[b] and ;[e] do not.
  EXPECT_EQ(Sections("[a]\r\nk=[b]\r\n  [c]\n\t[d]\r;[e]\r\n"), 3);
  // The first line counts once, and counting stops at limit + 1 = 3.
  EXPECT_EQ(Sections(std::string(1000, '[') + "\n[x]\n[y]\n[z]\n", 2), 3);  // stops once past the limit
}

// An index of the given number of entry sections, one line each but the first.
std::string IndexOfSections(int64_t sections) {
  std::string text = "[$protection$]\r\n[a]\r\n_ps=0\r\n_sz=4\r\n";
  // The header already has two sections, so sections - 2 more are added, giving sections in total.
  for (int64_t i = 2; i < sections; ++i) text += "[s" + std::to_string(i) + "]\r\n";
  return text;
}

TEST(PackageLimits, AnIndexOfTooManySectionsIsRefused) {
  TTempFolder folder;
  WriteFileBytes(folder.File("sections"), PackageAroundIndex(Bytes("data"), IndexOfSections(kIndexSectionLimit + 1)));
  TLogCapture log;
  TZelUnpack refused(folder.File("sections"));
  EXPECT_FALSE(refused.Ready());
  EXPECT_EQ(refused.ErrorMessage(), "Slide-show File Damaged");
  EXPECT_EQ(log.Containing("sections"), 1);

  WriteFileBytes(folder.File("sections"), PackageAroundIndex(Bytes("data"), IndexOfSections(kIndexSectionLimit)));
  TZelUnpack package(folder.File("sections"));
  ASSERT_TRUE(package.Ready()) << package.ErrorMessage();
  EXPECT_EQ(ReadAllBytes(*package.OpenEntry(u"a")), Bytes("data"));
}

TEST(PackageLimits, AProjectOfTooManySectionsIsRefused) {
  TTempFolder folder;
  std::string text = "[Main]\r\nZelVersion=9.5\r\n";
  // [Main] plus sections 1 through limit - 1 makes exactly kProjectSectionLimit sections, which is
  // accepted. One more section is refused below.
  for (int64_t i = 1; i < kProjectSectionLimit; ++i) text += "[s" + std::to_string(i) + "]\r\n";
  WriteFileBytes(folder.File("Sections.zel"), Bytes(text));
  auto show = OpenProjectFile(Utf8ToString(folder.File("Sections.zel")));
  ASSERT_NE(show, nullptr);
  EXPECT_EQ(show->Version(), u"9.5");
  show.reset();
  text += "[one too many]\r\n";
  WriteFileBytes(folder.File("Sections.zel"), Bytes(text));
  EXPECT_EQ(OpenProjectFile(Utf8ToString(folder.File("Sections.zel"))), nullptr);
}

TEST(PackageLimits, AProjectOfTooManyLinesIsRefused) {
  TTempFolder folder;
  const auto file = folder.File("lines.ZlShow");
  // The line limit refuses the project both inside a package and as a plain file.
  MakePackage(file, {{u"Project.zel", Bytes(ProjectOfLines(kProjectLineLimit + 1)), pmDeflated}});
  TLogCapture log;
  std::string message;
  EXPECT_EQ(OpenExecutableShow(Utf8ToString(file), message), nullptr);
  EXPECT_EQ(message, "Slide-show File Damaged");
  EXPECT_EQ(log.Containing("lines"), 1);

  WriteFileBytes(folder.File("Lines.zel"), Bytes(ProjectOfLines(kProjectLineLimit + 1)));
  EXPECT_EQ(OpenProjectFile(Utf8ToString(folder.File("Lines.zel"))), nullptr);
  // Exactly kProjectLineLimit lines still opens.
  WriteFileBytes(folder.File("Lines.zel"), Bytes(ProjectOfLines(kProjectLineLimit)));
  auto show = OpenProjectFile(Utf8ToString(folder.File("Lines.zel")));
  ASSERT_NE(show, nullptr);
  EXPECT_EQ(show->Version(), u"9.5");
}

}  // namespace
}  // namespace zel
