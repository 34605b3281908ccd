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
//     visible texts and plain shapes lie inside the picture and are drawn;
//   - in play after the pause, no flat black region stands where the play
//     before it showed none;
//   - in play, a live effect's particles (the switch's idle wisps) are seen
//     where they are;
//   - each start-up movie's last picture shown is its last frame (the
//     movie's clock follows the fixed frame step).
// The roads are played by the window tests' step engine (look_road.h).
// Each picture is pinned by its print (look_print.h): its coarse colours and
// each visible text's box, ink and glyphs. With EMBER_LOOK_DIR set, every
// picture is written there as a PNG file. Where the program has no SDL
// backend or the offscreen driver gives no OpenGL, skipped, or failed with
// CI set.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <map>
#include <string>
#include <vector>

#include "demo_writer.h"
#include "frontend/save/saveflow.h"
#include "frontend/screens/title.h"
#include "frontend/util/util.h"
#include "look_print.h"
#include "look_road.h"
#include "movie_writer.h"
#include "ui/objects/list.h"
#include "ui/objects/objdraw.h"
#include "ui/objects/shape.h"
#include "ui/objects/textobj.h"

namespace EMBER_TEST_FILE {

namespace {

using namespace looktest;

// What a fault is about: each test case fails on the kinds it checks.
enum TourFault : uint32_t {
  kTourRoad = kRoadStopped,  // the road could not be played (a wait ran out, a picture missing)
  kTourMenu = 2,             // the current item not drawn apart
  kTourText = 4,             // a fallback text shown
  kTourFlat = 8,             // a flat colour the screen did not ask for
  kTourFigure = 16,          // the player's figure or the camera out of place
  kTourHud = 32,             // a HUD object outside the picture or not drawn
  kTourStale = 64,           // play after the pause shows a flat black region it had not before
  kTourEffect = 128,         // a live effect's particles not seen where they are
  kTourBoss = 256,           // the boss not in view, or the camera outside the arena's walls
  kTourNotice = 512,         // a notice not shown, or lying on the screen's texts
};
constexpr uint32_t kTourAll = 1023;

// A stop's picture: what it checks beyond the texts and flat colours. Play
// after the pause is also checked against the last picture of play before
// it; play with a live effect in view, for its particles.
// The arena's pictures are checked for Phobos in view and the camera inside
// the walls (the boss camera frames the fight, not the player alone).
// A notice over the title is checked against the title's texts.
enum TourLook : int32_t {
  kLookScreen = 0,
  kLookPlay = 1,
  kLookResumed = 2,
  kLookEffect = 3,
  kLookArena = 4,
  kLookNotice = 5
};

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

// What the tour keeps beside the road's own state.
struct TourRun {
  bool movies = false;    // the run's folder holds the start-up movies
  std::string menusSeen;  // each menu's inks as looked at, for the record
  LookPicture scene;      // the picture without the interface's objects
  LookPicture lastPlay;   // the last picture of play looked at
  std::vector<UiObject*> hidden;
};
TourRun g_tour;

void tourFault(uint32_t kind, const std::string& what) { roadFault(kind, what); }

// --- what a picture shows ----------------------------------------------------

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
  if (roadScreen() != "HUD") return what + ": the HUD is not the current screen\n";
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

// The flat black regions of a picture of play that the picture of play
// `before` did not have: blocks of 16 x 16 pixels nearly all black there
// and not before. A region of a few blocks (a band over the top, a column)
// is a fault, named by the blocks' bounds.
const int32_t kTourBlock = 16, kTourBlackBlocks = 4;
bool blackBlock(const LookPicture& p, int32_t bx, int32_t by) {
  int32_t black = 0, all = 0;
  for (int32_t y = by; y < std::min(by + kTourBlock, p.height); ++y)
    for (int32_t x = bx; x < std::min(bx + kTourBlock, p.width); ++x, ++all) {
      const uint8_t* px = &p.bgra[(static_cast<size_t>(y) * p.width + x) * 4];
      if (px[0] < 16 && px[1] < 16 && px[2] < 16) ++black;
    }
  return all > 0 && black * 20 >= all * 19;
}
std::string newBlackFaults(const LookPicture& p, const LookPicture& before, const std::string& what) {
  if (before.bgra.empty() || before.width != p.width || before.height != p.height)
    return what + ": no picture of play before it to compare with\n";
  int32_t n = 0, x0 = p.width, y0 = p.height, x1 = 0, y1 = 0;
  for (int32_t by = 0; by < p.height; by += kTourBlock)
    for (int32_t bx = 0; bx < p.width; bx += kTourBlock)
      if (blackBlock(p, bx, by) && !blackBlock(before, bx, by)) {
        ++n;
        x0 = std::min(x0, bx), y0 = std::min(y0, by);
        x1 = std::max(x1, bx + kTourBlock), y1 = std::max(y1, by + kTourBlock);
      }
  if (n < kTourBlackBlocks) return "";
  return what + ": " + std::to_string(n) + " blocks of flat black the play before did not show, within (" +
         std::to_string(x0) + ", " + std::to_string(y0) + ") to (" + std::to_string(x1) + ", " + std::to_string(y1) +
         ")\n";
}

// A live effect in play: the Plutonian switch's idle loop, pale green wisps
// drawn added to what lies behind them, rising along the switch's post
// (seen from the vase, over the pale wall across the room; they lighten
// it to white). CX00's embers burn behind that wall, out of the west
// side's sight.
const char* const kTourEffectSystem = "idle";
// Pixels around a particle's place where its light is looked for, and the
// least share of the particles inside the picture that are to be seen.
const int32_t kTourEffectReach = 3;
const double kTourEffectSeen = 0.25;

// The first active system of the engine's groups named `name` with live
// particles.
const HxPeSystem* liveSystemIn(const HxPeGroup* g, const char* name) {
  for (; g; g = g->next) {
    for (const HxPeSystem* s = g->firstSystem; s; s = s->next)
      if (s->active && s->live > 0 && strcasecmp(s->name, name) == 0) return s;
    if (const HxPeSystem* s = liveSystemIn(g->firstChild, name)) return s;
  }
  return nullptr;
}

// A wisp's light: added over the walls and floor it whitens them.
bool wispPixel(const uint8_t* px) { return px[0] >= 245 && px[1] >= 245 && px[2] >= 245; }

// The effect's live particles that fall inside the picture, each looked for
// in the pixels around its place; a fault when too few are seen.
std::string effectFaults(const LookPicture& p, const std::string& what) {
  const auto* engine = static_cast<const HxPeEngine*>(IV_mainState.particleEngine);
  const HxPeSystem* s = engine ? liveSystemIn(engine->firstGroup, kTourEffectSystem) : nullptr;
  const HX_CAMERA* c = g_gameHooks.front.GCAM_getRenderCamera();
  if (!s || !c || !s->life || !s->pos) return what + ": no live system " + kTourEffectSystem + " or no camera\n";
  int32_t inside = 0, seen = 0;
  for (uint32_t i = 0; i < s->capacity; ++i) {
    float x, y;
    if (s->life[i] == 0.0f || !lookProject(c, s->pos[i], p.width, p.height, &x, &y)) continue;
    const int32_t px = static_cast<int32_t>(x), py = static_cast<int32_t>(y);
    if (px < 0 || py < 0 || px >= p.width || py >= p.height) continue;
    ++inside;
    bool found = false;
    for (int32_t dy = -kTourEffectReach; dy <= kTourEffectReach && !found; ++dy)
      for (int32_t dx = -kTourEffectReach; dx <= kTourEffectReach && !found; ++dx) {
        const int32_t ax = px + dx, ay = py + dy;
        if (ax >= 0 && ay >= 0 && ax < p.width && ay < p.height)
          found = wispPixel(&p.bgra[(static_cast<size_t>(ay) * p.width + ax) * 4]);
      }
    if (found) ++seen;
  }
  if (inside > 0 && seen >= kTourEffectSeen * inside) return "";
  return what + ": " + std::to_string(seen) + " of the " + std::to_string(inside) + " particles of '" +
         kTourEffectSystem + "' inside the picture are seen\n";
}

// The share of a picture's pixels an effect drawn as a slab (untextured,
// unblended, or added up past white) may cover: pure white or pure black.
const double kTourSlabShare = 0.02;

// Phobos in the picture: its pivot, or a point 1.5 or 3 units above it,
// falls inside, 5% from each edge; the camera inside the arena's walls; no
// white or black slab.
std::string bossFaults(const LookPicture& p, const std::string& what) {
  EntityRec* phobos = arenaPhobos();
  const HX_CAMERA* c = g_gameHooks.front.GCAM_getRenderCamera();
  const MTX* m = phobos ? IV_getEntityMatrix(phobos) : nullptr;
  if (!m || !c) return what + ": no Phobos or no game camera\n";
  const float mx = kPlayMargin * static_cast<float>(p.width), my = kPlayMargin * static_cast<float>(p.height);
  std::string out, where;
  bool seen = false;
  for (float up : {0.0f, 1.5f, 3.0f}) {
    const VEC3 at = {m->m[3][0], m->m[3][1], m->m[3][2] + up};
    float x, y;
    if (!lookProject(c, at, p.width, p.height, &x, &y)) {
      where += " behind the camera";
      continue;
    }
    where += " (" + std::to_string(static_cast<int>(x)) + ", " + std::to_string(static_cast<int>(y)) + ")";
    seen = seen || (x >= mx && y >= my && x <= p.width - mx && y <= p.height - my);
  }
  if (!seen) out += what + ": Phobos is not in view, its pivot and the points above it at" + where + "\n";
  size_t white = 0, black = 0;
  const size_t n = static_cast<size_t>(p.width) * p.height;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* px = &p.bgra[i * 4];
    if (px[0] >= 250 && px[1] >= 250 && px[2] >= 250) ++white;
    if (px[0] <= 4 && px[1] <= 4 && px[2] <= 4) ++black;
  }
  for (const auto& [count, colour] : {std::pair{white, "white"}, std::pair{black, "black"}})
    if (static_cast<double>(count) > kTourSlabShare * static_cast<double>(n))
      out += what + ": pure " + colour + " covers " + std::to_string(100.0 * static_cast<double>(count) / n) +
             "% of the picture\n";
  return out + cameraFaults(what);
}

// The notice over the title: the message overlay shown with a text, its
// box and its text inside the picture and clear of every visible text of
// the screen (the menu's items, the press-start prompt).
std::string noticeFaults(const std::string& what) {
  UiScreen* notice = ui_overlaySlots()->shown;
  if (roadOverlay() != "HUDMESSAGE") return what + ": no notice shown (overlay '" + roadOverlay() + "')\n";
  std::vector<TextRect> parts = visibleTexts(notice);
  if (parts.empty()) return what + ": the notice shows no text\n";
  for (UiObject* o = notice->objects; o; o = o->next)
    if (o->visible && o->type == UI_TYPE_SHAPE && o->data) {
      const auto* d = static_cast<const UiShapeData*>(o->data);
      parts.push_back({"the notice's box", o->x, o->y, o->x + d->width, o->y + d->height, o->priority});
    }
  std::string out;
  for (const TextRect& part : parts) {
    if (part.left < 0.0f || part.top < 0.0f || part.right > 640.0f || part.bottom > 480.0f)
      out += what + ": \"" + part.text + "\" reaches outside the picture\n";
    for (const TextRect& text : visibleTexts(UI_getCurrentScreen()))
      if (overlap(part, text)) out += what + ": \"" + part.text + "\" lies on \"" + text.text + "\"\n";
  }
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
bool tourLook(const RoadStep& s, int32_t frames) {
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
  if (!menu.empty() && ++g_road.tries < kTourPulseTries) return false;
  if (!menu.empty()) tourFault(kTourMenu, menu.substr(0, menu.size() - 1));
  const std::string text = fallbackTexts(name);
  const std::string flat = flatFaults(p, g_tour.scene.bgra.empty() ? nullptr : &g_tour.scene, name);
  if (!text.empty()) tourFault(kTourText, text.substr(0, text.size() - 1));
  if (!flat.empty()) tourFault(kTourFlat, flat.substr(0, flat.size() - 1));
  if (s.count == kLookEffect) {
    const std::string effect = effectFaults(p, name);
    if (!effect.empty()) tourFault(kTourEffect, effect.substr(0, effect.size() - 1));
  }
  if (s.count == kLookPlay || s.count == kLookResumed || s.count == kLookEffect) {
    const std::string figure = playerFigureFault(name, p.width, p.height) + cameraFaults(name);
    const std::string hud = hudFaults(p, name);
    if (!figure.empty()) tourFault(kTourFigure, figure.substr(0, figure.size() - 1));
    if (!hud.empty()) tourFault(kTourHud, hud.substr(0, hud.size() - 1));
  }
  if (s.count == kLookArena) {
    const std::string boss = bossFaults(p, name);
    if (!boss.empty()) tourFault(kTourBoss, boss.substr(0, boss.size() - 1));
  }
  if (s.count == kLookNotice) {
    const std::string notice = noticeFaults(name);
    if (!notice.empty()) tourFault(kTourNotice, notice.substr(0, notice.size() - 1));
  }
  if (s.count == kLookResumed) {
    const std::string stale = newBlackFaults(p, g_tour.lastPlay, name);
    if (!stale.empty()) tourFault(kTourStale, stale.substr(0, stale.size() - 1));
  }
  if (s.count == kLookPlay || s.count == kLookEffect) g_tour.lastPlay = p;
  g_road.pictures.emplace_back(name, std::move(p));
  return true;
}

// The movies the game plays go through the utilities' call: played as the
// game would, then the last picture each one presented is kept (the movie
// player's loop runs outside the frame sync).
UtilOps g_tourRealOps;
int32_t playMovieKeepingItsPicture(const char* name, uint32_t flags) {
  const int32_t result = g_tourRealOps.playMovie ? g_tourRealOps.playMovie(name, flags) : 0;
  if (!g_tour.movies) return result;
  // The movie covers the window: the interface's texts and objects behind
  // it are not seen.
  LookPicture p = lastPresented();
  p.texts.clear();
  p.objects.clear();
  g_road.pictures.emplace_back(std::string("movie-") + (name ? name : ""), std::move(p));
  return result;
}

void tourFirstFrame() {
  if (g_road.frames != 1) return;
  g_tourRealOps = util_ops();
  UtilOps ops = g_tourRealOps;
  ops.playMovie = playMovieKeepingItsPicture;
  UTIL_setOps(&ops);
}

// Each start-up movie played, its last picture the movie's last, shown over
// the whole window: every picture of the demo movie is one flat colour
// coding its index. The movie's clock is the sound stream's, which the
// window runs mix on the fixed frame step, so the last picture is always
// shown, however slowly the build draws.
std::string movieFaults(bool movies) {
  std::string out;
  const uint32_t movieFrames = DEMO_movieDesc().frames;
  for (const auto& [name, picture] : g_road.pictures) {
    if (name.rfind("movie-", 0) != 0 || picture.bgra.empty()) continue;
    const size_t middle = static_cast<size_t>(picture.height / 2) * picture.width + picture.width / 2;
    const uint8_t* centre = &picture.bgra[middle * 4];
    const uint32_t argb = 0xff000000u | uint32_t{centre[2]} << 16 | uint32_t{centre[1]} << 8 | centre[0];
    const uint32_t index = MOVIE_frameIndex(argb, movieFrames), coded = MOVIE_frameColour(index);
    int apart = 0;
    for (int shift = 0; shift < 24; shift += 8)
      apart += std::abs(static_cast<int>(argb >> shift & 0xff) - static_cast<int>(coded >> shift & 0xff));
    if (index + 1 != movieFrames || apart > 12 || lookCoverage(picture).drawn > 0.01)
      out += name + ": its last picture shows frame " + std::to_string(index) + " of " + std::to_string(movieFrames) +
             " over " + std::to_string(100.0 * (1.0 - lookCoverage(picture).drawn)) + "% of the window\n";
  }
  if (movies && std::none_of(g_road.pictures.begin(), g_road.pictures.end(),
                             [](const auto& p) { return p.first == "movie-intro"; }))
    out += "no picture of the intro movie\n";
  return out;
}

// Plays the road, checking each look, writes the pictures for the eye and
// ends the child process: failed when a fault of the kinds `checks` was
// found.
[[noreturn]] void tour(RoadStart start, std::vector<RoadStep> steps, uint32_t checks, bool movies = false,
                       void (*everyFrame)() = nullptr) {
  g_tour = TourRun();
  g_tour.movies = movies;
  Road road;
  road.steps = std::move(steps);
  road.look = tourLook;
  static void (*s_also)() = nullptr;
  s_also = everyFrame;
  road.everyFrame = [] {
    tourFirstFrame();
    if (s_also) s_also();
  };
  const int status = runRoad(start, std::move(road));
  std::string failures = roadEndFaults(status), others;
  std::fprintf(stderr, "the menus as seen:\n%s", g_tour.menusSeen.c_str());
  failures += movieFaults(movies);
  for (const auto& [name, picture] : g_road.pictures) keepForTheEye(picture, name);
  for (const auto& [kind, text] : g_road.faults) (kind & checks ? failures : others) += text;
  failures += pinTheLooks("tour", g_road.pictures, failures);
  // The faults this case does not check, for the record.
  if (!others.empty()) std::fprintf(stderr, "not checked here:\n%s", others.c_str());
  if (failures.empty()) std::fputs("the tour seen\n", stderr);
  wholerun::endRun(failures);
}

// --- the roads ---------------------------------------------------------------

// The real start to the title's menu, each of its items current (moving
// down only, wrapping past the last) and once as the lightning flashes, the
// options and their two panels, the controls and the credits.
std::vector<RoadStep> frontEndRoad() {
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
std::vector<RoadStep> saveLoadRoad() {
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
std::vector<RoadStep> playRoad() {
  return {tUntil("play", 1200), tWait(90), tLook("cx00-start", kLookPlay),
          tHold(0.0f, 1.0f, 90), tLook("cx00-walked", kLookPlay),
          tHold(0.0f, -1.0f, 20), tWait(30), tLook("cx00-turned", kLookPlay),
          // Paused, a few presses on the menu, resumed: play as before it.
          tPress("start"), tScreen("PAUSE"), tWait(10), tPress("right"), tPress("down"), tPress("up"),
          tPress("start"), tScreen("HUD"), tWait(10), tLook("cx00-resumed", kLookResumed),
          tWalk(2.6f, 0.0f, 400), tFace(4.0f, 0.0f, 4), tSwipe("vase1", 300), tUntil("tablet", 300),
          tWait(45),
          tLook("cx00-tablet", kLookEffect),
          tPress("start"), tScreen("PAUSE"), tWait(10), tLook("pause-1"),
          tPress("down"), tWait(8), tLook("pause-2"), tPress("down"), tWait(8), tLook("pause-3"),
          tPress("down"), tWait(8), tLook("pause-4"), tPress("down"), tWait(8), tLook("pause-5"),
          tPress("down"), tWait(5), tPress("confirm"), tScreen("HUD"), tWait(10),
          tAct([] { UI_gotoScreen("END"); }), tScreen("END"), tWait(20), tLook("end")};
}

// The enemy hall: walked toward the first bay until its enemy attacks, the
// fight, then the blows until Die, with each of its items current.
std::vector<RoadStep> hallRoad() {
  return {tUntil("hall", 1200), tWalk(0.0f, 4.0f, 600, "targeted"), tUntil("attacking", 900), tWait(6),
          tLook("en00-fight", kLookPlay),
          tScreen("DIE"), tWait(20), tLook("die-1"), tPress("down"), tWait(8), tLook("die-2")};
}

// The Phobos arena, entered through the warp slot: Phobos in view as the
// fight starts, its stomp, a hit on it with the hit's effects, the
// scripted moment of stage 5 and the arena's camera after it.
std::vector<RoadStep> arenaRoad() {
  return {tUntil("arena", 1200), tUntil("taunt", 900), tUntil("near", 900), tLook("bs00-phobos", kLookArena),
          tUntil("stomp", 1800), tWait(8), tLook("bs00-stomp", kLookArena),
          tUntil("phobos-hit", 3000), tWait(2), tLook("bs00-hit", kLookArena),
          tUntil("scripted", 3000), tWait(20), tLook("bs00-scripted"),
          tUntil("arena-camera", 3000), tWait(20), tLook("bs00-arena-camera", kLookArena)};
}

// The title with each of its notices (a location, then the player, that
// could not be loaded), in the language chosen at the start: the notice
// made as a level left for the title makes it, the title entered again
// from the options. Each look is named after the notice and the language.
// Once the title is left the notice stands where play shows it again.
const char* const kNoticePlace = "Rome/SoR/CX00";
std::vector<RoadStep> noticeRoad(bool german) {
  std::vector<RoadStep> road = {tScreen("LANGSELECT"), tWait(5)};
  if (german) road.insert(road.end(), {tPress("down"), tWait(5)});
  road.insert(road.end(), {tPress("confirm"), tScreen("TITLE"), tWait(10), tPress("start"), tWait(10)});
  static const char* const kNames[2][2] = {{"title-notice-level-english", "title-notice-player-english"},
                                           {"title-notice-level-german", "title-notice-player-german"}};
  static void (*const kNotices[2])() = {
      [] { SCREEN_titleLeaveLevelNotLoaded(GAME_NOT_LOADED_PLACE, kNoticePlace); },
      [] { SCREEN_titleLeaveLevelNotLoaded(GAME_NOT_LOADED_PLAYER, nullptr); },
  };
  for (int32_t i = 0; i < 2; ++i)
    road.insert(road.end(), {tAct(kNotices[i]), tAct([] {
                               // The title is entered again here instead of
                               // through the next screen asked for.
                               IV_mainState.nextScreenRequested = 0;
                               UI_gotoScreen("OPTIONS");
                             }),
                             tScreen("OPTIONS"), tWait(5), tAct([] { UI_gotoScreen("TITLE"); }), tScreen("TITLE"),
                             tOverlay("hudmessage"), tWait(20), tLook(kNames[german ? 1 : 0][i], kLookNotice)});
  // Left for the options, the title puts the notice back where play shows
  // it.
  road.insert(road.end(), {tAct([] { UI_gotoScreen("OPTIONS"); }), tScreen("OPTIONS"), tUntil("notice-in-place", 5)});
  return road;
}

class WindowTour : public WindowLook {};

TEST_F(WindowTour, TheFrontEndsScreensShowTheirMenusTextsAndNoStrayShapes) {
  // The start-up movies beside the program, where the build has a movie
  // encoder: the legal notice's fade-out plays them.
  std::string error;
  const bool movies = DEMO_writeMovies(dir_, &error) != 0;
  if (!movies) std::fprintf(stderr, "no start-up movies: %s\n", error.c_str());
  EXPECT_EXIT(tour(RoadStart::kReal, frontEndRoad(), kTourAll, movies), testing::ExitedWithCode(0),
              lookRunSaid("the tour seen"));
}

TEST_F(WindowTour, LoadAndSaveShowTheSlotsTheQuestionAndTheMessage) {
  EXPECT_EXIT(tour(RoadStart::kReal, saveLoadRoad(), kTourAll), testing::ExitedWithCode(0),
              lookRunSaid("the tour seen"));
}

// The HUD's texts and plain shapes lie inside the picture in their colours;
// after the tablet is taken the value 'VAL2' ("1/8") shows its one-pixel
// white strokes; after the pause play shows no black it did not show before.
TEST_F(WindowTour, PlayInCx00ThePauseAndEndShowThePlayerTheHudAndTheMenus) {
  EXPECT_EXIT(tour(RoadStart::kCx00, playRoad(), kTourAll), testing::ExitedWithCode(0), lookRunSaid("the tour seen"));
}

TEST_F(WindowTour, TheHallsFightAndDieShowThePlayerAndTheMenu) {
  EXPECT_EXIT(tour(RoadStart::kHall, hallRoad(), kTourAll & ~kTourHud), testing::ExitedWithCode(0),
              lookRunSaid("the tour seen"));
}

TEST_F(WindowTour, TheTitlesNoticesInEachLanguageStandClearOfItsMenu) {
  for (bool german : {false, true})
    EXPECT_EXIT(tour(RoadStart::kReal, noticeRoad(german), kTourAll), testing::ExitedWithCode(0),
                lookRunSaid("the tour seen"))
        << (german ? "German" : "English");
}

// Phobos and its effects in view through the fight, none drawn as a black
// or white slab. (The boss camera turns fast after a hit: the picture of
// the scene behind the interface, taken frames earlier, is not the view of
// the look, so flat colours are not held against it here.)
TEST_F(WindowTour, ThePhobosArenasFightItsStompHitsAndScriptedMomentShowPhobos) {
  EXPECT_EXIT(tour(RoadStart::kArena, arenaRoad(), kTourAll & ~kTourHud & ~kTourFlat, false, playTheArena),
              testing::ExitedWithCode(0), lookRunSaid("the tour seen"));
}

}  // namespace

}  // namespace EMBER_TEST_FILE
