// The road a window run plays: a list of steps (wait for a screen or an
// overlay, press pad 0's buttons, hold its stick, walk, swing, wait for a
// state of the game, look at the picture, act), one frame of the current
// step at each frame sync on the fixed frame step. Shared by the window
// tests (window_look_test.cpp, window_tour_test.cpp): they differ only in
// their roads and in what a look checks.
#pragma once
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "app/gamestart.h"
#include "enemies/boss/boss.h"
#include "enemies/core/enemy.h"
#include "enemies/core/states.h"
#include "enemies/encounter/hall_run.h"
#include "enemies/phobos/phobos.h"
#include "frontend/screens/loadgame.h"
#include "frontend/util/autosave.h"
#include "game/main/gamemain.h"
#include "game/main/gamestate.h"
#include "game/player/magic.h"
#include "game/player/player.h"
#include "game/player/update.h"
#include "game/mainroad/whole_run.h"
#include "level/entities/breakables.h"
#include "level/rules/pickups.h"
#include "look_picture.h"
#include "platform/headless/input.h"
#include "render/particles/particles.h"
#include "shell/sys/startup.h"
#include "ui/core/uisystem.h"
#include "ui/layout/overlay.h"
#include "ui/objects/effectobj.h"
#include "ui/objects/group.h"
#include "world/anim/animnode.h"
#include "world/entity/entity.h"

namespace looktest {

// The frame step of the window runs: a thirtieth of a second (Mesa's
// software rasterizer draws each frame slowly; the game's time per frame is
// what its own frame clock allows at most).
constexpr uint64_t kLookFrameUs = 33000;
// Frames a road may take at most.
constexpr int32_t kRoadFrameLimit = 9000;

enum class RoadVerb { kScreen, kOverlay, kPress, kWait, kLook, kDo, kWalk, kFace, kHold, kSwipe, kUntil };

struct RoadStep {
  RoadVerb verb;
  const char* what = nullptr;
  int32_t count = 1;  // press: how many; wait, walk, hold, until: frames; look: what it checks
  float x = 0.0f, y = 0.0f;  // walk, face: the floor point; hold: the stick's axes
  void (*act)() = nullptr;
};

// The current screen or overlay by name; a press of a button of pad 0 (two
// frames down, two up), `times` over; frames waited; a picture looked at
// (`kind` tells the look what to check); an action; a walk toward a floor
// point until there (or until the state `until` holds); the stick pushed
// toward a point; held at (right, forward) in -1..1; the sword swung until
// the object breaks; a state of the game waited for.
inline RoadStep tScreen(const char* name) { return {RoadVerb::kScreen, name}; }
inline RoadStep tOverlay(const char* name) { return {RoadVerb::kOverlay, name}; }
inline RoadStep tPress(const char* button, int32_t times = 1) { return {RoadVerb::kPress, button, times}; }
inline RoadStep tWait(int32_t frames) { return {RoadVerb::kWait, nullptr, frames}; }
inline RoadStep tLook(const char* name, int32_t kind = 0) { return {RoadVerb::kLook, name, kind}; }
inline RoadStep tAct(void (*fn)()) { return {RoadVerb::kDo, nullptr, 1, 0.0f, 0.0f, fn}; }
inline RoadStep tWalk(float x, float y, int32_t frames, const char* until = nullptr) {
  return {RoadVerb::kWalk, until, frames, x, y};
}
inline RoadStep tFace(float x, float y, int32_t frames) { return {RoadVerb::kFace, nullptr, frames, x, y}; }
inline RoadStep tHold(float right, float forward, int32_t frames) {
  return {RoadVerb::kHold, nullptr, frames, right, forward};
}
inline RoadStep tSwipe(const char* object, int32_t frames) { return {RoadVerb::kSwipe, object, frames}; }
inline RoadStep tUntil(const char* state, int32_t frames) { return {RoadVerb::kUntil, state, frames}; }

// Pad 0's buttons as the default bindings have them.
struct RoadButton {
  const char* name;
  int pad;
};
inline constexpr RoadButton kRoadButtons[] = {{"confirm", 2}, {"back", 1},   {"start", 9},  {"up", 12},
                                              {"down", 14},   {"left", 15},  {"right", 13}, {"attack", 3}};

// The segments' walls (x, y on the floor) that the game camera stays inside.
struct SegmentWalls {
  const char* segment;
  float minX, maxX, minY, maxY;
};
inline constexpr SegmentWalls kSegmentWalls[] = {{"CX00", -20.0f, 20.0f, -20.0f, 20.0f},
                                                 {"EN00", -8.0f, 8.0f, -12.0f, 136.0f},
                                                 {"BS00", -16.0f, 16.0f, -16.0f, 40.0f}};

// The hall's first bay's enemy, which the hall's roads walk toward.
inline constexpr const char* kHallEnemy = "EN00_bay1_1";
// The Titan Tablets' pickup type.
inline constexpr int32_t kTitanTablets = 4;

// The fault kind of a road that could not be played (a wait ran out, a
// picture missing); a look adds its own kinds.
inline constexpr uint32_t kRoadStopped = 1;

struct Road {
  std::vector<RoadStep> steps;
  // A look's frames, from 1: answers whether it is done. Without one a look
  // keeps the picture presented last at its first frame.
  bool (*look)(const RoadStep& step, int32_t frames) = nullptr;
  // Called at every frame before the step.
  void (*everyFrame)() = nullptr;

