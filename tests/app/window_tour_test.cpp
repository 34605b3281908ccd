// A tour of what a player sees in the window: the whole program on the SDL
// backend (SDL's offscreen video driver, frames drawn through OpenGL by
// Mesa's software rasterizer) in a child process per run, played along the
// road with presses of pad 0 on the fixed frame step, a picture kept at each
// stop: the language selection, the splashes, the title and its menu, the
// options and their panels, the controls, the credits, the load-game screen
// without and with a saved game, its question and a message of the save
// flow, the loading picture, CX00 in play, the pause menu, END, the enemy
// hall's fight and Die. On each picture, from its pixels and the game's
// state:
//   - in a menu, the current item's text is drawn in another colour than
//     each other item's;
//   - no visible text is the string tables' fallback text (a look-up that
//     found no string);
//   - no flat colour covers more than 5% of the picture but the picture's
//     commonest (its background) and the colours of the screen's own
//     visible shapes;
//   - in play, the player's figure lies whole inside the picture, 5% from
//     each edge, the camera stands inside the segment's walls, and the HUD's
//     visible texts and plain shapes lie inside the picture and are drawn.
// With EMBER_LOOK_DIR set, every picture is written there as a PNG file.
// Skipped where the program has no SDL backend or the offscreen driver gives
// no OpenGL.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "app/gamestart.h"
#include "demo_writer.h"
#include "enemies/core/enemy.h"
#include "enemies/core/states.h"
#include "enemies/encounter/hall_run.h"
#include "frontend/save/saveflow.h"
#include "frontend/screens/loadgame.h"
#include "frontend/util/autosave.h"
#include "frontend/util/util.h"
#include "game/main/gamemain.h"
#include "game/main/gamestate.h"
#include "game/mainroad/whole_run.h"
#include "level/entities/breakables.h"
#include "level/rules/pickups.h"
#include "look_picture.h"
#include "movie_writer.h"
#include "platform/headless/input.h"
#include "render/particles/particles.h"
#include "ui/core/uisystem.h"
#include "ui/layout/overlay.h"
#include "ui/objects/effectobj.h"
#include "ui/objects/group.h"
#include "ui/objects/list.h"
#include "ui/objects/objdraw.h"
#include "ui/objects/shape.h"
#include "ui/objects/textobj.h"
#include "world/entity/entity.h"

