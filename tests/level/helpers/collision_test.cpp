// Collision helpers: boxes and spheres that stop fixture characters walking
// through the entity collision while closed, by their hollow and player
// safe point options; the gates' wall effects through recorded front slots,
// the effect table, dormancy, and the magic cylinder in a real particle
// engine.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "game/combat/contact.h"
#include "game/main/gamestate.h"
#include "level/helpers/helper_fixture.h"
#include "render/particles/opdata.h"
#include "render/particles/particles.h"
#include "script/se/command.h"
#include "world/collision/shapeset.h"

namespace EMBER_TEST_FILE {

namespace {

// These are the type values walk() hands to CombatUp::spawn. The distinction matters for the safe
// point option, which lets the player pass a closed gate and still stops an enemy.
constexpr int32_t kColEnemy = 2;
constexpr int32_t kColPlayer = 1;

// The front hooks are captureless lambdas turned into plain function pointers, so they reach the
// fixture's log through this global. It must be set before a hook can run and stay set until the
// base teardown is done.
std::vector<std::string>* g_colFront = nullptr;
// Only the addresses of these ints are used, as distinct non-null handles for wall effects. The
// slots go round, so the ninth effect gets the address of the first again.
int g_colWalls[8];
int g_colWallCount = 0;

// %g drops trailing zeros, which the expected strings rely on: 4.0f becomes "4" and 0.5f becomes
// "0.5".
std::string colNumber(float v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

void colInstallWalls() {
  // Starting from a copy of the current hooks keeps the other slots as they were; only the three
  // wall effect slots are replaced.
  GameFrontHooks front = g_gameHooks.front;
  front.GFX_wallEffectNew = [](const MTX*, float width, float height, int32_t instant) -> GfxWallEffect* {
    g_colFront->push_back("new " + colNumber(width) + " " + colNumber(height) + " " + std::to_string(instant));
    // The handle points at an int, not at a real GfxWallEffect, so it may be passed around and
    // compared but never dereferenced.
    return reinterpret_cast<GfxWallEffect*>(&g_colWalls[g_colWallCount++ % 8]);
  };
  front.GFX_wallEffectSetMatrix = [](GfxWallEffect*, const MTX*, float width, float height) {
    g_colFront->push_back("set " + colNumber(width) + " " + colNumber(height));
  };
  front.GFX_wallEffectFadeOut = [](GfxWallEffect*) { g_colFront->push_back("fade"); };
  GAME_setFrontHooks(&front);
}

// The groups of the engine named MAGICCYLINDER, the whole tree.
int colCylinders(const HxPeGroup* g) {
  int n = 0;
  for (; g; g = g->next) {
    if (std::string(g->name) == "MAGICCYLINDER") ++n;
    // Siblings are walked by the loop and children by recursion. A null first child returns 0,
    // which ends the descent.
    n += colCylinders(g->firstChild);
  }
  return n;
}

class CollisionHelpers : public HelperUp {
 protected:
  void SetUp() override {
    g_colFront = &front_;
    g_colWallCount = 0;
    HelperUp::SetUp();
    // A fatal assertion in the base SetUp returns only from that function, so it has to be checked
    // here before anything is built on a half-made fixture.
    if (HasFatalFailure()) return;
    colInstallWalls();
    // A character: one plain body cylinder of radius 0.5.
    writeCharacter("walker", {{"COLL:body", {0, 0, 0}, 2, 0.5f, 2.0f, 0.0f, {}}});
    engine_ = HX_PE_engineCreate();
    IV_mainState.particleEngine = engine_;
    // copy_file does not create missing directories, so the target folder has to exist first.
    std::filesystem::create_directories(path("fx"));
    std::filesystem::copy_file(std::string(EMBER_TEST_DATA) + "/particles/magicCylinder.pea",
                               path("fx/magicCylinder.pea"));
  }
  // The base teardown runs while the particle engine still exists, so helpers that go away there
  // can still reach their groups. The shared pointer is cleared before the engine is destroyed, so
  // it never names a dead engine.
  void TearDown() override {
    ECOLL_contactShutdown();
    HelperUp::TearDown();
    IV_mainState.particleEngine = nullptr;
    if (engine_) HX_PE_engineDestroy(engine_);
    g_colFront = nullptr;
  }

  // A collision helper of the class at the origin in the fixture's location,
  // its effect named by its script field; its sound set.
  EntityRec* gate(const char* name, const char* cls, const char* effect) {
    // The effect goes in as a script field at creation. With a null effect the field is left out,
    // and the helper then reads back nil as its effect.
    EntityRec* g = effect ? make(name, cls, {"effect", effect}) : make(name, cls);
    if (!g) return nullptr;
    g->location = reinterpret_cast<LocationBlock*>(&location_);
    TRIGGER_updateBounds(g);
    // The bank and sound names are set so that a close has a sound to play, which plays() then
    // counts.
    run(std::string("Global.") + name + ":setSoundBankName('bank') Global." + name + ":setSoundSoundName('gate')");
    return g;
  }
  // Calls a script command directly, without an event running: one entity argument of letter 'E',
  // matched by the "E" type string. The command must answer that the script may go on to its next
  // step.
  static void command(const char* name, EntityRec* e) {
    SeArg arg = {};
    arg.letter = 'E';
    arg.v.p = e;
    SeCall call = {};
    call.argTypes = "E";
    EXPECT_EQ(SE_callCommand(SE_findCommand(name), &arg, 1, &call), SE_RESULT_NEXT) << name;
  }
  size_t plays() const {
    size_t n = 0;
    for (const leveltest::SoundEvent& s : record_.sounds) n += s.what == "play3D";
    return n;
  }
  // The Lua string is copied before the pop, because lua_tostring's pointer is only good while the
  // value is on the stack. A result that is not a string comes back as "nil".
  std::string effectOf(const char* name) {
    run(std::string("colEffect = Global.") + name + ":getEffect()");
    lua_State* L = SCRIPT_lock();
    lua_getglobal(L, "colEffect");
    const std::string got = lua_isstring(L, -1) ? lua_tostring(L, -1) : "nil";
    lua_pop(L, 1);
    SCRIPT_unlock();
    return got;
  }

  // The walker's x after one frame's move from (x, 0) by dx.
  float walk(int32_t type, float x, float dx) {
    CombatEntity* k = CombatUp::spawn("walker", type, x, 0.0f);
    EXPECT_NE(k, nullptr);
    // ASSERT_NE cannot be used in a function that returns a value, so the failure is recorded
    // above and NAN is returned instead of following a null pointer.
    if (!k) return NAN;
    MTX& m = MODEL_getRootLink(k->ext->model)->local;
    // The move is given as two positions: the previous one at x and the root matrix at x + dx. The
    // matrix change needs the link update before the volumes are refreshed from it.
    k->ext->previousPosition = {x, 0.0f, 0.0f};
    m.m[3][0] = x + dx;
    HX_mtxLinkUpdate(MODEL_getRootLink(k->ext->model));
    ECOLL_updateVolumes(k->rec);
    // The order is fixed: add the refreshed volumes to the frame, resolve, close. Resolving may
    // move the root matrix back, so x is read only afterwards.
    ECOLL_addToFrame(k->rec);
    ECOLL_resolveFrame();
    ECOLL_closeFrame();
    const float at = m.m[3][0];
    // The volumes are freed and the pointer cleared, so this walker leaves none behind for the
    // next walk and nothing refers to freed ones.
    ECOLL_freeRecord(k->ext->hitVolumes, 0);
    k->ext->hitVolumes = nullptr;
    return at;
  }

  std::vector<std::string> front_;
  HxPeEngine* engine_ = nullptr;
};

TEST_F(CollisionHelpers, AClosedGateStopsCharactersByItsOptionsAndAnOpenOneLetsThemThrough) {
  struct Case {
    const char* cls;
    const char* setup;  // script run on the helper, as h
    int32_t walker;
    float from, by;
    bool stopped;  // ends short of where it walked to
  } cases[] = {
      {"CollisionBoxClass", "", kColEnemy, -3.0f, 4.0f, true},
      {"CollisionBoxClass", "", kColPlayer, -3.0f, 4.0f, true},
      {"CollisionBoxClass", "h:setState(0)", kColEnemy, -3.0f, 4.0f, false},
      {"CollisionBoxClass", "", kColEnemy, 0.0f, 0.5f, true},
      {"CollisionBoxClass", "h:setHollow(1)", kColEnemy, 0.0f, 0.5f, false},
      {"CollisionBoxClass", "h:setPlayerSafePoint(7)", kColPlayer, -3.0f, 4.0f, false},
      {"CollisionBoxClass", "h:setPlayerSafePoint(1)", kColEnemy, -3.0f, 4.0f, true},
      {"CollisionSphereClass", "", kColEnemy, -3.0f, 4.0f, true},
      {"CollisionSphereClass", "h:setState(0)", kColPlayer, -3.0f, 4.0f, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string name = "wall" + std::to_string(n++);
    // Each case gets a helper of its own name, killed at the end of the round, so a walker meets
    // just the one gate under test.
    EntityRec* g = gate(name.c_str(), c.cls, "Shade Wall");
    ASSERT_NE(g, nullptr) << name;
    EXPECT_EQ(g->cls->typeCode, 16);
    // The box has setDimensions and the sphere does not, so the script picks the sizing call by
    // looking for the method.
    run("local h = Global." + name +
        "\nif h.setDimensions then h:setDimensions(vector(1, 1, 4)) else h:setRadius(1) end");
    // The gate is closed before the case's script runs, so h:setState(0) really opens a closed
    // gate.
    command("magicGate.close", g);
    run("local h = Global." + name + "\n" + c.setup);
    const float at = walk(c.walker, c.from, c.by);
    // A walk from -3 by 4 aims for x = 1. Ending more than 0.05 away from there counts as stopped;
    // the margin absorbs rounding.
    EXPECT_EQ(std::fabs(at - (c.from + c.by)) > 0.05f, c.stopped) << name << " at " << at;
    MSG_send(ET_KILL, g);
    upkeep();
  }
  // A shade wall shows nothing.
  EXPECT_TRUE(front_.empty());
}

TEST_F(CollisionHelpers, TheOptionsReadBackAsOneOrNil) {
  EntityRec* g = gate("opts", "CollisionBoxClass", nullptr);
  ASSERT_NE(g, nullptr);
  // The first two reads come before the setters and give nil. Then 3 and -1 both read back as 1,
  // so any of these non-zero values is stored as a plain on.
  run("local h = Global.opts\n"
      "colRead = {h:getHollow(), h:getPlayerSafePoint()}\n"
      "h:setHollow(3) h:setPlayerSafePoint(-1)\n"
      "colRead[3], colRead[4] = h:getHollow(), h:getPlayerSafePoint()\n"
      "colRead[5] = h:getEffect()");
  lua_State* L = SCRIPT_lock();
  lua_getglobal(L, "colRead");
  std::vector<std::string> got;
  // The count is fixed at 5 because the table has nil holes, which make its Lua length unreliable.
  for (int i = 1; i <= 5; ++i) {
    lua_rawgeti(L, -1, i);
    got.push_back(lua_isnil(L, -1) ? "nil" : lua_tostring(L, -1));
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  SCRIPT_unlock();
  EXPECT_EQ(got, (std::vector<std::string>{"nil", "nil", "1", "1", "nil"}));
  // The same options as the collision sees them: hollow sets ignoreInside, the safe point sets
  // enemiesOnly, and active is 0 because the gate was never closed.
  const EcollCollidable words = ECOLL_collidable(TRIGGER_collision(g));
  EXPECT_EQ(words.active, 0);
  EXPECT_EQ(words.ignoreInside, 1);
  EXPECT_EQ(words.enemiesOnly, 1);
}

TEST_F(CollisionHelpers, ClosingAClosedWallGatePlaysTheSoundAgainAndKeepsOneWallEffect) {
  EntityRec* g = gate("fire", "CollisionBoxClass", "Flame Wall");
  ASSERT_NE(g, nullptr);
  run("Global.fire:setDimensions(vector(2, 1, 4))");
  EXPECT_TRUE(front_.empty());  // a new gate shows nothing
  run("Global.fire:updateBoxSpecial()");
  EXPECT_TRUE(front_.empty());  // nothing runs to update
  command("magicGate.close", g);
  command("magicGate.close", g);
  EXPECT_EQ(plays(), 2u);
  run("Global.fire:setDimensions(vector(3, 1, 8)) Global.fire:updateBoxSpecial()");
  command("magicGate.open", g);
  // The width is twice the box's x and the height half its z: (2, 1, 4) gives 4 and 2, (3, 1, 8)
  // gives 6 and 4. The second close adds no "new", and the resize alters the running effect.
  EXPECT_EQ(front_, (std::vector<std::string>{"new 4 2 0", "set 6 4", "fade"}));
  EXPECT_EQ(ECOLL_collidable(TRIGGER_collision(g)).active, 0);
}

TEST_F(CollisionHelpers, SetEffectMatchesAnyLetterCaseStopsTheCurrentRowAndStartsNothing) {
  struct Case {
    const char* call;  // the argument text of setEffect
    const char* after;
    std::vector<std::string> front;  // after a close, then the call
  } cases[] = {
      {"'magic wall'", "Magic Wall", {"new 1 0.5 0", "fade"}},
      {"'FLAME WALL'", "Flame Wall", {"new 1 0.5 0"}},
      {"'magic cylinder'", "MAgic Cylinder", {"new 1 0.5 0", "fade"}},
      {"'Lava Wall'", "Flame Wall", {"new 1 0.5 0"}},
      {"", "Flame Wall", {"new 1 0.5 0"}},
  };
  int n = 0;
  // A different known name fades the running effect, and nothing new starts though the gate is
  // still closed. The same row, an unknown name or no argument leaves both the row and the effect
  // alone.
  for (const Case& c : cases) {
    const std::string name = "fx" + std::to_string(n++);
    // Cleared in each round because the previous case's open and kill come after its check and may
    // have logged a fade.
    front_.clear();
    EntityRec* g = gate(name.c_str(), "CollisionBoxClass", "flame wall");
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(effectOf(name.c_str()), "Flame Wall");
    command("magicGate.close", g);
    run("Global." + name + ":setEffect(" + c.call + ")");
    EXPECT_EQ(effectOf(name.c_str()), c.after) << c.call;
    EXPECT_EQ(front_, c.front) << c.call;
    command("magicGate.open", g);
    MSG_send(ET_KILL, g);
    upkeep();
  }
}

TEST_F(CollisionHelpers, AClosedGateShowsItsEffectAgainWhenItsLocationComesBack) {
  EntityRec* closed = gate("shut", "CollisionBoxClass", "Herc Wall");
  EntityRec* open = gate("ajar", "CollisionBoxClass", "Herc Wall");
  ASSERT_TRUE(closed && open);
  run("Global.shut:setState(1)");
  ASSERT_EQ(plays(), 1u);
  // Both gates go dormant, but only the closed one has an effect to fade, so the log holds a
  // single "fade".
  for (EntityRec* g : {closed, open}) MSG_send(ET_DORMANT, g);
  EXPECT_EQ(front_, (std::vector<std::string>{"new 1 0.5 0", "fade"}));
  EXPECT_EQ(ECOLL_collidable(TRIGGER_collision(closed)).active, 1);  // still closed
  for (EntityRec* g : {closed, open}) MSG_send(ET_ACTIVATE, g);
  // The effect comes back with the instant argument 1, where the close had passed 0. The open gate
  // adds no line.
  EXPECT_EQ(front_, (std::vector<std::string>{"new 1 0.5 0", "fade", "new 1 0.5 1"}));
  EXPECT_EQ(plays(), 2u);
  EXPECT_EQ(ECOLL_collidable(TRIGGER_collision(open)).active, 0);
  // Freed while closed, the effect fades.
  MSG_send(ET_KILL, closed);
  upkeep();
  EXPECT_EQ(front_.back(), "fade");
}

TEST_F(CollisionHelpers, TenClosesOfACylinderLeaveOneEffectGroupSizedByTheSphere) {
  EntityRec* g = gate("ring", "CollisionSphereClass", "MAgic Cylinder");
  ASSERT_NE(g, nullptr);
  run("Global.ring:setRadius(2)");
  EXPECT_EQ(colCylinders(engine_->firstGroup), 0);
  // Each close reuses the group that is already there; without that, ten closes would leave ten
  // groups.
  for (int i = 0; i < 10; ++i) command("magicGate.close", g);
  EXPECT_EQ(colCylinders(engine_->firstGroup), 1);
  HxPeGroup* group = nullptr;
  for (HxPeGroup* at = engine_->firstGroup; at && !group; at = at->next)
    if (std::string(at->name) == "MAGICCYLINDER") group = at;
  ASSERT_NE(group, nullptr);
  const uint16_t loud = HX_PE_systemFindIdByName(group, "loud");
  const uint16_t core = HX_PE_systemFindIdByName(group, "core");
  // An id of 0 means the name was not found, so both must be non-zero before the lookups below.
  ASSERT_TRUE(loud && core);
  HxPeOp* op = HX_PE_systemFindOp(engine_, loud, 20);
  ASSERT_NE(op, nullptr);
  // The sphere's radius was set to 2 before the first close, and the ring emitter comes out a
  // little smaller, at 1.7.
  EXPECT_FLOAT_EQ(static_cast<HxPeRingEmitter*>(op->data)->radius, 1.7f);
  EXPECT_EQ(HX_PE_systemFind(engine_, core)->active, 1);
  command("magicGate.open", g);
  // Opening only marks the two systems to end themselves; the group itself is gone after the kill
  // and the upkeep.
  EXPECT_EQ(HX_PE_systemFind(engine_, loud)->selfDestruct, 1);
  EXPECT_EQ(HX_PE_systemFind(engine_, core)->selfDestruct, 1);
  // Freed, the helper's group goes.
  MSG_send(ET_KILL, g);
  upkeep();
  EXPECT_EQ(colCylinders(engine_->firstGroup), 0);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
