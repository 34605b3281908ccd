/*
 * Drives a player model across small collision strips and checks the context actions that tagged
 * surfaces offer. A strip is built in memory, written to a level file and opened as the current
 * level; each step then syncs the frame, moves the model and updates its world collision, which is
 * where contacts with the surface arise. The prompt's messages land in g_hud through two handlers,
 * and g_held stands in for the pad. Later tests call the requirement checks, the action table and
 * the action start directly, without a level.
 */
#include "game/player/context.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game/combat/contact.h"
#include "game/combat/worldcoll.h"
#include "game/combat_fixture.h"
#include "game/player/magic.h"
#include "game/player/player.h"
#include "game/player/update.h"
#include "shell/msg/msg.h"
#include "shell/msg/sysmsg.h"
#include "streamfile.h"
#include "wcd_writer.h"
#include "world/collision/wcoll.h"

namespace EMBER_TEST_FILE {

namespace {

constexpr int32_t kPlayerKind = 1;

// A record of one prompt message. Removals carry no arguments and are stored as {0, -1}, so
// count(0, -1) counts them without matching a set message, whose shown value is 0 or 1 in these
// tests.
struct HudCall {
  int32_t action;
  int32_t shown;  // -1: a removal
};
std::vector<HudCall> g_hud;
// Where the player was last located when the prompt was removed.
CombatEntity* g_watched = nullptr;
VEC3 g_locatedAtRemoval = {};

// Argument 0 is the pointer of the declared signature and is skipped; 1 and 2 are the action and
// whether it is shown.
int onSetContext(MsgHandle, MsgHandlerHandle, MsgWord* args) {
  g_hud.push_back({MSG_argInt(args, 1), MSG_argInt(args, 2)});
  return 0;
}
int onRemoveContext(MsgHandle, MsgHandlerHandle, MsgWord*) {
  g_hud.push_back({0, -1});
  // Copied here because the jump test needs the position from which the jump was computed, not
  // where the player stands once the step has returned.
  if (g_watched) g_locatedAtRemoval = g_watched->ext->worldCollide->located;
  return 0;
}
// Returned by the pad reader that SetUp installs. It is a global because a lambda without captures
// can reach it, and it is zeroed for each test.
uint32_t g_held = 0;

// A strip of squares along x, one unit each, at height 0; the square named
// carries the surface, and the vertices from column `dropFrom` on lie at
// `dropZ`.
WcdMesh strip(int32_t squares, int32_t tagged, const char* key, int32_t dropFrom = 99, float dropZ = 0.0f) {
  // WCD_gridMesh gives two triangles per square, so square 4 owns triangles 8 and 9 and spans x =
  // 4 to 5. Vertices lie in two rows of squares + 1, three floats each: with 8 squares, column 5
  // of the second row is vertex 14 and its height is float 44. The default dropFrom of 99 lies
  // past the last column, so the strip stays flat.
  WcdMesh m = WCD_gridMesh(squares, 1, 1.0f);
  m.triangles[2 * tagged].items.push_back(WCD_surface(key, 0));
  m.triangles[2 * tagged + 1].items.push_back(WCD_surface(key, 0));
  for (int32_t j = 0; j < 2; ++j)
    for (int32_t i = dropFrom; i <= squares; ++i) m.vertices[3 * (i + j * (squares + 1)) + 2] = dropZ;
  return m;
}

// Fixture that owns the levels and collision states it hands out as raw pointers. Both vectors
// hold unique_ptrs, so the objects keep their addresses when a test opens another level or spawns
// another player and the vector grows.
class Context : public CombatUp {
 protected:
  void SetUp() override {
    CombatUp::SetUp();
    // A fatal assertion in the base leaves just the base function, so without this check the rest
    // would run on a half-built fixture.
    if (HasFatalFailure()) return;
    writeCharacter("walker", {{"COLL:body", {0, 0, 0}, 2, 0.3f, 2.0f, 0.0f, {}}});
    g_hud.clear();
    g_held = 0;
    // The messages are declared before handlers are attached to them by name. Both are immediate,
    // and the tests read g_hud straight after a step without draining a queue.
    MSG_declare("HUD_SET_CONTEXT", nullptr, MSG_SIGNATURE(MSG_PARAM_POINTER, MSG_PARAM_INT, MSG_PARAM_INT, 0),
                MSG_IMMEDIATE);
    MSG_declare("HUD_REMOVE_CONTEXT", nullptr, MSG_SIGNATURE(0, 0, 0, 0), MSG_IMMEDIATE);
    MSG_addHandler(onSetContext, "HUD_SET_CONTEXT", 0);
    MSG_addHandler(onRemoveContext, "HUD_REMOVE_CONTEXT", 0);
    ECOLL_worldInit();
    g_clockTiming.rate = 60.0f;
    g_clockTiming.step = 1.0f / 60.0f;
    g_clockTiming.step60 = 1.0f;
    PLAYER_setContextPadReader([](int32_t) { return g_held; });
    // Comes last, when collision, clock and pad reader are in place; TearDown begins with the
    // matching shutdown.
    PLAYER_contextInit();
  }
  void TearDown() override {
    PLAYER_contextShutdown();
    PLAYER_setContextPadReader(nullptr);
    MSG_removeHandler(onSetContext, "HUD_SET_CONTEXT");
    MSG_removeHandler(onRemoveContext, "HUD_REMOVE_CONTEXT");
    // The data blocks were allocated in player(), so they are released here. The magic goes first,
    // while the block is still attached to the entity, and classData is cleared afterwards so that
    // the base teardown finds no dangling pointer.
    for (CombatEntity* p : players_) {
      if (PlayerDataBlock* d = PLAYER_data(p->rec)) {
        MAGIC_free(p->rec);
        MEM_free(d);
        p->ext->classData = nullptr;
      }
    }
    // The current level is unset before the levels are closed, so no closed level stays current.
    ECOLL_setCurrentLevel(nullptr);
    for (auto& level : levels_) ECOLL_closeLevelCollision(nullptr, level.get());
    ECOLL_worldShutdown();
    ECOLL_contactShutdown();
    CombatUp::TearDown();
  }

