/*
 * Drives the per-frame collision of characters against a level's walkable mesh. The fixture writes
 * a small generated mesh to disk, opens it as the current level and gives a spawned character its
 * own collision state. A test then edits the character's root matrix, runs ECOLL_worldUpdate and
 * reads back the position, the floor flag and the state. Tests that walk a character run one
 * update first, so that it has been located on a face before it moves. Messages and hooks reach
 * the tests through file-level variables, which SetUp resets.
 */
#include "game/combat/worldcoll.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game/combat/contact.h"
#include "game/combat_fixture.h"
#include "shell/msg/msg.h"
#include "streamfile.h"
#include "wcd_writer.h"

namespace EMBER_TEST_FILE {

namespace {


// Third argument of the water messages in order of arrival; the water test reads 1 as entering, 2
// as staying and 3 as leaving.
std::vector<int32_t> g_water;
int onWater(MsgHandle, MsgHandlerHandle, MsgWord* args) {
  g_water.push_back(MSG_argInt(args, 2));
  return 0;
}
std::vector<EntityRec*> g_switchedOff;
int onCollisionOff(MsgHandle, MsgHandlerHandle, MsgWord* args) {
  g_switchedOff.push_back(static_cast<EntityRec*>(MSG_argPtr(args, 0)));
  return 0;
}

// What the world hooks answer. The hooks are plain function pointers, so their lambdas cannot
// capture the fixture and read these instead. Entries of g_players at or past g_playerCount are
// not handed out, which is why resetting the count is enough between tests.
EntityRec* g_player1 = nullptr;
EntityRec* g_players[4] = {};
int32_t g_playerCount = 0;

// A strip of squares along x, one unit each, at height 0; the squares named
// carry a surface.
WcdMesh strip(int32_t squares, const std::vector<std::pair<int32_t, WcdItems>>& tagged) {
  WcdMesh m = WCD_gridMesh(squares, 1, 1.0f);
  for (const auto& t : tagged) {
    // A square is two consecutive triangles, so square 4 is triangles 8 and 9. Both need the
    // surface, or half of the square would be left without it.
    m.triangles[2 * t.first].items.push_back(t.second);
    m.triangles[2 * t.first + 1].items.push_back(t.second);
  }
  return m;
}

class WorldCollision : public CombatUp {
 protected:
  void SetUp() override {
    CombatUp::SetUp();
    if (HasFatalFailure()) return;
    writeCharacter("walker", {{"COLL:body", {0, 0, 0}, 2, 0.3f, 2.0f, 0.0f, {}}});
    g_water.clear();
    g_switchedOff.clear();
    g_player1 = nullptr;
    g_playerCount = 0;
    EcollWorldHooks hooks = {};
    hooks.getPlayers = [](EntityRec* out[4]) {
      for (int32_t i = 0; i < g_playerCount; ++i) out[i] = g_players[i];
      return g_playerCount;
    };
    hooks.findGlobal = [](const char* name) { return std::strcmp(name, "player1") == 0 ? g_player1 : nullptr; };
    ECOLL_setWorldHooks(&hooks);
    ECOLL_worldInit();
    // Replaces the 30 per second that CombatUp::SetUp chose, so it has to come after that call.
    // One step is then exactly one sixtieth of a second, hence step60 of 1.
    g_clockTiming.rate = 60.0f;
    g_clockTiming.step = 1.0f / 60.0f;
    g_clockTiming.step60 = 1.0f;
  }
  void TearDown() override {
    MSG_removeHandler(onWater, ECOLL_WATER);
    MSG_removeHandler(onCollisionOff, GAMENT_COLLISION_OFF);
    MSG_undeclare(GAMENT_COLLISION_OFF);
    // The current level is let go before the levels are closed, so nothing current points at a
    // closed mesh. CombatUp::TearDown comes last because it frees the entities and the layers
    // below.
    ECOLL_setCurrentLevel(nullptr);
    for (auto& level : levels_) ECOLL_closeLevelCollision(nullptr, level.get());
    ECOLL_worldShutdown();
    ECOLL_setWorldHooks(nullptr);
    ECOLL_contactShutdown();
    CombatUp::TearDown();
  }

