// The magic's effects in a real particle engine: the effect file loaded by
// MAGIC_init, the player's copy of the magic group and its systems started,
// stopped and destroyed with the player's magic.
#include <gtest/gtest.h>

#include <strings.h>

#include <filesystem>
#include <string>
#include <vector>

#include "demo_writer.h"
#include "game/main/gameentity.h"
#include "game/main/gamestate.h"
#include "game/player/magic.h"
#include "game/player_fixture.h"
#include "level/rules/pickups.h"
#include "platform/clock.h"
#include "render/core/hxlib.h"
#include "render/particles/particles.h"
#include "render/resources/light.h"
#include "render/resources/model.h"
#include "render/scene/context.h"
#include "world/anim/animator.h"
#include "world/anim/animcache.h"
#include "world/anim/animnode.h"
#include "world/clock/gameclock.h"

namespace EMBER_TEST_FILE {

namespace {

EntityRec* g_victim = nullptr;  // the one-off effects' victim

class MagicEffects : public PlayerUp {
 protected:
  void SetUp() override {
    PlayerUp::SetUp();
    if (HasFatalFailure()) return;
    engine_ = HX_PE_engineCreate();
    ASSERT_NE(engine_, nullptr);
    MAGIC_setParticleEngine(engine_);
  }
  void TearDown() override {
    PlayerUp::TearDown();
    hx_lib.started = 0;
    MAGIC_setParticleEngine(nullptr);
    if (engine_) HX_PE_engineDestroy(engine_);
  }
  // The effect file under $(GLOBAL)/FX, then the magic's start-up.
  void writeEffectFile() {
    std::filesystem::create_directories(dir_ + "/FX");
    std::filesystem::copy_file(std::string(EMBER_TEST_DATA) + "/game/magic/dorranMagic.pea",
                               dir_ + "/FX/dorranMagic.pea");
  }
  // The demo tree's effect file, as its writer makes it, under $(GLOBAL)/FX.
  void writeDemoEffectFile() {
    const std::string tree = dir_ + "/tree";
    std::string error;
    ASSERT_EQ(1, DEMO_writeUnder(std::string(EMBER_TEST_DATA) + "/../../data", tree, "global/FX/dorranMagic.pea",
                                 &error))
        << error;
    std::filesystem::create_directories(dir_ + "/FX");
    std::filesystem::copy_file(tree + "/global/FX/dorranMagic.pea", dir_ + "/FX/dorranMagic.pea");
  }
  // The demo tree's pickups effect file, under $(GLOBAL)/FX.
  void writeDemoPickupsFile() {
    const std::string tree = dir_ + "/tree";
    std::string error;
    ASSERT_EQ(1, DEMO_writeUnder(std::string(EMBER_TEST_DATA) + "/../../data", tree, "global/FX/pickups.pea", &error))
        << error;
    std::filesystem::create_directories(dir_ + "/FX");
    std::filesystem::copy_file(tree + "/global/FX/pickups.pea", dir_ + "/FX/pickups.pea");
  }
  // The player's first wraith, active and in the state (with the target),
  // stepped once by the wraiths' update.
  static MagicWraith& wraithRuns(EntityRec* player, int32_t state, EntityRec* target = nullptr) {
    MagicWraith& w = MAGIC_record(player)->wraiths[0];
    w.active = 1;
    w.state = state;
    w.target = target;
    MAGIC_wraithUpdate(player);
    return w;
  }
  static void wraithGone(EntityRec* player) {
    MagicWraith& w = MAGIC_record(player)->wraiths[0];
    w.active = 0;
    w.state = WRAITH_GONE;
    w.target = nullptr;
  }
  // A pickup of the type dropped where the enemy died.
  static void dropPickup(int32_t type) {
    const VEC3 at = {1.0f, 2.0f, 0.5f};
    PUP_playFx(&at, type, 0);
  }
  EntityRec* spawnWithMagic() {
    EntityRec* p = spawn();
    if (p) {
      data(p)->blood = 10.0f;
      data(p)->bloodLimit = 10.0f;
    }
    return p;
  }
  static HxPeSystem* named(HxPeGroup* g, const char* name) {
    if (!g) return nullptr;
    for (HxPeSystem* s = g->firstSystem; s; s = s->next)
      if (strcasecmp(s->name, name) == 0) return s;
    for (HxPeGroup* c = g->firstChild; c; c = c->next)
      if (HxPeSystem* s = named(c, name)) return s;
    return nullptr;
  }
  HxPeGroup* copyOf(EntityRec* p) {
    PlayerMagicFx* m = MAGIC_record(p);
    return m && m->peGroup ? HX_PE_groupFind(engine_, m->peGroup) : nullptr;
  }
  HxPeGroup* effectGroup() { return HX_PE_groupFind(engine_, HX_PE_groupFindIdByName(engine_, "DorranMagic", 0)); }
  // The group of that name directly under the effect file's group, not the
  // copy.
  HxPeGroup* original() {
    HxPeGroup* e = effectGroup();
    return e ? e->firstChild : nullptr;
  }
  HX_MTXLINK* bone(EntityRec* p, const char* name) { return MODEL_findLink(ext(p)->model, name); }

