// zeltool inflate and descramble over real files.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "integration/run_program.h"
#include "package/deflate_helpers.h"

namespace zel {
namespace {

namespace fs = std::filesystem;
using testing_support::RunProgram;

// Fixture that gives each test a scratch folder under the system temp directory and deletes it
// with everything in it after the test.
class ToolFiles : public testing::Test {
 protected:
  void SetUp() override {
    // The process id in the name keeps concurrent test processes from sharing a folder; tests in
    // one process reuse the name, since each TearDown removes it first.
    folder = fs::temp_directory_path() / ("zel_tool_streams_" + std::to_string(getpid()));
    fs::create_directories(folder);
  }
  void TearDown() override { fs::remove_all(folder); }

  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    const auto path = (folder / name).string();
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the path is returned.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  std::vector<uint8_t> Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file; an unopenable path yields an empty vector.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }
  std::string Tool(const std::string& arguments) { return std::string(ZELTOOL_PATH) + " " + arguments; }

  fs::path folder;
};

TEST_F(ToolFiles, InflateRawAndZlibData) {
  const auto plain = testing_support::Sample(123456);
  // Window bits -15 gives raw deflate with no header; 15 gives the zlib-wrapped form of the same
  // data.
  const auto raw = Write("raw.bin", testing_support::Deflate(plain, -15));
  const auto zlib = Write("zlib.bin", testing_support::Deflate(plain, 15));
  const auto out = (folder / "out.bin").string();

  auto result = RunProgram(Tool("inflate " + raw + " " + out));
  EXPECT_EQ(result.exitCode, 0);
  // The tool prints the number of bytes it inflated, here the 123456 of the sample.
  EXPECT_EQ(result.output, "123456\n");
  EXPECT_EQ(Read(out), plain);

  result = RunProgram(Tool("inflate " + zlib + " " + out + " --zlib"));
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(Read(out), plain);

  result = RunProgram(Tool("inflate " + zlib + " " + out));  // a zlib header is not raw deflate
  EXPECT_NE(result.exitCode, 0);
  EXPECT_EQ(result.output, "zeltool inflate: data error\n");

  result = RunProgram(Tool("inflate " + (folder / "missing").string() + " " + out));
  // An unopenable input exits with 1, unlike the data error above, which is only checked as
  // nonzero.
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.output.find("cannot open"), std::string::npos);
}

TEST_F(ToolFiles, DescrambleTwiceGivesTheOriginalBack) {
  const auto plain = testing_support::Sample(5000);
  const auto in = Write("plain.bin", plain);
  const auto scrambled = (folder / "s.bin").string();
  const auto back = (folder / "back.bin").string();
  EXPECT_EQ(RunProgram(Tool("descramble " + in + " " + scrambled + " KEY1")).exitCode, 0);
  const auto middle = Read(scrambled);
  ASSERT_EQ(middle.size(), plain.size());
  // With the four-byte key repeating, bytes 0 and 4 are both XORed with 'K'.
  EXPECT_EQ(middle[0], plain[0] ^ 'K');
  EXPECT_EQ(middle[4], plain[4] ^ 'K');
  EXPECT_EQ(RunProgram(Tool("descramble " + scrambled + " " + back + " KEY1")).exitCode, 0);
  EXPECT_EQ(Read(back), plain);
  // Leaving out the key exits with 2.
  EXPECT_EQ(RunProgram(Tool("descramble " + in + " " + back)).exitCode, 2);
}

}  // namespace
}  // namespace zel
