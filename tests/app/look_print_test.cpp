// The looks' prints as they see texts: looks that differ only in the current
// item, the question asked or the language of a text stand apart by their
// committed prints; on a synthetic menu, the current item moved, a word
// changed or a text more fail, a pixel's shift passes. The approval of prints:
// only EMBER_LOOK_APPROVE=1, never with CI set; each write checked and
// counted; nothing approved while another check of the run fails. A look
// that cannot run (no OpenGL: Mesa's drivers looked for where there are
// none) fails under CI.
#include "look_print.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace EMBER_TEST_FILE {

namespace {

using looktest::LookPicture;
using looktest::LookPrint;
using looktest::LookText;

// --- the committed prints ----------------------------------------------------

LookPrint committed(const std::string& group, const std::string& name) {
  LookPrint p;
  EXPECT_TRUE(looktest::readPrintFile(looktest::printFolder(group) + "/" + name + ".txt", &p)) << group << "/" << name;
  return p;
}

// Pairs of looks that differ in their current item, their question or the
// language of a text, and little else: the coarse grid alone holds them for
// the same.
TEST(LookPrintTexts, LooksThatDifferInTheirTextsOrCurrentItemStandApart) {
  const struct {
    const char* group;
    const char* a;
    const char* b;
  } pairs[] = {
      {"look", "pause-item-2", "pause-item-3"},
      {"look", "pause-quit", "pause-quit-game"},
      {"tour", "langselect-english", "langselect-german"},
      {"tour", "title-menu-controls", "title-menu-credits"},
      {"tour", "title-notice-level-english", "title-notice-level-german"},
      {"tour", "title-notice-player-english", "title-notice-player-german"},
  };
  for (const auto& pair : pairs) {
    const LookPrint a = committed(pair.group, pair.a), b = committed(pair.group, pair.b);
    for (const auto& [x, y] : {std::pair{&a, &b}, std::pair{&b, &a}}) {
      const looktest::PrintDistance d = looktest::printDistance(*x, *y);
      EXPECT_TRUE(looktest::printsDiffer(d)) << pair.a << " and " << pair.b;
      // Apart in what the picture shows, not only in what the interface
      // holds.
      EXPECT_GT(d.textsApart, 0) << pair.a << " and " << pair.b << ":\n" << d.texts;
    }
    EXPECT_FALSE(looktest::printsDiffer(looktest::printDistance(a, a))) << pair.a;
  }
}

// --- a synthetic menu ----------------------------------------------------------

void fill(LookPicture* p, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int r, int g, int b) {
  for (int32_t y = y0; y < y1; ++y)
    for (int32_t x = x0; x < x1; ++x) {
      uint8_t* px = &p->bgra[(static_cast<size_t>(y) * p->width + x) * 4];
      px[0] = static_cast<uint8_t>(b), px[1] = static_cast<uint8_t>(g), px[2] = static_cast<uint8_t>(r), px[3] = 255;
    }
}

// A word drawn as glyphs: each letter a block 8 x 14 pixels with a gap of 4,
// its strokes by the letter's bits (a vertical stroke each set bit of the
// letter's low three bits, a bar across for the fourth).
void drawWord(LookPicture* p, const std::string& word, int32_t x, int32_t y, int r, int g, int b) {
  for (char c : word) {
    for (int k = 0; k < 3; ++k)
      if (c >> k & 1) fill(p, x + 3 * k, y, x + 3 * k + 2, y + 14, r, g, b);
    if (c >> 3 & 1) fill(p, x, y + 6, x + 8, y + 8, r, g, b);
    x += 12;
  }
}

// A menu of three items on a dark ground, 640 x 480, its current item in
// orange, the others in grey.
struct Menu {
  std::vector<std::string> items = {"Resume", "Options", "Quit"};
  int32_t current = 0;
  int32_t shift = 0;  // pixels the whole menu stands to the right
};
LookPicture menuPicture(const Menu& m) {
  LookPicture p;
  p.width = 640;
  p.height = 480;
  p.bgra.resize(static_cast<size_t>(p.width) * p.height * 4);
  fill(&p, 0, 0, 640, 480, 20, 16, 12);
  for (size_t i = 0; i < m.items.size(); ++i) {
    const int32_t x = 260 + m.shift, y = 150 + 40 * static_cast<int32_t>(i);
    const bool current = static_cast<int32_t>(i) == m.current;
    drawWord(&p, m.items[i], x, y, current ? 255 : 170, current ? 150 : 170, current ? 40 : 170);
    const float w = 12.0f * static_cast<float>(m.items[i].size()) - 4.0f;
    p.texts.push_back({{m.items[i], static_cast<float>(x), static_cast<float>(y), x + w, y + 14.0f, 0}, current});
  }
  return p;
}

TEST(LookPrintTexts, ASyntheticMenusCurrentItemWordsAndTextsAreSeen) {
  const LookPrint pinned = looktest::lookPrint(menuPicture(Menu()));
  const struct {
    const char* what;
    Menu menu;
    bool differs;
  } cases[] = {
      {"the same menu", Menu(), false},
      {"the menu a pixel to the right", {{"Resume", "Options", "Quit"}, 0, 1}, false},
      {"the second item current", {{"Resume", "Options", "Quit"}, 1, 0}, true},
      {"another question's words", {{"Resume", "Options", "Exit"}, 0, 0}, true},
      {"the words of another language, as long", {{"Weiter", "Options", "Quit"}, 0, 0}, true},
      {"an item more", {{"Resume", "Options", "Quit", "Load"}, 0, 0}, true},
  };
  for (const auto& c : cases) {
    const LookPrint now = looktest::lookPrint(menuPicture(c.menu));
    const looktest::PrintDistance d = looktest::printDistance(now, pinned);
    EXPECT_EQ(looktest::printsDiffer(d), c.differs) << c.what << ":\n" << d.texts;
    if (c.differs) {
      EXPECT_GT(d.textsApart, 0) << c.what << ": not seen in the picture\n" << d.texts;
    }
    // The coarse grid alone does not tell them apart.
    EXPECT_LE(d.cellsApart, looktest::kPrintCellsApart) << c.what;
  }
}

TEST(LookPrintTexts, TextsAreWrittenAndReadBackAndADamagedOneIsRefused) {
  const LookPrint print = looktest::lookPrint(menuPicture(Menu()));
  ASSERT_EQ(print.texts.size(), 3u);
  EXPECT_TRUE(print.texts[0].current);
  EXPECT_EQ(print.texts[0].ink[0], 255);
  EXPECT_EQ(print.texts[1].label, "Options");
  // "Quit" over 44 x 14 pixels: 11 cells across, 4 rows.
  ASSERT_EQ(print.texts[2].rows.size(), 4u);
  EXPECT_EQ(print.texts[2].rows[0].size(), 11u);
  const std::string text = looktest::printText(print, "menu");
  LookPrint back;
  ASSERT_TRUE(looktest::readPrint(text, &back));
  ASSERT_EQ(back.texts.size(), print.texts.size());
  for (size_t i = 0; i < back.texts.size(); ++i) {
    EXPECT_EQ(back.texts[i].label, print.texts[i].label);
    EXPECT_EQ(back.texts[i].rows, print.texts[i].rows);
    EXPECT_EQ(back.texts[i].ink, print.texts[i].ink);
    EXPECT_EQ(back.texts[i].current, print.texts[i].current);
  }
  const size_t last = text.rfind('\n', text.size() - 2) + 1;
  const struct {
    const char* what;
    std::string text;
  } damaged[] = {
      {"a text's last row gone", text.substr(0, last)},
      {"a row a cell short", text.substr(0, text.size() - 2) + "\n"},
      {"a cell no brightness", text.substr(0, text.size() - 2) + "x\n"},
      {"its words unquoted", text + "text 1 1 5 5 plain - Quit\n.\n"},
      {"neither current nor plain", text + "text 1 1 5 5 lit - \"Quit\"\n.\n"},
  };
  for (const auto& d : damaged) {
    LookPrint p;
    EXPECT_FALSE(looktest::readPrint(d.text, &p)) << d.what;
  }
}

// --- approving the prints -------------------------------------------------------

TEST(LookApproval, OnlyOneApprovesAndNeverUnderCi) {
  const struct {
    const char* approve;
    const char* ci;
    bool approves, refused;
  } cases[] = {
      {nullptr, nullptr, false, false}, {"", nullptr, false, false}, {"0", nullptr, false, false},
      {"false", nullptr, false, false}, {"1", nullptr, true, false}, {"1", "", true, false},
      {"1", "0", true, false},          {"1", "false", true, false}, {"1", "1", false, true},
      {"1", "true", false, true},       {"1", "yes", false, true},   {"yes", nullptr, false, true},
      {"true", nullptr, false, true},   {"2", nullptr, false, true}, {"0", "true", false, false},
  };
  for (const auto& c : cases) {
    const looktest::LookPinMode m = looktest::lookPinMode(c.approve, c.ci);
    const std::string what =
        std::string("EMBER_LOOK_APPROVE=") + (c.approve ? c.approve : "(unset)") + " CI=" + (c.ci ? c.ci : "(unset)");
    EXPECT_EQ(m.approve, c.approves) << what;
    EXPECT_EQ(!m.refused.empty(), c.refused) << what;
  }
}

// A temporary folder of prints, removed at the end.
class LookApprovalFolder : public testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/ember-looks-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir_ = name;
    // A changed look's pictures go into the folder too.
    const char* lookDir = std::getenv("EMBER_LOOK_DIR");
    hadLookDir_ = lookDir != nullptr;
    if (lookDir) lookDir_ = lookDir;
    setenv("EMBER_LOOK_DIR", dir_.c_str(), 1);
    pictures_ = {{"first", menuPicture(Menu())}, {"second", menuPicture({{"Resume", "Options", "Quit"}, 1, 0})}};
  }
  void TearDown() override {
    hadLookDir_ ? setenv("EMBER_LOOK_DIR", lookDir_.c_str(), 1) : unsetenv("EMBER_LOOK_DIR");
    std::filesystem::remove_all(dir_);
  }
  std::string read(const std::string& name) {
    std::ifstream in(dir_ + "/" + name + ".txt");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::string dir_, lookDir_;
  bool hadLookDir_ = false;
  std::vector<std::pair<std::string, LookPicture>> pictures_;
  const looktest::LookPinMode approve_{true, ""}, compare_{false, ""};
};

