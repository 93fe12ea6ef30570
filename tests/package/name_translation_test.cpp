/*
 * Checks TranslateName and ExpandEnvironmentFolders against a temporary tree. The fixture creates
 * a player folder holding one style file, points XDG_DATA_HOME and XDG_CONFIG_HOME into that tree,
 * and installs the player folder as gStylesBaseFolder. Expected values show where %styles%
 * resolves and how the environment tokens map, and they show that other tokens stay untouched.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "package/name_translation.h"

namespace zel {
namespace {

namespace fs = std::filesystem;

class StylesFolders : public testing::Test {
 protected:
  void SetUp() override {
    base = fs::temp_directory_path() / ("zel_styles_" + std::to_string(getpid()));
    fs::create_directories(base / "player" / "All" / "Themes" / "Glass");
    std::ofstream(base / "player" / "All" / "Themes" / "Glass" / "button.png") << "x";
    // Overwriting these variables makes the translation use the temporary folders instead of the
    // user's own.
    setenv("XDG_DATA_HOME", (base / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (base / "config").c_str(), 1);
    gStylesBaseFolder.Install(Utf8ToString((base / "player").string()));
  }
  void TearDown() override {
    gStylesBaseFolder.Install(u"");
    fs::remove_all(base);
  }
  TString Base() const { return Utf8ToString(base.string()); }
  fs::path base;
};

TEST_F(StylesFolders, StylesResolveBesideThePlayerWhenTheFileIsThere) {
  // Only the token is replaced: the base uses / while the rest keeps its backslashes.
  EXPECT_EQ(TranslateName(u"%styles%\\Glass\\button.png"), Base() + u"/player/All\\Themes\\Glass\\button.png");
  // %styles% matches in any case, unlike the environment tokens.
  EXPECT_EQ(TranslateName(u"%STYLES%\\Glass\\button.png"), Base() + u"/player/All\\Themes\\Glass\\button.png");
}

TEST_F(StylesFolders, OtherwiseInTheUsersOwnStylesFolder) {
  // Because missing.png is absent beside the player, the name falls back to the data folder.
  EXPECT_EQ(TranslateName(u"%styles%\\Glass\\missing.png"), Base() + u"/data/Orvane\\Styles\\Glass\\missing.png");
}

TEST_F(StylesFolders, EnvironmentTokensAreExactAndAbsorbOneSeparator) {
  EXPECT_EQ(ExpandEnvironmentFolders(u"%APPDATA%\\Show\\a.txt"), Base() + u"/config/Show\\a.txt");
  // The token absorbs one separator if present, but here x follows it directly.
  EXPECT_EQ(ExpandEnvironmentFolders(u"%LOCALAPPDATA%x"), Base() + u"/data/x");
  EXPECT_EQ(ExpandEnvironmentFolders(u"%PROGRAMDATA%\\Shared"), u"/var/lib/Shared");
  EXPECT_EQ(ExpandEnvironmentFolders(u"%appdata%\\a"), u"%appdata%\\a");  // exact upper case only
  // The % in 50% starts no known token, so it is kept, and the later token still expands.
  EXPECT_EQ(ExpandEnvironmentFolders(u"50% off %APPDATA%a"), u"50% off " + Base() + u"/config/a");
  EXPECT_EQ(ExpandEnvironmentFolders(u"no tokens at all"), u"no tokens at all");
  EXPECT_EQ(ExpandEnvironmentFolders(u"%unfinished"), u"%unfinished");
}

TEST_F(StylesFolders, OtherTokensStay) {
  EXPECT_EQ(TranslateName(u"%other%\\x.png"), u"%other%\\x.png");
  EXPECT_EQ(TranslateName(u"plain.png"), u"plain.png");
}

}  // namespace
}  // namespace zel