  size_t step = 0;
  int32_t frames = 0, stepFrames = 0, pressPhase = 0, pressesDone = 0;
  int32_t tries = 0;  // a look's own count, cleared at each step
  bool stopped = false;
  bool sawAutoSaving = false;
  std::vector<std::pair<std::string, LookPicture>> pictures;
  std::map<uint32_t, std::string> faults;
};
inline Road g_road;

inline void roadFault(uint32_t kind, const std::string& what) { g_road.faults[kind] += what + "\n"; }

inline std::string roadUpper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}
inline std::string roadScreen() {
  const UiScreen* s = UI_getCurrentScreen();
  return s ? roadUpper(s->name) : "";
}
inline std::string roadOverlay() {
  const UiScreen* s = ui_overlaySlots()->shown;
  return s ? roadUpper(s->name) : "";
}

// A wait that ran out: the road cannot go on.
inline void roadStop(const std::string& what) {
  roadFault(kRoadStopped, "at step " + std::to_string(g_road.step) + ": " + what);
  g_road.stopped = true;
  IV_stopRunning();
}

inline void roadButton(const char* name, int down) {
  for (const RoadButton& b : kRoadButtons)
    if (std::strcmp(b.name, name) == 0) return PF_headlessPadSetButton(0, b.pad, down);
  roadFault(kRoadStopped, std::string("no button ") + name);
}

// Whether the player is in play in the segment; the HUD becomes the current
// screen where a run that starts in the segment has none yet (the loading
// screen's step into play).
inline bool inPlayIn(const char* segment) {
  if (!IV_mainState.inGameLoop || !wholerun::segmentActive(segment) || !IV_getPlayer()) return false;
  if (!UI_getCurrentScreen()) UI_gotoScreen("hud");
  return roadScreen() == "HUD";
}

inline EnemyDataBlock* hallEnemy() {
  EntityRec* enemy = ENTITY_findGlobal(kHallEnemy);
  return enemy ? ENEMY_data(enemy) : nullptr;
}

// --- the Phobos arena: the fight played as a player would -------------------

// Nearer than this to Phobos's pivot the player's swing reaches its body
// and Phobos's stomp reaches the player.
inline constexpr float kArenaReach = 2.6f;

struct ArenaFight {
  bool watching = false;    // the boss camera's requests are watched
  bool taunted = false;     // Phobos has played its taunt
  bool stomped = false;     // ... and a stomp after it
  bool stompHurt = false;   // a stomp lowered the player's health
  float lastHealth = 0.0f;  // the player's health the frame before
  int32_t lastAnim = 0;
  int32_t stage = 0;        // the fight's stage as last seen
  int32_t hits = 0;         // rises of the stage
  int32_t scriptCameras = 0, arenaCameras = 0;
};
inline ArenaFight g_arena;

