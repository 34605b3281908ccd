// The bosses' particle effects on the text effect files of
// tests/data/enemies/boss/, a written boss character whose bones carry the
// rig's node names, and fakes of the particle library (the "PhobosBeam"
// group, its reference matrix, its colliders and their hits).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "character_writer.h"
#include "enemies/boss/boss_fixture.h"
#include "enemies/boss/particlefx.h"
#include "enemies/effects/effects.h"
#include "game/main/gamestate.h"
#include "render/particles/opdata.h"
#include "render/particles/particles.h"
#include "render/resources/model.h"
#include "render/scene/interp.h"
#include "platform/clock.h"
#include "world/collision/shapeset.h"

namespace EMBER_TEST_FILE {

namespace {

// The rig's nodes the effects follow.
std::string pfxCharacterText() {
  // Both bosses share this one character: the Deimos pelvis sits beside the Phobos and Shadow
  // nodes, so rigged() can give the same model to either name.
  return bosstest::rigText({"cpBipPhob Pelvis", "cpBipPhob Spine1", "cpBipPhob Head", "cpBipShadow Head",
                            "cpBipShadow L UpperArm", "cpBipShadow L Hand", "cpBipShadow L Calf",
                            "cpBipShadow Spine1", "cpBipShadow L Forearm", "cpBipShadow R Forearm",
                            "cpBipShadow R Hand", "cpBipShadow L Foot", "cpBipShadow R Foot", "cpBipShadow Spine2",
                            "cpBipDeimos Pelvis"});
}

// What the particle library fakes saw.
struct PfxLibrary {
  // The values of these three are never read. Their addresses serve as the handles of the group,
  // of the instance and of the collider list, so a fake can tell which one it was passed.
  int32_t beamGroup;
  int32_t beamInstance;
  int32_t colliders;
  const MTX* refMatrix;
  const MTX* removedMatrix;
  int32_t status;  // -1 never set
  CollShape* collider;
  // The four floats of PART_addCollider in call order.
  float colliderArgs[4];
  CollShape* removedCollider;
  // What the fake reports as hits for the registered collider. A test sets it before asking.
  int32_t hits;
  // While false, the group lookup finds nothing, as in a level without the beam.
  bool haveBeam;
  CollShape playerShape;
  // The one entity for which the hit shape hook returns playerShape; for others it returns null.
  EntityRec* player;
};
// The fakes are lambdas without captures, so what they see has to live in a global. SetUp resets
// it before each test.
PfxLibrary g_pfx;

class BossParticleFx : public BossUp {
 protected:
  void SetUp() override {
    BossUp::SetUp();
    // A fatal assertion in the base's SetUp only leaves that function, so without this check the
    // rest would run on a half-built fixture.
    if (HasFatalFailure()) return;
    // Taken before the fakes go in, so that TearDown can put back exactly what was there.
    savedFx_ = g_gameHooks.fx;
    savedLevel_ = g_gameHooks.level;
    HX_interpInit();
    engine_ = HX_PE_engineCreate();
    // The boss calls take no engine argument, so they get this one through the global state. The
    // helpers below look into the same engine to see what the calls did.
    IV_mainState.particleEngine = engine_;
    ChwCharacter c;
    std::string error;
    ASSERT_EQ(1, CHW_parse(pfxCharacterText(), &c, &error)) << error;
    ASSERT_EQ(1, CHW_write(c, path("chars/phobos"), "phobos", "data/chars/phobos/phobos", &error)) << error;
    std::filesystem::create_directories(path("FX"));
    useEffects("phobos.pea");
    useEffects("diemos.pea");
    g_pfx = PfxLibrary();
    // The reset leaves 0 here, which is also the "off" a build sends. Starting from -1 lets a test
    // tell a beam switched off from one never touched.
    g_pfx.status = -1;
    g_pfx.haveBeam = true;
    // A copy of the current hooks, so the ones not replaced below keep their values when the whole
    // set is installed.
    GameFxHooks fx = g_gameHooks.fx;
    fx.PART_findGroup = [](const char* name) -> void* {
      return g_pfx.haveBeam && std::string(name) == "PhobosBeam" ? &g_pfx.beamGroup : nullptr;
    };
    fx.PART_addRefMatrix = [](void* group, const MTX* m) -> void* {
      // Adding a matrix hands out an instance distinct from the group. PART_setGroupStatus records
      // only calls made on that instance, so a switch sent to the group itself leaves the status
      // at -1.
      if (group != &g_pfx.beamGroup) return nullptr;
      g_pfx.refMatrix = m;
      return &g_pfx.beamInstance;
    };
    fx.PART_removeRefMatrix = [](const MTX* m) { g_pfx.removedMatrix = m; };
    fx.PART_setGroupStatus = [](void* group, int32_t on) {
      if (group == &g_pfx.beamInstance) g_pfx.status = on;
    };
    fx.PART_groupColliders = [](void* group) -> void* { return group == &g_pfx.beamGroup ? &g_pfx.colliders : nullptr; };
    fx.PART_addCollider = [](void* list, CollShape* shape, float a, float b, float c, float d) {
      if (list != &g_pfx.colliders) return;
      g_pfx.collider = shape;
      g_pfx.colliderArgs[0] = a;
      g_pfx.colliderArgs[1] = b;
      g_pfx.colliderArgs[2] = c;
      g_pfx.colliderArgs[3] = d;
    };
    fx.PART_getColliderHits = [](void* list, CollShape* shape) -> int32_t {
      // Before a collider is added g_pfx.collider is null, so a query with a null shape would
      // match and return the hits. The case without a player expects 0 and would catch that.
      return list == &g_pfx.colliders && shape == g_pfx.collider ? g_pfx.hits : 0;
    };
    fx.PART_removeCollider = [](void* list, CollShape* shape) -> int32_t {
      if (list == &g_pfx.colliders) g_pfx.removedCollider = shape;
      return 1;
    };
    GAME_setFxHooks(&fx);
    GameLevelHooks level = g_gameHooks.level;
    level.HELPER_playerHitShape = [](EntityRec* p) -> CollShape* {
      return p && p == g_pfx.player ? &g_pfx.playerShape : nullptr;
    };
    GAME_setLevelHooks(&level);
  }

