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
// pause menu with each item current and its questions, the Die screen and
// its question) no visible text lies on another or stands in a question's
// box. With
// EMBER_LOOK_DIR set, every picture checked is also written
// there as a PNG file, to be looked at by eye. Skipped where the
// program has no SDL backend or the offscreen driver gives no OpenGL.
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

#include "app/gamestart.h"
#include "bloom_shaders.h"
#include "enemies/core/enemy.h"
#include "enemies/core/states.h"
#include "enemies/encounter/hall_run.h"
#include "frontend/screens/title.h"
#include "game/main/gamemain.h"
#include "game/main/gamestate.h"
#include "game/mainroad/whole_run.h"
#include "look_picture.h"
#include "modifier_shaders.h"
#include "platform/clock.h"
#include "platform/gfx.h"
#include "platform/gl/device.h"
#include "platform/headless/gfx.h"
#include "platform/headless/input.h"
#include "platform/input.h"
#include "platform/window.h"
#include "render/device/device.h"
#include "render/scene/camera.h"
#include "shell/sys/startup.h"
#include "ui/core/uisystem.h"
#include "ui/layout/overlay.h"
#include "ui/objects/objdraw.h"
#include "ui/objects/shape.h"
#include "ui/objects/textobj.h"
#include "ui/text/font.h"
#include "ui/text/textwrap.h"
#include "wim_writer.h"
#include "world/entity/entity.h"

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

const int32_t kLangFrameLimit = 600;
// Frames the selection stays up before its picture is read: its fade-in
// is over by then.
const int32_t kLangSettle = 40;

// Further pictures, this many frames apart, for the current item's
// highlight, which pulses once a second between the items' colour and its
// own: of three pictures a quarter second apart at most one falls near the
// pulse's turn.
const int32_t kLangPulseGap = 8;
const int32_t kLangPictures = 3;

struct LangLook {
  int32_t frames = 0;
  int32_t shownAt = 0;  // the frame the selection became the current screen
  std::vector<LookPicture> pictures;
};
LangLook g_lang;

int onLangFrame(MsgHandle, MsgHandlerHandle, MsgWord*) {
  LangLook& r = g_lang;
  ++r.frames;
  keepPresenting();
  const UiScreen* screen = UI_getCurrentScreen();
  if (!r.shownAt && screen && std::string(screen->name) == "LANGSELECT") r.shownAt = r.frames;
  const int32_t since = r.shownAt ? r.frames - r.shownAt - kLangSettle : -1;
  if (since >= 0 && since % kLangPulseGap == 0) r.pictures.push_back(lastPresented());
  if (static_cast<int32_t>(r.pictures.size()) == kLangPictures || r.frames >= kLangFrameLimit) IV_stopRunning();
  return 0;
}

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
  openSdlWindow();
  APP_installGame(wholerun::runHooks(APP_gameStartHooks(), onLangFrame, IV_gameMain, 33000), 0);
  std::string failures;
  if (WinMain(nullptr, nullptr, "ember", 1) != 0) failures += "status\n";
  if (!g_lang.shownAt) failures += "the language selection was never shown\n";
  if (static_cast<int32_t>(g_lang.pictures.size()) != kLangPictures)
    failures += std::to_string(g_lang.pictures.size()) + " pictures of the language selection\n";
  // The current item (English, the first line at y 145) is tinted by its
  // highlight, the other (German, 33 units below) is not; the layout's
  // background is (20, 16, 12).
  const uint8_t background[3] = {20, 16, 12};
  int32_t apart = 0;
  for (size_t i = 0; i < g_lang.pictures.size(); ++i) {
    const LookPicture& p = g_lang.pictures[i];
    keepForTheEye(p, i ? "langselect-" + std::to_string(i + 1) : "langselect");
    failures += coverageFault(p, kLangLeast, "the language selection's picture " + std::to_string(i + 1));
    const double scale = p.height / 480.0;
    const double current = bandTint(p, static_cast<int32_t>(135 * scale), static_cast<int32_t>(168 * scale), background);
    const double other = bandTint(p, static_cast<int32_t>(168 * scale), static_cast<int32_t>(201 * scale), background);
    if (other > 8.0) failures += "the item not current is tinted (" + std::to_string(other) + ")\n";
    if (current - other > 15.0) ++apart;
  }
  if (apart < kLangPictures - 1)
    failures += "the current item stands apart in " + std::to_string(apart) + " of the pictures\n";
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