  HxPeEngine* engine_ = nullptr;
};

// Loading resets every system of the file; each player has its own copy of
// the magic group whose systems follow the player's bones, and the file's
// systems 0 to 3 follow the pelvis and the head.
TEST_F(MagicEffects, SetUpCopiesTheGroupAndHangsItsSystemsOnTheBones) {
  writeEffectFile();
  MAGIC_init();
  ASSERT_NE(effectGroup(), nullptr);
  HxPeSystem* first = effectGroup()->firstSystem;
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->active, 0);  // switched on in the file, reset by the load

  EntityRec* p = spawnWithMagic();
  ASSERT_NE(p, nullptr);
  HxPeGroup* copy = copyOf(p);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, original());
  EXPECT_STRCASEEQ(copy->name, "DorranHerc");

  struct Follow {
    HxPeSystem* system;
    const char* bone;
  };
  HxPeSystem* files[4] = {};
  HxPeSystem* s = effectGroup()->firstSystem;
  for (HxPeSystem*& f : files) {
    f = s;
    s = s ? s->next : nullptr;
  }
  const Follow follows[] = {
      {named(copy, "DorranHercSLSword"), "cpBipDorran Sword"},
      {files[0], "cpBipDorran Pelvis"},
      {files[1], "cpBipDorran Pelvis"},
      {files[2], "cpBipDorran Pelvis"},
      {files[3], "cpBipDorran Head"},
  };
  for (const Follow& f : follows) {
    ASSERT_NE(f.system, nullptr) << f.bone;
    EXPECT_EQ(f.system->link.parent, bone(p, f.bone)) << f.system->name;
  }
  // "cpBipDorran L Hand" is not in this skeleton: the arms stay where they are.
  EXPECT_EQ(named(copy, "DorranHercSLArms")->link.parent, nullptr);
  // The original's systems follow nobody.
  EXPECT_EQ(named(original(), "DorranHercSLSword")->link.parent, nullptr);
}

// The shroud's sub-emitters 50 and 70 hang on the spine and the model's
// root (this skeleton has no spine bone: that one stays where it is), and
// the running shroud emits from them.
TEST_F(MagicEffects, TheShroudsSubEmittersFollowTheSpineAndTheRoot) {
  writeEffectFile();
  MAGIC_init();
  EntityRec* p = spawnWithMagic();
  ASSERT_NE(p, nullptr);
  HxPeSystem* shroud = named(copyOf(p), "JoveShroud");
  ASSERT_NE(shroud, nullptr);
  const uint16_t id = static_cast<uint16_t>(shroud->id);
  HX_MTXLINK* spine = HX_PE_opLink(HX_PE_systemFindOp(engine_, id, 50));
  HX_MTXLINK* root = HX_PE_opLink(HX_PE_systemFindOp(engine_, id, 70));
  ASSERT_TRUE(spine && root);
  EXPECT_EQ(spine->parent, nullptr);
  EXPECT_EQ(root->parent, MODEL_getRootLink(ext(p)->model));
  // The original's emitters follow nobody.
  HxPeSystem* plain = named(original(), "JoveShroud");
  EXPECT_EQ(HX_PE_opLink(HX_PE_systemFindOp(engine_, static_cast<uint16_t>(plain->id), 70))->parent, nullptr);
  HX_PE_systemStartById(engine_, id);
  for (int k = 0; k < 3; ++k) HX_PE_update(engine_);
  EXPECT_GT(shroud->live, 0);
}

