/*
 * Checks how names are mapped onto the disk. Backslashes become slashes. A name that does not
 * exist as given is resolved one component at a time, ignoring case, against a temporary tree.
 * Only a file counts for DiskFileExists. DiskNameFor falls back to the slashed name. The special
 * folders follow the XDG variables and fall back on HOME.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/disk_names.h"
#include "platform/special_folders.h"

namespace zel {
namespace {

namespace fs = std::filesystem;

class DiskTree : public testing::Test {
 protected:
  void SetUp() override {
    // The process id in the folder name keeps test runs that go on at the same time apart.
    // TearDown removes the whole tree.
    root = fs::temp_directory_path() / ("zel_disk_" + std::to_string(getpid()));
    fs::create_directories(root / "Pictures" / "Summer");
    std::ofstream(root / "Pictures" / "Summer" / "Beach.JPG") << "x";
    std::ofstream(root / "Project.zel") << "x";
  }
  void TearDown() override { fs::remove_all(root); }
  fs::path root;
};

TEST(DiskNames, BackslashesBecomeSlashes) {
  EXPECT_EQ(SlashedName("Pictures\\Summer\\a.jpg"), "Pictures/Summer/a.jpg");
  EXPECT_EQ(SlashedName("/already/fine"), "/already/fine");
}

TEST_F(DiskTree, ExactNamesAreTakenAsTheyAre) {
  const std::string exact = (root / "Pictures" / "Summer" / "Beach.JPG").string();
  EXPECT_EQ(FindDiskName(exact), exact);
}

TEST_F(DiskTree, MissingComponentsAreMatchedWithoutCase) {
  const std::string windowsName = root.string() + "\\PICTURES\\summer\\beach.jpg";
  EXPECT_EQ(FindDiskName(windowsName), (root / "Pictures" / "Summer" / "Beach.JPG").string());
  EXPECT_TRUE(DiskFileExists(Utf8ToString(windowsName)));
  // A name that resolves to a folder does not count as an existing file.
  EXPECT_FALSE(DiskFileExists(Utf8ToString(root.string() + "\\pictures")));  // a folder is no file
}

TEST_F(DiskTree, AComponentThatMatchesNothingGivesNothing) {
  EXPECT_FALSE(FindDiskName(root.string() + "/Pictures/Winter/beach.jpg").has_value());
  EXPECT_FALSE(DiskFileExists(Utf8ToString(root.string() + "/Pictures/Summer/Beach.png")));
  // The caller still gets a slashed name to report.
  EXPECT_EQ(DiskNameFor(Utf8ToString(root.string() + "\\none\\x.jpg")), root.string() + "/none/x.jpg");
}

TEST_F(DiskTree, RelativeNamesWorkFromTheCurrentFolder) {
  const auto previous = fs::current_path();
  // A relative name is resolved from the current folder, so it comes back relative. The old folder
  // is put back at the end.
  fs::current_path(root);
  EXPECT_EQ(FindDiskName("pictures\\SUMMER\\Beach.jpg"), "Pictures/Summer/Beach.JPG");
  EXPECT_EQ(FindDiskName("project.ZEL"), "Project.zel");
  fs::current_path(previous);
}

TEST(SpecialFolders, FollowTheXdgVariables) {
  setenv("XDG_CONFIG_HOME", "/srv/config", 1);
  // A relative XDG_DATA_HOME is ignored in favour of HOME/.local/share. Once XDG_CONFIG_HOME is
  // unset, HOME/.config is used. Every folder ends in a slash.
  setenv("XDG_DATA_HOME", "relative/ignored", 1);
  setenv("HOME", "/home/viewer", 1);
  EXPECT_EQ(RoamingAppDataFolder(), "/srv/config/");
  EXPECT_EQ(LocalAppDataFolder(), "/home/viewer/.local/share/");
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(RoamingAppDataFolder(), "/home/viewer/.config/");
  EXPECT_EQ(CommonAppDataFolder(), "/var/lib/");
  EXPECT_EQ(PlayerFolder().back(), '/');
}

}  // namespace
}  // namespace zel