// The pad code the menus read in one frame pass: the pass of the frame
// after the one that asked for it (the frame hook and the interface's pass
// run at the same frame sync, in either order).
uint32_t g_pressCode = 0;
int32_t g_pressFrame = 0;
int32_t frontFrames();
uint32_t pressedOnce() { return frontFrames() == g_pressFrame ? g_pressCode : 0; }
void press(uint32_t code) {
  g_pressCode = code;
  g_pressFrame = frontFrames() + 1;
}

// Steps of the front-end look, counted in frames from the title's first
// frame: open the menu (the single button), look, ask the quit question,
// look, the load-game screen, look, the options with the sound panel
// opened (right on its first item), look.
struct FrontStep {
  int32_t at;
  const char* name;  // the picture's name, null for an action
  void (*act)();
};
const FrontStep kFrontSteps[] = {
    {30, nullptr, [] { press(16); }},
    {60, "title-menu", nullptr},
    {61, nullptr, [] { UI_showOverlay("quitWindows", SCREEN_titleQuitResult, 1); }},
    {90, "title-quit", nullptr},
    {91, nullptr, [] { UI_showOverlay(nullptr, nullptr, 0); }},
    {92, nullptr, [] { UI_gotoScreen("LOADGAME"); }},
    {300, "loadgame", nullptr},
    {301, nullptr, [] { UI_gotoScreen("OPTIONS"); }},
    {340, "options", nullptr},
    {341, nullptr, [] { press(2); }},
    {370, "options-sound", nullptr},
    // The pause menu over the title's scene, each item current in turn (an
    // item that cannot be chosen is passed over), its three questions, then
    // the Die screen with each item current and its question.
    {371, nullptr, [] { UI_gotoScreen("Pause"); }},
    {400, "pause", nullptr},
    {401, nullptr, [] { press(8); }},
    {410, "pause-item-2", nullptr},
    {411, nullptr, [] { press(8); }},
    {420, "pause-item-3", nullptr},
    {421, nullptr, [] { press(8); }},
    {430, "pause-item-4", nullptr},
    {431, nullptr, [] { press(8); }},
    {440, "pause-item-5", nullptr},
    {441, nullptr, [] { press(8); }},
    {450, "pause-item-6", nullptr},
    {451, nullptr, [] { UI_showOverlay("returnDeroriz", nullptr, 1); }},
    {480, "pause-return", nullptr},
    {481, nullptr, [] { UI_showOverlay(nullptr, nullptr, 0); }},
    {482, nullptr, [] { UI_showOverlay("quit", nullptr, 1); }},
    {510, "pause-quit", nullptr},
    {511, nullptr, [] { UI_showOverlay(nullptr, nullptr, 0); }},
    {512, nullptr, [] { UI_showOverlay("quitWindows", nullptr, 1); }},
    {540, "pause-quit-game", nullptr},
    {541, nullptr, [] { UI_showOverlay(nullptr, nullptr, 0); }},
    {542, nullptr, [] { UI_gotoScreen("Die"); }},
    {570, "die", nullptr},
    {571, nullptr, [] { press(8); }},
    {580, "die-item-2", nullptr},
    {581, nullptr, [] { UI_showOverlay("quit", nullptr, 1); }},
    {610, "die-quit", nullptr},
};
const int32_t kFrontFrameLimit = 1500;
// The Enter key's scan code, which confirms the menus' choices.
const int kScanEnter = 28;

struct FrontLook {
  int32_t frames = 0;
  int32_t confirmAt = 0, titleAt = 0;
  size_t step = 0;
  std::string overlaps;
  std::vector<std::pair<std::string, LookPicture>> pictures;
};
FrontLook g_front;
int32_t frontFrames() { return g_front.frames; }

