// What the window shows: the whole program on the SDL backend, on SDL's
// offscreen video driver (frames drawn through OpenGL by Mesa's software
// rasterizer), in a child process per run, on the demo tree. The device
// keeps each frame it presents; the run reads it back at the frame sync.
// The real start shows the language selection, the picture is not blank,
// and the current item's text is tinted by its highlight while the other
// item's is not; in the enemy hall, once the first bay's enemy has the player as its
// target and attacks, the pictures are not blank and they change from frame
// to frame. On the front end's screens (the title's menu, its quit
// question, the load-game screen, the options and their sound menu, the
// effects' volume a step down, the pause menu with each item current and
// its questions, the Die screen and its question) no visible text lies on
// another or stands in a question's box. In CX00's play the HUD's plain
// rectangles show their colours, at full health and at half. With
// EMBER_LOOK_DIR set, every picture checked is also written
// there as a PNG file, to be looked at by eye. The runs are roads played
// by the window tests' step engine (look_road.h); each picture is pinned by
// its print (look_print.h). Where the program has no SDL backend or the
// offscreen driver gives no OpenGL, skipped, or failed with CI set.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "frontend/screens/title.h"
#include "look_print.h"
#include "look_road.h"
#include "ui/objects/shape.h"

namespace EMBER_TEST_FILE {

namespace {

using namespace looktest;

// The share of pixels that differ between two pictures of one size (1 when
// the sizes differ).
double lookChanged(const LookPicture& a, const LookPicture& b) {
  if (a.width != b.width || a.height != b.height || a.bgra.empty()) return 1.0;
  const size_t n = static_cast<size_t>(a.width) * a.height;
  size_t differ = 0;
  for (size_t i = 0; i < n; ++i)
    for (int k = 0; k < 3; ++k)
      if (std::abs(int{a.bgra[i * 4 + k]} - int{b.bgra[i * 4 + k]}) > 8) {
        ++differ;
        break;
      }
  return static_cast<double>(differ) / static_cast<double>(n);
}

// What a picture has at least: its lit share, its share drawn over the
// background and its colours.
struct LookLeast {
  double lit, drawn;
  size_t colours;
};
// The language selection: its two names, a few hundred pixels of text on
// the dark background of its layout (dark enough to count as unlit).
const LookLeast kLangLeast = {0.0, 0.0005, 3};
// The hall: the floor and walls fill the picture, the player and the
// enemies stand out of the floor (some 5 to 15% of the picture, by where
// the fight stands), in several colours; seen over the hall's start wall,
// a picture has the floor, the wall and little else.
const LookLeast kHallLeast = {0.5, 0.02, 8};

std::string coverageFault(const LookPicture& p, const LookLeast& least, const std::string& what) {
  if (p.bgra.empty()) return what + ": no picture kept\n";
  const LookCoverage c = lookCoverage(p);
  if (c.lit >= least.lit && c.drawn >= least.drawn && c.colours >= least.colours) return "";
  return what + ": " + std::to_string(c.lit * 100.0) + "% lit, " + std::to_string(c.drawn * 100.0) + "% drawn, " +
         std::to_string(c.colours) + " colours\n";
}

// --- the real start: the language selection ---------------------------------

// Frames the selection stays up before its picture is read: its fade-in
// is over by then.
const int32_t kLangSettle = 40;

// Further pictures, this many frames apart, for the current item's
// highlight, which pulses once a second between the items' colour and its
// own: of three pictures a quarter second apart at most one falls near the
// pulse's turn.
const int32_t kLangPulseGap = 8;
const int32_t kLangPictures = 3;

// How far a band of rows of a picture is from a neutral grey: the mean of
// red minus blue over its pixels that differ from the background colour
// (0 for white or grey text, tens for the menus' orange).
double bandTint(const LookPicture& p, int32_t top, int32_t bottom, const uint8_t background[3]) {
  double sum = 0.0;
  size_t n = 0;
  for (int32_t y = std::max(top, 0); y < std::min(bottom, p.height); ++y)
    for (int32_t x = 0; x < p.width; ++x) {
      const uint8_t* px = &p.bgra[(static_cast<size_t>(y) * p.width + x) * 4];
      if (std::abs(px[2] - background[0]) + std::abs(px[1] - background[1]) + std::abs(px[0] - background[2]) < 24)
        continue;
      sum += px[2] - px[0];
      ++n;
    }
  return n ? sum / static_cast<double>(n) : 0.0;
}

void lookAtLanguageSelection() {
  Road road;
  road.steps = {tScreen("LANGSELECT"), tWait(kLangSettle), tLook("langselect"), tWait(kLangPulseGap - 1),
                tLook("langselect-2"), tWait(kLangPulseGap - 1), tLook("langselect-3")};
  std::string failures = roadEndFaults(runRoad(RoadStart::kReal, std::move(road)));
  for (const auto& [kind, text] : g_road.faults) failures += text;
  // The current item (English, the first line at y 145) is tinted by its
  // highlight, the other (German, 33 units below) is not; the layout's
  // background is (20, 16, 12).
  const uint8_t background[3] = {20, 16, 12};
  int32_t apart = 0;
  for (size_t i = 0; i < g_road.pictures.size(); ++i) {
    const LookPicture& p = g_road.pictures[i].second;
    keepForTheEye(p, g_road.pictures[i].first);
    failures += coverageFault(p, kLangLeast, "the language selection's picture " + std::to_string(i + 1));
    const double scale = p.height / 480.0;
    const double current = bandTint(p, static_cast<int32_t>(135 * scale), static_cast<int32_t>(168 * scale), background);
    const double other = bandTint(p, static_cast<int32_t>(168 * scale), static_cast<int32_t>(201 * scale), background);
    if (other > 8.0) failures += "the item not current is tinted (" + std::to_string(other) + ")\n";
    if (current - other > 15.0) ++apart;
  }
  if (apart < kLangPictures - 1)
    failures += "the current item stands apart in " + std::to_string(apart) + " of the pictures\n";
  failures += pinTheLooks("look", g_road.pictures, failures);
  if (failures.empty()) std::fputs("language selection seen\n", stderr);
  wholerun::endRun(failures);
}

// --- the front end's screens: no text lies on another ---------------------

// The visible shapes of a screen as rectangles (an overlay's box).
std::vector<TextRect> visibleShapes(UiScreen* screen) {
  std::vector<TextRect> out;
  for (UiObject* o = screen ? screen->objects : nullptr; o; o = o->next) {
    if (!o->visible || o->type != UI_TYPE_SHAPE || !o->data) continue;
    const auto* d = static_cast<const UiShapeData*>(o->data);
    out.push_back({"", o->x, o->y, o->x + d->width, o->y + d->height, o->priority});
  }
  return out;
}

// The pairs of visible texts of the current screen and the shown overlay
// whose rectangles share pixels, one line each; also a text of the screen
// within the overlay's box (the interface draws every text after every
// shape, so the box never covers it).
std::string overlappingTexts(const std::string& what) {
  UiScreen* shown = ui_overlaySlots()->shown;
  std::vector<TextRect> all = visibleTexts(UI_getCurrentScreen());
  std::string out;
  for (const TextRect& t : all)
    for (const TextRect& b : visibleShapes(shown))
      if (overlap(t, b)) out += what + ": \"" + t.text + "\" stands in the question's box\n";
  const std::vector<TextRect> overlay = visibleTexts(shown);
  all.insert(all.end(), overlay.begin(), overlay.end());
  for (size_t i = 0; i < all.size(); ++i)
    for (size_t j = i + 1; j < all.size(); ++j)
      if (overlap(all[i], all[j])) out += what + ": \"" + all[i].text + "\" lies on \"" + all[j].text + "\"\n";
  return out;
}

// Frames of a wait that, with the press before it and the look after it,
// make up a whole pulse of the current item's highlight (a second, some 30
// frames): the two looks of the sound panel show its current item alike and
// differ in the volume alone.
const int32_t kPulseLess = 24;

// The front-end look: open the title's menu, look, ask the quit question,
// look, choose a new game as a player would (with no save the load-game
// screen is reached only so: load game is greyed), look at its slots, back
// to the title; the options with the sound panel
// opened (right on its first item), look, the effects' volume one step
// down (left), look; the pause menu over the title's
// scene, each item current in turn (an item that cannot be chosen is
// passed over), its three questions; the Die screen with each item current
// and its question. A question shown before (the quit game's on the title,
// the quit level's on the pause) highlights its current item afresh as it
// is shown again, as at its first showing.
std::vector<RoadStep> frontLookRoad() {
  return {tScreen("LANGSELECT"), tWait(10), tPress("confirm"), tScreen("TITLE"), tWait(30), tPress("start"),
          tWait(26), tLook("title-menu"),
          tAct([] { UI_showOverlay("quitWindows", SCREEN_titleQuitResult, 1); }), tWait(28), tLook("title-quit"),
          tAct([] { UI_showOverlay(nullptr, nullptr, 0); }), tWait(5), tPress("confirm"), tScreen("LOADGAME"),
          tUntil("choosing", 400), tWait(10), tLook("loadgame-new-game"), tPress("back"), tScreen("TITLE"),
          tWait(10), tAct([] { UI_gotoScreen("OPTIONS"); }), tWait(38), tLook("options"),
          tPress("right"), tWait(25), tLook("options-sound"), tPress("left"), tWait(kPulseLess),
          tLook("options-sound-softer"),
          tAct([] { UI_gotoScreen("Pause"); }), tWait(28), tLook("pause"),
          tPress("down"), tWait(5), tLook("pause-item-2"), tPress("down"), tWait(5), tLook("pause-item-3"),
          tPress("down"), tWait(5), tLook("pause-item-4"), tPress("down"), tWait(5), tLook("pause-item-5"),
          tPress("down"), tWait(5), tLook("pause-item-6"),
          tAct([] { UI_showOverlay("returnDeroriz", nullptr, 1); }), tWait(28), tLook("pause-return"),
          tAct([] { UI_showOverlay(nullptr, nullptr, 0); }), tAct([] { UI_showOverlay("quit", nullptr, 1); }),
          tWait(28), tLook("pause-quit"),
          tAct([] { UI_showOverlay(nullptr, nullptr, 0); }), tAct([] { UI_showOverlay("quitWindows", nullptr, 1); }),
          tWait(28), tLook("pause-quit-game"),
          tAct([] { UI_showOverlay(nullptr, nullptr, 0); }), tAct([] { UI_gotoScreen("Die"); }), tWait(28),
          tLook("die"), tPress("down"), tWait(5), tLook("die-item-2"),
          tAct([] { UI_showOverlay("quit", nullptr, 1); }), tWait(28), tLook("die-quit")};
}

// Each look keeps the picture and the texts that lie on one another.
std::string g_frontOverlaps;
bool frontLook(const RoadStep& s, int32_t) {
  g_road.pictures.emplace_back(s.what, lastPresented());
  g_frontOverlaps += overlappingTexts(s.what);
  return true;
}

void lookAtTheFrontEnd() {
  Road road;
  road.steps = frontLookRoad();
  road.look = frontLook;
  std::string failures = roadEndFaults(runRoad(RoadStart::kReal, std::move(road)));
  for (const auto& [kind, text] : g_road.faults) failures += text;
  for (const auto& [name, picture] : g_road.pictures) {
    keepForTheEye(picture, name);
    failures += coverageFault(picture, kLangLeast, name);
  }
  failures += g_frontOverlaps;
  failures += pinTheLooks("look", g_road.pictures, failures);
  if (failures.empty()) std::fputs("the front end seen\n", stderr);
  wholerun::endRun(failures);
}

// --- the enemy hall: the first bay's enemy engages --------------------------

// How far ahead the player walks toward the first bay's enemy at most.
const float kHallWalkTo = 4.0f;
// Frames between the pictures read once the enemy attacks.
const int32_t kHallGap = 6;
// The least share of pixels that change from one picture to the next.
const double kChangedAtLeast = 0.001;

// The test's refill keeps the player standing through the fight.
void refillPlayer() {
  EntityRec* player = IV_getPlayer();
  if (!player || !IV_mainState.inGameLoop) return;
  GameEntityExt* px = GAME_ext(player);
  if (px->health < 0.3f * px->maxHealth) px->health = px->maxHealth;
}

// Each look keeps the picture and where the camera stood against the
// hall's walls.
std::string g_hallCamera;
bool hallLook(const RoadStep& s, int32_t) {
  g_road.pictures.emplace_back(s.what, lastPresented());
  g_hallCamera += cameraFaults(s.what);
  return true;
}

void lookAtTheHall() {
  Road road;
  // Walk ahead into the bay until its enemy has seen the player; then stand
  // until it attacks.
  road.steps = {tUntil("hall", 1200), tWalk(0.0f, kHallWalkTo, 600, "targeted"), tUntil("attacking", 900),
                tLook("hall-1"), tWait(kHallGap - 1), tLook("hall-2"), tWait(kHallGap - 1), tLook("hall-3")};
  road.look = hallLook;
  road.everyFrame = refillPlayer;
  std::string failures = roadEndFaults(runRoad(RoadStart::kHall, std::move(road)));
  for (const auto& [kind, text] : g_road.faults) failures += text;
  failures += g_hallCamera;
  const auto& pictures = g_road.pictures;
  for (size_t i = 0; i < pictures.size(); ++i) {
    keepForTheEye(pictures[i].second, pictures[i].first);
    failures += coverageFault(pictures[i].second, kHallLeast, "the fight's picture " + std::to_string(i + 1));
    if (i > 0 && lookChanged(pictures[i - 1].second, pictures[i].second) < kChangedAtLeast)
      failures += "the fight's picture " + std::to_string(i + 1) + " is the one before\n";
  }
  failures += pinTheLooks("look", pictures, failures);
  if (failures.empty()) std::fputs("the hall's fight seen\n", stderr);
  wholerun::endRun(failures);
}

TEST_F(WindowLook, TheRealStartShowsTheLanguageSelection) {
  EXPECT_EXIT(lookAtLanguageSelection(), testing::ExitedWithCode(0), lookRunSaid("language selection seen"));
}

TEST_F(WindowLook, TheFrontEndsScreensShowNoTextOnAnother) {
  EXPECT_EXIT(lookAtTheFrontEnd(), testing::ExitedWithCode(0), lookRunSaid("the front end seen"));
}

TEST_F(WindowLook, TheHallShowsThePlayerAndTheFirstBaysEnemyFighting) {
  EXPECT_EXIT(lookAtTheHall(), testing::ExitedWithCode(0), lookRunSaid("the hall's fight seen"));
}

}  // namespace

// --- CX00 in play: the HUD and the player in the follow camera's picture ----

namespace {

using namespace looktest;

// Frames in play before the first picture: the camera has come to rest
// behind the player.
const int32_t kPlaySettle = 90;
// Frames of walking ahead, then of the half turn (the stick pulled back)
// and of standing after it.
const int32_t kPlayWalk = 45, kPlayTurn = 20, kPlayStand = 30;
// CX00's floor and walls fill the picture, the player stands out of the
// floor in its own colour.
const LookLeast kPlayLeast = {0.5, 0.02, 3};

// Each look keeps the picture and where the player's figure lies in it.
std::string g_playFigure;
bool playLook(const RoadStep& s, int32_t) {
  LookPicture p = lastPresented();
  g_playFigure += playerFigureFault(s.what, p.width, p.height);
  g_road.pictures.emplace_back(s.what, std::move(p));
  return true;
}

void lookAtPlay() {
  Road road;
  road.steps = {tUntil("play", 1200), tWait(kPlaySettle), tLook("cx00-start"), tHold(0.0f, 1.0f, kPlayWalk),
                tLook("cx00-walked"), tHold(0.0f, -1.0f, kPlayTurn), tWait(kPlayStand), tLook("cx00-turned")};
  road.look = playLook;
  std::string failures = roadEndFaults(runRoad(RoadStart::kCx00, std::move(road)));
  for (const auto& [kind, text] : g_road.faults) failures += text;
  for (const auto& [name, picture] : g_road.pictures) {
    keepForTheEye(picture, name);
    failures += coverageFault(picture, kPlayLeast, name);
  }
  failures += g_playFigure;
  failures += pinTheLooks("look", g_road.pictures, failures);
  if (failures.empty()) std::fputs("CX00's play seen\n", stderr);
  wholerun::endRun(failures);
}

TEST_F(WindowLook, PlayInCx00ShowsThePlayerWholeWithTheFloorAhead) {
  EXPECT_EXIT(lookAtPlay(), testing::ExitedWithCode(0), lookRunSaid("CX00's play seen"));
}

}  // namespace

// --- CX00 in play: the HUD's objects are drawn over the scene ----------------

namespace {

// Frames in play before the HUD's picture: the loading screen's step into
// the HUD is over and the scene is drawn behind it.
const int32_t kHudSettle = 60;

// A plain rectangle the HUD shows, opaque, as the interface places it on
// the 640 x 480 virtual screen, with its colour out of 255.
struct HudRect {
  std::string name;
  float left, top, right, bottom;
  int32_t rgb[3];
};

// The visible opaque textureless rectangles of the current screen; an
// object other than a plain rectangle drawn over one takes it out.
std::vector<HudRect> shownHudRects(UiScreen* screen) {
  std::vector<HudRect> out;
  for (UiObject* o = screen ? screen->objects : nullptr; o; o = o->next) {
    if (!o->visible || o->type != UI_TYPE_SHAPE || !o->data) continue;
    const auto* d = static_cast<const UiShapeData*>(o->data);
    const float* c = o->colours[UI_COLOURS_SHOWN][0];
    if (d->texture || c[3] < 1.0f || d->width < 4.0f || d->height < 4.0f) continue;
    char id[5] = {};
    std::memcpy(id, &o->id, 4);
    out.push_back({id, o->x, o->y, o->x + d->width, o->y + d->height,
                   {static_cast<int32_t>(c[0] * 255.0f + 0.5f), static_cast<int32_t>(c[1] * 255.0f + 0.5f),
                    static_cast<int32_t>(c[2] * 255.0f + 0.5f)}});
  }
  return out;
}

// Each rectangle lies inside the picture and its middle shows its colour.
std::string hudRectFaults(const LookPicture& p, const std::vector<HudRect>& rects) {
  if (p.bgra.empty()) return "no picture of play kept\n";
  if (rects.empty()) return "the HUD shows no plain rectangle\n";
  std::string out;
  const float sx = static_cast<float>(p.width) / 640.0f, sy = static_cast<float>(p.height) / 480.0f;
  for (const HudRect& r : rects) {
    if (r.left < 0.0f || r.top < 0.0f || r.right > 640.0f || r.bottom > 480.0f) {
      out += "'" + r.name + "' reaches outside the picture\n";
      continue;
    }
    const int32_t x = static_cast<int32_t>((r.left + r.right) * 0.5f * sx);
    const int32_t y = static_cast<int32_t>((r.top + r.bottom) * 0.5f * sy);
    const uint8_t* px = &p.bgra[(static_cast<size_t>(y) * p.width + x) * 4];
    const int32_t seen[3] = {px[2], px[1], px[0]};
    if (std::abs(seen[0] - r.rgb[0]) > 12 || std::abs(seen[1] - r.rgb[1]) > 12 || std::abs(seen[2] - r.rgb[2]) > 12)
      out += "'" + r.name + "' at (" + std::to_string(x) + ", " + std::to_string(y) + ") shows " +
             std::to_string(seen[0]) + ", " + std::to_string(seen[1]) + ", " + std::to_string(seen[2]) + " for " +
             std::to_string(r.rgb[0]) + ", " + std::to_string(r.rgb[1]) + ", " + std::to_string(r.rgb[2]) + "\n";
  }
  return out;
}

// Each look keeps the picture presented last, the frame drawn before this
// sync, and the rectangles that the interface's pass of that frame drew.
std::vector<std::vector<HudRect>> g_hudRects;
bool hudLook(const RoadStep& s, int32_t) {
  g_road.pictures.emplace_back(s.what, lastPresented());
  g_hudRects.push_back(shownHudRects(UI_getCurrentScreen()));
  return true;
}

// Frames the health gauge is given to come down to the player's health.
const int32_t kHudHurtSettle = 60;

void lookAtTheHud() {
  Road road;
  // The HUD, then the player at half health: the health gauge at another
  // fill.
  road.steps = {tUntil("play", 1200), tWait(kHudSettle), tLook("cx00-hud"), tAct([] {
                  if (EntityRec* player = IV_getPlayer()) GAME_ext(player)->health = 0.5f * GAME_ext(player)->maxHealth;
                }),
                tWait(kHudHurtSettle), tLook("cx00-hud-hurt")};
  road.look = hudLook;
  std::string failures = roadEndFaults(runRoad(RoadStart::kCx00, std::move(road)));
  for (const auto& [kind, text] : g_road.faults) failures += text;
  if (g_road.pictures.empty()) failures += hudRectFaults(LookPicture(), {});
  for (size_t i = 0; i < g_road.pictures.size(); ++i) {
    keepForTheEye(g_road.pictures[i].second, g_road.pictures[i].first);
    failures += hudRectFaults(g_road.pictures[i].second, g_hudRects[i]);
  }
  failures += pinTheLooks("look", g_road.pictures, failures);
  if (failures.empty()) std::fputs("CX00's HUD seen\n", stderr);
  wholerun::endRun(failures);
}

TEST_F(WindowLook, PlayInCx00ShowsTheHudsRectanglesOverTheScene) {
  EXPECT_EXIT(lookAtTheHud(), testing::ExitedWithCode(0), lookRunSaid("CX00's HUD seen"));
}

}  // namespace

}  // namespace EMBER_TEST_FILE