inline EntityRec* arenaPhobos() {
  EntityRec* phobos = ENTITY_findGlobal("Phobos");
  return phobos && BOSS_data(phobos) ? phobos : nullptr;
}

inline int32_t phobosAnim() {
  EntityRec* phobos = arenaPhobos();
  const AnimNode* root = phobos ? BOSS_rootNode(phobos) : nullptr;
  return root ? root->id : 0;
}

// The boss camera's requests: "script" at each scripted moment, "special"
// when its event hands the camera back to the arena.
inline int onArenaCamera(MsgHandle, MsgHandlerHandle, MsgWord* args) {
  const char* what = static_cast<const char*>(MSG_argPtr(args, 0));
  if (what && std::strcmp(what, "script") == 0) ++g_arena.scriptCameras;
  if (what && std::strcmp(what, "special") == 0 && g_arena.scriptCameras > 0) ++g_arena.arenaCameras;
  return 0;
}

// A road's every frame in the arena: once Phobos has taunted the player
// walks up to it and stays within reach; once a stomp has landed, locks on
// and strikes while Phobos rests. At stages 4 and 8 the player's magic is
// started (standing in for the player's own cast), which the next hit needs
// to reach the fight's scripted moments. The player is refilled, to stand
// through the fight.
inline void playTheArena() {
  ArenaFight& a = g_arena;
  EntityRec* player = IV_getPlayer();
  EntityRec* phobos = arenaPhobos();
  if (g_road.stopped || !inPlayIn("BS00") || !player || !phobos) return;
  if (!a.watching) MSG_addHandler(onArenaCamera, BOSS_CAMERA_MSG, MSG_HANDLER_RAW);
  a.watching = true;
  GameEntityExt* px = GAME_ext(player);
  const int32_t anim = phobosAnim();
  if (anim == PHOBOS_ANIM_TAUNT) a.taunted = true;
  if (anim == PHOBOS_ANIM_STOMP && a.taunted) a.stomped = true;
  if (anim == PHOBOS_ANIM_STOMP && a.lastAnim == PHOBOS_ANIM_STOMP && px->health < a.lastHealth) a.stompHurt = true;
  if (px->health < 0.3f * px->maxHealth) px->health = px->maxHealth;
  a.lastHealth = px->health;
  a.lastAnim = anim;
  const int32_t stage = BOSS_data(phobos)->encounter[PHOBOS_ENC_STAGE];
  if (a.stage && stage > a.stage) ++a.hits;
  a.stage = stage;
  const PlayerDataBlock* pd = PLAYER_data(player);
  if ((stage == 4 || stage == 8) && pd && pd->activeMagic != MAGIC_HERC) MAGIC_startByScript(player);
  const MTX* m = IV_getEntityMatrix(player);
  const MTX* pm = IV_getEntityMatrix(phobos);
  if (!m || !pm) return;
  const float dx = pm->m[3][0] - m->m[3][0], dy = pm->m[3][1] - m->m[3][1];
  const bool inReach = std::hypot(dx, dy) < kArenaReach;
  const bool strike = a.stompHurt && anim == PHOBOS_ANIM_REST && inReach;
  PF_headlessPadSetButton(0, hallrun::kPadLock, strike ? 1 : 0);
  PF_headlessPadSetButton(0, hallrun::kPadAttack, strike && (g_road.frames / 4) % 2 == 0 ? 1 : 0);
  if (a.taunted && anim != PHOBOS_ANIM_TAUNT && !inReach) wholerun::pushToward(m, pm->m[3][0], pm->m[3][1]);
}

