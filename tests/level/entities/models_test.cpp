// Model changes, the Z direction, and the model entities' classes and
// methods.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "level/level_fixture.h"
#include "level/rules/pickups.h"
#include "render/resources/model.h"
#include "shell/core/memory.h"
#include "render/scene/mtxlink.h"
#include "world/anim/animcache.h"
#include "world/anim/animnode.h"
#include "world/anim/animator.h"

namespace EMBER_TEST_FILE {

namespace {

class Models : public LevelUp {
 protected:
  // Makes an AnimModelClass entity and checks that its model loaded. The checks here do not stop
  // the test, so callers assert the result before they use it.
  EntityRec* prop(const char* name, const char* file = "$(GLOBAL)/objects/prop") {
    EntityRec* e = make(name, "AnimModelClass", {"modelFile", file});
    EXPECT_NE(e, nullptr);
    if (e) {
      EXPECT_NE(GAME_ext(e)->model, nullptr);
    }
    return e;
  }
  static Animator* animator(EntityRec* e) { return GAME_ext(e)->model->animator; }
  // Places the model through its root link. Without the update the world matrix would still hold
  // the old place.
  static void moveTo(EntityRec* e, float x, float y) {
    HX_MTXLINK* root = MODEL_getRootLink(GAME_ext(e)->model);
    root->local.m[3][0] = x;
    root->local.m[3][1] = y;
    HX_mtxLinkUpdate(root);
  }
};

TEST_F(Models, SetModelKeepsThePlacementAndTheAttachedLinks) {
  EntityRec* e = prop("p");
  ASSERT_NE(e, nullptr);
  moveTo(e, 3.0f, 4.0f);
  HX_MTXLINK attached;
  HX_mtxLinkInit(&attached);
  HX_mtxLinkAttach(&attached, MODEL_getRootLink(GAME_ext(e)->model));
  ASSERT_EQ(1, GAMENT_setModel(e, model("prop2").c_str(), nullptr));
  // The root is fetched again because it belongs to the model, and the old model's link is no
  // longer the entity's.
  HX_MTXLINK* root = MODEL_getRootLink(GAME_ext(e)->model);
  // The entity keeps its own pointer to the root link, which the change has to move to the new
  // one.
  EXPECT_EQ(e->transform, root);
  EXPECT_FLOAT_EQ(root->world.m[3][0], 3.0f);
  EXPECT_FLOAT_EQ(root->world.m[3][1], 4.0f);
  EXPECT_EQ(attached.parent, root);
  // The link lives on this test's stack, so it is taken off the model before it goes out of scope.
  HX_mtxLinkAttach(&attached, nullptr);
}

TEST_F(Models, SwapModelKeepsThePlayingTreeAndFindsBonesAgainByName) {
  EntityRec* e = prop("p");
  ASSERT_NE(e, nullptr);
  moveTo(e, 1.0f, 2.0f);
  GameEntityExt* x = GAME_ext(e);
  AnimNode* playing = animator(e)->root;
  ASSERT_NE(playing, nullptr);
  // Marks a place in the animation. A tree built anew would start elsewhere and lose the 4.
  playing->time = 4.0f;
  // Bones are held as indices into the animator's skeleton, so they have to be looked up by name
  // again when the model changes. -1 stands for no bone and has to survive as it is.
  x->anchorBone = ANM_findBone(animator(e), "b1");
  x->bonePairs[0][0] = ANM_findBone(animator(e), "b2");
  x->bonePairs[0][1] = -1;
  ASSERT_EQ(1, GAMENT_swapModel(e, model("prop2").c_str(), nullptr));
  Animator* fresh = animator(e);
  // The very same node moves to the new animator; it is not copied or restarted.
  EXPECT_EQ(fresh->root, playing);
  EXPECT_FLOAT_EQ(fresh->root->time, 4.0f);
  EXPECT_EQ(x->anchorBone, ANM_findBone(fresh, "b1"));
  EXPECT_EQ(x->bonePairs[0][0], ANM_findBone(fresh, "b2"));
  EXPECT_EQ(x->bonePairs[0][1], -1);
  // Without this, two failed lookups of b1 would both give -1 and the comparison above would pass.
  EXPECT_NE(x->anchorBone, -1);
  EXPECT_FLOAT_EQ(MODEL_getRootLink(x->model)->world.m[3][0], 1.0f);
  ASSERT_NE(x->hitVolumes, nullptr);
  // The collision side follows the kept tree as well, and the new model has its hit volumes.
  EXPECT_EQ(x->collisionAnim, playing);
}

TEST_F(Models, RetargetingATreeWithAnUnknownOperationKindIsFatal) {
  EntityRec* e = prop("p");
  ASSERT_NE(e, nullptr);
  AnimOp op = {};
  op.kind = 9;
  animator(e)->root->ops = &op;
  // The death test runs the call in a child process, so the entity here still has its old model
  // afterwards.
  EXPECT_DEATH(GAMENT_swapModel(e, model("prop2").c_str(), nullptr), "Unknown anm_OPTYPE '9'");
  // The operation lives on the stack and must be off the tree before teardown walks it.
  animator(e)->root->ops = nullptr;
}

TEST_F(Models, SetZDirGivesOrthonormalAxes) {
  struct Case {
    VEC3 direction;
    VEC3 x, y, z;
  };
  // Away from the vertical, z is the unit direction, x is up cross z made unit, and y is z cross
  // x. For (1, 0, 1) that gives x = (0, 1, 0) and y = (-0.707, 0, 0.707). A zero direction clears
  // all three rows.
  const Case cases[] = {
      // Along the up axis the matrix's own X axis stays.
      {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
      {{0, 0, -3}, {1, 0, 0}, {0, -1, 0}, {0, 0, -1}},
      {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
      // A tilted direction gives unit axes.
      {{1, 0, 1}, {0, 1, 0}, {-0.70710677f, 0, 0.70710677f}, {0.70710677f, 0, 0.70710677f}},
      {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.direction.x << "," << c.direction.y << "," << c.direction.z);
    MTX m;
    // Gives the matrix the X axis (1, 0, 0) that the two vertical cases have to keep.
    MTX_identity(&m);
    GAMENT_setZDir(&m, &c.direction);
    const VEC3 rows[3] = {c.x, c.y, c.z};
    for (int r = 0; r < 3; ++r) {
      EXPECT_NEAR(m.m[r][0], rows[r].x, 1e-5f);
      EXPECT_NEAR(m.m[r][1], rows[r].y, 1e-5f);
      EXPECT_NEAR(m.m[r][2], rows[r].z, 1e-5f);
    }
  }
  // A vertical direction with no usable X axis of its own takes (1, 0, 0).
  MTX m = {};
  const VEC3 up = {0, 0, 2};
  GAMENT_setZDir(&m, &up);
  // This matrix is all zeros, so its X axis has no length to keep. With x = (1, 0, 0) and z up, y
  // comes out as (0, 1, 0).
  EXPECT_FLOAT_EQ(m.m[0][0], 1.0f);
  EXPECT_FLOAT_EQ(m.m[1][1], 1.0f);
}

TEST_F(Models, GetRotationReadsBackTheAnglesSetRotationSetAndThePositionStays) {
  EntityRec* e = prop("p");
  ASSERT_NE(e, nullptr);
  moveTo(e, 3.0f, 4.0f);
  // Single axes both ways and mixed angles, away from +-90 degrees about y.
  const float cases[][3] = {
      {30, 0, 0}, {-30, 0, 0}, {0, 45, 0}, {0, -60, 0}, {0, 0, 120}, {0, 0, -170},
      {10, 20, 30}, {-75, 40, 160}, {135, -10, -45}, {0, 0, 0},
  };
  // At 90 degrees about y the turns about x and z fall on one line, and only their sum or
  // difference could be read back. The cases stay clear of that so each angle has one answer.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c[0] << ", " << c[1] << ", " << c[2]);
    char code[256];
    // Sets and reads back within one chunk, then leaves the angles in globals where the C++ side
    // can fetch them.
    std::snprintf(code, sizeof code,
                  "local p = Global.p; p:setRotation(vector(%g, %g, %g)); local r = p:getRotation(); "
                  "rx, ry, rz = r.x, r.y, r.z",
                  c[0], c[1], c[2]);
    ASSERT_EQ(0, run(code));
    // The globals are read with the script state locked, and each value is popped so that the
    // stack is level at the unlock.
    lua_State* S = SCRIPT_lock();
    const char* names[] = {"rx", "ry", "rz"};
    for (int i = 0; i < 3; ++i) {
      lua_getglobal(S, names[i]);
      EXPECT_NEAR(lua_tonumber(S, -1), c[i], 1e-3) << names[i];
      lua_pop(S, 1);
    }
    SCRIPT_unlock();
    const HX_MTXLINK* root = MODEL_getRootLink(GAME_ext(e)->model);
    // The place given by moveTo has to hold after every turn, not just after the last.
    EXPECT_FLOAT_EQ(root->world.m[3][0], 3.0f);
    EXPECT_FLOAT_EQ(root->world.m[3][1], 4.0f);
  }
}

TEST_F(Models, SetRotationTurnsTheModelsAxesInTheWorldByTheRightHandRule) {
  EntityRec* e = prop("p");
  ASSERT_NE(e, nullptr);
  // Rows 0, 1 and 2 of the model's matrix are its x, y and z axes in the
  // world (z up). A positive turn about an axis is counter-clockwise seen
  // from that axis's positive end, as MTX_rotationXYZ turns: x toward y
  // about z, y toward z about x, z toward x about y; the turns apply about
  // x first, then y, then z.
  struct Case {
    float angles[3];
    int axis;  // the model's axis: 0 x, 1 y, 2 z
    VEC3 world;
  };
  // The two cases with 90 about both x and z test the order. The x axis is untouched by the first
  // turn and goes to y in the second. With the turns swapped it would go to y and then on to z,
  // giving (0, 0, 1).
  const Case cases[] = {
      {{0, 0, 90}, 0, {0, 1, 0}},  {{0, 0, 90}, 1, {-1, 0, 0}}, {{0, 0, 90}, 2, {0, 0, 1}},
      {{90, 0, 0}, 1, {0, 0, 1}},  {{90, 0, 0}, 2, {0, -1, 0}}, {{90, 0, 0}, 0, {1, 0, 0}},
      {{0, 90, 0}, 2, {1, 0, 0}},  {{0, 90, 0}, 0, {0, 0, -1}}, {{0, 90, 0}, 1, {0, 1, 0}},
      {{0, 0, -90}, 0, {0, -1, 0}}, {{90, 0, 90}, 0, {0, 1, 0}}, {{90, 0, 90}, 1, {0, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.angles[0] << ", " << c.angles[1] << ", " << c.angles[2] << " axis "
                                    << c.axis);
    char code[128];
    std::snprintf(code, sizeof code, "Global.p:setRotation(vector(%g, %g, %g))", c.angles[0], c.angles[1],
                  c.angles[2]);
    ASSERT_EQ(0, run(code));
    // The row picked by the case is that axis as it lies in the world.
    const MTX& m = MODEL_getRootLink(GAME_ext(e)->model)->world;
    EXPECT_NEAR(m.m[c.axis][0], c.world.x, 1e-5f);
    EXPECT_NEAR(m.m[c.axis][1], c.world.y, 1e-5f);
    EXPECT_NEAR(m.m[c.axis][2], c.world.z, 1e-5f);
  }
}

TEST_F(Models, StaticModelsWithoutAFileShareTheTestDoor) {
  EntityRec* a = make("a", "StaticModelClass");
  EntityRec* b = make("b", "StaticModelClass");
  ASSERT_TRUE(a && b);
  // Both entities hold one and the same model, not copies of it.
  EXPECT_EQ(GAME_ext(a)->model, MODELS_testDoor());
  EXPECT_EQ(GAME_ext(b)->model, MODELS_testDoor());
  EXPECT_EQ(GAME_ext(a)->staticModelMark, 1);
  // The door is shared, so the end of one user must leave it in place for the other.
  MSG_send(ET_KILL, static_cast<void*>(a));
  upkeep();
  EXPECT_EQ(GAME_ext(b)->model, MODELS_testDoor());
  // A file given with its .hxd ending loads too, and such an entity gets its own model.
  EntityRec* c = make("c", "StaticModelClass", {"modelFile", "$(GLOBAL)/objects/static.hxd"});
  ASSERT_NE(c, nullptr);
  ASSERT_NE(GAME_ext(c)->model, nullptr);
  EXPECT_NE(GAME_ext(c)->model, MODELS_testDoor());
}

TEST_F(Models, SetDormantTakesATableOfCasesAndGetDormantAnswersTwoValues) {
  EntityRec* e = make("d", "StaticModelClass");
  ASSERT_NE(e, nullptr);
  struct Case {
    bool dormantBefore;
    const char* call;
    bool dormantAfter;
  };
  // Setting with no argument or with 0 wakes the entity. The 0 needs its own case because Lua
  // itself counts 0 as true.
  const Case cases[] = {
      {false, "d:setDormant(1)", true},  {true, "d:setDormant(1)", true},  {true, "d:setDormant()", false},
      {false, "d:setDormant()", false},  {false, "d:setDormant(0)", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    const bool now = (e->flags & ENTITY_DORMANT) != 0;
    // Brings the entity to the case's starting state by message, and only if the previous case
    // left it in the other one.
    if (now != c.dormantBefore) MSG_send(c.dormantBefore ? ET_DORMANT : ET_ACTIVATE, static_cast<void*>(e));
    ASSERT_EQ(0, run((std::string("local d = Global.d; ") + c.call).c_str()));
    EXPECT_EQ((e->flags & ENTITY_DORMANT) != 0, c.dormantAfter);
    // Two values: 1 or nil, then nil.
    lua_State* S = SCRIPT_lock();
    // Marks the stack so that results can be counted. Above it come the Global table and the
    // entity; the call then takes the function and its argument and leaves the results. The top
    // less the base less 2 is thus the number of results.
    const int base = lua_gettop(S);
    lua_getglobal(S, "Global");
    lua_pushstring(S, "d");
    lua_gettable(S, -2);
    lua_pushstring(S, "getDormant");
    lua_gettable(S, -2);
    // The entity is pushed again as the method's self argument.
    lua_pushvalue(S, -2);
    lua_call(S, 1, LUA_MULTRET);
    EXPECT_EQ(lua_gettop(S) - base - 2, 2);
    EXPECT_EQ(lua_isnil(S, -2) != 0, !c.dormantAfter);
    EXPECT_TRUE(lua_isnil(S, -1));
    // Drops the table, the entity and both results in one go before the state is unlocked.
    lua_settop(S, base);
    SCRIPT_unlock();
  }
}

TEST_F(Models, SetAnimOfAMissingFileRaisesItsErrorAndChangesNothing) {
  EntityRec* e = prop("p");
  ASSERT_NE(e, nullptr);
  AnimNode* before = animator(e)->root;
  // Both streams are caught and joined, so the check does not depend on which one carries the
  // message.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_NE(0, run("AnimModelClass.setAnim(Global.p, 'nothing/here')"));
  const std::string said = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("setAnim(): Could not load anim 'nothing/here'"), std::string::npos) << said;
  // The old tree is still the one playing after the failed call.
  EXPECT_EQ(animator(e)->root, before);
  // The same call with a file that exists, here with an .ANI ending, succeeds and puts a new root
  // in place.
  EXPECT_EQ(0, run(("AnimModelClass.setAnim(Global.p, '" + model("prop2") + ".ANI')").c_str()));
  EXPECT_NE(animator(e)->root, before);
}

TEST_F(Models, APausedModelIsPosedOnceAfterAnAnimationChangeAndAHiddenOneAdvancesUnposed) {
  EntityRec* e = prop("p");
  ASSERT_NE(e, nullptr);
  GameEntityExt* x = GAME_ext(e);
  ANM_setFrameTime(1.0f / 30.0f);
  // The first update poses the model, so the flag is set before the pose is tampered with below.
  GAMENT_update();
  ASSERT_TRUE(x->gameFlags & GAMEFLAG_POSE_VALID);
  // The animation's first bone: a link of its own beside the model's object.
  ASSERT_NE(x->model->extraLinks, nullptr);
  HX_MTXLINK* bone = &x->model->extraLinks[0];
  // Hidden (no camera sees it): the animation moves on, the pose stays.
  bone->local.m[3][2] = 42.0f;
  const float t0 = animator(e)->root->time;
  GAMENT_update();
  // A time that moves while the mark of 42 stays shows that the tree was advanced but not written
  // to the bones.
  EXPECT_NE(animator(e)->root->time, t0);
  EXPECT_FLOAT_EQ(bone->local.m[3][2], 42.0f);
  // Paused, after an animation change: posed once.
  x->gameFlags |= GAMEFLAG_ANIM_PAUSED;
  ASSERT_EQ(1, GAMENT_setAnim(e, model("prop").c_str(), 0));
  // The new animation makes the old pose stale, which is what lets one posing through the pause.
  EXPECT_FALSE(x->gameFlags & GAMEFLAG_POSE_VALID);
  GAMENT_update();
  // Posing writes the bone's local matrix, so the mark is gone. It is set again below to show that
  // the next update leaves the bone alone.
  EXPECT_NE(bone->local.m[3][2], 42.0f);
  EXPECT_TRUE(x->gameFlags & GAMEFLAG_POSE_VALID);
  bone->local.m[3][2] = 42.0f;
  GAMENT_update();
  EXPECT_FLOAT_EQ(bone->local.m[3][2], 42.0f);
}

TEST_F(Models, AHitOnAPlainModelIsKeptAndItsCallbackTold) {
  EntityRec* e = make("s", "StaticModelClass");
  ASSERT_NE(e, nullptr);
  // Static so that the lambda can reach it without a capture, as the callback field takes one that
  // has none.
  static int s_told = 0;
  // The initializer runs once per process, so a repeated run of the test needs this reset.
  s_told = 0;
  GAME_ext(e)->hitReceived = [](EntityRec*) { s_told++; };
  auto* hit = static_cast<FightDamageRecord*>(MEM_alloc(sizeof(FightDamageRecord), MEM_ZERO_FILL));
  hit->damage = 7.0f;
  hit->victimVolume = hit->attackerVolume = -1;
  MSG_send(FMESS_DAMAGED, static_cast<void*>(e), static_cast<void*>(hit));
  // The message waits in the queue until this call, so the checks come after it.
  msg_deliverQueued();
  EXPECT_FLOAT_EQ(GAME_ext(e)->pendingHit.damage, 7.0f);
  EXPECT_EQ(s_told, 1);
}

TEST_F(Models, PickupTypeAndObjectByTheirNamesMakeTheCarriedPickup) {
  // Sets up the pickup tables that the names below are looked up in; PUP_free at the end takes
  // them down.
  PUP_create();
  EntityRec* e = make("carrier", "StaticModelClass");
  ASSERT_NE(e, nullptr);
  GameEntityExt* x = GAME_ext(e);
  // Each call in turn on the same entity: a name that matches nothing keeps
  // what was there and is named once with the script's line; the pickup is
  // carried once type and object are both set.
  struct Case {
    const char* call;
    int32_t type, object, has;
    const char* says;  // the line written, or null for none
  };
  // The rows build on each other and must keep their order. Objects are numbered from 1 in names
  // and from 0 in the field, so Titan#3 is stored as 2. The message's ending depends on whether
  // the entity already carried a pickup. The last row changes the type alone and keeps the object.
  const Case cases[] = {
      {"c:pickupObj(\"Titan#9\")", -1, -1, 0,  // no such object
       "pickup: levels/CX00.lua:1: pickupObj: \"Titan#9\" names no pickup object (<type>#<object>); \"carrier\" "
       "carries no pickup"},
      {"c:pickupType(\"Titan\")", -1, -1, 0,  // not the type's name form
       "pickup: levels/CX00.lua:1: pickupType: \"Titan\" names no pickup type (Pup#<type>); \"carrier\" carries no "
       "pickup"},
      {"c:pickupType(\"Pup#Titen\")", -1, -1, 0,
       "pickup: levels/CX00.lua:1: pickupType: \"Pup#Titen\" names no pickup type (Pup#<type>); \"carrier\" carries "
       "no pickup"},
      {"c:pickupType(\"Pup#Titen\")", -1, -1, 0, nullptr},  // said once
      {"c:pickupType(\"pup#titan\")", 4, -1, 0, nullptr},  // any case
      {"c:pickupObj(\"Titan#3\")", 4, 2, 1, nullptr},
      {"c:pickupObj(\"Titan#Nine\")", 4, 2, 1,
       "pickup: levels/CX00.lua:1: pickupObj: \"Titan#Nine\" names no pickup object (<type>#<object>); \"carrier\" "
       "keeps the pickup it carried"},
      {"c:pickupType(\"Pup#Nothing\")", 4, 2, 1,
       "pickup: levels/CX00.lua:1: pickupType: \"Pup#Nothing\" names no pickup type (Pup#<type>); \"carrier\" keeps "
       "the pickup it carried"},
      {"c:pickupType(\"Pup#Coin\")", 5, 2, 1, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    // Captured anew for each row, so a message from an earlier call cannot satisfy or spoil a
    // later one.
    testing::internal::CaptureStderr();
    ASSERT_EQ(0, SCRIPT_runString((std::string("local c = Global.carrier; ") + c.call).c_str(), "@levels/CX00.lua"));
    const std::string said = testing::internal::GetCapturedStderr();
    if (c.says)
      EXPECT_NE(said.find(c.says), std::string::npos) << said;
    else
      EXPECT_EQ(said.find("pickup:"), std::string::npos) << said;
    EXPECT_EQ(x->pickupType, c.type);
    EXPECT_EQ(x->pickupObject, c.object);
    // Set from the first row that has both a type and an object, and kept through the failed calls
    // after it.
    EXPECT_EQ(x->hasPickup, c.has);
  }
  PUP_free();
}

}  // namespace

}  // namespace EMBER_TEST_FILE