  // Writes the mesh as "<name>.wcd", opens it as a level's collision and
  // makes it the current one.
  EcollLevel* openLevel(const WcdMesh& mesh, const std::string& name = "level") {
    EXPECT_EQ(TOOLS_writeFile(path(name + ".wcd").c_str(), WCD_build(mesh)), 1);
    LocationBlock* location = reinterpret_cast<LocationBlock*>(&location_);
    // The map name has no extension while the file written above ends in ".wcd". All levels of a
    // test share one location block, so opening a second level overwrites the name of the first.
    std::snprintf(location->map, sizeof location->map, "%s", path(name).c_str());
    levels_.push_back(std::make_unique<EcollLevel>());
    EcollLevel* level = levels_.back().get();
    *level = {};
    ECOLL_openLevelCollision(location, level);
    EXPECT_NE(level->mesh, nullptr);
    ECOLL_setCurrentLevel(level);
    return level;
  }

  // A character with its own state at (x, y, z).
  CombatEntity* character(int32_t type, float x, float y, float z = 0.0f) {
    // spawn places the model in x and y only; the height comes from setAt below. The state belongs
    // to states_, and the entity merely points at it.
    CombatEntity* e = spawn("walker", type, x, y);
    if (!e) return nullptr;
    states_.push_back(std::make_unique<WorldCollideState>());
    std::memset(states_.back().get(), 0, sizeof(WorldCollideState));
    e->ext->worldCollide = states_.back().get();
    setAt(e, {x, y, z});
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
  static void step(CombatEntity* e, float dx, float dy) {
    // Starts from where the last update left the character, not from where it was asked to go, so
    // a blocked character tries again from the place it was held at.
    const VEC3 p = at(e);
    setAt(e, {p.x + dx, p.y + dy, p.z});
    ECOLL_worldUpdate(e->rec);
  }
  static void sendSwitch(const char* message, const char* text, float value) {
    MsgWord args[4] = {MSG_ptrWord(text), MSG_floatWord(value), 0, 0};
    MSG_sendArgs(message, args);
  }

  // Held by pointer so that growing the vectors moves no level or state: tests keep the EcollLevel
  // pointer of a first level while opening a second, and entities keep pointers to their states.
  // Both outlive TearDown, where the entities are freed.
  std::vector<std::unique_ptr<EcollLevel>> levels_;
  std::vector<std::unique_ptr<WorldCollideState>> states_;
};

TEST_F(WorldCollision, LandsOnTheFloorUnlessSnapIsOff) {
  struct Case {
    uint32_t flags;
    float from, z;
  } cases[] = {
      {ECOLL_FLAG_FALLING, 1.0f, 1.5f},                      // fell below the floor: lands
      {ECOLL_FLAG_FALLING | ECOLL_FLAG_NO_SNAP, 1.0f, 1.0f},  // lands, the height is not applied
      {ECOLL_FLAG_ON_FLOOR, 4.0f, 1.5f},                     // standing: kept at the floor
  };
  openLevel(WCD_gridMesh(4, 4, 1.0f, 1.5f));
  for (const Case& c : cases) {
    // A new character for each case, so no face or flag carries over from the case before.
    CombatEntity* e = character(kPlayer, 2.2f, 2.3f, c.from);
    ASSERT_TRUE(e);
    e->ext->gameFlags = c.flags;
    ECOLL_worldUpdate(e->rec);
    EXPECT_NE(e->ext->worldCollide->face, nullptr);
    EXPECT_FLOAT_EQ(at(e).z, c.z) << c.flags;
    EXPECT_NE(e->ext->gameFlags & ECOLL_FLAG_ON_FLOOR, 0u) << c.flags;
    EXPECT_EQ(e->ext->worldCollide->mesh, ECOLL_currentLevel()->mesh);
  }
}

TEST_F(WorldCollision, RunningIntoTheWallSlidesAlongIt) {
  openLevel(WCD_gridMesh(4, 4, 1.0f));
  CombatEntity* e = character(kPlayer, 3.8f, 1.5f);
  ASSERT_TRUE(e);
  e->ext->gameFlags = ECOLL_FLAG_ON_FLOOR;
  ECOLL_worldUpdate(e->rec);
  for (int i = 0; i < 4; ++i) {
    // The mesh ends at x = 4, so the first step aims at 4.2 and is blocked. If y is kept in full,
    // four steps lead from 1.5 to 2.7; the check after the loop asks for more than 2.5, which a
    // character stuck at the edge would not reach.
    step(e, 0.4f, 0.3f);
    EXPECT_LE(at(e).x, 4.0f) << i;
    EXPECT_EQ(e->ext->worldCollide->result.status, WCOLL_BLOCKED) << i;
  }
  // Kept moving along the wall.
  EXPECT_GT(at(e).y, 2.5f);
  EXPECT_NE(e->ext->worldCollide->face, nullptr);
}

TEST_F(WorldCollision, FallingOverASteepFaceSlidesDownhillInsteadOfLanding) {
  // z = tan(60 degrees) x: every face is a 60-degree slope.
  openLevel(WCD_gridMesh(20, 4, 1.0f, 0.0f, 1.7320508f, 0.0f));
  CombatEntity* e = character(kPlayer, 15.5f, 2.2f, 1.0f);
  ASSERT_TRUE(e);
  e->ext->gameFlags = ECOLL_FLAG_FALLING;
  // Keeps the slide short enough to stay on the mesh: 0.346 a frame takes x from 15.5 to about
  // 13.8 in five frames. With the fixture's step60 of 1 it would be 3.46 a frame, 17.3 in all, and
  // run off the low end.
  g_clockTiming.step60 = 0.1f;
  ECOLL_worldUpdate(e->rec);  // located; the floor is far above
  ASSERT_NE(e->ext->worldCollide->face, nullptr);
  float x = at(e).x;
  for (int i = 0; i < 5; ++i) {
    ECOLL_worldUpdate(e->rec);
    // n = (-sin 60, 0, cos 60): 2 / 0.5 x 0.1 x -0.866 per frame.
    EXPECT_NEAR(at(e).x, x - 0.34641f, 1e-4f) << i;
    EXPECT_FLOAT_EQ(at(e).y, 2.2f);
    EXPECT_EQ(e->ext->gameFlags & ECOLL_FLAG_ON_FLOOR, 0u) << i;
    x = at(e).x;
  }
}

TEST_F(WorldCollision, DoorStopsPlayer1UntilSwitchedOffAndOnAgain) {
  // The door covers x from 4 to 5. Its name and its value 2 together identify it to the switch
  // messages.
  openLevel(strip(8, {{4, WCD_floatSurface("DOOR", 2.0f)}}));
  CombatEntity* p1 = character(kPlayer, 1.5f, 0.5f);
  CombatEntity* p2 = character(kPlayer, 1.5f, 0.5f);
  ASSERT_TRUE(p1 && p2);
  g_player1 = p1->rec;
  for (CombatEntity* e : {p1, p2}) {
    e->ext->gameFlags = ECOLL_FLAG_ON_FLOOR;
    ECOLL_worldUpdate(e->rec);
  }
  auto walkTo = [&](CombatEntity* e, float x) {
    // The limit of ten steps ends the walk when something blocks it. An open way from 1.5 to 6.0
    // takes nine steps of 0.5.
    for (int i = 0; i < 10 && at(e).x < x; ++i) step(e, 0.5f, 0.0f);
  };
  walkTo(p1, 6.0f);
  EXPECT_LE(at(p1).x, 4.0f);
  // Four free steps end at 3.5, so being beyond that shows that the blocked step still brings the
  // character up to the door.
  EXPECT_GT(at(p1).x, 3.5f);
  // A value that names no surface changes nothing.
  sendSwitch(COLLISION_OFF, "DOOR", 3.0f);
  walkTo(p1, 6.0f);
  EXPECT_LE(at(p1).x, 4.0f);
  sendSwitch(COLLISION_OFF, "DOOR", 2.0f);
  walkTo(p1, 6.0f);
  EXPECT_GE(at(p1).x, 6.0f);
  // Only player1's state changed.
  walkTo(p2, 6.0f);
  EXPECT_LE(at(p2).x, 4.0f);
  // Back to the start, and the door is shut again.
  setAt(p1, {1.5f, 0.5f, 0.0f});
  // The character was moved by hand, not walked. The reset drops the face it stood on, and the
  // next update locates it afresh at x = 1.5.
  ECOLL_resetWorldCollision(p1->rec);
  ECOLL_worldUpdate(p1->rec);
  sendSwitch(COLLISION_OFF, "DOOR", 2.0f);
  // Undoes the switch just sent; without it the walk would pass the door as it did before.
  sendSwitch(COLLISION_ON, "DOOR", 2.0f);
  walkTo(p1, 6.0f);
  EXPECT_LE(at(p1).x, 4.0f);
}

TEST_F(WorldCollision, WaterSendsEnterStayAndLeave) {
  openLevel(strip(8, {{3, WCD_floatSurface("watr", 0.0f)}, {4, WCD_floatSurface("watr", 0.0f)}}));
  CombatEntity* e = character(kPlayer, 1.5f, 0.5f);
  ASSERT_TRUE(e);
  e->ext->gameFlags = ECOLL_FLAG_ON_FLOOR;
  ECOLL_worldUpdate(e->rec);
  // Added after the locating update, so only messages from the eight steps are recorded.
  ASSERT_EQ(MSG_addHandler(onWater, ECOLL_WATER, 0) != nullptr, true);
  for (int i = 0; i < 8; ++i) step(e, 0.5f, 0.0f);  // 1.5 to 5.5
  // The water spans x from 3 to 5. Steps of 0.5 put four stops in it when only one of its two
  // edges counts as water, giving 1, 2, 2, 2, and the next stop gives 3. The dry steps send
  // nothing.
  EXPECT_EQ(g_water, (std::vector<int32_t>{1, 2, 2, 2, 3}));
}

TEST_F(WorldCollision, CollisionMessageTakesOnlyTheExactTexts) {
  CombatEntity* a = character(kPlayer, 0, 0);
  CombatEntity* b = character(kPlayer, 3, 0);
  ASSERT_TRUE(a && b);
  g_players[0] = a->rec;
  g_players[1] = b->rec;
  g_playerCount = 2;
  // Immediate delivery matters here: the list is checked as soon as MSG_sendArgs returns.
  MSG_declare(GAMENT_COLLISION_OFF, nullptr, MSG_SIGNATURE(MSG_PARAM_POINTER, 0, 0, 0), MSG_IMMEDIATE);
  MSG_addHandler(onCollisionOff, GAMENT_COLLISION_OFF, 0);
  struct Case {
    const char* text;
    size_t switched;
  } cases[] = {{"Off", 0}, {"OFF", 0}, {"of", 0}, {"off", 2}};
  for (const Case& c : cases) {
    g_switchedOff.clear();
    MsgWord args[4] = {MSG_ptrWord(c.text), 0, 0, 0};
    MSG_sendArgs(ECOLL_COLLISION_MSG, args);
    EXPECT_EQ(g_switchedOff.size(), c.switched) << c.text;
  }
  // The list is cleared at the start of each case, so this sees only the last one, "off", and also
  // checks the order of the players.
  EXPECT_EQ(g_switchedOff, (std::vector<EntityRec*>{a->rec, b->rec}));
}

TEST_F(WorldCollision, WithoutAMeshOrWithCollisionOffEveryCharacterIsOnTheFloor) {
  CombatEntity* e = character(kEnemy, 1.5f, 1.5f, 3.0f);
  ASSERT_TRUE(e);
  e->ext->gameFlags = ECOLL_FLAG_FALLING;
  ECOLL_worldUpdate(e->rec);
  EXPECT_NE(e->ext->gameFlags & ECOLL_FLAG_ON_FLOOR, 0u);
  EXPECT_FLOAT_EQ(at(e).z, 3.0f);
  openLevel(WCD_gridMesh(4, 4, 1.0f));
  // Assigning the whole word also clears the floor flag left by the first half, so the check below
  // cannot pass on the old value.
  e->ext->gameFlags = static_cast<uint32_t>(ECOLL_FLAG_FALLING) | static_cast<uint32_t>(ECOLL_FLAG_COLLISION_OFF);
  ECOLL_worldUpdate(e->rec);
  EXPECT_NE(e->ext->gameFlags & ECOLL_FLAG_ON_FLOOR, 0u);
  EXPECT_EQ(e->ext->worldCollide->mesh, nullptr);
}

TEST_F(WorldCollision, LevelChangeResetsTheState) {
  EcollLevel* first = openLevel(WCD_gridMesh(4, 4, 1.0f, 0.5f), "first");
  CombatEntity* e = character(kPlayer, 1.5f, 1.5f, 2.0f);
  ASSERT_TRUE(e);
  e->ext->gameFlags = ECOLL_FLAG_ON_FLOOR;
  ECOLL_worldUpdate(e->rec);
  EXPECT_EQ(e->ext->worldCollide->mesh, first->mesh);
  EXPECT_FLOAT_EQ(at(e).z, 0.5f);
  EcollLevel* second = openLevel(WCD_gridMesh(4, 4, 1.0f, 2.5f), "second");
  // Nothing resets the character by hand: the update itself has to notice that the state's mesh is
  // no longer the current level's. The first level stays open, so the two mesh pointers are sure
  // to differ.
  ECOLL_worldUpdate(e->rec);
  EXPECT_EQ(e->ext->worldCollide->mesh, second->mesh);
  EXPECT_FLOAT_EQ(at(e).z, 2.5f);
}

TEST_F(WorldCollision, InTransitTheCharacterIsOnlyPutOnTheFloor) {
  openLevel(WCD_gridMesh(4, 4, 1.0f, 0.75f));
  CombatEntity* e = character(kPlayer, 1.5f, 1.5f, 3.0f);
  ASSERT_TRUE(e);
  e->ext->status = 1;
  e->ext->gameFlags = ECOLL_FLAG_FALLING;
  ECOLL_worldUpdate(e->rec);
  EXPECT_FLOAT_EQ(at(e).z, 0.75f);
  // Unlike a landing, which also moves the character to the floor's height, this leaves the floor
  // flag unset.
  EXPECT_EQ(e->ext->gameFlags & ECOLL_FLAG_ON_FLOOR, 0u);
}

TEST_F(WorldCollision, SurfaceKeyReadsAtMostFourCharacters) {
  struct Case {
    const char* text;
    uint32_t key;
  } cases[] = {
      {"DOOR", 0x444F4F52u}, {"watr", 0x77617472u}, {"waterfall", 0x77617465u},
      {"DO", 0x444F0000u},   {"", 0u},
  };
  // The first character goes in the highest byte and missing ones are zero: "DO" is 0x44, 0x4F,
  // then two zero bytes. "waterfall" is cut to "wate", whose last byte 0x65 keeps it distinct from
  // "watr" with 0x72.
  for (const Case& c : cases) EXPECT_EQ(ECOLL_surfaceKey(c.text), c.key) << c.text;
}

TEST_F(WorldCollision, ShortKeyTextOfCollisionOffReadsNothingPastItsEnd) {
  openLevel(strip(8, {{4, WCD_floatSurface("DOOR", 2.0f)}}));
  CombatEntity* p1 = character(kPlayer, 1.5f, 0.5f);
  ASSERT_TRUE(p1);
  g_player1 = p1->rec;
  ECOLL_worldUpdate(p1->rec);
  const uint32_t active = p1->ext->worldCollide->activeMask;
  // Exactly three bytes: a read past the terminator is caught.
  std::unique_ptr<char[]> text(new char[3]);
  std::memcpy(text.get(), "DO", 3);
  // The value is the door's own, so only the shorter key keeps this message from matching it.
  sendSwitch(COLLISION_OFF, text.get(), 2.0f);
  EXPECT_EQ(p1->ext->worldCollide->activeMask, active);
}

TEST_F(WorldCollision, OpenAndCloseTheLevelCollision) {
  LocationBlock* location = reinterpret_cast<LocationBlock*>(&location_);
  std::snprintf(location->map, sizeof location->map, "%s", path("missing").c_str());
  EcollLevel level = {};
  ECOLL_openLevelCollision(location, &level);
  // A level whose mesh file is absent still gets its list, so closing has something to release
  // even when the mesh is null.
  EXPECT_NE(level.list, nullptr);
  EXPECT_EQ(level.mesh, nullptr);
  ECOLL_closeLevelCollision(location, &level);
  EXPECT_EQ(level.list, nullptr);
  EcollLevel* opened = openLevel(WCD_gridMesh(2, 2, 1.0f));
  EXPECT_NE(opened->list, nullptr);
  // Two by two squares of two triangles each.
  EXPECT_EQ(opened->mesh->faceCount, 8);
}

TEST_F(WorldCollision, ResetBindsTheCurrentSurfacesAndSavesTheMatrix) {
  // One door and one water surface, so that both masks checked below have something to hold.
  openLevel(strip(4, {{1, WCD_floatSurface("DOOR", 1.0f)}, {2, WCD_floatSurface("watr", 0.0f)}}));
  CombatEntity* e = character(kPlayer, 0.5f, 0.5f, 0.0f);
  ASSERT_TRUE(e);
  e->ext->worldCollide->moverFlags = 3;
  ECOLL_resetWorldCollision(e->rec);
  const WorldCollideState& s = *e->ext->worldCollide;
  EXPECT_EQ(s.mesh, ECOLL_currentLevel()->mesh);
  // The reset binds the mesh but locates nothing; a face is found only by a later update.
  EXPECT_EQ(s.face, nullptr);
  EXPECT_EQ(s.moverFlags, 0u);
  EXPECT_NE(s.activeMask, 0u);
  EXPECT_NE(s.messageMask, 0u);
  EXPECT_FLOAT_EQ(e->ext->savedMatrix.m[3][0], 0.5f);
  EXPECT_EQ(std::memcmp(&e->ext->previousMatrix[0], &e->ext->savedMatrix, sizeof(MTX)), 0);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