// The states a road waits for.
inline bool roadState(const std::string& what) {
  if (what == "play") return inPlayIn("CX00");
  if (what == "hall") return inPlayIn("EN00");
  if (what == "choosing") return roadScreen() == "LOADGAME" && SCREEN_loadGameState() == LOADGAME_CHOOSING;
  if (what == "tablet") return IV_getPlayer() && PUP_isOwned(kTitanTablets, 0, IV_getPlayer()) != 0;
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
  if (what == "arena") return inPlayIn("BS00") && arenaPhobos();
  if (what == "taunt") return g_arena.taunted;
  if (what == "near") {
    EntityRec* phobos = arenaPhobos();
    const MTX* m = wholerun::playerMatrix();
    const MTX* pm = phobos ? IV_getEntityMatrix(phobos) : nullptr;
    return m && pm && std::hypot(pm->m[3][0] - m->m[3][0], pm->m[3][1] - m->m[3][1]) < 2.0f * kArenaReach;
  }
  if (what == "stomp") return g_arena.stomped && phobosAnim() == PHOBOS_ANIM_STOMP;
  if (what == "stomp-hurt") return g_arena.stompHurt;
  if (what == "phobos-hit") return g_arena.hits > 0;
  if (what == "scripted") return g_arena.scriptCameras > 0;
  if (what == "arena-camera") return g_arena.arenaCameras > 0;
  if (what == "notice-in-place") {
    // The message overlay's box where its layout (hudmessage.slf) puts it
    // for play, at y 380.
    const UiObject* back = UI_findObject(UI_objectId("BACK"), UI_findOverlay("hudmessage"));
    return back && back->y == 380.0f;
  }
  if (what == "autosaved") return g_road.sawAutoSaving && !UTIL_isAutoSaving();
  if (what == "targeted") {
    EnemyDataBlock* d = hallEnemy();
    return d && ENEMY_refGet(&d->target) == IV_getPlayer();
  }
  if (what == "attacking") {
    EnemyDataBlock* d = hallEnemy();
    const EnemyStateTable* table = d ? d->stateTable : nullptr;
    return d && ((d->status & ENEMY_ST_ATTACKING) || (table && d->state == table->states[ENEMY_STATE_ATTACK]));
  }
  roadFault(kRoadStopped, "no state " + what);
  return true;
}

// Where the game camera stands against the active segment's walls; empty
// inside them.
inline std::string cameraFaults(const std::string& what) {
  const HX_CAMERA* c = g_gameHooks.front.GCAM_getRenderCamera();
  if (!c) return what + ": no game camera\n";
  const float x = c->world.m[3][0], y = c->world.m[3][1];
  for (const SegmentWalls& w : kSegmentWalls) {
    if (!wholerun::segmentActive(w.segment)) continue;
    if (x > w.minX && x < w.maxX && y > w.minY && y < w.maxY) return "";
    return what + ": the camera at (" + std::to_string(x) + ", " + std::to_string(y) + ") outside " + w.segment +
           "'s walls\n";
  }
  return what + ": no segment with known walls active\n";
}

