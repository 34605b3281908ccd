// The looks' prints as they see texts and the interface's other objects:
// looks that differ only in the current item, the question asked or the
// language of a text, or only in an object (a volume one step apart, a HUD
// gauge's fill), stand apart by their committed prints, both ways; on a
// synthetic menu, the current item moved, a word changed (a letter for
// another beyond ASCII among them) or a text more fail, a pixel's shift
// passes; on a synthetic HUD, a bar one step apart, a ring at another fill,
// a square moved by ten pixels or missing, an icon missing or a slider's
// tick moved fail both ways where the coarse grid alone is blind to them, a
// pixel's shift passes. The approval of prints: only the looks
// EMBER_LOOK_APPROVE names (or all), with EMBER_LOOK_DIR set, never with CI
// set; each write checked, counted and listed with how far the print moved;
// a look not named keeps failing; nothing approved while another check of
// the run fails. A look that cannot run (no OpenGL: Mesa's drivers looked
// for where there are none) is found so and fails under CI.
#include "look_print.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <tuple>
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

// Pairs of looks that differ in one object the interface draws, and little
// else: the coarse grid and the texts alone hold them for the same.
TEST(LookPrintObjects, LooksThatDifferInAnObjectStandApart) {
  const struct {
    const char* a;
    const char* b;
    const char* kind;  // the kind of the object apart
  } pairs[] = {
      {"options-sound", "options-sound-softer", "bar"},  // the effects' volume one step apart
      {"cx00-hud", "cx00-hud-hurt", "ring"},             // the health gauge at another fill
  };
  for (const auto& pair : pairs) {
    const LookPrint a = committed("look", pair.a), b = committed("look", pair.b);
    for (const auto& [x, y] : {std::pair{&a, &b}, std::pair{&b, &a}}) {
      const looktest::PrintDistance d = looktest::printDistance(*x, *y);
      EXPECT_TRUE(looktest::printsDiffer(d)) << pair.a << " and " << pair.b;
      EXPECT_GT(d.objectsApart, 0) << pair.a << " and " << pair.b;
      EXPECT_NE(d.objects.find("the " + std::string(pair.kind) + " "), std::string::npos)
          << pair.a << " and " << pair.b << ":\n" << d.objects;
      // Blind to it without the objects.
      EXPECT_LE(d.cellsApart, looktest::kPrintCellsApart) << pair.a << " and " << pair.b;
      EXPECT_EQ(d.textsApart + d.textsRenamed, 0) << pair.a << " and " << pair.b << ":\n" << d.texts;
    }
  }
}