// Herc's burst, the damage power-up, dormant and free reach the player's
// own systems in the engine.
TEST_F(MagicEffects, TheMagicStartsAndStopsThePlayersSystems) {
  writeEffectFile();
  MAGIC_init();
  EntityRec* p = spawnWithMagic();
  ASSERT_NE(p, nullptr);
  HxPeGroup* copy = copyOf(p);
  ASSERT_NE(copy, nullptr);
  HxPeSystem* boom = named(copy, "HercBoom1");
  HxPeSystem* damage = named(copy, "DAMAGEMULTIPLIER");
  HxPeSystem* sword = named(copy, "DorranHercSLSword");
  ASSERT_TRUE(boom && damage && sword);

  MAGIC_start(p, MAGIC_HERC);
  EXPECT_EQ(sword->active, 1);  // the group starts with Herc
  EXPECT_EQ(effectGroup()->firstSystem->active, 1);  // the file's system 0
  EXPECT_EQ(boom->active, 1);  // the group restart takes every system
  HX_PE_systemStopById(engine_, static_cast<uint16_t>(boom->id));
  MAGIC_update(p, MAGIC_HERC);
  EXPECT_EQ(boom->active, 1);
  EXPECT_EQ(named(original(), "HercBoom1")->active, 0);
  MAGIC_end(p);
  EXPECT_EQ(effectGroup()->firstSystem->active, 0);

  HX_PE_systemStopById(engine_, static_cast<uint16_t>(damage->id));
  MAGIC_startDamageEffect(p);
  EXPECT_EQ(damage->active, 1);
  MAGIC_dormant(p);
  EXPECT_EQ(damage->active, 0);
  MAGIC_activate(p);
  EXPECT_EQ(damage->active, 1);  // marked on: restarted

  const uint16_t copyId = MAGIC_record(p)->peGroup;
  MAGIC_free(p);
  EXPECT_EQ(HX_PE_groupFind(engine_, copyId), nullptr);
  EXPECT_NE(original(), nullptr);
  EXPECT_EQ(effectGroup()->firstSystem->link.parent, nullptr);  // let go of the pelvis
}

// Two players have two copies; freeing one leaves the other's.
TEST_F(MagicEffects, EachPlayerHasItsOwnCopy) {
  writeEffectFile();
  MAGIC_init();
  EntityRec* a = spawnWithMagic();
  EntityRec* b = spawn(0, 1);
  ASSERT_TRUE(a && b);
  ASSERT_TRUE(copyOf(a) && copyOf(b));
  EXPECT_NE(copyOf(a), copyOf(b));
  MAGIC_update(a, MAGIC_HERC);  // no magic active: no burst
  data(a)->activeMagic = MAGIC_HERC;
  MAGIC_hercBurst(a);
  EXPECT_EQ(named(copyOf(a), "HercBoom1")->active, 1);
  EXPECT_EQ(named(copyOf(b), "HercBoom1")->active, 0);
  data(a)->activeMagic = MAGIC_NONE;
  MAGIC_free(a);
  ASSERT_NE(copyOf(b), nullptr);
  EXPECT_EQ(named(copyOf(b), "HercBoom1")->active, 0);
}