// One frame of a step; answers whether it is done.
inline bool roadRunStep(const RoadStep& s) {
  const int32_t frames = ++g_road.stepFrames;
  switch (s.verb) {
    case RoadVerb::kScreen:
      if (roadScreen() == roadUpper(s.what)) return true;
      if (frames > 3000) roadStop(std::string("no screen ") + s.what + " (at " + roadScreen() + ")");
      return false;
    case RoadVerb::kOverlay:
      if (roadOverlay() == roadUpper(s.what)) return true;
      if (frames > 600) roadStop(std::string("no overlay ") + s.what);
      return false;
    case RoadVerb::kPress: {
      const int32_t phase = g_road.pressPhase++;
      if (phase == 0) roadButton(s.what, 1);
      if (phase == 2) roadButton(s.what, 0);
      if (phase < 3) return false;
      g_road.pressPhase = 0;
      return ++g_road.pressesDone >= s.count;
    }
    case RoadVerb::kWait: return frames > s.count;
    case RoadVerb::kLook:
      if (g_road.look) return g_road.look(s, frames);
      g_road.pictures.emplace_back(s.what, lastPresented());
      return true;
    case RoadVerb::kDo: s.act(); return true;
    case RoadVerb::kWalk: {
      const MTX* m = wholerun::playerMatrix();
      const float d = m ? std::hypot(s.x - m->m[3][0], s.y - m->m[3][1]) : 1e9f;
      if (s.what ? roadState(s.what) : d < 0.3f) return true;
      if (frames > s.count) {
        roadStop("the walk to (" + std::to_string(s.x) + ", " + std::to_string(s.y) + ") ended " + std::to_string(d) +
                 " away");
        return true;
      }
      wholerun::pushToward(m, s.x, s.y);
      return false;
    }
    case RoadVerb::kFace:
      if (frames > s.count) return true;
      wholerun::pushToward(wholerun::playerMatrix(), s.x, s.y);
      return false;
    case RoadVerb::kHold:
      if (frames > s.count) return true;
      wholerun::holdStick(s.x, s.y);
      return false;
    case RoadVerb::kSwipe: {
      EntityRec* target = ENTITY_findGlobal(s.what);
      if (target && BRK_state(target) != BRK_IDLE) {
        roadButton("attack", 0);
        return true;
      }
      if (frames > s.count) {
        roadStop(std::string(s.what) + " not broken");
        return true;
      }
      roadButton("attack", (frames / 10) % 2 == 0 ? 1 : 0);
      return false;
    }
    case RoadVerb::kUntil:
      if (roadState(s.what)) return true;
      if (frames > s.count) roadStop(std::string(s.what) + " not reached");
      return false;
  }
  return true;
}

inline int onRoadFrame(MsgHandle, MsgHandlerHandle, MsgWord*) {
  Road& r = g_road;
  ++r.frames;
  wholerun::holdStick(0.0f, 0.0f);
  if (r.everyFrame) r.everyFrame();
  keepPresenting();
  if (UTIL_isAutoSaving()) r.sawAutoSaving = true;
  if (!r.stopped && r.step < r.steps.size() && roadRunStep(r.steps[r.step])) {
    ++r.step;
    r.stepFrames = r.pressPhase = r.pressesDone = r.tries = 0;
  }
  if (r.step == r.steps.size() || r.frames >= kRoadFrameLimit) {
    if (r.step < r.steps.size()) roadFault(kRoadStopped, "the road did not end by frame " + std::to_string(r.frames));
    r.stopped = true;
    IV_stopRunning();
  }
  if (r.stopped && g_arena.watching) {
    MSG_removeHandler(onArenaCamera, BOSS_CAMERA_MSG);
    g_arena.watching = false;
  }
  return 0;
}

// How a run starts: from the program's real start, or passing the start
// screens straight into CX00, or into the enemy hall, or into the Phobos
// arena (BS00), both through the warp slot.
enum class RoadStart { kReal, kCx00, kHall, kArena };

// Plays the road in the program on the SDL window backend, pad 0 attached;
// answers the program's exit status. The road's state is in g_road.
inline int runRoad(RoadStart start, Road road) {
  g_road = std::move(road);
  openSdlWindow();
  if (start == RoadStart::kHall || start == RoadStart::kArena) {
    hallrun::g_segment = start == RoadStart::kArena ? "BS00" : "EN00";
    g_arena = ArenaFight();
    return hallrun::run(onRoadFrame, IV_gameMain, kLookFrameUs);
  }
  APP_installGame(wholerun::runHooks(APP_gameStartHooks(), onRoadFrame, IV_gameMain, kLookFrameUs),
                  start == RoadStart::kCx00 ? 1 : 0);
  PfPadInfo pad = {"virtual pad", PF_PAD_GAMEPAD, 16, 1, 1};
  PF_headlessPadAttach(&pad, 0);
  return WinMain(nullptr, nullptr, "ember", 1);
}

// What a road's end leaves to report: its exit status and where it stopped.
inline std::string roadEndFaults(int status) {
  std::string out;
  if (status != 0) out += "status " + std::to_string(status) + "\n";
  if (g_road.step < g_road.steps.size())
    out += "the road ended at step " + std::to_string(g_road.step) + " of " + std::to_string(g_road.steps.size()) +
           "\n";
  return out;
}

}  // namespace looktest
