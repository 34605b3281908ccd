// CX00's effects and the way into CX01 and back, on the whole program over
// the demo tree in a child process: the sword's trail sampled while it
// swings and drawn in the "FX" context, the bolt striking and drawn, the
// effect helper's motes running, the banner and its copy drawn, the
// location's effect file and the level's and segment's particle libraries
// loaded; then the segment switch "TP1" in the east doorway takes the
// player into CX01 in eight frames, leaving CX00's entities dormant and
// undrawn, and CX01's "TP0" brings it back with CX00 active again, its
// banner's textures loaded and its bolt striking. The ordered end gives
// back every pool, particle memory, the trail pool and every texture.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "app/gamestart.h"
#include "fx/lightning/lightning.h"
#include "fx/particles/groups.h"
#include "fx/particles/memory.h"
#include "fx/particles/records.h"
#include "fx/sfx/banners.h"
#include "fx/sfx/trails.h"
#include "game/hooks/hooks.h"
#include "game/main/gameentity.h"
#include "game/main/gamemain.h"
#include "game/main/gamestate.h"
#include "game/mainroad/whole_run.h"
#include "level/demo/texture_counts.h"
#include "level/helpers/switches.h"
#include "platform/clock.h"
#include "platform/headless/input.h"
#include "render/draw/imm.h"
#include "render/particles/particles.h"
#include "render/resources/database.h"
#include "render/resources/model.h"
#include "render/resources/texture.h"
#include "render/scene/context.h"
#include "render/scene/camera.h"
#include "shell/pool_snapshot.h"
#include "world/entity/entity.h"
#include "world/loc/location.h"