TEST_F(LookApprovalFolder, EachPrintIsWrittenCheckedAndCountedThenComparedAgain) {
  const looktest::LookPins pins = looktest::pinLooks(dir_, "look", pictures_, "", approve_);
  EXPECT_EQ(pins.failures, "");
  EXPECT_EQ(pins.looks, 2);
  EXPECT_EQ(pins.written, 2);
  for (const auto& [name, picture] : pictures_)
    EXPECT_EQ(read(name), looktest::printText(looktest::lookPrint(picture), name)) << name;
  EXPECT_EQ(looktest::pinLooks(dir_, "look", pictures_, "", compare_).failures, "");
  // Held against each other's prints, they fail.
  std::swap(pictures_[0].first, pictures_[1].first);
  const std::string failures = looktest::pinLooks(dir_, "look", pictures_, "", compare_).failures;
  EXPECT_NE(failures.find("the look first changed"), std::string::npos) << failures;
  EXPECT_NE(failures.find("the look second changed"), std::string::npos) << failures;
}

TEST_F(LookApprovalFolder, NothingIsApprovedWhileAnotherCheckFailsOrApprovalIsRefused) {
  const looktest::LookPinMode refused = looktest::lookPinMode("1", "true");
  for (const auto& [mode, others] : {std::pair{approve_, std::string("the fight's picture 2 is the one before\n")},
                                     std::pair{refused, std::string()}}) {
    const looktest::LookPins pins = looktest::pinLooks(dir_, "look", pictures_, others, mode);
    EXPECT_NE(pins.failures, "");
    EXPECT_EQ(pins.written, 0);
    EXPECT_TRUE(std::filesystem::is_empty(dir_));
  }
}