namespace EMBER_TEST_FILE {

namespace {

using namespace looktest;

// What a fault is about: each test case fails on the kinds it checks.
enum TourFault : uint32_t {
  kTourRoad = 1,      // the road could not be played (a wait ran out, a picture missing)
  kTourMenu = 2,      // the current item not drawn apart
  kTourText = 4,      // a fallback text shown
  kTourFlat = 8,      // a flat colour the screen did not ask for
  kTourFigure = 16,   // the player's figure or the camera out of place
  kTourHud = 32,      // a HUD object outside the picture or not drawn
};
constexpr uint32_t kTourAll = 63;

// A stop's picture: what it checks beyond the texts and flat colours.
enum TourLook : int32_t { kLookScreen = 0, kLookPlay = 1 };

enum class TourVerb { kScreen, kOverlay, kPress, kWait, kLook, kDo, kWalk, kFace, kHold, kSwipe, kUntil };

struct TourStep {
  TourVerb verb;
  const char* what = nullptr;
  int32_t count = 1;  // press: how many; wait, walk, hold, until: frames; look: TourLook
  float x = 0.0f, y = 0.0f;  // walk, face: the floor point; hold: the stick's axes
  void (*act)() = nullptr;
};

TourStep tScreen(const char* name) { return {TourVerb::kScreen, name}; }
TourStep tOverlay(const char* name) { return {TourVerb::kOverlay, name}; }
TourStep tPress(const char* button, int32_t times = 1) { return {TourVerb::kPress, button, times}; }
TourStep tWait(int32_t frames) { return {TourVerb::kWait, nullptr, frames}; }
TourStep tLook(const char* name, TourLook kind = kLookScreen) { return {TourVerb::kLook, name, kind}; }
TourStep tAct(void (*fn)()) { return {TourVerb::kDo, nullptr, 1, 0.0f, 0.0f, fn}; }
TourStep tWalk(float x, float y, int32_t frames, const char* until = nullptr) {
  return {TourVerb::kWalk, until, frames, x, y};
}
TourStep tFace(float x, float y, int32_t frames) { return {TourVerb::kFace, nullptr, frames, x, y}; }
TourStep tHold(float right, float forward, int32_t frames) {
  return {TourVerb::kHold, nullptr, frames, right, forward};
}
TourStep tSwipe(const char* object, int32_t frames) { return {TourVerb::kSwipe, object, frames}; }
TourStep tUntil(const char* state, int32_t frames) { return {TourVerb::kUntil, state, frames}; }

// Pad 0's buttons as the default bindings have them.
struct TourButton {
  const char* name;
  int pad;
};
const TourButton kTourButtons[] = {{"confirm", 2}, {"back", 1},   {"start", 9},  {"up", 12},
                                   {"down", 14},   {"left", 15},  {"right", 13}, {"attack", 3}};

// Frames of a thirtieth of a second, as the road's runs go.
const uint64_t kTourFrameUs = 33000;
const int32_t kTourFrameLimit = 9000;
const int32_t kTourRest = 32768;
// A menu's picture is taken again this many frames later, up to this many
// times, while its current item does not stand apart: the highlight pulses
// once a second between the items' colour and its own.
const int32_t kTourPulseGap = 8, kTourPulseTries = 3;
// The share of a picture a flat colour the screen did not ask for may
// cover.
const double kTourFlatShare = 0.05;
// How far apart two colours are (the sum over red, green and blue) to count
// as different inks.
const int kTourInkApart = 40;

// The segments' walls (x, y on the floor) that the game camera stays inside.
struct TourWalls {
  const char* segment;
  float minX, maxX, minY, maxY;
};
const TourWalls kTourWalls[] = {{"CX00", -20.0f, 20.0f, -20.0f, 20.0f}, {"EN00", -8.0f, 8.0f, -12.0f, 136.0f}};

struct TourRun {
  std::vector<TourStep> steps;
  size_t step = 0;
  int32_t frames = 0, stepFrames = 0, pressPhase = 0, pressesDone = 0, lookTries = 0;
  bool stopped = false;
  bool sawAutoSaving = false;
  std::vector<std::pair<std::string, LookPicture>> pictures;
  std::map<uint32_t, std::string> faults;
  bool movies = false;    // the run's folder holds the start-up movies
  std::string menusSeen;  // each menu's inks as looked at, for the record
  LookPicture scene;      // the picture without the interface's objects
  std::vector<UiObject*> hidden;
};
TourRun g_tour;

void tourFault(uint32_t kind, const std::string& what) { g_tour.faults[kind] += what + "\n"; }

std::string tourUpper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}
std::string tourScreen() {
  const UiScreen* s = UI_getCurrentScreen();
  return s ? tourUpper(s->name) : "";
}
std::string tourOverlay() {
  const UiScreen* s = ui_overlaySlots()->shown;
  return s ? tourUpper(s->name) : "";
}

// Calls `fn` with each visible object of the current screen and the shown
// overlay, a visible group's members among them.
template <typename Fn>
void forEachShown(UiObject* first, Fn&& fn) {
  for (UiObject* o = first; o; o = o->next) {
    if (!o->visible) continue;
    if (o->type == UI_TYPE_GROUP && o->data) forEachShown(static_cast<UiGroupData*>(o->data)->children, fn);
    fn(o);
  }
}
template <typename Fn>
void forEachShown(Fn&& fn) {
  for (UiScreen* screen : {UI_getCurrentScreen(), ui_overlaySlots()->shown})
    if (screen) forEachShown(screen->objects, fn);
}

// A wait that ran out: the road cannot go on.
void tourStop(const std::string& what) {
  tourFault(kTourRoad, "at step " + std::to_string(g_tour.step) + ": " + what);
  g_tour.stopped = true;
  IV_stopRunning();
}

void tourButton(const char* name, int down) {
  for (const TourButton& b : kTourButtons)
    if (std::strcmp(b.name, name) == 0) return PF_headlessPadSetButton(0, b.pad, down);
  tourFault(kTourRoad, std::string("no button ") + name);
}

// Whether the player is in play in the segment; the HUD becomes the current
// screen where a run that starts in the segment has none yet (the loading
// screen's step into play).
bool inPlayIn(const char* segment) {
  if (!IV_mainState.inGameLoop || !wholerun::segmentActive(segment) || !IV_getPlayer()) return false;
  if (!UI_getCurrentScreen()) UI_gotoScreen("hud");
  return tourScreen() == "HUD";
}

// The hall's first bay's enemy and its hold on the player.
// The Titan Tablets' pickup type.
const int32_t kTourTitan = 4;

const char* const kTourHallEnemy = "EN00_bay1_1";
EnemyDataBlock* hallEnemy() {
  EntityRec* enemy = ENTITY_findGlobal(kTourHallEnemy);
  return enemy ? ENEMY_data(enemy) : nullptr;
}

bool tourState(const std::string& what) {
  if (what == "play") return inPlayIn("CX00");
  if (what == "hall") return inPlayIn("EN00");
  if (what == "choosing") return tourScreen() == "LOADGAME" && SCREEN_loadGameState() == LOADGAME_CHOOSING;
  if (what == "tablet") return IV_getPlayer() && PUP_isOwned(kTourTitan, 0, IV_getPlayer()) != 0;
  if (what == "flash") {
    // The title's lightning has a particle just born (a flash lasts a few
    // frames; one seen late may be gone by the picture).
    const UiObject* o = UI_findObject(UI_objectId("LIGH"), UI_getRootScreen());
    const auto* e = o && o->type == UI_TYPE_EFFECT ? static_cast<const UiEffectData*>(o->data) : nullptr;
    const HxPeSystem* s = e ? e->system : nullptr;
    if (!s || !s->life || !s->age) return false;
    for (uint32_t i = 0; i < s->capacity; ++i)
      if (s->life[i] > 0.0f && s->age[i] < 2.0f) return true;
    return false;
  }
  if (what == "autosaved") return g_tour.sawAutoSaving && !UTIL_isAutoSaving();
  if (what == "targeted") {
    EnemyDataBlock* d = hallEnemy();
    return d && ENEMY_refGet(&d->target) == IV_getPlayer();
  }
  if (what == "attacking") {
    EnemyDataBlock* d = hallEnemy();
    const EnemyStateTable* table = d ? d->stateTable : nullptr;
    return d && ((d->status & ENEMY_ST_ATTACKING) || (table && d->state == table->states[ENEMY_STATE_ATTACK]));
  }
  tourFault(kTourRoad, "no state " + what);
  return true;
}

// --- what a picture shows ----------------------------------------------------

// A rectangle of the virtual 640 x 480 screen as pixels of the picture.
struct PixelBox {
  int32_t x0, y0, x1, y1;
};
PixelBox pixelBox(const LookPicture& p, float left, float top, float right, float bottom) {
  const float sx = static_cast<float>(p.width) / 640.0f, sy = static_cast<float>(p.height) / 480.0f;
  return {std::max(0, static_cast<int32_t>(std::floor(left * sx))),
          std::max(0, static_cast<int32_t>(std::floor(top * sy))),
          std::min(p.width, static_cast<int32_t>(std::ceil(right * sx))),
          std::min(p.height, static_cast<int32_t>(std::ceil(bottom * sy)))};
}

int inkApart(const uint8_t* px, const int rgb[3]) {
  return std::abs(px[2] - rgb[0]) + std::abs(px[1] - rgb[1]) + std::abs(px[0] - rgb[2]);
}

// The ink of a text in the picture: the mean colour of the pixels of its
// box that stand apart from the ground around it (the commonest colour of a
// band a few pixels wide just outside the box); false when none does.
bool textInk(const LookPicture& p, const TextRect& r, int ink[3]) {
  const PixelBox b = pixelBox(p, r.left, r.top, r.right, r.bottom);
  const int32_t band = 3;
  std::map<uint32_t, size_t> counts;
  std::map<uint32_t, const uint8_t*> sample;
  for (int32_t y = std::max(0, b.y0 - band); y < std::min(p.height, b.y1 + band); ++y)
    for (int32_t x = std::max(0, b.x0 - band); x < std::min(p.width, b.x1 + band); ++x) {
      if (y >= b.y0 && y < b.y1 && x >= b.x0 && x < b.x1) continue;
      const uint8_t* px = &p.bgra[(static_cast<size_t>(y) * p.width + x) * 4];
      ++counts[lookCoarse(px)];
      sample.emplace(lookCoarse(px), px);
    }
  if (counts.empty()) return false;
  const auto ground = std::max_element(counts.begin(), counts.end(),
                                       [](const auto& a, const auto& b) { return a.second < b.second; });
  const uint8_t* g = sample[ground->first];
  const int groundRgb[3] = {g[2], g[1], g[0]};
  long sum[3] = {0, 0, 0};
  long n = 0;
  for (int32_t y = b.y0; y < b.y1; ++y)
    for (int32_t x = b.x0; x < b.x1; ++x) {
      const uint8_t* px = &p.bgra[(static_cast<size_t>(y) * p.width + x) * 4];
      if (inkApart(px, groundRgb) < 48) continue;
      sum[0] += px[2], sum[1] += px[1], sum[2] += px[0];
      ++n;
    }
  if (n == 0) return false;
  for (int k = 0; k < 3; ++k) ink[k] = static_cast<int>(sum[k] / n);
  return true;
}

std::string inkText(const int ink[3]) {
  return "(" + std::to_string(ink[0]) + ", " + std::to_string(ink[1]) + ", " + std::to_string(ink[2]) + ")";
}

// The highlighted lists of the current screen and the shown overlay: the
// current item's ink against each other visible item's. Empty when every
// list's current item stands apart.
std::string menuFaults(const LookPicture& p, const std::string& what) {
  std::string out;
  forEachShown([&](UiObject* o) {
    if (o->type != UI_TYPE_LIST || o->state != UI_STATE_HIGHLIGHTED || !o->data) return;
    const auto* list = static_cast<const UiListData*>(o->data);
    if (list->value < 0 || list->value >= list->count) return;
    TextRect r;
    int current[3];
    const UiObject* item = list->items[list->value];
    if (!item || !item->visible || !textRect(item, &r)) return;
    if (!textInk(p, r, current)) {
      out += what + ": the current item \"" + r.text + "\" is not drawn\n";
      return;
    }
    std::string seen = what + ": \"" + r.text + "\" current in " + inkText(current);
    for (int32_t i = 0; i < list->count; ++i) {
      const UiObject* other = list->items[i];
      int ink[3];
      if (i == list->value || !other || !other->visible || !textRect(other, &r) || !textInk(p, r, ink)) continue;
      seen += ", \"" + r.text + "\" in " + inkText(ink);
      if (std::abs(ink[0] - current[0]) + std::abs(ink[1] - current[1]) + std::abs(ink[2] - current[2]) <
          kTourInkApart)
        out += what + ": the current item is drawn in " + inkText(current) + ", as \"" + r.text + "\" is " +
               inkText(ink) + "\n";
    }
    g_tour.menusSeen += seen + "\n";
  });
  return out;
}

// Visible texts of the current screen and the shown overlay that are the
// string tables' fallback, the text a look-up gives for an id none holds.
std::string fallbackTexts(const std::string& what) {
  static const std::u16string kFallback = u"Error: String not Found";
  std::string out;
  forEachShown([&](UiObject* o) {
    if (o->type != UI_TYPE_TEXT || !o->data) return;
    const auto* t = static_cast<const UiTextData*>(o->data);
    if (t->text && std::u16string(t->text).find(kFallback) != std::u16string::npos)
      out += what + ": a text shows the fallback \"Error: String not Found\"\n";
  });
  return out;
}

// The share of each colour (taken to 5 bits a channel) of a picture.
std::map<uint32_t, double> colourShares(const LookPicture& p) {
  std::map<uint32_t, double> shares;
  const size_t n = static_cast<size_t>(p.width) * p.height;
  for (size_t i = 0; i < n; ++i) shares[lookCoarse(&p.bgra[i * 4])] += 1.0 / static_cast<double>(n);
  return shares;
}

// The flat colours of a picture that cover more than the share allowed and
// are neither its commonest colour (the screen's background), nor the
// shown colour of a visible shape of the current screen or the shown
// overlay (alone, or over the background, a flat colour of `scene` or
// another such shape as far as it lets them through), nor, where the level
// is drawn behind the interface, the colours of `scene` (the same view
// without the interface's objects) as far as they covered it there.
std::string flatFaults(const LookPicture& p, const LookPicture* scene, const std::string& what) {
  const std::map<uint32_t, double> shares = colourShares(p);
  if (shares.empty()) return "";
  const uint32_t commonest =
      std::max_element(shares.begin(), shares.end(), [](const auto& a, const auto& b) { return a.second < b.second; })
          ->first;
  auto channel = [](uint32_t c, int k) { return static_cast<int>(c >> (10 - 5 * k) & 31) * 8 + 4; };
  const std::map<uint32_t, double> behind = scene ? colourShares(*scene) : std::map<uint32_t, double>();
  std::vector<std::array<float, 4>> shapes;
  forEachShown([&](UiObject* o) {
    if (o->type != UI_TYPE_SHAPE) return;
    const float* c = o->colours[3][0];
    shapes.push_back({c[0] * 255.0f, c[1] * 255.0f, c[2] * 255.0f, c[3]});
  });
  std::vector<std::array<float, 3>> grounds = {
      {static_cast<float>(channel(commonest, 0)), static_cast<float>(channel(commonest, 1)),
       static_cast<float>(channel(commonest, 2))}};
  for (const auto& s : shapes) grounds.push_back({s[0], s[1], s[2]});
  // A see-through shape over the level (a screen's dimming) shows the
  // level's flat areas in its own tint.
  for (const auto& [colour, share] : behind)
    if (share > kTourFlatShare)
      grounds.push_back({static_cast<float>(channel(colour, 0)), static_cast<float>(channel(colour, 1)),
                         static_cast<float>(channel(colour, 2))});
  std::vector<std::array<float, 3>> asked = grounds;
  for (const auto& s : shapes)
    for (const auto& g : grounds)
      asked.push_back({s[0] * s[3] + g[0] * (1.0f - s[3]), s[1] * s[3] + g[1] * (1.0f - s[3]),
                       s[2] * s[3] + g[2] * (1.0f - s[3])});
  std::string out;
  for (const auto& [colour, share] : shares) {
    const auto there = behind.find(colour);
    const double own = share - (there == behind.end() ? 0.0 : there->second);
    if (colour == commonest || own <= kTourFlatShare) continue;
    const int rgb[3] = {channel(colour, 0), channel(colour, 1), channel(colour, 2)};
    const bool isAsked = std::any_of(asked.begin(), asked.end(), [&](const std::array<float, 3>& a) {
      return std::fabs(a[0] - rgb[0]) + std::fabs(a[1] - rgb[1]) + std::fabs(a[2] - rgb[2]) < 24.0f;
    });
    if (!isAsked)
      out += what + ": the flat colour " + inkText(rgb) + " covers " + std::to_string(100.0 * share) +
             "% of the picture (" + std::to_string(100.0 * own) + "% more than the view behind the interface)\n";
  }
  return out;
}

// Where the game camera stands against the active segment's walls.
std::string cameraFaults(const std::string& what) {
  const HX_CAMERA* c = g_gameHooks.front.GCAM_getRenderCamera();
  if (!c) return what + ": no game camera\n";
  const float x = c->world.m[3][0], y = c->world.m[3][1];
  for (const TourWalls& w : kTourWalls) {
    if (!wholerun::segmentActive(w.segment)) continue;
    if (x > w.minX && x < w.maxX && y > w.minY && y < w.maxY) return "";
    return what + ": the camera at (" + std::to_string(x) + ", " + std::to_string(y) + ") outside " + w.segment +
           "'s walls\n";
  }
  return what + ": no segment with known walls active\n";
}

// How far (in units of the virtual screen) a HUD object may reach past the
// edge: the counters' panels stand 1 and 2 units beyond the left edge when
// slid in whole.
const float kTourHudOverhang = 2.0f;

// The HUD's visible texts and plain shapes: each lies inside the virtual
// screen, and, when it is not see-through, some of its box's pixels are of
// its colour (for a text, a few percent: its glyphs' cores; for a shape,
// most of it).
std::string hudFaults(const LookPicture& p, const std::string& what) {
  UiScreen* hud = UI_getCurrentScreen();
  if (tourScreen() != "HUD") return what + ": the HUD is not the current screen\n";
  std::string out;
  size_t checked = 0;
  for (UiObject* o = hud->objects; o; o = o->next) {
    if (!o->visible || !o->data) continue;
    TextRect r;
    const float* colour = nullptr;
    double least = 0.0;
    if (o->type == UI_TYPE_TEXT && textRect(o, &r)) {
      const auto* t = static_cast<const UiTextData*>(o->data);
      colour = (o->state == UI_STATE_HIGHLIGHTED ? t->highlighted : t->style).colour;
      least = 0.02;
    } else if (o->type == UI_TYPE_SHAPE && !static_cast<const UiShapeData*>(o->data)->texture) {
      const auto* d = static_cast<const UiShapeData*>(o->data);
      r = {"shape", o->x, o->y, o->x + d->width, o->y + d->height, o->priority};
      colour = o->colours[3][0];
      least = 0.5;
    } else {
      continue;
    }
    ++checked;
    char id[5] = {static_cast<char>(o->id >> 24), static_cast<char>(o->id >> 16), static_cast<char>(o->id >> 8),
                  static_cast<char>(o->id), 0};
    if (r.left < -kTourHudOverhang || r.top < -kTourHudOverhang || r.right > 640.0f + kTourHudOverhang ||
        r.bottom > 480.0f + kTourHudOverhang) {
      out += what + ": the HUD's '" + id + "' lies outside the picture\n";
      continue;
    }
    // A see-through object's pixels depend on what lies behind it: only its
    // place is checked.
    if (colour[3] < 0.9f) continue;
    const int rgb[3] = {static_cast<int>(colour[0] * 255.0f), static_cast<int>(colour[1] * 255.0f),
                        static_cast<int>(colour[2] * 255.0f)};
    const PixelBox b = pixelBox(p, r.left, r.top, r.right, r.bottom);
    size_t inked = 0, all = 0;
    for (int32_t y = b.y0; y < b.y1; ++y)
      for (int32_t x = b.x0; x < b.x1; ++x, ++all)
        if (inkApart(&p.bgra[(static_cast<size_t>(y) * p.width + x) * 4], rgb) < 60) ++inked;
    if (all == 0 || static_cast<double>(inked) < least * static_cast<double>(all))
      out += what + ": the HUD's '" + id + "' (" + r.text + ") is not drawn in " + inkText(rgb) + "\n";
  }
  if (checked == 0) out += what + ": the HUD shows no text or plain shape\n";
  return out;
}

// Whether the level is drawn behind the interface.
bool levelBehind() { return IV_mainState.inGameLoop && IV_mainState.levelActive; }

// Hides the interface's visible objects (for a frame's picture of the view
// behind them), or shows again those hidden.
void hideInterface() {
  forEachShown([](UiObject* o) { g_tour.hidden.push_back(o); });
  for (UiObject* o : g_tour.hidden) o->visible = 0;
}
void showInterface() {
  for (UiObject* o : g_tour.hidden) o->visible = 1;
  g_tour.hidden.clear();
}

// One look: the picture kept and checked. Where the level is drawn behind
// the interface, the view without the interface's objects is taken first
// (they are hidden for kTourSceneFrames frames), then, kTourBackFrames
// frames after they are back, the picture. A menu whose current item does
// not stand apart is looked at again a little later (answers false until it
// is done).
//
// A change of the interface's objects made at a frame's sync first shows in
// the picture read at the third sync after it: the interface's drawing
// reaches the render a frame late, and the last presented picture is a
// frame older than the sync that reads it. Each wait holds one frame more,
// so that the view behind holds none of the interface and the picture all
// of it (with two frames, the view behind was the whole screen and the
// picture the level alone, but for the objects the HUD shows again every
// frame).
const int32_t kTourSceneFrames = 4, kTourBackFrames = 4;
bool tourLook(const TourStep& s, int32_t frames) {
  const std::string name = s.what;
  int32_t at = frames - 1;
  if (levelBehind()) {
    if (at == 0) hideInterface();
    if (at == kTourSceneFrames) {
      g_tour.scene = lastPresented();
      showInterface();
    }
    at -= kTourSceneFrames + kTourBackFrames;
  } else if (at == 0) {
    g_tour.scene = LookPicture();
  }
  if (at < 0 || at % kTourPulseGap != 0) return false;
  LookPicture p = lastPresented();
  if (p.bgra.empty()) {
    tourFault(kTourRoad, name + ": no picture");
    return true;
  }
  const std::string menu = menuFaults(p, name);
  if (!menu.empty() && ++g_tour.lookTries < kTourPulseTries) return false;
  if (!menu.empty()) tourFault(kTourMenu, menu.substr(0, menu.size() - 1));
  const std::string text = fallbackTexts(name);
  const std::string flat = flatFaults(p, g_tour.scene.bgra.empty() ? nullptr : &g_tour.scene, name);
  if (!text.empty()) tourFault(kTourText, text.substr(0, text.size() - 1));
  if (!flat.empty()) tourFault(kTourFlat, flat.substr(0, flat.size() - 1));
  if (s.count == kLookPlay) {
    const std::string figure = playerFigureFault(name, p.width, p.height) + cameraFaults(name);
    const std::string hud = hudFaults(p, name);
    if (!figure.empty()) tourFault(kTourFigure, figure.substr(0, figure.size() - 1));
    if (!hud.empty()) tourFault(kTourHud, hud.substr(0, hud.size() - 1));
  }
  g_tour.pictures.emplace_back(name, std::move(p));
  return true;
}

// One frame of a step; answers whether it is done.
bool tourRunStep(const TourStep& s) {
  const int32_t frames = ++g_tour.stepFrames;
  switch (s.verb) {
    case TourVerb::kScreen:
      if (tourScreen() == s.what) return true;
      if (frames > 3000) tourStop(std::string("no screen ") + s.what + " (at " + tourScreen() + ")");
      return false;
    case TourVerb::kOverlay:
      if (tourOverlay() == tourUpper(s.what)) return true;
      if (frames > 600) tourStop(std::string("no overlay ") + s.what);
      return false;
    case TourVerb::kPress: {
      // Two frames down, two up, for each press.
      const int32_t phase = g_tour.pressPhase++;
      if (phase == 0) tourButton(s.what, 1);
      if (phase == 2) tourButton(s.what, 0);
      if (phase < 3) return false;
      g_tour.pressPhase = 0;
      return ++g_tour.pressesDone >= s.count;
    }
    case TourVerb::kWait: return frames > s.count;
    case TourVerb::kLook: return tourLook(s, frames);
    case TourVerb::kDo: s.act(); return true;
    case TourVerb::kWalk: {
      const MTX* m = wholerun::playerMatrix();
      const float d = m ? std::hypot(s.x - m->m[3][0], s.y - m->m[3][1]) : 1e9f;
      if (s.what ? tourState(s.what) : d < 0.3f) return true;
      if (frames > s.count) {
        tourStop("the walk to (" + std::to_string(s.x) + ", " + std::to_string(s.y) + ") ended " +
                 std::to_string(d) + " away");
        return true;
      }
      wholerun::pushToward(m, s.x, s.y);
      return false;
    }
    case TourVerb::kFace:
      if (frames > s.count) return true;
      wholerun::pushToward(wholerun::playerMatrix(), s.x, s.y);
      return false;
    case TourVerb::kHold:
      if (frames > s.count) return true;
      PF_headlessPadSetAxes(0, kTourRest + static_cast<int32_t>(s.x * 32767.0f),
                            kTourRest - static_cast<int32_t>(s.y * 32767.0f), kTourRest, kTourRest);
      return false;
    case TourVerb::kSwipe: {
      // The sword swung until the object breaks.
      EntityRec* target = ENTITY_findGlobal(s.what);
      if (target && BRK_state(target) != BRK_IDLE) {
        tourButton("attack", 0);
        return true;
      }
      if (frames > s.count) {
        tourStop(std::string(s.what) + " not broken");
        return true;
      }
      tourButton("attack", (frames / 10) % 2 == 0 ? 1 : 0);
      return false;
    }
    case TourVerb::kUntil:
      if (tourState(s.what)) return true;
      if (frames > s.count) tourStop(std::string(s.what) + " not reached");
      return false;
  }
  return true;
}

// The movies the game plays go through the utilities' call: played as the
// game would, then the last picture each one presented is kept (the movie
// player's loop runs outside the frame sync).
UtilOps g_tourRealOps;
int32_t playMovieKeepingItsPicture(const char* name, uint32_t flags) {
  const int32_t result = g_tourRealOps.playMovie ? g_tourRealOps.playMovie(name, flags) : 0;
  if (g_tour.movies) g_tour.pictures.emplace_back(std::string("movie-") + (name ? name : ""), lastPresented());
  return result;
}

int onTourFrame(MsgHandle, MsgHandlerHandle, MsgWord*) {
  TourRun& r = g_tour;
  if (++r.frames == 1) {
    g_tourRealOps = util_ops();
    UtilOps ops = g_tourRealOps;
    ops.playMovie = playMovieKeepingItsPicture;
    UTIL_setOps(&ops);
  }
  keepPresenting();
  if (UTIL_isAutoSaving()) r.sawAutoSaving = true;
  PF_headlessPadSetAxes(0, kTourRest, kTourRest, kTourRest, kTourRest);
  if (!r.stopped && r.step < r.steps.size() && tourRunStep(r.steps[r.step])) {
    ++r.step;
    r.stepFrames = r.pressPhase = r.pressesDone = r.lookTries = 0;
  }
  if (r.step == r.steps.size() || r.frames >= kTourFrameLimit) {
    if (r.step < r.steps.size()) tourFault(kTourRoad, "the road did not end by frame " + std::to_string(r.frames));
    r.stopped = true;
    IV_stopRunning();
  }
  return 0;
}

// How a run starts: from the program's real start, or passing the start
// screens straight into CX00, or into the enemy hall.
enum class TourStart { kReal, kCx00, kHall };

// Plays the steps, writes the pictures for the eye and ends the child
// process: failed when a fault of the kinds `checks` was found.
[[noreturn]] void tour(TourStart start, std::vector<TourStep> steps, uint32_t checks, bool movies = false) {
  g_tour = TourRun();
  g_tour.steps = std::move(steps);
  g_tour.movies = movies;
  openSdlWindow();
  int status = 0;
  if (start == TourStart::kHall) {
    status = hallrun::run(onTourFrame, IV_gameMain);
  } else {
    APP_installGame(wholerun::runHooks(APP_gameStartHooks(), onTourFrame, IV_gameMain, kTourFrameUs),
                    start == TourStart::kCx00 ? 1 : 0);
    PfPadInfo pad = {"virtual pad", PF_PAD_GAMEPAD, 16, 1, 1};
    PF_headlessPadAttach(&pad, 0);
    status = WinMain(nullptr, nullptr, "ember", 1);
  }
  std::string failures, others;
  if (status != 0) failures += "status " + std::to_string(status) + "\n";
  if (g_tour.step < g_tour.steps.size())
    failures += "the road ended at step " + std::to_string(g_tour.step) + " of " +
                std::to_string(g_tour.steps.size()) + "\n";
  std::fprintf(stderr, "the menus as seen:\n%s", g_tour.menusSeen.c_str());
  // Each start-up movie played, its last picture shown over the whole window
  // one of the movie's second half: every picture of the demo movie is one
  // flat colour coding its index. (Its clock is the sound stream's, which
  // SDL's dummy audio driver plays in real time: a slow build draws late
  // pictures no more, so the very last one is not always shown.)
  const uint32_t movieFrames = DEMO_movieDesc().frames;
  for (const auto& [name, picture] : g_tour.pictures) {
    if (name.rfind("movie-", 0) != 0 || picture.bgra.empty()) continue;
    const size_t middle = static_cast<size_t>(picture.height / 2) * picture.width + picture.width / 2;
    const uint8_t* centre = &picture.bgra[middle * 4];
    const uint32_t argb = 0xff000000u | uint32_t{centre[2]} << 16 | uint32_t{centre[1]} << 8 | centre[0];
    const uint32_t index = MOVIE_frameIndex(argb, movieFrames), coded = MOVIE_frameColour(index);
    int apart = 0;
    for (int shift = 0; shift < 24; shift += 8)
      apart += std::abs(static_cast<int>(argb >> shift & 0xff) - static_cast<int>(coded >> shift & 0xff));
    if (index < movieFrames / 2 || apart > 12 || lookCoverage(picture).drawn > 0.01)
      failures += name + ": its last picture shows frame " + std::to_string(index) + " over " +
                  std::to_string(100.0 * (1.0 - lookCoverage(picture).drawn)) + "% of the window\n";
  }
  if (movies && std::none_of(g_tour.pictures.begin(), g_tour.pictures.end(),
                             [](const auto& p) { return p.first == "movie-intro"; }))
    failures += "no picture of the intro movie\n";
  for (const auto& [name, picture] : g_tour.pictures) keepForTheEye(picture, name);
  for (const auto& [kind, text] : g_tour.faults) (kind & checks ? failures : others) += text;
  // The faults this case does not check, for the record.
  if (!others.empty()) std::fprintf(stderr, "not checked here:\n%s", others.c_str());
  if (failures.empty()) std::fputs("the tour seen\n", stderr);
  wholerun::endRun(failures);
}

// --- the roads ---------------------------------------------------------------

// The real start to the title's menu, each of its items current (moving
// down only, wrapping past the last) and once as the lightning flashes, the
// options and their two panels, the controls and the credits.
std::vector<TourStep> frontEndRoad() {
  return {tScreen("LANGSELECT"), tWait(40), tLook("langselect-english"), tPress("down"), tWait(10),
          tLook("langselect-german"), tPress("up"), tWait(5), tPress("confirm"),
          tScreen("LOGO"), tWait(45), tLook("logo"),
          tScreen("LEGAL"), tWait(45), tLook("legal"),
          tScreen("TITLE"), tWait(40), tLook("title-press-start"),
          tPress("start"), tWait(20), tLook("title-menu-new-game"),
          // The title's lightning as it flashes behind the menu.
          tUntil("flash", 900), tWait(1), tLook("title-menu-lightning"),
          tPress("down"), tWait(8), tLook("title-menu-options"),
          tPress("down"), tWait(8), tLook("title-menu-controls"),
          tPress("down"), tWait(8), tLook("title-menu-credits"),
          tPress("down"), tWait(8), tLook("title-menu-quit"),
          tPress("confirm"), tOverlay("quitWindows"), tWait(10), tLook("title-quit-question"),
          tPress("confirm"), tWait(10),
          // Up from new game passes the load item, which has no game to load.
          tPress("down"), tWait(8), tPress("up"), tWait(10), tLook("title-menu-after-up"),
          tPress("down", 2), tPress("confirm"),
          tScreen("OPTIONS"), tWait(20), tLook("options"),
          tPress("confirm"), tWait(10), tLook("options-sound"), tPress("back"), tWait(5),
          tPress("down"), tPress("confirm"), tWait(10), tLook("options-display"), tPress("back"), tWait(5),
          tPress("back"), tScreen("TITLE"), tWait(10),
          tAct([] { UI_gotoScreen("CONTROL"); }), tScreen("CONTROL"), tWait(20), tLook("controls"),
          tAct([] { UI_gotoScreen("CREDITS"); }), tScreen("CREDITS"), tWait(20), tLook("credits")};
}

// New game in the first slot (load game with no save), its loading picture,
// CX00's checkpoint saving into the slot, back to the title through the
// pause's quit, load game with the save, the question on choosing the slot
// and a message of the save flow.
std::vector<TourStep> saveLoadRoad() {
  return {tScreen("LANGSELECT"), tWait(5), tPress("confirm"), tScreen("TITLE"), tWait(10),
          tPress("start"), tWait(10), tPress("confirm"),
          tScreen("LOADGAME"), tUntil("choosing", 400), tWait(10), tLook("loadgame-no-save"),
          tPress("confirm"), tScreen("LOADING"), tWait(12), tLook("loading"),
          tScreen("HUD"), tUntil("play", 600), tWait(30),
          tWalk(2.0f, -1.5f, 300), tWalk(8.8f, -0.6f, 300), tUntil("autosaved", 1200), tWait(30),
          tPress("start"), tScreen("PAUSE"), tWait(5), tPress("up", 2), tPress("confirm"),
          tOverlay("quit"), tPress("left"), tPress("confirm"), tScreen("TITLE"), tWait(20),
          tLook("title-menu-load"), tPress("up"), tWait(10), tLook("title-menu-saved-after-up"), tPress("down"),
          tWait(5), tPress("confirm"), tScreen("LOADGAME"), tUntil("choosing", 400), tWait(10), tLook("loadgame-saved"),
          tPress("confirm"), tOverlay("bool"), tWait(10), tLook("loadgame-question"),
          tPress("confirm"), tWait(10),
          tAct([] { SAVEUI_showNoDevice(0); }), tOverlay("ok"), tWait(10), tLook("saveflow-message")};
}

// CX00 in play: at the start, after walking ahead for 3 s, after a half turn,
// once the vase's tablet is the player's and the HUD's counters have slid
// in; the pause menu with each of its five items
// current; END.
std::vector<TourStep> playRoad() {
  return {tUntil("play", 1200), tWait(90), tLook("cx00-start", kLookPlay),
          tHold(0.0f, 1.0f, 90), tLook("cx00-walked", kLookPlay),
          tHold(0.0f, -1.0f, 20), tWait(30), tLook("cx00-turned", kLookPlay),
          tWalk(2.6f, 0.0f, 400), tFace(4.0f, 0.0f, 4), tSwipe("vase1", 300), tUntil("tablet", 300),
          tWait(45),
          tLook("cx00-tablet", kLookPlay),
          tPress("start"), tScreen("PAUSE"), tWait(10), tLook("pause-1"),
          tPress("down"), tWait(8), tLook("pause-2"), tPress("down"), tWait(8), tLook("pause-3"),
          tPress("down"), tWait(8), tLook("pause-4"), tPress("down"), tWait(8), tLook("pause-5"),
          tPress("down"), tWait(5), tPress("confirm"), tScreen("HUD"), tWait(10),
          tAct([] { UI_gotoScreen("END"); }), tScreen("END"), tWait(20), tLook("end")};
}

// The enemy hall: walked toward the first bay until its enemy attacks, the
// fight, then the blows until Die, with each of its items current.
std::vector<TourStep> hallRoad() {
  return {tUntil("hall", 1200), tWalk(0.0f, 4.0f, 600, "targeted"), tUntil("attacking", 900), tWait(6),
          tLook("en00-fight", kLookPlay),
          tScreen("DIE"), tWait(20), tLook("die-1"), tPress("down"), tWait(8), tLook("die-2")};
}

class WindowTour : public WindowLook {};

TEST_F(WindowTour, TheFrontEndsScreensShowTheirMenusTextsAndNoStrayShapes) {
  // The start-up movies beside the program, where the build has a movie
  // encoder: the legal notice's fade-out plays them.
  std::string error;
  const bool movies = DEMO_writeMovies(dir_, &error) != 0;
  if (!movies) std::fprintf(stderr, "no start-up movies: %s\n", error.c_str());
  EXPECT_EXIT(tour(TourStart::kReal, frontEndRoad(), kTourAll, movies), testing::ExitedWithCode(0),
              "the tour seen");
}

TEST_F(WindowTour, LoadAndSaveShowTheSlotsTheQuestionAndTheMessage) {
  EXPECT_EXIT(tour(TourStart::kReal, saveLoadRoad(), kTourAll), testing::ExitedWithCode(0), "the tour seen");
}

TEST_F(WindowTour, PlayInCx00ThePauseAndEndShowThePlayerAndTheMenus) {
  EXPECT_EXIT(tour(TourStart::kCx00, playRoad(), kTourAll & ~kTourHud), testing::ExitedWithCode(0),
              "the tour seen");
}

// The HUD's texts and plain shapes lie inside the picture in their colours;
// after the tablet is taken the value 'VAL2' ("1/8") shows its one-pixel
// white strokes.
TEST_F(WindowTour, PlayInCx00DrawsTheHudsObjectsInsideThePicture) {
  EXPECT_EXIT(tour(TourStart::kCx00, playRoad(), kTourHud), testing::ExitedWithCode(0), "the tour seen");
}

TEST_F(WindowTour, TheHallsFightAndDieShowThePlayerAndTheMenu) {
  EXPECT_EXIT(tour(TourStart::kHall, hallRoad(), kTourAll & ~kTourHud), testing::ExitedWithCode(0),
              "the tour seen");
}

}  // namespace

}  // namespace EMBER_TEST_FILE