// Every effect the game starts once ends by itself, from the demo tree's
// effect files: each event starts its systems, and two seconds of frames
// later (the magic's task and the engine run once a frame) the engine runs
// as many systems as before it. A power-up's pop comes at its end, when its
// lasting effect stops; a wraith's drain starts its tracers each frame until
// its target dies; a pickup drop bursts a copy of the pickups' effect.
TEST_F(MagicEffects, OneOffEffectsEndByThemselves) {
  writeDemoEffectFile();
  if (HasFatalFailure()) return;
  writeDemoPickupsFile();
  if (HasFatalFailure()) return;
  MAGIC_init();
  IV_mainState.particleEngine = engine_;
  PUP_create();
  EntityRec* p = spawnWithMagic();
  EntityRec* victim = spawn(0, 1);
  ASSERT_TRUE(p && victim);
  g_victim = victim;
  struct Case {
    const char* event;
    void (*before)(EntityRec* player);  // what runs ahead of the event, or null
    void (*run)(EntityRec* player);
  };
  const Case cases[] = {
      {"Herc's shockwave", nullptr, MAGIC_hercBurst},
      {"the scripted Herc's hit", nullptr,
       [](EntityRec* player) {
         MAGIC_record(player)->scripted = 1;
         PLAYER_data(player)->activeMagic = MAGIC_HERC;
         MAGIC_hitEffect(player, g_victim);
         PLAYER_data(player)->activeMagic = MAGIC_NONE;
         MAGIC_record(player)->scripted = 0;
       }},
      {"Jove's hit", nullptr, [](EntityRec* player) { MAGIC_joveHit(player, player); }},
      {"Jove's death blow", nullptr,
       [](EntityRec* player) {
         PLAYER_data(player)->activeMagic = MAGIC_JOVE;
         MAGIC_deathEffect(player, player);
         PLAYER_data(player)->activeMagic = MAGIC_NONE;
       }},
      {"the damage power-up's pop", MAGIC_startDamageEffect, MAGIC_endDamageEffect},
      {"the armour power-up's pop", MAGIC_startArmourEffect, MAGIC_endArmourEffect},
      {"the teleport", nullptr, MAGIC_startTeleportEffect},
      {"a wraith's return", nullptr,
       [](EntityRec* player) {
         wraithRuns(player, WRAITH_RETURN);
         wraithGone(player);
       }},
      {"a wraith's banishing", nullptr, [](EntityRec* player) { wraithRuns(player, WRAITH_BANISH); }},
      {"a wraith's drain and its health tracers", nullptr,
       [](EntityRec* player) {
         wraithRuns(player, WRAITH_DRAIN, g_victim);
         GAME_ext(g_victim)->gameFlags |= GAMEFLAG_DEAD;  // the drain's last frame
         MAGIC_wraithUpdate(player);
         GAME_ext(g_victim)->gameFlags &= ~GAMEFLAG_DEAD;
         wraithGone(player);
       }},
      {"a health pickup's drop", nullptr, [](EntityRec*) { dropPickup(9); }},
      {"a damage pickup's drop", nullptr, [](EntityRec*) { dropPickup(8); }},
  };
  struct Count {
    static int32_t live(const HxPeGroup* g) {
      int32_t n = 0;
      for (; g; g = g->next) {
        for (const HxPeSystem* s = g->firstSystem; s; s = s->next) n += s->active != 0;
        n += live(g->firstChild);
      }
      return n;
    }
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.event);
    const int32_t before = Count::live(engine_->firstGroup);
    if (c.before) c.before(p);
    c.run(p);
    EXPECT_GT(Count::live(engine_->firstGroup), before);
    for (int frame = 0; frame < 60; ++frame) {
      MAGIC_frameTask(reinterpret_cast<uintptr_t>(p));
      HX_PE_update(engine_);
    }
    EXPECT_EQ(Count::live(engine_->firstGroup), before);
  }
  // The drops' copies are gone, not only ended.
  const HxPeGroup* pickups = HX_PE_groupFind(engine_, HX_PE_groupFindIdByName(engine_, "PICKUPS", 0));
  ASSERT_NE(pickups, nullptr);
  int32_t systems = 0;
  for (const HxPeSystem* s = pickups->firstSystem; s; s = s->next) ++systems;
  EXPECT_EQ(systems, 2);
  PUP_free();
  IV_mainState.particleEngine = nullptr;
  g_victim = nullptr;
}