int onFrontFrame(MsgHandle, MsgHandlerHandle, MsgWord*) {
  FrontLook& r = g_front;
  ++r.frames;
  keepPresenting();
  if (r.confirmAt && r.frames == r.confirmAt + 2) PF_headlessKey(kScanEnter, 0);
  const UiScreen* screen = UI_getCurrentScreen();
  const std::string name = screen ? screen->name : "";
  if (name == "LANGSELECT" && !r.confirmAt && r.frames > 10) {
    r.confirmAt = r.frames;
    PF_headlessKey(kScanEnter, 1);
  }
  if (name == "TITLE" && !r.titleAt) {
    r.titleAt = r.frames;
    UI_setInputFunc(pressedOnce);
  }
  if (r.titleAt) {
    const int32_t since = r.frames - r.titleAt;
    while (r.step < std::size(kFrontSteps) && kFrontSteps[r.step].at <= since) {
      const FrontStep& s = kFrontSteps[r.step++];
      if (s.act) s.act();
      if (s.name) {
        r.pictures.emplace_back(s.name, lastPresented());
        r.overlaps += overlappingTexts(s.name);
      }
    }
  }
  if (r.step == std::size(kFrontSteps) || r.frames >= kFrontFrameLimit) {
    UI_setInputFunc(nullptr);
    IV_stopRunning();
  }
  return 0;
}

void lookAtTheFrontEnd() {
  openSdlWindow();
  APP_installGame(wholerun::runHooks(APP_gameStartHooks(), onFrontFrame, IV_gameMain, 33000), 0);
  std::string failures;
  if (WinMain(nullptr, nullptr, "ember", 1) != 0) failures += "status\n";
  if (!g_front.titleAt) failures += "the title was never shown\n";
  if (g_front.step != std::size(kFrontSteps)) failures += "the steps stopped at " + std::to_string(g_front.step) + "\n";
  for (const auto& [name, picture] : g_front.pictures) {
    keepForTheEye(picture, name);
    failures += coverageFault(picture, kLangLeast, name);
  }
  failures += g_front.overlaps;
  if (failures.empty()) std::fputs("the front end seen\n", stderr);
  wholerun::endRun(failures);
}

// --- the enemy hall: the first bay's enemy engages --------------------------

const int32_t kHallFrameLimit = 3000;
// The enemy of the first bay the player walks toward, and how far ahead.
const char* const kHallEnemy = "EN00_bay1_1";
const float kHallWalkTo = 4.0f;
// Frames between the pictures read once the enemy attacks.
const int32_t kHallGap = 6;
const int32_t kHallPictures = 3;
// The least share of pixels that change from one picture to the next.
const double kChangedAtLeast = 0.001;

// The walled floor of the hall (x, y): the game camera, 6 to 8 units
// behind the player, looks at the fight from inside it.
const float kHallMinX = -8.0f, kHallMaxX = 8.0f, kHallMinY = -12.0f, kHallMaxY = 136.0f;

struct HallLook {
  int32_t frames = 0;
  std::string cameraOutside;  // where the camera stood outside the hall at a picture
  bool targeted = false;  // the enemy has the player as its target
  int32_t attackAt = 0;   // the frame the enemy first attacked
  std::vector<LookPicture> pictures;
};
HallLook g_hall;

int onHallFrame(MsgHandle, MsgHandlerHandle, MsgWord*) {
  HallLook& r = g_hall;
  if (++r.frames >= kHallFrameLimit) {
    IV_stopRunning();
    return 0;
  }
  keepPresenting();
  if (!IV_mainState.inGameLoop || !wholerun::segmentActive("EN00")) return 0;
  EntityRec* player = IV_getPlayer();
  EntityRec* enemy = ENTITY_findGlobal(kHallEnemy);
  EnemyDataBlock* d = enemy ? ENEMY_data(enemy) : nullptr;
  const MTX* m = wholerun::playerMatrix();
  if (!player || !d || !m) return 0;
  // The test's refill keeps the player standing through the fight.
  GameEntityExt* px = GAME_ext(player);
  if (px->health < 0.3f * px->maxHealth) px->health = px->maxHealth;
  if (ENEMY_refGet(&d->target) == player) r.targeted = true;
  const EnemyStateTable* table = d->stateTable;
  const bool attacking = (d->status & ENEMY_ST_ATTACKING) || (table && d->state == table->states[ENEMY_STATE_ATTACK]);
  if (attacking && !r.attackAt) r.attackAt = r.frames;
  // Walk ahead into the bay until its enemy has seen the player; then stand.
  const bool walk = m->m[3][1] < kHallWalkTo && !r.targeted;
  PF_headlessPadSetAxes(0, 32768, walk ? 0 : 32768, 32768, 32768);
  if (r.attackAt && (r.frames - r.attackAt) % kHallGap == 0) {
    r.pictures.push_back(lastPresented());
    if (const HX_CAMERA* c = g_gameHooks.front.GCAM_getRenderCamera()) {
      const float x = c->world.m[3][0], y = c->world.m[3][1];
      if (x <= kHallMinX || x >= kHallMaxX || y <= kHallMinY || y >= kHallMaxY)
        r.cameraOutside += "(" + std::to_string(x) + ", " + std::to_string(y) + ") ";
    }
    if (static_cast<int32_t>(r.pictures.size()) == kHallPictures) IV_stopRunning();
  }
  return 0;
}

