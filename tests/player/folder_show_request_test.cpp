// The player's plain arguments: which tokens are taken as the show's name,
// and what each names (a folder show is made and opened from memory).
#include "player/folder_show_request.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace zel {
namespace {

namespace fs = std::filesystem;

// TakePlainArguments returns the tokens that are neither a switch nor a switch's value, in order,
// and leaves the rest in the vector. "-slide", "-filelog", "-display" and "-EXENAME" each keep the
// token after them ("3", "/s", "2", "x.ZlShow"), while "-log" keeps none, so "photos" after it is
// plain.
TEST(PlainArguments, AreWhatIsNeitherASwitchNorItsValue) {
  std::vector<std::string> arguments = {"-log",     "photos", "-slide", "3",        "-filelog", "/s",
                                        "-display", "2",      "more",   "-EXENAME", "x.ZlShow"};
  const std::vector<std::string> plain = TakePlainArguments(arguments);
  EXPECT_EQ(plain, (std::vector<std::string>{"photos", "more"}));
  EXPECT_EQ(arguments, (std::vector<std::string>{"-log", "-slide", "3", "-filelog", "/s", "-display", "2", "-EXENAME",
                                                 "x.ZlShow"}));
}

// The request is an out-parameter that each call sets. An empty plain list succeeds with no
// request. A ".ZlShow" name gives a show-file request with no project text, and ".ZEL" gives a
// project. Two names fail with a reason.
TEST(PlainArguments, NameAShowFileAProjectOrAFolderShow) {
  std::optional<TShowRequest> request;
  std::string error;
  ASSERT_TRUE(ShowRequestFromPlain({}, {}, request, error));
  EXPECT_FALSE(request);
  ASSERT_TRUE(ShowRequestFromPlain({"/shows/Holiday.ZlShow"}, {}, request, error));
  ASSERT_TRUE(request);
  EXPECT_FALSE(request->isProject);
  EXPECT_EQ(request->fileName, u"/shows/Holiday.ZlShow");
  EXPECT_FALSE(request->projectText);
  ASSERT_TRUE(ShowRequestFromPlain({"/shows/Holiday.ZEL"}, {}, request, error));
  EXPECT_TRUE(request->isProject);
  EXPECT_FALSE(ShowRequestFromPlain({"/a.ZlShow", "/b.ZlShow"}, {}, request, error));
  EXPECT_NE(error.find("one show at a time"), std::string::npos);
}

// A file: address loses its scheme and host and has its escapes decoded ("%20" becomes a space).
// The incomplete escape "%2" stays as written. A relative name like "photos" comes back absolute.
TEST(PlainArguments, AreFileNamesOrLocalAddresses) {
  EXPECT_EQ(PlainArgumentPath("/shows/a.ZlShow"), "/shows/a.ZlShow");
  EXPECT_EQ(PlainArgumentPath("file:///home/me/My%20Show.ZlShow"), "/home/me/My Show.ZlShow");
  EXPECT_EQ(PlainArgumentPath("file://localhost/tmp/x%2"), "/tmp/x%2");
  EXPECT_EQ(PlainArgumentPath("photos").front(), '/');
}

TEST(PlainArguments, AFolderWithoutPicturesIsNoShow) {
  // The process id in the name keeps runs in parallel from sharing the folder.
  const fs::path folder = fs::temp_directory_path() / ("zel_plain_" + std::to_string(getpid()));
  fs::create_directories(folder);
  std::ofstream(folder / "notes.txt") << "no picture\n";
  std::optional<TShowRequest> request;
  std::string error;
  EXPECT_FALSE(ShowRequestFromPlain({folder.string()}, {}, request, error));
  EXPECT_NE(error.find("no pictures"), std::string::npos);
  // The project is named after the folder with ".zel" and placed inside it. A picture path in the
  // folder, here a.jpg that was never created, gives the same name.
  EXPECT_EQ(FolderShowProjectName({folder.string()}), (folder / (folder.filename().string() + ".zel")).string());
  EXPECT_EQ(FolderShowProjectName({(folder / "a.jpg").string()}),
            (folder / (folder.filename().string() + ".zel")).string());
  // Only EXPECT checks come before, so the folder is removed even when one of them fails.
  fs::remove_all(folder);
}

}  // namespace
}  // namespace zel