// The demo tree's effect file, as its writer makes it, holds every system
// the magic asks for by name (the names are taken from the magic's own
// lookups) and the magic group's systems that follow the player's bones.
std::vector<std::string> g_askedSystems;
TEST_F(MagicEffects, TheDemoTreesEffectFileHoldsEverySystemTheMagicLooksUp) {
  writeDemoEffectFile();
  if (HasFatalFailure()) return;
  MAGIC_init();
  EntityRec* p = spawnWithMagic();
  ASSERT_NE(p, nullptr);
  // A second player's set-up through a service that only notes the names.
  g_askedSystems.clear();
  MagicServices noting = {};
  noting.findSystem = [](EntityRec*, const char* name) -> void* {
    g_askedSystems.push_back(name);
    return nullptr;
  };
  MAGIC_setServices(&noting);
  ASSERT_NE(spawn(0, 1), nullptr);
  MAGIC_setServices(nullptr);
  ASSERT_FALSE(g_askedSystems.empty());
  ASSERT_LE(g_askedSystems.size(), std::size(MAGIC_record(p)->systems));
  for (size_t i = 0; i < g_askedSystems.size(); ++i)
    EXPECT_NE(MAGIC_record(p)->systems[i], nullptr) << g_askedSystems[i];
  for (const char* follower : {"DorranHercSLArms", "DorranHercSLBack", "DorranHercSLHead", "DorranHercSLSword"})
    EXPECT_NE(named(copyOf(p), follower), nullptr) << follower;
}

// Without the effect file, or without an engine, the magic runs and shows
// nothing.
TEST_F(MagicEffects, WithoutTheFileOrTheEngineNothingIsShown) {
  for (bool engine : {true, false}) {
    SCOPED_TRACE(engine ? "no file" : "no engine");
    MAGIC_setParticleEngine(engine ? engine_ : nullptr);
    MAGIC_init();
    EntityRec* p = spawnWithMagic();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(MAGIC_record(p)->peGroup, 0);
    for (void* s : MAGIC_record(p)->systems) EXPECT_EQ(s, nullptr);
    MAGIC_start(p, MAGIC_HERC);
    MAGIC_update(p, MAGIC_HERC);
    MAGIC_startDamageEffect(p);
    MAGIC_dormant(p);
    MAGIC_activate(p);
    MAGIC_end(p);
    EXPECT_EQ(data(p)->activeMagic, MAGIC_NONE);
    MAGIC_free(p);
    EXPECT_EQ(MAGIC_record(p), nullptr);
    EXPECT_EQ(engine_->firstGroup->firstChild, nullptr);
  }
}

}  // namespace

namespace {

// With the renderer started each player has a light above its head, off at
// first, switched and coloured by the magic, freed with the player.
TEST_F(MagicEffects, ThePlayersLightFollowsTheMagic) {
  hx_lib.started = 1;
  MAGIC_init();
  EntityRec* p = spawnWithMagic();
  ASSERT_NE(p, nullptr);
  HX_LIGHT* light = MAGIC_record(p)->light;
  ASSERT_NE(light, nullptr);
  EXPECT_FALSE(HX_lightIsOn(light));
  EXPECT_EQ(light->type, HX_LIGHT_POINT);
  EXPECT_FLOAT_EQ(light->colour[0], 0.8f);
  EXPECT_FLOAT_EQ(light->farRange, 40.0f);
  EXPECT_NE(light->attenuationTexture, nullptr);
  EXPECT_NE(light->projectorTexture, nullptr);
  MAGIC_frameTask(reinterpret_cast<uintptr_t>(p));
  HX_MTXLINK* head = bone(p, "cpBipDorran Head");
  ASSERT_NE(head, nullptr);
  EXPECT_FLOAT_EQ(light->link.local.m[3][2], head->world.m[3][2] + 12.5f);
  EXPECT_FLOAT_EQ(light->link.local.m[3][0], head->world.m[3][0]);

  struct Case {
    int32_t kind;
    float red;
  } cases[] = {{MAGIC_HERC, 0.7f}, {MAGIC_JOVE, 0.2f}};
  for (const Case& c : cases) {
    MAGIC_start(p, c.kind);
    EXPECT_TRUE(HX_lightIsOn(light)) << c.kind;
    EXPECT_FLOAT_EQ(light->colour[0], c.red) << c.kind;
    MAGIC_dormant(p);
    EXPECT_FALSE(HX_lightIsOn(light)) << c.kind;
    MAGIC_activate(p);
    EXPECT_TRUE(HX_lightIsOn(light)) << c.kind;
    MAGIC_end(p);
    EXPECT_FALSE(HX_lightIsOn(light)) << c.kind;
  }
  MAGIC_free(p);
  EXPECT_EQ(MAGIC_record(p), nullptr);
}

}  // namespace