void lookAtTheHall() {
  openSdlWindow();
  std::string failures;
  if (hallrun::run(onHallFrame, IV_gameMain) != 0) failures += "status\n";
  if (!g_hall.targeted) failures += "the bay's enemy never had the player as its target\n";
  if (!g_hall.attackAt) failures += "the bay's enemy never attacked\n";
  if (static_cast<int32_t>(g_hall.pictures.size()) != kHallPictures)
    failures += std::to_string(g_hall.pictures.size()) + " pictures of the fight\n";
  if (!g_hall.cameraOutside.empty()) failures += "the camera outside the hall at " + g_hall.cameraOutside + "\n";
  for (size_t i = 0; i < g_hall.pictures.size(); ++i) {
    keepForTheEye(g_hall.pictures[i], "hall-" + std::to_string(i + 1));
    failures += coverageFault(g_hall.pictures[i], kHallLeast, "the fight's picture " + std::to_string(i + 1));
    if (i > 0 && lookChanged(g_hall.pictures[i - 1], g_hall.pictures[i]) < kChangedAtLeast)
      failures += "the fight's picture " + std::to_string(i + 1) + " is the one before\n";
  }
  if (failures.empty()) std::fputs("the hall's fight seen\n", stderr);
  wholerun::endRun(failures);
}

TEST_F(WindowLook, TheRealStartShowsTheLanguageSelection) {
  EXPECT_EXIT(lookAtLanguageSelection(), testing::ExitedWithCode(0), "language selection seen");
}

TEST_F(WindowLook, TheFrontEndsScreensShowNoTextOnAnother) {
  EXPECT_EXIT(lookAtTheFrontEnd(), testing::ExitedWithCode(0), "the front end seen");
}

TEST_F(WindowLook, TheHallShowsThePlayerAndTheFirstBaysEnemyFighting) {
  EXPECT_EXIT(lookAtTheHall(), testing::ExitedWithCode(0), "the hall's fight seen");
}

}  // namespace

// --- CX00 in play: the HUD and the player in the follow camera's picture ----