  // Each call rewrites the same level.wcd, and the map name is stored without the extension.
  // Levels opened earlier in a test stay open until TearDown; the newest becomes the current one.
  EcollLevel* openLevel(const WcdMesh& mesh) {
    EXPECT_EQ(TOOLS_writeFile(path("level.wcd").c_str(), WCD_build(mesh)), 1);
    LocationBlock* location = reinterpret_cast<LocationBlock*>(&location_);
    std::snprintf(location->map, sizeof location->map, "%s", path("level").c_str());
    levels_.push_back(std::make_unique<EcollLevel>());
    EcollLevel* level = levels_.back().get();
    *level = {};
    ECOLL_openLevelCollision(location, level);
    EXPECT_NE(level->mesh, nullptr);
    ECOLL_setCurrentLevel(level);
    return level;
  }

  // A player under pad 0 at (x, y), facing +x (its y axis along -x).
  CombatEntity* player(float x, float y) {
    CombatEntity* e = spawn("walker", kPlayerKind, x, y);
    if (!e) return nullptr;
    e->cls.stateCount = PSB_COUNT;
    for (int32_t i = 0; i < PSB_COUNT; ++i) e->cls.stateNames[i] = PLAYER_stateBitName(i);
    e->rec->flags |= ENTITY_LIVE;
    auto* d = static_cast<PlayerDataBlock*>(MEM_alloc(sizeof(PlayerDataBlock), MEM_ZERO_FILL));
    d->padIndex = 0;
    // Bits 1, 2 and 3: weapon kinds are stored as 1 << kind, so bit 0 is unused by a weapon.
    d->ownedWeapons = 0xe;
    e->ext->classData = d;
    e->ext->state = PSTATE_STAND;
    states_.push_back(std::make_unique<WorldCollideState>());
    std::memset(states_.back().get(), 0, sizeof(WorldCollideState));
    e->ext->worldCollide = states_.back().get();
    MTX& m = MODEL_getRootLink(e->ext->model)->local;
    // Rotates the root a quarter turn: the x axis becomes (0, 1) and the y axis (-1, 0). The front
    // is the negative y axis, hence the player looks along +x, towards the tagged square.
    m.m[0][0] = 0, m.m[0][1] = 1;
    m.m[1][0] = -1, m.m[1][1] = 0;
    setAt(e, {x, y, 0});
    // Gives the collision state its starting position before the first step moves the model.
    ECOLL_worldUpdate(e->rec);
    players_.push_back(e);
    return e;
  }
  static VEC3 at(CombatEntity* e) {
    const MTX& m = MODEL_getRootLink(e->ext->model)->local;
    return {m.m[3][0], m.m[3][1], m.m[3][2]};
  }
  static void setAt(CombatEntity* e, const VEC3& p) {
    MTX& m = MODEL_getRootLink(e->ext->model)->local;
    m.m[3][0] = p.x;
    m.m[3][1] = p.y;
    m.m[3][2] = p.z;
    HX_mtxLinkUpdate(MODEL_getRootLink(e->ext->model));
  }
  // One frame: the frame sync, then a step along +x.
  static void stepX(CombatEntity* e, float dx) {
    // The sync comes before the move, so contacts made by this step are still unaged when it
    // returns. Tests about the prompt's lifetime rely on that and call SYS_frameSync themselves.
    SYS_frameSync();
    const VEC3 p = at(e);
    setAt(e, {p.x + dx, p.y, p.z});
    ECOLL_worldUpdate(e->rec);
  }
  // Walks in steps of 0.1 until the state leaves standing or `steps` ran.
  static void walkInto(CombatEntity* e, int32_t steps) {
    // The state is checked before each step, so the walk ends on the very step that started an
    // action, with the model left where that step put it.
    for (int32_t i = 0; i < steps && e->ext->state == PSTATE_STAND; ++i) stepX(e, 0.1f);
  }
  static int32_t count(int32_t action, int32_t shown) {
    int32_t n = 0;
    for (const HudCall& c : g_hud) n += c.action == action && c.shown == shown;
    return n;
  }
  WcollSurface* surface(const char* key) {
    // Packs the first four characters into the key, so key needs at least four. The 0.0f matches
    // the value that strip() gives its surfaces.
    return WCOLL_findSurface(ECOLL_currentLevel()->mesh, WCOLL_KEY(key[0], key[1], key[2], key[3]), 0.0f);
  }
  static bool surfaceOnFor(CombatEntity* e, const WcollSurface* s) {
    // Each surface has a bit in the mask of the player's own collision state, so a surface can be
    // switched off for one player and still block another.
    return (e->ext->worldCollide->activeMask & s->bit) != 0;
  }