// The committed prints hold the interface's objects: the HUD's its
// rectangle, its rings and its effects, the sound options their bars.
TEST(LookPrintObjects, TheCommittedPrintsHoldTheInterfacesObjects) {
  const LookPrint hud = committed("look", "cx00-hud");
  std::map<std::string, int32_t> kinds;
  for (const looktest::ObjectPrint& o : hud.objects) ++kinds[o.kind];
  EXPECT_GT(kinds["rect"], 0);
  EXPECT_EQ(kinds["ring"], 3);
  EXPECT_GT(kinds["effect"], 0);
  const LookPrint sound = committed("look", "options-sound");
  EXPECT_TRUE(std::any_of(sound.objects.begin(), sound.objects.end(),
                          [](const looktest::ObjectPrint& o) { return o.kind == "bar" && o.hasValue && o.x1 > o.x0; }));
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

// A text's words are kept as UTF-8: a letter beyond ASCII for another, over
// the same glyphs, is apart, and the words come back whole from the print's
// text; a line break or a backslash keeps the words on their line.
TEST(LookPrintTexts, WordsBeyondAsciiAreKeptAsUtf8) {
  EXPECT_EQ(looktest::utf8(u"H\u00f6ren \u20ac \U0001F600"), "H\xc3\xb6ren \xe2\x82\xac \xf0\x9f\x98\x80");
  EXPECT_EQ(looktest::utf8(std::u16string(u"a") + char16_t(0xd800) + u"b"), "a\xef\xbf\xbd" "b");
  const auto labelled = [](const std::string& words) {
    LookPicture p = menuPicture(Menu());
    p.texts[1].box.text = words;
    return looktest::lookPrint(p);
  };
  const LookPrint o = labelled("Zur\xc3\xbc" "ck H\xc3\xb6ren"), a = labelled("Zur\xc3\xbc" "ck H\xc3\xa4ren");
  EXPECT_EQ(o.texts[1].label, "Zur\xc3\xbc" "ck H\xc3\xb6ren");
  for (const auto& [x, y] : {std::pair{&o, &a}, std::pair{&a, &o}}) {
    const looktest::PrintDistance d = looktest::printDistance(*x, *y);
    EXPECT_TRUE(looktest::printsDiffer(d)) << d.texts;
    EXPECT_EQ(d.textsRenamed, 1) << d.texts;
  }
  LookPrint back;
  ASSERT_TRUE(looktest::readPrint(looktest::printText(o, "words"), &back));
  EXPECT_EQ(back.texts[1].label, o.texts[1].label);
  EXPECT_FALSE(looktest::printsDiffer(looktest::printDistance(o, back)));
  const LookPrint broken = labelled("two\nlines \\ \x01");
  EXPECT_EQ(broken.texts[1].label, "two\\nlines \\\\ \\x01");
  ASSERT_TRUE(looktest::readPrint(looktest::printText(broken, "words"), &back));
  EXPECT_EQ(back.texts[1].label, broken.texts[1].label);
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

// --- a synthetic HUD -----------------------------------------------------------

// A HUD over a dark ground, 640 x 480: a square and an icon in its corners,
// a ring gauge by its fill, a volume bar by its value, a slider's tick on
// its track and an effect's particles, each held as the interface holds it.
struct Hud {
  float bar = 50.0f;           // the bar's drawn length
  float ring = 0.5f;           // the ring's fill
  float squareX = 40.0f;       // the square's left edge; below 0 none
  bool icon = true;
  float tick = 300.0f;         // the tick's left edge
  int32_t particles = 3;       // the effect's live particles, 2 to 5
  int32_t shift = 0;           // pixels the whole HUD stands to the right
};

// The effect's particles, a pixel each: the first two at the corners of the
// area they cover, the others inside it, each in a cell of its own.
const int32_t kParticles[5][2] = {{400, 200}, {440, 230}, {420, 215}, {409, 205}, {431, 225}};

void addObject(LookPicture* p, const char* kind, const char* id, float left, float top, float right, float bottom,
               bool hasValue = false, float value = 0.0f) {
  looktest::LookObject o;
  o.kind = kind;
  o.id = id;
  o.left = left, o.top = top, o.right = right, o.bottom = bottom;
  o.hasValue = hasValue;
  o.value = value;
  p->objects.push_back(o);
}

LookPicture hudPicture(const Hud& h) {
  LookPicture p;
  p.width = 640;
  p.height = 480;
  p.bgra.resize(static_cast<size_t>(p.width) * p.height * 4);
  fill(&p, 0, 0, 640, 480, 30, 34, 40);
  const int32_t s = h.shift;
  if (h.squareX >= 0.0f) {
    const auto x = static_cast<int32_t>(h.squareX) + s;
    fill(&p, x, 40, x + 24, 64, 200, 30, 30);
    addObject(&p, "rect", "SQR1", static_cast<float>(x), 40.0f, x + 24.0f, 64.0f);
  }
  // The ring: a band between radii 30 and 40 about (120, 400), swept from
  // the top clockwise by its fill; its box is what it covers.
  int32_t x0 = 640, y0 = 480, x1 = 0, y1 = 0;
  for (int32_t y = 355; y < 445; ++y)
    for (int32_t x = 75 + s; x < 165 + s; ++x) {
      const float dx = static_cast<float>(x - 120 - s) + 0.5f, dy = static_cast<float>(y - 400) + 0.5f;
      const float r = std::hypot(dx, dy);
      float turn = std::atan2(dx, -dy) / 6.2831853f;
      if (turn < 0.0f) turn += 1.0f;
      if (r < 30.0f || r > 40.0f || turn > h.ring) continue;
      fill(&p, x, y, x + 1, y + 1, 60, 200, 90);
      x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x + 1), y1 = std::max(y1, y + 1);
    }
  addObject(&p, "ring", "RING", static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(x1),
            static_cast<float>(y1), true, h.ring * 360.0f);
  const auto barEnd = 200 + s + static_cast<int32_t>(h.bar);
  fill(&p, 200 + s, 300, barEnd, 315, 0, 255, 0);
  addObject(&p, "bar", "BAR1", 200.0f + s, 300.0f, static_cast<float>(barEnd), 315.0f, true, h.bar);
  fill(&p, 250 + s, 340, 400 + s, 344, 120, 120, 120);
  addObject(&p, "rect", "TRAK", 250.0f + s, 340.0f, 400.0f + s, 344.0f);
  const auto tick = static_cast<int32_t>(h.tick) + s;
  fill(&p, tick, 334, tick + 4, 350, 240, 240, 240);
  addObject(&p, "rect", "TICK", static_cast<float>(tick), 334.0f, tick + 4.0f, 350.0f);
  if (h.icon) {
    // A small picture: a light frame round a dark middle with a stroke.
    fill(&p, 580 + s, 420, 596 + s, 436, 230, 200, 60);
    fill(&p, 583 + s, 423, 593 + s, 433, 40, 30, 10);
    fill(&p, 587 + s, 424, 589 + s, 432, 230, 200, 60);
    addObject(&p, "picture", "ICON", 580.0f + s, 420.0f, 596.0f + s, 436.0f);
  }
  // The effect's box is its particles' widened by 4 units, as the
  // interface's.
  for (int32_t i = 0; i < h.particles; ++i)
    fill(&p, kParticles[i][0] + s, kParticles[i][1], kParticles[i][0] + s + 1, kParticles[i][1] + 1, 255, 255, 255);
  addObject(&p, "effect", "PHDN", 396.0f + s, 196.0f, 445.0f + s, 235.0f, true, static_cast<float>(h.particles));
  return p;
}

TEST(LookPrintObjects, ASyntheticHudsValuesPlacesAndObjectsAreSeen) {
  const Hud pinnedHud;
  const LookPrint pinned = looktest::lookPrint(hudPicture(pinnedHud));
  ASSERT_EQ(pinned.objects.size(), 7u);
  const auto with = [&](auto change) {
    Hud h = pinnedHud;
    change(h);
    return h;
  };
  const struct {
    const char* what;
    Hud hud;
    bool differs;
  } cases[] = {
      {"the same HUD", pinnedHud, false},
      {"the HUD a pixel to the right", with([](Hud& h) { h.shift = 1; }), false},
      {"the volume one step up", with([](Hud& h) { h.bar = 60.0f; }), true},
      {"the volume one step down", with([](Hud& h) { h.bar = 40.0f; }), true},
      {"the ring at another fill", with([](Hud& h) { h.ring = 0.6f; }), true},
      {"the square ten pixels to the right", with([](Hud& h) { h.squareX = 50.0f; }), true},
      {"the square missing", with([](Hud& h) { h.squareX = -1.0f; }), true},
      {"the icon missing", with([](Hud& h) { h.icon = false; }), true},
      {"the slider's tick a step along", with([](Hud& h) { h.tick = 306.0f; }), true},
  };
  for (const auto& c : cases) {
    const LookPrint now = looktest::lookPrint(hudPicture(c.hud));
    for (const auto& [x, y] : {std::pair{&now, &pinned}, std::pair{&pinned, &now}}) {
      const looktest::PrintDistance d = looktest::printDistance(*x, *y);
      EXPECT_EQ(looktest::printsDiffer(d), c.differs) << c.what << ":\n" << d.objects;
      EXPECT_EQ(d.objectsApart > 0, c.differs) << c.what << ":\n" << d.objects;
      // The coarse grid alone does not tell them apart.
      EXPECT_LE(d.cellsApart, looktest::kPrintCellsApart) << c.what;
    }
  }
}

// An object whose value alone is apart, its box within a pixel and its
// picture alike, stands apart: a bar drawn a pixel longer, an effect with
// more particles over the same area. Without its value the print would hold
// them for the same.
TEST(LookPrintObjects, AnObjectsValueApartWithItsBoxAndPictureAlikeStandsApart) {
  const Hud pinnedHud;
  const LookPrint pinned = looktest::lookPrint(hudPicture(pinnedHud));
  const struct {
    const char* what;
    Hud hud;
    const char* apart;  // the object apart
  } cases[] = {
      {"the bar a pixel longer", [] { Hud h; h.bar = 51.0f; return h; }(), "the bar BAR1: its value 51.0 for 50.0"},
      {"the effect with two particles more", [] { Hud h; h.particles = 5; return h; }(),
       "the effect PHDN: its value 5.0 for 3.0"},
  };
  for (const auto& c : cases) {
    const LookPrint now = looktest::lookPrint(hudPicture(c.hud));
    ASSERT_EQ(now.objects.size(), pinned.objects.size()) << c.what;
    const looktest::PrintDistance d = looktest::printDistance(now, pinned);
    EXPECT_TRUE(looktest::printsDiffer(d)) << c.what;
    EXPECT_EQ(d.objectsApart, 1) << c.what << ":\n" << d.objects;
    EXPECT_EQ(d.objects, "  " + std::string(c.apart) + "\n") << c.what;
    EXPECT_LE(d.cellsApart, looktest::kPrintCellsApart) << c.what;
    EXPECT_EQ(d.textsApart + d.textsRenamed, 0) << c.what;
    // The same value: nothing else apart.
    LookPrint sameValue = now;
    for (size_t i = 0; i < sameValue.objects.size(); ++i) sameValue.objects[i].value = pinned.objects[i].value;
    EXPECT_FALSE(looktest::printsDiffer(looktest::printDistance(sameValue, pinned))) << c.what;
  }
}

TEST(LookPrintObjects, ObjectsAreWrittenAndReadBackAndADamagedOneIsRefused) {
  Hud h;
  h.bar = 0.0f;  // a bar at 0 draws nothing: an empty box, its value kept
  LookPicture picture = hudPicture(h);
  // A large object has larger cells, at most 32 across.
  addObject(&picture, "rect", "BACK", 0.0f, 0.0f, 640.0f, 480.0f);
  const LookPrint print = looktest::lookPrint(picture);
  ASSERT_EQ(print.objects.size(), 8u);
  const looktest::ObjectPrint& bar = print.objects[2];
  EXPECT_EQ(bar.kind, "bar");
  EXPECT_TRUE(bar.hasValue);
  EXPECT_EQ(bar.x1 - bar.x0, 0);
  EXPECT_TRUE(bar.rows.empty());
  EXPECT_EQ(print.objects.back().cell, 20);
  EXPECT_EQ(print.objects.back().rows.size(), 24u);
  EXPECT_EQ(print.objects.back().rows[0].size(), 32u);
  EXPECT_TRUE(print.objects[0].inked);
  EXPECT_EQ(print.objects[0].ink[0], 200);
  const std::string text = looktest::printText(print, "hud");
  LookPrint back;
  ASSERT_TRUE(looktest::readPrint(text, &back));
  ASSERT_EQ(back.objects.size(), print.objects.size());
  for (size_t i = 0; i < back.objects.size(); ++i) {
    const looktest::ObjectPrint &a = back.objects[i], &b = print.objects[i];
    EXPECT_EQ(a.kind, b.kind);
    EXPECT_EQ(a.id, b.id);
    EXPECT_EQ(std::make_tuple(a.x0, a.y0, a.x1, a.y1, a.cell), std::make_tuple(b.x0, b.y0, b.x1, b.y1, b.cell));
    EXPECT_EQ(a.hasValue, b.hasValue);
    EXPECT_FLOAT_EQ(a.value, b.value);
    EXPECT_EQ(a.ink, b.ink);
    EXPECT_EQ(a.rows, b.rows);
  }
  EXPECT_EQ(looktest::printText(back, "hud"), text);
  const size_t last = text.rfind('\n', text.size() - 2) + 1;
  const struct {
    const char* what;
    std::string text;
  } damaged[] = {
      {"an object's last row gone", text.substr(0, last)},
      {"a row a cell short", text.substr(0, text.size() - 2) + "\n"},
      {"a value not a number", text + "object rect A 1 1 5 5 x 4 -\n.\n"},
      {"cells of another side than its box's", text + "object rect A 1 1 5 5 - 8 -\n.\n"},
      {"a box empty one way only", text + "object rect A 1 1 1 5 - 4 -\n"},
      {"an ink not rrggbb", text + "object rect A 1 1 5 5 - 4 zz0000\n.\n"},
      {"a word too many", text + "object rect A 1 1 5 5 - 4 - more\n.\n"},
      {"a text after the objects", text + "text 1 1 5 5 plain - \"Quit\"\n.\n"},
  };
  for (const auto& d : damaged) {
    LookPrint p;
    EXPECT_FALSE(looktest::readPrint(d.text, &p)) << d.what;
  }
}

// --- approving the prints -------------------------------------------------------

TEST(LookApproval, OnlyTheLooksNamedOrAllWithTheirPicturesWrittenAndNeverUnderCi) {
  const char* dir = "/tmp/looks";
  const struct {
    const char* approve;
    const char* ci;
    const char* lookDir;
    const char* approved;  // the looks approved, comma-separated, * for all
    bool refused;
  } cases[] = {
      {nullptr, nullptr, dir, "", false},
      {"", nullptr, dir, "", false},
      {"0", nullptr, dir, "", false},
      {"false", nullptr, dir, "", false},
      {"0", "true", nullptr, "", false},
      {"all", nullptr, dir, "*", false},
      {"cx00-hud", nullptr, dir, "cx00-hud", false},
      {"cx00-hud,options-sound", "", dir, "cx00-hud,options-sound", false},
      {"all", "0", dir, "*", false},
      {"all", "false", dir, "*", false},
      // Under CI, or without the pictures to look at.
      {"all", "1", dir, "", true},
      {"cx00-hud", "true", dir, "", true},
      {"cx00-hud", "yes", dir, "", true},
      {"all", nullptr, nullptr, "", true},
      {"cx00-hud", nullptr, "", "", true},
      // Not the names of looks: the old 1 among them.
      {"1", nullptr, dir, "", true},
      {"true", nullptr, dir, "", true},
      {"yes", nullptr, dir, "", true},
      {"2", nullptr, dir, "", true},
      {"Cx00-Hud", nullptr, dir, "", true},
      {"cx00-hud,", nullptr, dir, "", true},
      {"cx00-hud,,die", nullptr, dir, "", true},
      {"cx00-hud die", nullptr, dir, "", true},
  };
  for (const auto& c : cases) {
    const looktest::LookPinMode m = looktest::lookPinMode(c.approve, c.ci, c.lookDir);
    const std::string what = std::string("EMBER_LOOK_APPROVE=") + (c.approve ? c.approve : "(unset)") +
                             " CI=" + (c.ci ? c.ci : "(unset)") + " EMBER_LOOK_DIR=" + (c.lookDir ? c.lookDir : "(unset)");
    std::string approved = m.all ? "*" : "";
    for (const std::string& name : m.names) approved += (approved.empty() ? "" : ",") + name;
    EXPECT_EQ(approved, c.approved) << what;
    EXPECT_EQ(!m.refused.empty(), c.refused) << what;
    EXPECT_EQ(m.approving(), std::string(c.approved) != "") << what;
  }
  EXPECT_TRUE(looktest::lookPinMode("cx00-hud,die", nullptr, dir).approves("die"));
  EXPECT_FALSE(looktest::lookPinMode("cx00-hud,die", nullptr, dir).approves("die-quit"));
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
  const looktest::LookPinMode approve_{true, {}, ""}, compare_;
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

// Approving by name: of two looks that both changed, only the one named has
// its print written again, listed with how far it moved; the other keeps
// failing against its print and its print stays as it was.
TEST_F(LookApprovalFolder, OnlyTheLooksNamedAreWrittenAgainEachListedWithHowFarItMoved) {
  ASSERT_EQ(looktest::pinLooks(dir_, "look", pictures_, "", approve_).written, 2);
  const std::string secondWas = read("second");
  // Both change: each now shows the other's menu.
  std::swap(pictures_[0].first, pictures_[1].first);
  const looktest::LookPinMode named = looktest::lookPinMode("first", nullptr, dir_.c_str());
  const looktest::LookPins pins = looktest::pinLooks(dir_, "look", pictures_, "", named);
  EXPECT_EQ(pins.written, 1);
  EXPECT_EQ(read("first"), looktest::printText(looktest::lookPrint(pictures_[1].second), "first"));
  EXPECT_EQ(read("second"), secondWas);
  EXPECT_EQ(pins.failures.find("the look first"), std::string::npos) << pins.failures;
  EXPECT_NE(pins.failures.find("the look second changed"), std::string::npos) << pins.failures;
  EXPECT_NE(pins.failures.find("approve with EMBER_LOOK_APPROVE=second once looked at"), std::string::npos)
      << pins.failures;
  EXPECT_EQ(pins.rewritten.rfind("the look first: its print written again in " + dir_ + "/first.txt (changed: ", 0),
            0u)
      << pins.rewritten;
  EXPECT_NE(pins.rewritten.find(" texts and 0 objects apart), its picture " + dir_ + "/look-first.png\n"),
            std::string::npos)
      << pins.rewritten;
  // The picture approved is written to be looked at; the other's is the
  // changed look's.
  EXPECT_TRUE(std::filesystem::exists(dir_ + "/look-first.png"));
  EXPECT_TRUE(std::filesystem::exists(dir_ + "/look-second.pinned.png"));
  // Named again, unchanged, it is written and listed as such.
  EXPECT_NE(looktest::pinLooks(dir_, "look", pictures_, "", named).rewritten.find("(unchanged: 0 of 768 cells apart"),
            std::string::npos);
  // The run's output passes the list on.
  testing::internal::CaptureStdout();
  EXPECT_TRUE(looktest::lookRunSaid("the run seen")
                  .Matches(pins.rewritten + "the looks' prints approved: 1 of 2 written\nthe run seen\n"));
  const std::string passedOn = testing::internal::GetCapturedStdout();
  EXPECT_NE(passedOn.find("the look first: its print written again"), std::string::npos) << passedOn;
  EXPECT_NE(passedOn.find("the looks' prints approved: 1 of 2"), std::string::npos) << passedOn;
}

TEST_F(LookApprovalFolder, NothingIsApprovedWhileAnotherCheckFailsOrApprovalIsRefused) {
  const looktest::LookPinMode refused = looktest::lookPinMode("first", "true", dir_.c_str());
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
// no OpenGL, the window looks find it so and say it, and their check fails
// with that reason.
TEST_F(WithCi, WithoutOpenGlTheWindowLooksFail) {
  const char* drivers = std::getenv("LIBGL_DRIVERS_PATH");
  const std::string was = drivers ? drivers : "";
  setenv("LIBGL_DRIVERS_PATH", "/nonexistent", 1);
  static std::string why;
  why = looktest::whyNoLooks();
  drivers ? setenv("LIBGL_DRIVERS_PATH", was.c_str(), 1) : unsetenv("LIBGL_DRIVERS_PATH");
  EXPECT_NE(why, "");
  EXPECT_NE(why.find("OpenGL"), std::string::npos) << why;
  EXPECT_FATAL_FAILURE(looktest::holdLookThatCannotRun(why), "the window looks cannot run under CI: ");
}

}  // namespace

}  // namespace EMBER_TEST_FILE