namespace {

using namespace looktest;

const int32_t kPlayFrameLimit = 3000;
// Frames in play before the first picture: the camera has come to rest
// behind the player.
const int32_t kPlaySettle = 90;
// Frames of walking ahead, then of the half turn (the stick pulled back)
// and of standing after it.
const int32_t kPlayWalk = 45, kPlayTurn = 20, kPlayStand = 30;
// CX00's floor and walls fill the picture, the player stands out of the
// floor in its own colour.
const LookLeast kPlayLeast = {0.5, 0.02, 3};
struct PlayLook {
  int32_t frames = 0;
  int32_t inPlayAt = 0;  // the first frame in play in CX00
  std::vector<std::pair<std::string, LookPicture>> pictures;
  std::string failures;
};
PlayLook g_play;

void takePlayPicture(const char* name) {
  PlayLook& r = g_play;
  LookPicture p = lastPresented();
  r.failures += playerFigureFault(name, p.width, p.height);
  r.pictures.emplace_back(name, std::move(p));
}

// A play look's frame: counts it (ending the run at the limit), keeps the
// picture presented, and answers whether CX00 is in play, noting its first
// frame there (where the loading screen's step into play makes the HUD
// current).
bool cx00PlayFrame(int32_t& frames, int32_t& inPlayAt) {
  if (++frames >= kPlayFrameLimit) {
    IV_stopRunning();
    return false;
  }
  keepPresenting();
  if (!IV_mainState.inGameLoop || !wholerun::segmentActive("CX00") || !IV_getPlayer()) return false;
  if (!inPlayAt) {
    inPlayAt = frames;
    if (!UI_getCurrentScreen()) UI_gotoScreen("hud");
  }
  return true;
}

int onPlayFrame(MsgHandle, MsgHandlerHandle, MsgWord*) {
  PlayLook& r = g_play;
  if (!cx00PlayFrame(r.frames, r.inPlayAt)) return 0;
  const int32_t t = r.frames - r.inPlayAt;
  const int32_t walkFrom = kPlaySettle, turnFrom = walkFrom + kPlayWalk, standFrom = turnFrom + kPlayTurn,
                end = standFrom + kPlayStand;
  // Pad 0's left stick: ahead while walking, back for the half turn.
  const int32_t stickY = t >= walkFrom && t < turnFrom ? 0 : t >= turnFrom && t < standFrom ? 65535 : 32768;
  PF_headlessPadSetAxes(0, 32768, stickY, 32768, 32768);
  if (t == walkFrom) takePlayPicture("cx00-start");
  if (t == turnFrom) takePlayPicture("cx00-walked");
  if (t == end) {
    takePlayPicture("cx00-turned");
    IV_stopRunning();
  }
  return 0;
}

void lookAtPlay() {
  openSdlWindow();
  APP_installGame(wholerun::runHooks(APP_gameStartHooks(), onPlayFrame, IV_gameMain, 33000), 1);
  PfPadInfo pad = {"virtual pad", PF_PAD_GAMEPAD, 16, 1, 1};
  PF_headlessPadAttach(&pad, 0);
  std::string failures;
  if (WinMain(nullptr, nullptr, "ember", 1) != 0) failures += "status\n";
  if (!g_play.inPlayAt) failures += "CX00 was never played\n";
  if (g_play.pictures.size() != 3) failures += std::to_string(g_play.pictures.size()) + " pictures of play\n";
  for (const auto& [name, picture] : g_play.pictures) {
    keepForTheEye(picture, name);
    failures += coverageFault(picture, kPlayLeast, name);
  }
  failures += g_play.failures;
  if (failures.empty()) std::fputs("CX00's play seen\n", stderr);
  wholerun::endRun(failures);
}

TEST_F(WindowLook, PlayInCx00ShowsThePlayerWholeWithTheFloorAhead) {
  EXPECT_EXIT(lookAtPlay(), testing::ExitedWithCode(0), "CX00's play seen");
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

struct HudLook {
  int32_t frames = 0;
  int32_t inPlayAt = 0;
  LookPicture picture;
  std::vector<HudRect> rects;
};
HudLook g_hudLook;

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

int onHudFrame(MsgHandle, MsgHandlerHandle, MsgWord*) {
  HudLook& r = g_hudLook;
  if (!cx00PlayFrame(r.frames, r.inPlayAt)) return 0;
  if (r.frames - r.inPlayAt == kHudSettle) {
    // The picture presented last is the frame drawn before this hook; the
    // rectangles are those the interface's pass of that frame drew.
    r.picture = lastPresented();
    r.rects = shownHudRects(UI_getCurrentScreen());
    IV_stopRunning();
  }
  return 0;
}

void lookAtTheHud() {
  openSdlWindow();
  APP_installGame(wholerun::runHooks(APP_gameStartHooks(), onHudFrame, IV_gameMain, 33000), 1);
  std::string failures;
  if (WinMain(nullptr, nullptr, "ember", 1) != 0) failures += "status\n";
  if (!g_hudLook.inPlayAt) failures += "CX00 was never played\n";
  keepForTheEye(g_hudLook.picture, "cx00-hud");
  failures += hudRectFaults(g_hudLook.picture, g_hudLook.rects);
  if (failures.empty()) std::fputs("CX00's HUD seen\n", stderr);
  wholerun::endRun(failures);
}

TEST_F(WindowLook, PlayInCx00ShowsTheHudsRectanglesOverTheScene) {
  EXPECT_EXIT(lookAtTheHud(), testing::ExitedWithCode(0), "CX00's HUD seen");
}

}  // namespace

}  // namespace EMBER_TEST_FILE