  std::vector<std::unique_ptr<EcollLevel>> levels_;
  std::vector<std::unique_ptr<WorldCollideState>> states_;
  std::vector<CombatEntity*> players_;
};

TEST_F(Context, HoldingTheActionBeforeTheEdgeJumpsAtOnceWithoutAPrompt) {
  openLevel(strip(8, 4, "jump"));
  CombatEntity* p = player(3.2f, 0.5f);
  g_held = CONTEXT_HELD_MASK;
  g_watched = p;
  // Up to 20 steps would carry the player from 3.2 to 5.2, well past the edge at 4, so the walk
  // ends early if the jump starts.
  walkInto(p, 20);
  g_watched = nullptr;
  ASSERT_EQ(p->ext->state, PSTATE_CONTEXT_JUMP);
  EXPECT_EQ(count(1, 1), 0);  // the prompt never showed
  EXPECT_EQ(count(1, 0), 1);
  EXPECT_EQ(count(0, -1), 1);
  // The jump aims at the nearest point of the edge x = 4, straight ahead.
  const float dist = 4.0f - g_locatedAtRemoval.x;
  EXPECT_GT(dist, 0.0f);
  // The speed shrinks as the distance to the edge grows: 0.3 away gives (3.5 - 0.3) / 30, about
  // 0.107.
  EXPECT_NEAR(PLAYER_data(p->rec)->jumpForwardSpeed, (3.5f - dist) / 30.0f, 1e-3f);
  const MTX& m = MODEL_getRootLink(p->ext->model)->local;
  EXPECT_NEAR(m.m[1][0], -1.0f, 1e-5f);  // y points back from the edge
  EXPECT_NEAR(m.m[2][2], 1.0f, 1e-5f);
  // The surface no longer blocks this player; leaving it (code 3) switches
  // it back on, entering (code 1) does not.
  WcollSurface* s = surface("jump");
  ASSERT_NE(s, nullptr);
  EXPECT_FALSE(surfaceOnFor(p, s));
  PLAYER_jumpSurface(p->rec, s, WCOLL_SURF_ENTER);
  EXPECT_FALSE(surfaceOnFor(p, s));
  PLAYER_jumpSurface(p->rec, s, WCOLL_SURF_LEAVE);
  EXPECT_TRUE(surfaceOnFor(p, s));
}

TEST_F(Context, ThePromptGoesTwoFramesAfterTheLastContact) {
  openLevel(strip(8, 4, "jump"));
  CombatEntity* p = player(3.2f, 0.5f);
  // Twelve steps would take the player from 3.2 to 4.4 if nothing stopped it, enough to touch the
  // edge at 4. With g_held at 0 the prompt shows but the player keeps standing.
  for (int i = 0; i < 12; ++i) stepX(p, 0.1f);
  ASSERT_GE(count(1, 1), 1);
  EXPECT_EQ(p->ext->state, PSTATE_STAND);
  EXPECT_EQ(PLAYER_contextListedCount(), 1);
  // No more contacts: the frame after the last one keeps the prompt.
  const size_t shown = g_hud.size();
  SYS_frameSync();
  EXPECT_EQ(PLAYER_contextListedCount(), 1);
  EXPECT_EQ(g_hud.size(), shown);
  SYS_frameSync();
  EXPECT_EQ(PLAYER_contextListedCount(), 0);
  ASSERT_GT(g_hud.size(), shown);
  EXPECT_EQ(g_hud.back().shown, -1);
  SYS_frameSync();
  EXPECT_EQ(count(0, -1), 1);  // once
}

TEST_F(Context, ABusyPlayerGetsNoPrompt) {
  struct Case {
    const char* what;
    int32_t state;
    uint32_t flags;
  } cases[] = {
      {"scripted animation", PSTATE_SCRIPTED_ANIM, 0},
      {"context jump", PSTATE_CONTEXT_JUMP, 0},
      {"killing move offered", PSTATE_STAND, PLAYER_GF_KILL_OFFERED},
  };
  openLevel(strip(8, 4, "jump"));
  // The cases share one level but each spawns a fresh player, so nothing listed for an earlier one
  // can hide a prompt.
  for (const Case& c : cases) {
    g_hud.clear();
    CombatEntity* p = player(3.2f, 0.5f);
    p->ext->state = c.state;
    p->ext->gameFlags |= c.flags;
    EXPECT_EQ(PLAYER_canUseContext(p->rec), 0) << c.what;
    for (int i = 0; i < 12; ++i) stepX(p, 0.1f);
    EXPECT_TRUE(g_hud.empty()) << c.what;
    EXPECT_EQ(PLAYER_contextListedCount(), 0) << c.what;
    // Undoing just the tested condition must make the player eligible again, which shows that this
    // condition was what refused it.
    p->ext->state = PSTATE_STAND;
    p->ext->gameFlags &= ~c.flags;
    EXPECT_EQ(PLAYER_canUseContext(p->rec), 1) << c.what;
    setAt(p, {0.5f, 0.5f, 0});  // out of the way of the next case
    ECOLL_worldUpdate(p->rec);
  }
}

TEST_F(Context, ADropNeedsAFaceFallingAwayFromTheLedge) {
  // Column 5 and beyond lie at farZ, so the tagged square runs from height 0 at x = 4 to farZ at x
  // = 5. At -0.5 it falls away and action 2 is offered; at 0.5 it rises and is not.
  struct Case {
    float farZ;
    bool offered;
  } cases[] = {{-0.5f, true}, {0.5f, false}};
  for (const Case& c : cases) {
    g_hud.clear();
    ECOLL_setCurrentLevel(nullptr);
    openLevel(strip(8, 4, "drop", 5, c.farZ));
    CombatEntity* p = player(3.2f, 0.5f);
    for (int i = 0; i < 12; ++i) stepX(p, 0.1f);
    EXPECT_EQ(count(2, 1) > 0, c.offered) << c.farZ;
    EXPECT_EQ(p->ext->state, PSTATE_STAND);
  }
}

TEST_F(Context, HoldingTheActionAtALedgeDropsOffIt) {
  openLevel(strip(8, 4, "drop", 5, -0.5f));
  CombatEntity* p = player(3.2f, 0.5f);
  g_held = CONTEXT_HELD_MASK;
  walkInto(p, 20);
  ASSERT_EQ(p->ext->state, PSTATE_CONTEXT_JUMP);
  EXPECT_EQ(count(2, 0), 1);
  EXPECT_EQ(count(2, 1), 0);
  // Unlike the horizontal jump, the drop's speed does not depend on the distance to the edge: 2.5
  // / 30 is about 0.083.
  EXPECT_NEAR(PLAYER_data(p->rec)->jumpForwardSpeed, 2.5f / 30.0f, 1e-4f);
  // The perpendicular of the ledge the player faces: it looks along +x.
  const MTX& m = MODEL_getRootLink(p->ext->model)->local;
  EXPECT_NEAR(m.m[1][0], -1.0f, 1e-5f);
  EXPECT_NEAR(m.m[1][1], 0.0f, 1e-5f);
}

// Adds nothing to the fixture; it gives the tests that need no level a suite name of their own.
class ContextTests : public Context {};

TEST_F(ContextTests, LevelWeaponMagicAndItemTests) {
  CombatEntity* e = player(0.5f, 0.5f);
  EntityRec* p = e->rec;
  PlayerDataBlock* d = PLAYER_data(p);
  // Kind 13 is measured against weaponLevels[0] and kind 14 against weaponLevels[1]. In the second
  // row the axe's 1 is below the required 2, so the sword's 4 does not help.
  struct LevelCase {
    int32_t kind, level, sword, axe;
    int expected;
  } levels[] = {
      {14, -1, 0, 0, 1},  // a negative level always passes
      {14, 2, 4, 1, 0},   // the axe's level counts, not the sword's
      {14, 2, 0, 2, 1},
      {13, 3, 2, 4, 0},
      {5, 4, 0, 0, 1},    // not a weapon kind
  };
  for (const LevelCase& c : levels) {
    d->weaponLevels[0] = c.sword;
    d->weaponLevels[1] = c.axe;
    EXPECT_EQ(PLAYER_contextLevelOk(p, c.kind, c.level), c.expected) << c.kind << " " << c.level;
  }

  // Kind 11 passes with nothing owned, while 12, 13 and 15 pass with bits 2, 1 and 3. Kinds 16, 18
  // and 19 are refused even with all three weapons (0xe).
  struct WeaponCase {
    uint32_t owned;
    int32_t kind;
    int expected;
  } weapons[] = {{0, 11, 1}, {0, 12, 0}, {1u << 2, 12, 1}, {1u << 1, 13, 1}, {1u << 1, 14, 0},
                 {1u << 3, 15, 1}, {0xe, 16, 0}, {0xe, 18, 0}, {0xe, 19, 0}};
  for (const WeaponCase& c : weapons) {
    d->ownedWeapons = c.owned;
    EXPECT_EQ(PLAYER_contextWeaponOk(p, c.kind), c.expected) << c.owned << " " << c.kind;
  }

  // Magic 2 is owned throughout, so the two checks of kind 2 differ in activeMagic alone. Kind 0
  // passes with no magic active.
  d->ownedMagic = 1u << 2;
  d->activeMagic = 0;
  EXPECT_EQ(PLAYER_contextMagicOk(p, 0), 1);
  EXPECT_EQ(PLAYER_contextMagicOk(p, 2), 0);  // owned but not active
  d->activeMagic = 2;
  EXPECT_EQ(PLAYER_contextMagicOk(p, 2), 1);
  EXPECT_EQ(PLAYER_contextMagicOk(p, 3), 0);
  EXPECT_EQ(PLAYER_contextMagicOk(p, 4), 0);
  d->activeMagic = 0;

  for (int32_t id = -1; id <= 19; ++id) EXPECT_EQ(PLAYER_contextItemOk(p, id), id >= 1 && id <= 18) << id;
}

TEST_F(ContextTests, OneContextModelPerFrame) {
  CombatEntity* e = player(0.5f, 0.5f);
  // Two distinct addresses serve as identities; the test compares them and reads no entity through
  // them. No frame sync runs between the claims, so the second must lose and leave the first in
  // contextModel.
  EntityRec* first = reinterpret_cast<EntityRec*>(&g_hud);
  EntityRec* second = reinterpret_cast<EntityRec*>(&g_held);
  EXPECT_EQ(PLAYER_claimContext(e->rec, first), 1);
  EXPECT_EQ(PLAYER_claimContext(e->rec, second), 0);
  EXPECT_EQ(PLAYER_data(e->rec)->contextModel, first);
}

TEST_F(ContextTests, TheRowsByNameAndId) {
  EXPECT_EQ(PLAYER_contextActionCount(), 19);
  // Ids run from 0 to 18, so 19 and -1 are the nearest misses on either side. A state of -1 marks
  // a row that sets no state.
  struct Case {
    const char* name;
    int32_t id, state, animation;
  } cases[] = {{"Undefined", 0, -1, 0},  {"Jump Horizontal", 1, 20, 23}, {"Slash", 3, 5, 0},
               {"Rope Slide", 12, 41, 56}, {"Save Game", 15, 49, 29},    {"Ready", 18, 42, 27}};
  for (const Case& c : cases) {
    const ContextActionRow* row = PLAYER_contextActionByName(c.name);
    ASSERT_NE(row, nullptr) << c.name;
    EXPECT_EQ(row, PLAYER_contextActionById(c.id));
    EXPECT_EQ(row->state, c.state);
    EXPECT_EQ(row->animation, c.animation);
  }
  EXPECT_EQ(PLAYER_contextActionByName("Fly"), nullptr);
  EXPECT_EQ(PLAYER_contextActionById(19), nullptr);
  EXPECT_EQ(PLAYER_contextActionById(-1), nullptr);
  EXPECT_STREQ(PLAYER_contextCueName(39), "Stone-Land");
  EXPECT_STREQ(PLAYER_contextCueName(40), "Wood-Land");
  EXPECT_STREQ(PLAYER_contextCueName(41), "Dirt-Land");
}

TEST_F(ContextTests, DoContextSetsTheRowsStateAndKneelingEndsTheScriptedMagic) {
  CombatEntity* e = player(0.5f, 0.5f);
  EntityRec* p = e->rec;
  PLAYER_doContext(p, 3);  // "Slash": state 5, no animation
  EXPECT_EQ(e->ext->state, PSTATE_FREE_SWIPE);
  // Row 0 has state -1, so the state set by the previous call must survive.
  PLAYER_doContext(p, 0);  // no state
  EXPECT_EQ(e->ext->state, PSTATE_FREE_SWIPE);
  MAGIC_playerSetup(p);
  // Gives the player blood to spend before the script starts the magic; the assertion below makes
  // sure there is an active magic for kneeling to end.
  PLAYER_data(p)->blood = 5.0f;
  PLAYER_data(p)->bloodMax = PLAYER_data(p)->bloodLimit = 10.0f;
  MAGIC_startByScript(p);
  ASSERT_EQ(PLAYER_data(p)->activeMagic, MAGIC_HERC);
  PLAYER_doContext(p, 15);  // "Save Game": kneels
  EXPECT_EQ(e->ext->state, PSTATE_KNEEL);
  EXPECT_EQ(PLAYER_data(p)->activeMagic, MAGIC_NONE);
  EXPECT_EQ(MAGIC_record(p)->scripted, 0);
}

}  // namespace

namespace {

// Starting the module again keeps one handler per surface message and lists
// nobody.
TEST_F(Context, StartingAgainKeepsOneHandlerAndNoListedPlayer) {
  openLevel(strip(8, 4, "jump"));
  CombatEntity* p = player(3.2f, 0.5f);
  // Stops at the first prompt message, so the player is listed and still in contact when the
  // module is started again.
  for (int i = 0; i < 12 && g_hud.empty(); ++i) stepX(p, 0.1f);
  ASSERT_EQ(PLAYER_contextListedCount(), 1);
  PLAYER_contextInit();
  EXPECT_EQ(PLAYER_contextListedCount(), 0);
  g_hud.clear();
  stepX(p, 0.1f);
  // One step yields one set message for action 1 and one for action 0. A second handler left by
  // the restart would handle the same contact twice.
  EXPECT_EQ(count(1, 1), 1);
  EXPECT_EQ(count(0, 1), 1);
  // The prompt goes at the second sync after the last contact; the third shows that the removal is
  // not repeated.
  SYS_frameSync();
  SYS_frameSync();
  SYS_frameSync();
  EXPECT_EQ(count(0, -1), 1);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