namespace EMBER_TEST_FILE {

namespace segrun {

using wholerun::distanceTo;
using wholerun::placePlayer;
using wholerun::playerMatrix;
using wholerun::segmentActive;

// The stages of the run, each ending on its own condition or after its
// frame budget.
enum class Stage { kSwing, kLook, kToCx01, kInCx01, kToCx00, kBack, kDone };

struct Run {
  int32_t frames = 0;
  Stage stage = Stage::kSwing;
  int32_t stageFrames = 0;
  // Seen while swinging: the sword trail sampling with two or more
  // segments, and a trail batch of the "FX" context.
  bool trailSampled = false, trailDrawnInFx = false;
  // Seen while looking at CX00's east side.
  bool boltStruck = false, boltDrawn = false, motesRunning = false;
  // Frames the banners drew both strips in, and frames with a strip of
  // another size than 84 vertices.
  int32_t bannerBoth = 0, bannerOdd = 0;
  int32_t switchStart = -1;   // the frame the switch's request started
  int32_t switchFrames = -1;  // frames from then until CX01 was active
  std::string failures;
  std::map<std::string, MemPoolInfo> poolsAtStart;
  std::string poolDifferences;
  int32_t effectTexturesAtEnd = 0;  // references held
  std::string effectTexturesHeld;
  std::string textureChanges;  // every texture's count against the start
};
Run g_run;

void check(bool ok, const std::string& what) {
  if (!ok) g_run.failures += what + "\n";
}

// Pad 0's stick pushed toward a point of the floor as the game camera sees
// it, until the player is there.
const int32_t kRest = 32768;
const int kPadAttack = 3;
void steerToward(float x, float y) {
  if (distanceTo(x, y) >= 0.3f) wholerun::pushToward(playerMatrix(), x, y);
}

int32_t fxContextId() {
  const int32_t current = HX_contextGetCurrentId();
  const int32_t fx = HX_contextSelectByName("FX") ? HX_contextGetCurrentId() : -2;
  HX_contextSelect(current);
  return fx;
}

// The references still held on the textures of the effects' folder
// ("global/FX": the decals, the bolt's and trails' textures, the banners').
int32_t effectTextureReferences(std::string* which) {
  int32_t references = 0;
  for (auto* t = *reinterpret_cast<HX_TEXTURE**>(DB_getList(DB_KIND_TEXTURE)); t; t = t->next) {
    std::string name = t->name ? t->name : "";
    for (char& c : name) c = c == '\\' ? '/' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name.find("/global/fx/") == std::string::npos || t->refCount == 0) continue;
    references += t->refCount;
    *which += name.substr(name.find("/global/fx/")) + " ";
  }
  return references;
}

// The banners' strips of this frame's queue: whether both the banner and
// its copy drew, and whether any strip wrote other than 84 vertices (21
// quads of the cloth's 22 samples). A strip out of the camera's view is
// not drawn.
int32_t bannerStrips() {
  int32_t strips = 0;
  for (uint32_t i = 0; HX_IMM* b = hx_immTemporaryBatch(0, i); ++i) {
    if (b->sortKey != SFX_BANNER_SORT_KEY || b->kind != HX_IMM_TRISTRIP) continue;
    ++strips;
    if (b->written != 84) ++g_run.bannerOdd;
  }
  if (strips == 2) ++g_run.bannerBoth;
  return strips;
}

bool motesRunning() {
  const PartGroup* g = PART_findGroup("AmbientMotes");
  if (!g || g->status != 1) return false;
  for (const PartSystem* s = g->systems; s; s = s->next)
    if (s->liveCount > 0) return true;
  return false;
}

bool boltStriking() {
  LightningBolt* bolt = LIGHTNING_findByName("bolt1");
  return bolt && LIGHTNING_testFlag(bolt, LIGHTNING_STRIKING) && bolt->arcs != nullptr;
}


// CX00's entities by name, as found while CX00 is active (a dormant
// location's entities are off the lists the names are looked up in).
std::map<std::string, EntityRec*> g_cx00;

bool dormant(const char* name) {
  EntityRec* e = g_cx00[name];
  return e && (e->flags & ENTITY_DORMANT) != 0;
}

// Whether the game entity's model is in the game's render context.
bool inContext(const char* name) {
  EntityRec* e = g_cx00[name];
  HX_MODEL* model = e ? GAME_ext(e)->model : nullptr;
  return model && HX_contextHasModel(model);
}

// What the first frame in CX00 finds loaded: the objects of its east side,
// the location's effect group, and the level's and the segment's particle
// libraries linked above the game's.
void checkLoaded() {
  for (const char* name : {"vase1", "door1", "Switch", "bolt1", "motes1", "chime1", "TP1", "TP1Box"}) {
    g_cx00[name] = ENTITY_findGlobal(name);
    check(g_cx00[name] != nullptr, std::string(name) + " made");
  }
  SfxBanner* banner = SFX_findBanner("banner1");
  check(banner && banner->instances && banner->texture && banner->instances->texture,
        "banner1 and its copy made with their textures");
  HxPeEngine* engine = static_cast<HxPeEngine*>(IV_mainState.particleEngine);
  check(engine && HX_PE_groupFind(engine, HX_PE_groupFindIdByName(engine, "CX00", 0)),
        "the location's effect file loaded as its group");
  check(PART_findGroup("TorchSparks") != nullptr, "the level's particle library loaded");
  check(PART_findGroup("DoorwayDust") != nullptr, "CX00's particle library linked");
  check(PART_findGroup("RoomMotes") == nullptr, "CX01's particle library not linked in CX00");
  for (const char* name : {"vase1", "door1", "Switch"})
    check(inContext(name), std::string(name) + " drawn in CX00");
}

void nextStage(Stage s) {
  g_run.stage = s;
  g_run.stageFrames = 0;
}

// The run cannot go on: the failure noted and the program stopped.
void giveUp(const std::string& what) {
  check(false, what);
  nextStage(Stage::kDone);
  IV_stopRunning();
}

// What the effects of CX00's east side show this frame: the bolt striking
// and drawn, the banners' strips.
void watchEffects() {
  if (boltStriking()) g_run.boltStruck = true;
  if (HX_IMM* batch = lightning_lastBatch())
    if (batch->written > 0) g_run.boltDrawn = true;
  bannerStrips();
}

int onFrame(MsgHandle, MsgHandlerHandle, MsgWord*) {
  ++g_run.frames;
  PF_clockAdvance(1);
  PF_headlessPadSetAxes(0, kRest, kRest, kRest, kRest);
  PF_headlessPadSetButton(0, kPadAttack, 0);
  if (g_run.frames > 3000 && g_run.stage != Stage::kDone)
    giveUp("the run did not end (stage " + std::to_string(static_cast<int>(g_run.stage)) + ")");
  if (!IV_mainState.inGameLoop) return 0;
  ++g_run.stageFrames;
  switch (g_run.stage) {
    case Stage::kSwing: {
      if (!segmentActive("CX00")) return 0;
      if (g_run.stageFrames == 1) checkLoaded();
      // The attack button pressed and let go every four frames: swing after
      // swing.
      PF_headlessPadSetButton(0, kPadAttack, (g_run.stageFrames / 4) % 2 == 0 ? 1 : 0);
      SfxTrail* trail = SFX_findTrail("sword_trail_1");
      if (trail && SFX_trailTestFlag(trail, SFX_TRAIL_SAMPLING) && trail->count >= 2) g_run.trailSampled = true;
      if (HX_IMM* batch = sfx_trailLastBatch())
        if (batch->contextId == fxContextId() && batch->written > 0) g_run.trailDrawnInFx = true;
      if (g_run.stageFrames >= 120) nextStage(Stage::kLook);
      break;
    }
    case Stage::kLook: {
      // Along the way to the east doorway: the bolt, the motes and the
      // banners ahead.
      if (g_run.stageFrames == 1) placePlayer(12.0f, 2.0f);
      steerToward(17.0f, 2.0f);
      watchEffects();
      if (motesRunning()) g_run.motesRunning = true;
      if (g_run.stageFrames >= 150) {
        check(g_run.trailSampled, "the sword trail sampled while swinging");
        check(g_run.trailDrawnInFx, "the sword trail drawn in the FX context");
        check(g_run.boltStruck, "bolt1 struck");
        check(g_run.boltDrawn, "bolt1 drawn");
        check(g_run.motesRunning, "the effect helper's group ran");
        check(g_run.bannerBoth > 0 && g_run.bannerOdd == 0,
              "the banner and its copy drew 84 vertices each: both on " + std::to_string(g_run.bannerBoth) +
                  " frames, " + std::to_string(g_run.bannerOdd) + " strips of another size");
        nextStage(Stage::kToCx01);
      }
      break;
    }
    case Stage::kToCx01:
      // Into the doorway and the switch's box.
      if (g_run.switchStart < 0) steerToward(22.0f, 2.0f);
      if (g_run.switchStart < 0 && TP_request().steps != 0) g_run.switchStart = g_run.frames;
      if (segmentActive("CX01")) {
        g_run.switchFrames = g_run.switchStart < 0 ? -1 : g_run.frames - g_run.switchStart;
        check(!segmentActive("CX00"), "CX00 left");
        // Arrived beside CX01's switch, east of its box.
        check(distanceTo(-3.5f, 0.0f) < 0.3f, "the player arrived east of TP0");
        nextStage(Stage::kInCx01);
      } else if (g_run.stageFrames > 300) {
        giveUp("TP1 did not lead into CX01");
      }
      break;
    case Stage::kInCx01: {
      // CX00's entities dormant and undrawn, its banners and bolt gone, its
      // effect helper's group stopped: on the first frame and the last.
      if (g_run.stageFrames == 1 || g_run.stageFrames == 30) {
        const std::string when = g_run.stageFrames == 1 ? " on arrival in CX01" : " after 30 frames in CX01";
        for (const char* name : {"vase1", "door1", "Switch", "bolt1", "motes1", "chime1", "TP1"})
          check(dormant(name), std::string(name) + " dormant" + when);
        for (const char* name : {"vase1", "door1", "Switch"})
          check(!inContext(name), std::string(name) + " not drawn" + when);
        check(bannerStrips() == 0, "no banner drawn" + when);
        check(LIGHTNING_findByName("bolt1") == nullptr, "no bolt of CX00" + when);
        check(PART_findGroup("AmbientMotes") && PART_findGroup("AmbientMotes")->status != 1,
              "the effect helper's group stopped" + when);
      }
      if (g_run.stageFrames == 1) {
        check(PART_findGroup("RoomMotes") != nullptr && PART_findGroup("DoorwayDust") == nullptr,
              "CX01's particle library linked in place of CX00's");
        SfxBanner* banner = SFX_findBanner("banner1");
        check(banner && !banner->texture, "banner1's texture given back in CX01");
      }
      if (g_run.stageFrames >= 30) nextStage(Stage::kToCx00);
      break;
    }
    case Stage::kToCx00:
      // West into CX01's doorway and its switch's box.
      if (TP_request().steps == 0) steerToward(-8.0f, 0.0f);
      if (segmentActive("CX00")) {
        check(!segmentActive("CX01"), "CX01 left");
        check(distanceTo(17.5f, 2.0f) < 0.3f, "the player arrived west of TP1");
        for (const char* name : {"vase1", "door1", "Switch", "bolt1", "motes1", "chime1", "TP1"})
          check(!dormant(name), std::string(name) + " active again");
        for (const char* name : {"vase1", "door1", "Switch"})
          check(inContext(name), std::string(name) + " drawn again");
        SfxBanner* banner = SFX_findBanner("banner1");
        check(banner && banner->texture && banner->instances && banner->instances->texture,
              "banner1's textures loaded again");
        check(PART_findGroup("DoorwayDust") != nullptr && PART_findGroup("RoomMotes") == nullptr,
              "CX00's particle library linked again");
        g_run.boltStruck = g_run.boltDrawn = false;
        g_run.bannerBoth = g_run.bannerOdd = 0;
        nextStage(Stage::kBack);
      } else if (g_run.stageFrames > 300) {
        giveUp("TP0 did not lead back into CX00");
      }
      break;
    case Stage::kBack: {
      // Back west along the way, the banners ahead again.
      steerToward(8.0f, 2.0f);
      watchEffects();
      if (g_run.stageFrames >= 150) {
        check(g_run.boltStruck && g_run.boltDrawn, "bolt1 strikes and draws again back in CX00");
        check(g_run.bannerBoth > 0 && g_run.bannerOdd == 0, "the banners draw again back in CX00");
        check(motesRunning(), "the effect helper's group runs again back in CX00");
        nextStage(Stage::kDone);
        IV_stopRunning();
      }
      break;
    }
    case Stage::kDone:
      break;
  }
  return 0;
}

void gameMain() {
  g_run.poolsAtStart = pooltest::snapshot();
  const std::map<std::string, int32_t> textures = texturecount::read();
  IV_gameMain();
  g_run.poolDifferences = wholerun::poolChanges(g_run.poolsAtStart, pooltest::snapshot());
  g_run.effectTexturesAtEnd = effectTextureReferences(&g_run.effectTexturesHeld);
  g_run.textureChanges = texturecount::changes(textures, texturecount::read());
}

void run() {
  // The run's frame handlers move the clock themselves.
  APP_installGame(wholerun::runHooks(APP_gameStartHooks(), onFrame, gameMain, 0), 1);
  PfPadInfo pad = {"virtual pad", PF_PAD_GAMEPAD, 16, 1, 1};
  PF_headlessPadAttach(&pad, 0);
  check(WinMain(nullptr, nullptr, "ember --headless", 1) == 0, "status");
  check(g_run.stage == Stage::kDone, "the run went through every stage");
  // The box entry's frame starts the request; its eight frames run on the
  // frames after it, the last sending the activation.
  check(g_run.switchFrames == TP_STEPS + 1, "CX01 active after the eight frames of the switch: " +
                                                std::to_string(g_run.switchFrames) + " frames");
  // The ordered end: particle memory all free (back below its marks), the
  // trail pool whole, the effects' textures given back.
  check(PART_memFree() == PART_memTotal(), "particle memory back: " + std::to_string(PART_memFree()) + " of " +
                                               std::to_string(PART_memTotal()) + " free");
  check(SFX_trailList() == nullptr && (SFX_trailPoolFree() == 0 || SFX_trailPoolFree() == SFX_TRAIL_POOL_BYTES),
        "the trail pool back: " + std::to_string(SFX_trailPoolFree()) + " bytes free");
  check(g_run.effectTexturesAtEnd == 0, "the effects' textures given back: " + g_run.effectTexturesHeld);
  check(g_run.textureChanges.empty(), "every texture's references given back: " + g_run.textureChanges);
  wholerun::endRun(g_run.failures + wholerun::endChecks(g_run.poolDifferences));
}

}  // namespace segrun

namespace {

class DemoSegments : public WholeRun {
 protected:
  void SetUp() override {
    WholeRun::SetUp();
    segrun::g_run = segrun::Run();
    segrun::g_cx00.clear();
  }
};

TEST_F(DemoSegments, CX00sEffectsRunAndItsEastSwitchLeadsIntoCX01AndBack) {
  EXPECT_EXIT(segrun::run(), testing::ExitedWithCode(0), "");
}

}  // namespace

}  // namespace EMBER_TEST_FILE