namespace {

// The wraith animation files that are present give their lengths (30 frames
// per second); a missing one keeps one second.
TEST_F(MagicEffects, WraithAnimationsPresentGiveTheirLengths) {
  hx_lib.started = 1;
  std::filesystem::create_directories(dir_ + "/FX/WRAITHS");
  struct Case {
    int32_t anim;  // spawn 0, idle 1, to enemy 2, on enemy 3, kill 4
    const char* file;
    float frames;  // 0: not written
    float ms;
  } cases[] = {{0, "spawn", 0, 1000.0f}, {1, "idle", 15, 500.0f}, {4, "kill", 45, 1500.0f}};
  for (const Case& c : cases) {
    if (c.frames > 0) {
      ASSERT_EQ(ANW_writeFile((dir_ + "/FX/WRAITHS/" + c.file + ".ANI").c_str(),
                              ANW_build(ANW_withRoot(c.frames), AnwOptions())),
                1);
    }
  }
  MAGIC_init();
  for (const Case& c : cases) EXPECT_FLOAT_EQ(MAGIC_wraithAnimLength(c.anim), c.ms) << c.file;
}

}  // namespace

namespace {

// Pluto's wraiths with the renderer started, over an effects context and the
// game clock at 30 frames per second.
class MagicWraiths : public MagicEffects {
 protected:
  void SetUp() override {
    MagicEffects::SetUp();
    if (HasFatalFailure()) return;
    hx_lib.started = 1;
    const int32_t previous = HX_contextGetCurrentId();
    fxContext_ = HX_contextCreate("FX");
    HX_contextSelect(previous);
    g_clockTiming.step = 1.0f / 30.0f;
    g_clockTiming.step60 = 2.0f;
    ANM_setFrameTime(1.0f / 30.0f);
  }
  // The effects context goes with the test: the magic finds it by name, and
  // a context left behind would be found in place of the next test's.
  void TearDown() override {
    MagicEffects::TearDown();
    if (fxContext_ < 0) return;
    const int32_t previous = HX_contextGetCurrentId();
    if (HX_contextSelect(fxContext_)) HX_contextDestroy();
    HX_contextSelect(previous);
  }
  // The wraith's files as the demo tree has them, written by the demo
  // writer and placed under $(GLOBAL)/FX/WRAITHS.
  void writeWraithFiles() {
    const std::string tree = dir_ + "/tree";
    std::string error;
    ASSERT_EQ(1, DEMO_writeUnder(std::string(EMBER_TEST_DATA) + "/../../data", tree, "global/FX/WRAITHS/", &error))
        << error;
    std::filesystem::create_directories(dir_ + "/FX");
    std::filesystem::copy(tree + "/global/FX/WRAITHS", dir_ + "/FX/WRAITHS",
                          std::filesystem::copy_options::recursive);
  }
  bool inFx(HX_MODEL* model) const {
    const int32_t previous = HX_contextGetCurrentId();
    HX_contextSelect(fxContext_);
    const bool in = HX_contextHasModel(model) != 0;
    HX_contextSelect(previous);
    return in;
  }
  static void frames(EntityRec* p, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
      PF_clockAdvance(33);
      MAGIC_frameTask(reinterpret_cast<uintptr_t>(p));
    }
  }
  // Frames until the wraith is in the state (at most 100).
  static void until(EntityRec* p, const MagicWraith& w, int32_t state) {
    for (int32_t i = 0; i < 100 && w.state != state; ++i) frames(p, 1);
    ASSERT_EQ(w.state, state);
  }
  static float clipLength(const MagicWraith& w) {
    const AnimNode* node = w.model->animator->root;
    return node && node->header ? node->header->length : -1.0f;
  }
  static float handY(const MagicWraith& w) { return MODEL_findLink(w.model, "wraith L Hand")->local.m[3][1]; }