TEST_F(LookApprovalFolder, AWriteThatFailsFailsTheRunAndIsNotCounted) {
  // A wrong folder: none is made.
  const std::string missing = dir_ + "/no-such-folder";
  looktest::LookPins pins = looktest::pinLooks(missing, "look", pictures_, "", approve_);
  EXPECT_EQ(pins.written, 0);
  EXPECT_NE(pins.failures.find("the look first: its print could not be written in " + missing), std::string::npos)
      << pins.failures;
  EXPECT_FALSE(std::filesystem::exists(missing));
  // A print's place taken by a folder: that print fails, the other is
  // written.
  std::filesystem::create_directory(dir_ + "/second.txt");
  pins = looktest::pinLooks(dir_, "look", pictures_, "", approve_);
  EXPECT_EQ(pins.written, 1);
  EXPECT_NE(pins.failures.find("the look second: its print could not be written"), std::string::npos) << pins.failures;
  EXPECT_EQ(pins.failures.find("the look first"), std::string::npos) << pins.failures;
}

// --- a look that cannot run --------------------------------------------------------

TEST(LookCannotRun, CiIsSetByAnyValueButEmptyZeroOrFalse) {
  const struct {
    const char* ci;
    bool set;
  } cases[] = {{nullptr, false}, {"", false}, {"0", false},   {"false", false},
               {"FALSE", false}, {"1", true}, {"true", true}, {"yes", true}};
  for (const auto& c : cases) EXPECT_EQ(looktest::underCi(c.ci), c.set) << (c.ci ? c.ci : "(unset)");
}

// The environment variable CI set for a test, restored after it.
class WithCi : public testing::Test {
 protected:
  void SetUp() override {
    const char* ci = std::getenv("CI");
    had_ = ci != nullptr;
    if (ci) was_ = ci;
    setenv("CI", "1", 1);
  }
  void TearDown() override { had_ ? setenv("CI", was_.c_str(), 1) : unsetenv("CI"); }
  bool had_ = false;
  std::string was_;
};

TEST_F(WithCi, ALookThatCannotRunFailsSayingWhy) {
  EXPECT_FATAL_FAILURE(looktest::holdLookThatCannotRun("no OpenGL here"),
                       "the window looks cannot run under CI: no OpenGL here");
}

// Mesa's drivers looked for where there are none: the offscreen driver gives
// no OpenGL, and the window looks' check fails.
TEST_F(WithCi, WithoutOpenGlTheWindowLooksFail) {
  const char* drivers = std::getenv("LIBGL_DRIVERS_PATH");
  const std::string was = drivers ? drivers : "";
  setenv("LIBGL_DRIVERS_PATH", "/nonexistent", 1);
  EXPECT_FATAL_FAILURE(looktest::holdLookThatCannotRun(looktest::whyNoLooks()),
                       "the window looks cannot run under CI: ");
  drivers ? setenv("LIBGL_DRIVERS_PATH", was.c_str(), 1) : unsetenv("LIBGL_DRIVERS_PATH");
}

}  // namespace

}  // namespace EMBER_TEST_FILE
