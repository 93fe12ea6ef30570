/*
 * Tests the choice of paper from the contents of a papersize file and the locale variables, and
 * the fitting of a picture onto that paper. ChoosePaper reads the file's text first and falls back
 * to PaperFromLocale. PaperPoints gives the paper's size, OrientedPage turns it to the picture's
 * shape, and FitOnPage scales and centres the picture within it.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "player/print_fitting.h"
#include "player/print_paper.h"

namespace zel {
namespace {

// Builds a getenv-like reader from a map. A name that is absent gives nullptr, which is how the
// tests express an unset variable.
TEnvironmentReader Environment(std::map<std::string, std::string> values) {
  // The map is moved into the lambda, so the c_str pointers it hands out stay valid for as long as
  // the reader itself exists.
  return [values = std::move(values)](const char* name) -> const char* {
    const auto it = values.find(name);
    return it == values.end() ? nullptr : it->second.c_str();
  };
}

TEST(PrintPaper, TheLocaleRegionChoosesLetterOnlyForTheUnitedStatesAndCanada) {
  EXPECT_EQ(PaperFromLocale(Environment({{"LANG", "en_US.UTF-8"}})), TPaper::Letter);
  EXPECT_EQ(PaperFromLocale(Environment({{"LANG", "fr_CA"}})), TPaper::Letter);
  EXPECT_EQ(PaperFromLocale(Environment({{"LANG", "en_GB.UTF-8"}})), TPaper::A4);
  EXPECT_EQ(PaperFromLocale(Environment({{"LANG", "de_DE@euro"}})), TPaper::A4);
  EXPECT_EQ(PaperFromLocale(Environment({{"LANG", "C"}})), TPaper::A4);
  // With no variables set at all, the result falls to A4, just as it does for the C locale.
  EXPECT_EQ(PaperFromLocale(Environment({})), TPaper::A4);
}

TEST(PrintPaper, LcAllThenLcPaperOverrideLang) {
  EXPECT_EQ(PaperFromLocale(Environment({{"LANG", "de_DE.UTF-8"}, {"LC_PAPER", "en_US.UTF-8"}})), TPaper::Letter);
  EXPECT_EQ(PaperFromLocale(Environment({{"LANG", "en_US.UTF-8"}, {"LC_PAPER", "de_DE.UTF-8"}})), TPaper::A4);
  // LC_ALL outranks LC_PAPER: en_CA wins over de_DE here, even though LC_PAPER alone would have
  // chosen A4.
  EXPECT_EQ(PaperFromLocale(Environment({{"LC_ALL", "en_CA.UTF-8"}, {"LC_PAPER", "de_DE"}})), TPaper::Letter);
  // An empty variable counts as unset.
  EXPECT_EQ(PaperFromLocale(Environment({{"LC_PAPER", ""}, {"LANG", "en_US"}})), TPaper::Letter);
}

TEST(PrintPaper, ThePapersizeFileComesBeforeTheLocale) {
  const TEnvironmentReader us = Environment({{"LANG", "en_US.UTF-8"}});
  EXPECT_EQ(ChoosePaper("a4\n", us), TPaper::A4);
  EXPECT_EQ(ChoosePaper("# the system's paper\n  Letter \n", Environment({{"LANG", "de_DE"}})), TPaper::Letter);
  // A name it does not know, or no file, leaves it to the locale.
  EXPECT_EQ(ChoosePaper("legal\n", us), TPaper::Letter);
  EXPECT_EQ(ChoosePaper("", us), TPaper::Letter);
  EXPECT_EQ(ChoosePaper(std::nullopt, us), TPaper::Letter);
  EXPECT_EQ(ChoosePaper(std::nullopt, Environment({})), TPaper::A4);
}

TEST(PrintPaper, SizesInPoints) {
  EXPECT_EQ(PaperPoints(TPaper::A4).width, 595);
  EXPECT_EQ(PaperPoints(TPaper::A4).height, 842);
  EXPECT_EQ(PaperPoints(TPaper::Letter).width, 612);
  EXPECT_EQ(PaperPoints(TPaper::Letter).height, 792);
}

TEST(PrintFitting, PicturesWiderThanHighTurnThePage) {
  // A 3000 x 2000 picture on A4 swaps the sides to 842 x 595. A square picture keeps the portrait
  // 612 x 792.
  const TPageSize landscape = OrientedPage(TPaper::A4, 3000, 2000);
  EXPECT_EQ(landscape.width, 842);
  EXPECT_EQ(landscape.height, 595);
  const TPageSize square = OrientedPage(TPaper::Letter, 500, 500);
  EXPECT_EQ(square.width, 612);
  EXPECT_EQ(square.height, 792);
}

TEST(PrintFitting, ANarrowPictureFillsTheHeightAndIsCentredAcross) {
  // The height limits the scale, 842/3000 ≈ 0.2807, so the width is about 561.33 and x = (595 -
  // 561.33)/2 ≈ 16.83.
  const TPdfBox box = FitOnPage(2000, 3000, {595, 842});
  EXPECT_NEAR(box.width, 2000.0 * 842 / 3000, 1e-9);
  EXPECT_DOUBLE_EQ(box.height, 842);
  EXPECT_NEAR(box.x, (595 - 2000.0 * 842 / 3000) / 2, 1e-9);
  EXPECT_DOUBLE_EQ(box.y, 0);
}

TEST(PrintFitting, AWidePictureFillsTheWidthAndIsCentredDown) {
  // On the landscape page: at the page's height it would be 892.5 wide.
  const TPdfBox box = FitOnPage(3000, 2000, {842, 595});
  EXPECT_DOUBLE_EQ(box.width, 842);
  // The width limits the scale, 842/3000, so the height is about 561.33 and y = (595 - 561.33)/2 ≈
  // 16.83.
  EXPECT_NEAR(box.height, 2000.0 * 842 / 3000, 1e-9);
  EXPECT_DOUBLE_EQ(box.x, 0);
  EXPECT_NEAR(box.y, (595 - 2000.0 * 842 / 3000) / 2, 1e-9);
}

TEST(PrintFitting, APictureOfThePagesShapeFillsIt) {
  const TPdfBox box = FitOnPage(612, 792, {612, 792});
  EXPECT_DOUBLE_EQ(box.width, 612);
  EXPECT_DOUBLE_EQ(box.height, 792);
  EXPECT_DOUBLE_EQ(box.x, 0);
  EXPECT_DOUBLE_EQ(box.y, 0);
}

}  // namespace
}  // namespace zel