  int32_t fxContext_ = -1;
};

// Each wraith is an instance of the wraith model, its animation bound at
// "wraithPivot"; Pluto shows it in the effects context, each state's clip
// poses it from the state's start (spawn, idle, reaching for the victim),
// it stands at its own place, and its banishing takes it out again.
TEST_F(MagicWraiths, TheWraithsAreModelsInTheEffectsContextPosedByTheirStatesClips) {
  writeWraithFiles();
  MAGIC_init();
  EntityRec* p = spawnWithMagic();
  EntityRec* victim = spawn(0, 1);
  ASSERT_TRUE(p && victim);
  PlayerMagicFx* m = MAGIC_record(p);
  for (const MagicWraith& w : m->wraiths) {
    ASSERT_NE(w.model, nullptr);
    ASSERT_NE(w.model->animator, nullptr);
    EXPECT_EQ(w.model->animator->controls[0].bone, ANM_findBone(w.model->animator, "wraithPivot"));
    EXPECT_FALSE(inFx(w.model));
  }
  EXPECT_NE(m->wraiths[0].model, m->wraiths[1].model);

  MAGIC_start(p, MAGIC_PLUTO);
  for (const MagicWraith& w : m->wraiths) EXPECT_TRUE(inFx(w.model));
  frames(p, 1);
  const MagicWraith& first = m->wraiths[0];
  const MagicWraith& second = m->wraiths[1];
  struct Clip {
    int32_t state;
    float frames;  // the clip's length
  } clips[] = {{WRAITH_SPAWN, 20}, {WRAITH_IDLE, 30}};
  for (const Clip& c : clips) {
    until(p, first, c.state);
    frames(p, 1);
    EXPECT_FLOAT_EQ(clipLength(first), c.frames) << c.state;
  }
  // The model stands where the pass placed the wraith.
  const MTX& root = MODEL_getRootLink(first.model)->local;
  EXPECT_FLOAT_EQ(root.m[3][0], first.matrix.m[3][0]);
  EXPECT_FLOAT_EQ(root.m[3][1], first.matrix.m[3][1]);
  EXPECT_NEAR(handY(first), -0.2f, 1e-4f);  // at rest

  MAGIC_hitEffect(p, victim);
  ASSERT_EQ(first.target, victim);
  frames(p, 1);
  EXPECT_FLOAT_EQ(clipLength(first), 15.0f);  // toEnemy
  until(p, first, WRAITH_ON_ENEMY);
  frames(p, 1);
  EXPECT_FLOAT_EQ(clipLength(first), 30.0f);  // onEnemy
  EXPECT_NEAR(handY(first), -0.9f, 1e-4f);    // holding the victim
  EXPECT_NEAR(handY(second), -0.2f, 1e-4f);   // still idle

  MAGIC_end(p);
  frames(p, 2);
  for (const MagicWraith& w : m->wraiths) {
    EXPECT_EQ(w.active, 0);
    EXPECT_EQ(w.state, WRAITH_GONE);
    EXPECT_FALSE(inFx(w.model));
  }
  // A second Pluto shows them again.
  data(p)->blood = 10.0f;
  MAGIC_start(p, MAGIC_PLUTO);
  for (const MagicWraith& w : m->wraiths) EXPECT_TRUE(inFx(w.model));
}

// Without the wraith's files Pluto runs as before: its wraiths pass through
// their states unseen.
TEST_F(MagicWraiths, WithoutTheWraithFilesPlutoRunsUnseen) {
  MAGIC_init();
  EntityRec* p = spawnWithMagic();
  ASSERT_NE(p, nullptr);
  PlayerMagicFx* m = MAGIC_record(p);
  for (const MagicWraith& w : m->wraiths) EXPECT_EQ(w.model, nullptr);
  MAGIC_start(p, MAGIC_PLUTO);
  until(p, m->wraiths[0], WRAITH_IDLE);
  MAGIC_end(p);
  frames(p, 2);
  for (const MagicWraith& w : m->wraiths) EXPECT_EQ(w.state, WRAITH_GONE);
  EXPECT_EQ(m->plutoRunning, 0);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