  void TearDown() override {
    // Both frees run on every boss, whichever build it had and even if a test has freed it
    // already. They come first, while the engine and the fakes are still in place.
    for (EntityRec* e : bosses_) {
      BOSS_fxPhobosFree(e);
      BOSS_fxDiemosFree(e);
    }
    g_gameHooks.fx = savedFx_;
    g_gameHooks.level = savedLevel_;
    // Clears the script global so that it does not go on naming a player from this test. The
    // unlock follows whether or not the lock gave a state.
    if (lua_State* L = SCRIPT_lock()) {
      lua_pushnil(L);
      lua_setglobal(L, "player1");
    }
    SCRIPT_unlock();
    HX_interpShutdown();
    // The pointer is cleared before the base tears its entities down, and the engine itself is
    // destroyed only afterwards.
    IV_mainState.particleEngine = nullptr;
    BossUp::TearDown();
    if (engine_) HX_PE_engineDestroy(engine_);
    engine_ = nullptr;
  }

  // Copies a file of tests/data/enemies/boss/ into the effects folder under
  // its own name or another.
  void useEffects(const char* file, const char* as = nullptr) {
    // Overwriting lets a test replace a file that SetUp has already copied, which is how
    // phobos_five.pea takes the place of phobos.pea.
    std::filesystem::copy_file(std::string(EMBER_TEST_DATA) + "/enemies/boss/" + file,
                               path(std::string("FX/") + (as ? as : file)),
                               std::filesystem::copy_options::overwrite_existing);
  }

  EntityRec* rigged(const char* name) {
    // The whirlwind test relies on this position: it expects the whirl at x 1 and y 2.
    EntityRec* e = boss(name, {1.0f, 2.0f, 0.0f}, "$(GLOBAL)/chars/phobos/phobos");
    // Remembered so that TearDown can free its effects. A test that kills its bosses itself has to
    // empty the list.
    if (e) bosses_.push_back(e);
    return e;
  }

  // The player of the script global "player1".
  EntityRec* scriptPlayer() {
    EntityRec* p = player({0, -5, 0});
    // Has to name the same entity as the script global, or the hit shape hook returns null for it.
    g_pfx.player = p;
    lua_State* L = SCRIPT_lock();
    if (L && p) {
      lua_getref(L, p->script);
      lua_setglobal(L, "player1");
    }
    SCRIPT_unlock();
    return p;
  }

  // A system that was not loaded has the id -1. Cast to uint16_t that would become 65535 and be
  // looked up as a real id, so negative ids stop here.
  HxPeSystem* sys(int32_t id) { return id >= 0 ? HX_PE_systemFind(engine_, static_cast<uint16_t>(id)) : nullptr; }
  HxPeOp* opOf(int32_t system, uint16_t key) {
    return system >= 0 ? HX_PE_systemFindOp(engine_, static_cast<uint16_t>(system), key) : nullptr;
  }
  // A missing operator also counts as disabled, so a false result alone does not show that the
  // operator exists.
  bool enabled(int32_t system, uint16_t key) {
    HxPeOp* o = opOf(system, key);
    return o && o->enabled;
  }
  // A system asked to end counts as stopped, even if its active flag is still set.
  bool active(int32_t system) {
    HxPeSystem* s = sys(system);
    return s && s->active && !s->endRequested;
  }
  // Returns -1 for a missing system, which differs from both the 0 a test writes and the 1 a start
  // leaves.
  int32_t restarts(int32_t system) {
    HxPeSystem* s = sys(system);
    return s ? s->restart : -1;
  }
  // Points at the operator's own four floats, not at a copy, so the values change as a fade runs.
  // Null for an operator of another kind.
  const float* colour(int32_t system, uint16_t key) {
    HxPeOp* o = opOf(system, key);
    return o && o->kind == HX_PE_RGBACOLORINIT ? static_cast<HxPeColourInit*>(o->data)->colour : nullptr;
  }
  HX_MTXLINK* rig(EntityRec* e, const char* name) { return MODEL_findLink(ext(e)->model, name); }
  // Null stands both for an operator without a link and for a link without a parent.
  HX_MTXLINK* parentOf(int32_t system, uint16_t key) {
    HX_MTXLINK* l = HX_PE_opLink(opOf(system, key));
    return l ? l->parent : nullptr;
  }
  // Runs the game clock on by whole seconds and steps the interpolators.
  void runSeconds(float seconds) {
    // Ten steps of 100 ms make a second, so 3.0 gives 30 updates. The clock moves before each
    // update, so every update sees new time and a fade passes through its middle values.
    for (int i = 0; i < static_cast<int>(seconds * 10.0f); ++i) {
      PF_clockAdvance(100);
      HX_interpUpdate();
    }
  }

  HxPeEngine* engine_ = nullptr;
  GameFxHooks savedFx_;
  GameLevelHooks savedLevel_;
  std::vector<EntityRec*> bosses_;
};

TEST_F(BossParticleFx, ThePhobosBuildAttachesTheRigAndStartsInItsInitialState) {
  EntityRec* e = rigged("phobos");
  ASSERT_NE(e, nullptr);
  BOSS_fxPhobosInit(e);
  BossEffects* fx = BOSS_fx(e);
  ASSERT_NE(fx, nullptr);
  // The ids must be valid before the lines below dereference what sys() returns.
  ASSERT_GE(fx->dark, 0);
  ASSERT_GE(fx->sprites, 0);
  ASSERT_GE(fx->horHit, 0);
  EXPECT_STREQ(sys(fx->dark)->name, "DARK");
  EXPECT_STREQ(sys(fx->sprites)->name, "SPRITES");
  // The eight key-17 operators follow the eight nodes in turn.
  static const char* const order[8] = {"cpBipShadow Head",      "cpBipShadow L UpperArm", "cpBipShadow L Hand",
                                       "cpBipPhob Spine1",      "cpBipShadow L Calf",     "cpBipShadow Spine1",
                                       "cpBipShadow L Forearm", "cpBipShadow R Forearm"};
  int32_t n = 0;
  // All eight share key 17, so a lookup by key cannot tell them apart. The list is walked instead,
  // and the position among the key-17 operators decides the node.
  for (HxPeOp* o = sys(fx->dark)->firstOp; o; o = o->next) {
    if (o->key != 17) continue;
    // Stops before order[n] would read past the table if the file held a ninth such operator.
    ASSERT_LT(n, 8);
    EXPECT_EQ(HX_PE_opLink(o)->parent, rig(e, order[n])) << order[n];
    ++n;
  }
  // The loop would also pass with fewer operators, so the count is checked on its own.
  EXPECT_EQ(n, 8);
  // This operator hangs on the link of another operator, the anchor system's, and not on a node of
  // the rig.
  EXPECT_EQ(parentOf(fx->dark, 0), HX_PE_opLink(opOf(BOSS_FX_ANCHOR_SYSTEM, 0)));
  EXPECT_EQ(sys(fx->dark)->link.parent, MODEL_getRootLink(ext(e)->model));
  EXPECT_EQ(parentOf(fx->dark, 3), rig(e, "cpBipPhob Pelvis"));
  EXPECT_EQ(parentOf(fx->dark, 2), rig(e, "cpBipShadow Head"));
  // Element [1][2] is the z part of the link's y axis; for a turn about x it is the sine of the
  // angle, here about 0.946.
  EXPECT_NEAR(HX_PE_opLink(opOf(fx->dark, 2))->local.m[1][2], std::sin(1.2417363f), 1e-6f);
  EXPECT_EQ(sys(fx->sprites)->link.parent, rig(e, "cpBipPhob Pelvis"));
  EXPECT_EQ(parentOf(fx->sprites, 25), rig(e, "cpBipPhob Spine1"));
  // A sine of 1 is a quarter turn: the link's y axis points along z.
  EXPECT_NEAR(HX_PE_opLink(opOf(fx->sprites, 25))->local.m[1][2], 1.0f, 1e-6f);
  EXPECT_EQ(parentOf(fx->sprites, 24), rig(e, "cpBipPhob Head"));
  EXPECT_EQ(sys(fx->horHit)->link.parent, rig(e, "cpBipPhob Spine1"));
  EXPECT_EQ(BOSS_fxPhobosLimb(e, BOSS_LIMB_SHADOW_SPINE2), rig(e, "cpBipShadow Spine2"));
  // BOSS_LIMB_COUNT is one past the last limb, so it must give null and not a neighbouring link.
  EXPECT_EQ(BOSS_fxPhobosLimb(e, BOSS_LIMB_COUNT), nullptr);
  // Initial state.
  EXPECT_FALSE(enabled(fx->dark, 2));
  EXPECT_FALSE(enabled(fx->dark, 3));
  EXPECT_TRUE(enabled(fx->dark, 0));
  EXPECT_TRUE(enabled(fx->dark, 1));
  EXPECT_FALSE(enabled(fx->sprites, 26));
  EXPECT_FALSE(enabled(fx->sprites, 30));
  EXPECT_FALSE(active(BOSS_FX_GLOW_SYSTEM));
  EXPECT_EQ(fx->glow, 0);
  // No player: the beam has its matrix (shape 5) but no collider.
  EXPECT_EQ(g_pfx.refMatrix, &COLL_findShape(ext(e)->hitVolumes->shapes, 5)->matrix);
  // 0 and not -1: the build itself switched the beam instance off.
  EXPECT_EQ(g_pfx.status, 0);
  EXPECT_EQ(g_pfx.collider, nullptr);
}

TEST_F(BossParticleFx, ADarkWithFiveLimbOperatorsAttachesFiveAndLeavesTheRestAlone) {
  // Must come before the build, which reads the file under the name phobos.pea.
  useEffects("phobos_five.pea", "phobos.pea");
  EntityRec* e = rigged("phobos");
  ASSERT_NE(e, nullptr);
  BOSS_fxPhobosInit(e);
  BossEffects* fx = BOSS_fx(e);
  ASSERT_GE(fx->dark, 0);
  std::vector<HX_MTXLINK*> parents;
  for (HxPeOp* o = sys(fx->dark)->firstOp; o; o = o->next)
    if (o->key == 17) parents.push_back(HX_PE_opLink(o)->parent);
  // Fatal, because parents[4] is read below.
  ASSERT_EQ(parents.size(), 5u);
  EXPECT_EQ(parents[0], rig(e, "cpBipShadow Head"));
  // Index 4 is also the fifth of the eight nodes in the full build, so nodes are handed out from
  // the front and the walk ends when the operators run out.
  EXPECT_EQ(parents[4], rig(e, "cpBipShadow L Calf"));
  // The operator after the walk keeps no link of the rig.
  EXPECT_EQ(HX_PE_opLink(opOf(fx->dark, 18)), nullptr);
}

TEST_F(BossParticleFx, BlueStartsOnceUntilTheGlowGoesOffAndFadesReachTheirColours) {
  EntityRec* e = rigged("phobos");
  ASSERT_NE(e, nullptr);
  BOSS_fxPhobosInit(e);
  BossEffects* fx = BOSS_fx(e);
  // Lets any fade from the build run out before the colour is read. The glow fade further down is
  // halfway at 3 seconds and complete at 6.
  runSeconds(6.0f);
  const float grey[4] = {150, 150, 150, 255};
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(colour(fx->dark, 60)[i], grey[i]);

  BOSS_fxPhobosBlueOn(e);
  EXPECT_TRUE(active(BOSS_FX_GLOW_SYSTEM));
  EXPECT_FALSE(enabled(fx->dark, 0));
  EXPECT_FALSE(enabled(fx->dark, 1));
  EXPECT_TRUE(enabled(fx->sprites, 26));
  EXPECT_EQ(fx->glow, 1);
  // A second blue while the glow is on starts nothing.
  sys(BOSS_FX_GLOW_SYSTEM)->restart = 0;
  // The restart count was set to 0 by hand just above, so a 0 afterwards proves that this call did
  // not start the system again while fx->glow was 1.
  BOSS_fxPhobosBlueOn(e);
  EXPECT_EQ(restarts(BOSS_FX_GLOW_SYSTEM), 0);
  runSeconds(6.0f);
  const float blue[4] = {30, 120, 180, 255};
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(colour(fx->dark, 60)[i], blue[i]);

  BOSS_fxPhobosGlowOff(e);
  EXPECT_FALSE(active(BOSS_FX_GLOW_SYSTEM));
  EXPECT_TRUE(enabled(fx->dark, 0));
  EXPECT_FALSE(enabled(fx->sprites, 26));
  EXPECT_EQ(fx->glow, 0);
  BOSS_fxPhobosVioletOn(e);
  // The count was still 0 from the second blue, so the 1 comes from the violet: once the glow is
  // off, a new one may start.
  EXPECT_EQ(restarts(BOSS_FX_GLOW_SYSTEM), 1);
  // Operator 26 belongs to the blue glow only; violet uses the same glow system but leaves it
  // disabled.
  EXPECT_FALSE(enabled(fx->sprites, 26));
  runSeconds(6.0f);
  const float violet[4] = {150, 95, 180, 255};
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(colour(fx->dark, 60)[i], violet[i]);

  // Copied as a value before the fade begins, because colour() points at floats the fade
  // overwrites.
  const float from = colour(fx->sprites, 90)[0];
  BOSS_fxPhobosGlowFade(e, 10, 20, 30, 40);
  runSeconds(3.0f);
  // Halfway in time is halfway in value: a start of 90 would give (90 + 10) / 2 = 50. The
  // tolerance of 1 leaves room for the step size.
  EXPECT_NEAR(colour(fx->sprites, 90)[0], (from + 10.0f) * 0.5f, 1.0f);
  runSeconds(3.0f);
  const float glow[4] = {10, 20, 30, 40};
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(colour(fx->sprites, 90)[i], glow[i]);
}

TEST_F(BossParticleFx, TheWhirlwindOverABlueGlowSkipsTheBlueButWhitensTheShroudAndRises) {
  EntityRec* e = rigged("phobos");
  ASSERT_NE(e, nullptr);
  BOSS_fxPhobosInit(e);
  BossEffects* fx = BOSS_fx(e);
  BOSS_fxPhobosBlueOn(e);
  sys(BOSS_FX_GLOW_SYSTEM)->restart = 0;
  BOSS_fxPhobosWhirlwindOn(e);
  // The whirlwind does not restart a glow that is already on.
  EXPECT_EQ(restarts(BOSS_FX_GLOW_SYSTEM), 0);
  EXPECT_EQ(fx->glow, 1);
  EXPECT_TRUE(active(fx->dark));
  EXPECT_TRUE(active(fx->sprites));
  EXPECT_TRUE(active(BOSS_FX_WHIRL_SYSTEM));
  EXPECT_FALSE(enabled(fx->dark, 3));
  // Blue had disabled operators 0 and 1. The whirlwind brings back 1 and leaves 0 off.
  EXPECT_TRUE(enabled(fx->dark, 1));
  EXPECT_FALSE(enabled(fx->dark, 0));
  HX_MTXLINK* whirl = HX_PE_opLink(opOf(BOSS_FX_WHIRL_SYSTEM, 0));
  ASSERT_NE(whirl, nullptr);
  runSeconds(3.0f);
  // x and y stay at the boss's position while only z climbs: between 1 and 20 after 3 seconds,
  // exactly 20 after 6.
  EXPECT_NEAR(whirl->local.m[3][0], 1.0f, 1e-5f);
  EXPECT_NEAR(whirl->local.m[3][1], 2.0f, 1e-5f);
  EXPECT_GT(whirl->local.m[3][2], 1.0f);
  EXPECT_LT(whirl->local.m[3][2], 20.0f);
  runSeconds(3.0f);
  EXPECT_FLOAT_EQ(whirl->local.m[3][2], 20.0f);
  // The shroud ends white rather than at the blue of 30, 120, 180, so its fade runs although the
  // blue start was skipped.
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(colour(fx->dark, 60)[i], 255.0f);

  BOSS_fxPhobosWhirlwindOff(e);
  EXPECT_FALSE(active(BOSS_FX_WHIRL_SYSTEM));
  EXPECT_FALSE(active(fx->dark));
  // The reverse of the initial state, where operator 3 is off: it is disabled while the shroud is
  // on and enabled once it stops.
  EXPECT_TRUE(enabled(fx->dark, 3));
}

TEST_F(BossParticleFx, TheSwitchesOfTheTable) {
  EntityRec* e = rigged("phobos");
  ASSERT_NE(e, nullptr);
  BOSS_fxPhobosInit(e);
  BossEffects* fx = BOSS_fx(e);
  BOSS_fxPhobosOn(e);
  EXPECT_TRUE(active(fx->dark) && active(fx->sprites));
  EXPECT_FALSE(enabled(fx->dark, 3));
  BOSS_fxPhobosOff(e);
  // endRequested is read directly because active() is also false for a system that never started.
  EXPECT_TRUE(sys(fx->dark)->endRequested && sys(fx->sprites)->endRequested);
  EXPECT_TRUE(enabled(fx->dark, 3));
  BOSS_fxPhobosSweepOn(e);
  // The sweep swaps the two operators: 24 goes off while 30 is on, and the end of the sweep swaps
  // them back.
  EXPECT_FALSE(enabled(fx->sprites, 24));
  EXPECT_TRUE(enabled(fx->sprites, 30));
  BOSS_fxPhobosSweepOff(e);
  EXPECT_TRUE(enabled(fx->sprites, 24));
  EXPECT_FALSE(enabled(fx->sprites, 30));
  BOSS_fxPhobosHorHitOn(e);
  EXPECT_TRUE(active(fx->horHit));
  BOSS_fxPhobosHorHitOff(e);
  EXPECT_TRUE(sys(fx->horHit)->endRequested);
  // Blue goes first so that the beam has a glow to switch off.
  BOSS_fxPhobosBlueOn(e);
  BOSS_fxPhobosBeamOn(e);
  EXPECT_FALSE(active(BOSS_FX_GLOW_SYSTEM));
  EXPECT_TRUE(enabled(fx->dark, 2));
  EXPECT_EQ(g_pfx.status, 1);
  BOSS_fxPhobosBeamOff(e);
  EXPECT_FALSE(enabled(fx->dark, 2));
  EXPECT_EQ(fx->glow, 0);
  EXPECT_TRUE(enabled(fx->dark, 0));
  EXPECT_EQ(g_pfx.status, 0);
}

TEST_F(BossParticleFx, TheShroudWorksOnBothBosses) {
  EntityRec* phobos = rigged("phobos");
  EntityRec* diemos = rigged("diemos");
  ASSERT_TRUE(phobos && diemos);
  BOSS_fxPhobosInit(phobos);
  BOSS_fxDiemosInit(diemos);
  BossEffects* d = BOSS_fx(diemos);
  ASSERT_NE(d, nullptr);
  ASSERT_GE(d->dark, 0);
  ASSERT_GE(d->sprites, 0);
  // Each boss owns its own systems, so switching one shroud leaves the other alone.
  EXPECT_NE(d->dark, BOSS_fx(phobos)->dark);
  // Diemos: both attached to the root, operator 20 of each on the pelvis;
  // nothing started.
  for (int32_t s : {d->dark, d->sprites}) {
    EXPECT_EQ(sys(s)->link.parent, MODEL_getRootLink(ext(diemos)->model));
    EXPECT_EQ(parentOf(s, 20), rig(diemos, "cpBipDeimos Pelvis"));
    EXPECT_FALSE(active(s));
  }
  for (EntityRec* e : {phobos, diemos}) {
    BossEffects* fx = BOSS_fx(e);
    BOSS_fxShroudOn(e);
    EXPECT_TRUE(active(fx->dark) && active(fx->sprites));
    BOSS_fxShroudOff(e);
    EXPECT_TRUE(sys(fx->dark)->endRequested && sys(fx->sprites)->endRequested);
  }
  // Read now, because the free drops the effects record that d points to.
  const int32_t top = d->top;
  BOSS_fxDiemosFree(diemos);
  EXPECT_EQ(BOSS_fx(diemos), nullptr);
  EXPECT_EQ(HX_PE_groupFind(engine_, static_cast<uint16_t>(top)), nullptr);
}

TEST_F(BossParticleFx, BeamHitsComeFromThePlayersColliderAndTheFreeTakesItBack) {
  struct Case {
    bool group;
    bool player;
    int32_t hits;
  } const cases[] = {{true, true, 3}, {true, false, 0}, {false, true, 0}};
  for (const Case& c : cases) {
    g_pfx.haveBeam = c.group;
    // Set on every turn because the reset at the end of the loop clears it. It is 3 in all cases,
    // so an expected 0 has to come from the missing group or player.
    g_pfx.hits = 3;
    if (c.player) scriptPlayer();
    EntityRec* e = rigged("phobos");
    ASSERT_NE(e, nullptr);
    BOSS_fxPhobosInit(e);
    EXPECT_EQ(BOSS_fxPhobosBeamHits(e), c.hits) << c.group << c.player;
    if (c.group && c.player) {
      EXPECT_EQ(g_pfx.collider, &g_pfx.playerShape);
      EXPECT_FLOAT_EQ(g_pfx.colliderArgs[2], 1.0f);
      EXPECT_FLOAT_EQ(g_pfx.colliderArgs[3], 0.01f);
    }
    // Kept for comparing with the matrix that the free removes. Without the group no matrix was
    // added, and both stay null.
    const MTX* origin = g_pfx.refMatrix;
    BOSS_fxPhobosFree(e);
    EXPECT_EQ(BOSS_fx(e), nullptr);
    EXPECT_EQ(g_pfx.removedMatrix, c.group ? origin : nullptr);
    EXPECT_EQ(g_pfx.removedCollider, c.group && c.player ? &g_pfx.playerShape : nullptr);
    // The boss is gone after this, so the list is emptied too, or TearDown would free effects on a
    // dead entity.
    killAll();
    bosses_.clear();
    g_pfx = PfxLibrary();
    if (lua_State* L = SCRIPT_lock()) {
      lua_pushnil(L);
      lua_setglobal(L, "player1");
    }
    SCRIPT_unlock();
  }
}

TEST_F(BossParticleFx, TheLightMovesToALimbWithItsNeighbours) {
  EntityRec* e = rigged("phobos");
  ASSERT_NE(e, nullptr);
  BOSS_fxPhobosInit(e);
  BossEffects* fx = BOSS_fx(e);
  // The base fields describe operator 25 and the light fields operator 24, as offsets in row 3 of
  // each local matrix.
  struct Case {
    int32_t limb;
    float baseZ, lightZ, lightX, lightY, glowZ;
    const char* baseFollows;
  } const cases[] = {
      {BOSS_LIMB_PHOB_HEAD, 0.3f, -0.06f, 0.0f, 0.0f, 0.3f, "cpBipPhob Spine1"},
      {BOSS_LIMB_SHADOW_HEAD, 0.1f, -0.01f, 0.0f, 0.0f, 0.3f, "cpBipShadow Head"},
      {BOSS_LIMB_SHADOW_L_HAND, 0.1f, -0.2f, 1.0f, -1.1f, 0.0f, "cpBipPhob Spine1"},
      {BOSS_LIMB_SHADOW_R_HAND, 0.1f, -0.2f, 1.0f, -1.1f, 0.0f, "cpBipPhob Spine1"},
      {BOSS_LIMB_SHADOW_L_FOOT, 0.1f, -0.2f, 0.0f, 0.0f, 0.3f, "cpBipPhob Spine1"},
  };
  // All cases move the light on the same effects, so each must also undo the one before. The foot
  // expects x and y of 0 right after the right hand left 1 and -1.1, and the left hand expects the
  // base back on Spine1 after the shadow head took it.
  for (const Case& c : cases) {
    HX_MTXLINK* limb = BOSS_fxPhobosLimb(e, c.limb);
    ASSERT_NE(limb, nullptr);
    BOSS_fxPhobosLightLimb(e, limb);
    HX_MTXLINK* light = HX_PE_opLink(opOf(fx->sprites, 24));
    HX_MTXLINK* base = HX_PE_opLink(opOf(fx->sprites, 25));
    EXPECT_EQ(light->parent, limb) << c.limb;
    EXPECT_EQ(base->parent, rig(e, c.baseFollows)) << c.limb;
    EXPECT_FLOAT_EQ(base->local.m[3][2], c.baseZ) << c.limb;
    EXPECT_FLOAT_EQ(light->local.m[3][2], c.lightZ) << c.limb;
    EXPECT_FLOAT_EQ(light->local.m[3][0], c.lightX) << c.limb;
    EXPECT_FLOAT_EQ(light->local.m[3][1], c.lightY) << c.limb;
  }
}

TEST_F(BossParticleFx, AMissingFileOrAMissingBossLeavesEverySwitchHarmless) {
  // SetUp has copied the file already, so it is removed before the build looks for it.
  std::filesystem::remove(path("FX/phobos.pea"));
  EntityRec* e = rigged("phobos");
  ASSERT_NE(e, nullptr);
  BOSS_fxPhobosInit(e);
  BossEffects* fx = BOSS_fx(e);
  // The build still makes a record when the file is missing; the ids in it are -1.
  ASSERT_NE(fx, nullptr);
  EXPECT_EQ(fx->dark, -1);
  EXPECT_EQ(fx->sprites, -1);
  using Switch = void (*)(EntityRec*);
  // No values are checked inside the loop: each switch only has to return, first with ids of -1
  // and then with no boss at all.
  for (Switch s : {BOSS_fxPhobosOn, BOSS_fxPhobosOff, BOSS_fxPhobosBlueOn, BOSS_fxPhobosVioletOn,
                   BOSS_fxPhobosGlowOff, BOSS_fxPhobosBeamOn, BOSS_fxPhobosBeamOff, BOSS_fxPhobosSweepOn,
                   BOSS_fxPhobosSweepOff, BOSS_fxPhobosWhirlwindOn, BOSS_fxPhobosWhirlwindOff,
                   BOSS_fxPhobosHorHitOn, BOSS_fxPhobosHorHitOff, BOSS_fxShroudOn, BOSS_fxShroudOff}) {
    s(e);
    s(nullptr);
  }
  BOSS_fxPhobosLightLimb(nullptr, nullptr);
  EXPECT_EQ(BOSS_fxPhobosBeamHits(nullptr), 0);
  BOSS_fxPhobosFree(nullptr);
  // The record has to go even though no group was loaded for it.
  BOSS_fxPhobosFree(e);
  EXPECT_EQ(BOSS_fx(e), nullptr);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
