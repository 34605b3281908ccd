// Emitters, pickup entities, script entities and the sky box.
#include <gtest/gtest.h>

#include <cmath>

#include "game/combat/contact.h"
#include "level/level_fixture.h"
#include "render/resources/database.h"
#include "render/resources/model.h"
#include "render/scene/camera.h"
#include "render/scene/mtxlink.h"
#include "world/anim/animnode.h"
#include "world/anim/animator.h"
#include "world/camera/camera.h"

namespace EMBER_TEST_FILE {

namespace {

// Global because the callback given to CAM_new has no captures and returns the camera from here.
HX_CAMERA* g_kindsCamera = nullptr;

class Kinds : public LevelUp {
 protected:
  void TearDown() override {
    // The Camera goes before the HX_CAMERA, since its callback hands that one out.
    if (camera_) CAM_freeAll();
    if (g_kindsCamera) HX_cameraFree(g_kindsCamera);
    g_kindsCamera = nullptr;
    LevelUp::TearDown();
  }
  // A current camera at the point.
  void cameraAt(float x, float y, float z) {
    // Made on the first call only. Later calls move the same camera, so a test can shift it while
    // it is current.
    if (!g_kindsCamera) g_kindsCamera = HX_cameraCreate(1.0f, 1.0f, 0.1f, 100.0f, 0);
    ASSERT_NE(g_kindsCamera, nullptr);
    g_kindsCamera->world.m[3][0] = x;
    g_kindsCamera->world.m[3][1] = y;
    g_kindsCamera->world.m[3][2] = z;
    if (!camera_) camera_ = CAM_new([]() { return g_kindsCamera; }, nullptr, 0, nullptr);
  }
  // The length of the matrix's first row, which is the model's scale as long as it is scaled alike
  // on all axes.
  static float scaleOf(EntityRec* e) {
    const MTX& m = MODEL_getRootLink(GAME_ext(e)->model)->world;
    return std::sqrt(m.m[0][0] * m.m[0][0] + m.m[0][1] * m.m[0][1] + m.m[0][2] * m.m[0][2]);
  }
  Camera* camera_ = nullptr;
};

TEST_F(Kinds, EmitterStartRunsDarkFormsOnTheBoneAndTheCycleOffStopsItsGroup) {
  EntityRec* e = make("em", "EmitterClass");
  ASSERT_NE(e, nullptr);
  ASSERT_NE(GAME_ext(e)->model, nullptr);
  struct Case {
    const char* effect;
    const char* started;  // null: nothing started
  };
  // The number after the slash is 1 for a dark start. KMStab_Dark loses its ending and starts
  // dark, while KMOther_Dark has no such form and starts under its full name with 0. KMCycLng_Off
  // starts nothing and stops a group.
  const Case cases[] = {
      {"KMGiblets_Dark", "KMGiblets/1"}, {"KMStab_Dark", "KMStab/1"}, {"KMStab", "KMStab/0"},
      {"KMOther_Dark", "KMOther_Dark/0"}, {"KMCycLng_Off", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.effect);
    record_.effects.clear();
    MSG_send(EMITTER_START, static_cast<void*>(e), "Bone01", c.effect);
    if (c.started) {
      ASSERT_EQ(record_.effects.size(), 1u);
      EXPECT_EQ(record_.effects[0], c.started);
    } else {
      EXPECT_TRUE(record_.effects.empty());
    }
  }
  // groupsOff is not cleared between the cases, so this also shows that the other four stopped no
  // group.
  EXPECT_EQ(record_.groupsOff, std::vector<std::string>{"KMCycLng"});
  PartGroup* effects[8];
  // Four of the five cases started an effect, and the emitter holds one for each. The array has
  // room for eight, so a surplus would show.
  EXPECT_EQ(EMITTER_effects(e, effects, 8), 4);
  // An unknown bone or no entity starts nothing.
  record_.effects.clear();
  MSG_send(EMITTER_START, static_cast<void*>(e), "nope", "KMStab");
  MSG_send(EMITTER_START, static_cast<void*>(nullptr), "Bone01", "KMStab");
  EXPECT_TRUE(record_.effects.empty());
}

TEST_F(Kinds, AFreedEmittersMatricesAreHeldByNoGroup) {
  EntityRec* e = make("em", "EmitterClass");
  ASSERT_NE(e, nullptr);
  HX_MODEL* model = GAME_ext(e)->model;
  ASSERT_NE(model, nullptr);
  // The addresses are gathered before the kill, while the model can still be walked. The order
  // matters as the lists are compared whole: root, bone links, then extra links.
  std::vector<const MTX*> expected = {&MODEL_getRootLink(model)->world};
  for (uint32_t i = 0; i < model->boneCount; ++i) expected.push_back(&model->boneLinks[i].world);
  for (uint32_t i = 0; i < model->extraLinkCount; ++i) expected.push_back(&model->extraLinks[i].world);
  // Guards against a model with nothing but a root, for which the test would prove little.
  ASSERT_GT(expected.size(), 1u);
  MSG_send(ET_KILL, static_cast<void*>(e));
  upkeep();
  EXPECT_EQ(record_.released, expected);
}

TEST_F(Kinds, TheEmitterModelOutlivesAPurgeWhileEmittersAreRegistered) {
  // The kind holds the shared emitter model and animation; a purge of unused
  // resources between levels must not take them (the shut-down releases them).
  DB_purgeModels();
  DB_purgeAnims();
  // Made only after both purges, so no emitter of this test was keeping the model alive while they
  // ran.
  EntityRec* e = make("em", "EmitterClass");
  ASSERT_NE(e, nullptr);
  ASSERT_NE(GAME_ext(e)->model, nullptr);
  EXPECT_NE(DB_findModel(GAMENT_EMITTER_MODEL), nullptr);
}

TEST_F(Kinds, APickupGrowsHoldsShrinksAndThenStaysExpired) {
  EntityRec* p = PICKUP_spawnEntity("$(GLOBAL)/objects/static", 3.0f);
  ASSERT_NE(p, nullptr);
  EXPECT_STREQ(ENTITY_getName(p), "pickup_00000000");
  EXPECT_EQ(p->pendingPriority, 1500);
  CLOCK_setRate(20.0f);  // steps of 0.05 s
  struct Sample {
    int frame;  // after this many frames
    float scale;
  };
  // Times follow from the 0.05 s step and the life of 3 s. Frame 10 is 0.5 s and half grown, and
  // frame 20 is full size. Frame 55 is 2.75 s, which fits a shrink over the last half second: (3.0
  // - 2.75) / 0.5 = 0.5. Frame 61 is past the end.
  const Sample samples[] = {{10, 0.5f}, {20, 1.0f}, {40, 1.0f}, {55, 0.5f}, {61, 0.001f}, {80, 0.001f}};
  int done = 0;
  for (const Sample& s : samples) {
    SCOPED_TRACE(s.frame);
    // The count runs on from sample to sample, so each frame number is counted from the spawn.
    for (; done < s.frame; ++done) frame();
    EXPECT_NEAR(scaleOf(p), s.scale, 1e-3f);
    // The flag has to come with the smallest scale and not before. An expired pickup rests at
    // 0.001, not at zero.
    EXPECT_EQ((GAME_ext(p)->gameFlags & GAMEFLAG_PICKUP_EXPIRED) != 0, s.scale < 0.01f);
  }
}

TEST_F(Kinds, APickupOfAKilledOwnerExpiresAndFollowsItWhileItLives) {
  EntityRec* owner = make("owner", "StaticModelClass", {"modelFile", "$(GLOBAL)/objects/static"});
  // A life of 30 s is far beyond the frames run here, so an expiry can only come from the owner's
  // end.
  EntityRec* p = PICKUP_spawnEntity("$(GLOBAL)/objects/static", 30.0f);
  ASSERT_TRUE(owner && p);
  HX_MTXLINK* root = MODEL_getRootLink(GAME_ext(owner)->model);
  root->local.m[3][0] = 5.0f;
  // The move is written to the local matrix; the update carries it into the world matrix that the
  // pickup follows.
  HX_mtxLinkUpdate(root);
  PICKUP_attachToEntity(p, owner, 0.0f, 0.0f, 1.0f);
  CLOCK_setRate(20.0f);
  for (int i = 0; i < 30; ++i) frame();
  const MTX& at = MODEL_getRootLink(GAME_ext(p)->model)->world;
  EXPECT_FLOAT_EQ(at.m[3][0], 5.0f);
  // The offset given when attaching, (0, 0, 1), is added to the owner's place.
  EXPECT_FLOAT_EQ(at.m[3][2], 1.0f);
  EXPECT_FALSE(GAME_ext(p)->gameFlags & GAMEFLAG_PICKUP_EXPIRED);
  MSG_send(ET_KILL, static_cast<void*>(owner));
  frame();
  frame();
  EXPECT_TRUE(GAME_ext(p)->gameFlags & GAMEFLAG_PICKUP_EXPIRED);
  // Two frames are 0.1 s, so the pickup drops straight to its smallest scale instead of shrinking
  // over time.
  EXPECT_NEAR(scaleOf(p), 0.001f, 1e-6f);
}

TEST_F(Kinds, APickupsModelNameIsStoredAsItStands) {
  // The quote and brace would end a string and a table if the name were pasted into script text.
  // Finding it unchanged in the field shows that it is stored as a value.
  const char* name = "a'} os.exit() --";
  EntityRec* p = PICKUP_spawnEntity(name, 1.0f);
  ASSERT_NE(p, nullptr);
  EXPECT_STREQ(SCRIPT_getStringField(p->script, "modelFile"), name);
  // No such model exists, and the entity is still made, without one.
  EXPECT_EQ(GAME_ext(p)->model, nullptr);
  EntityRec* q = PICKUP_spawnEntity("$(GLOBAL)/objects/static", 1.0f);
  ASSERT_NE(q, nullptr);
  // The first spawn used up number 0 even though its model did not load.
  EXPECT_STREQ(ENTITY_getName(q), "pickup_00000001");
}

TEST_F(Kinds, AScriptEntityWithoutActionStillAnimatesAndCallsWhatItHas) {
  // The class gets brains and no action. The function counts its calls in a global so that the
  // script can check them.
  ASSERT_EQ(0, run("ScriptEntityClass.brains = function(self) Global.thought = (Global.thought or 0) + 1 end"));
  EntityRec* e = make("se", "ScriptEntityClass", {"modelFile", "$(GLOBAL)/objects/prop"});
  ASSERT_NE(e, nullptr);
  Animator* a = GAME_ext(e)->model->animator;
  ASSERT_TRUE(a && a->root);
  ANM_setFrameTime(1.0f / 30.0f);
  const float before = a->root->time;
  frame();
  frame();
  EXPECT_NE(a->root->time, before);
  // One call for each of the two frames, and none from making the entity.
  ASSERT_EQ(0, run("assert(Global.thought == 2)"));
  MSG_send(ET_KILL, static_cast<void*>(e));
  upkeep();
  // The class table outlives the entity, so the function is taken off again once the entity is
  // gone.
  ASSERT_EQ(0, run("ScriptEntityClass.brains = nil"));
}

TEST_F(Kinds, TheLastSkyBoxActivatedFollowsTheCameraUntilItGoesDormant) {
  cameraAt(7.0f, 8.0f, 9.0f);
  EntityRec* a = make("skyA", "SkyBoxClass", {"modelFile", "$(GLOBAL)/objects/static"});
  EntityRec* b = make("skyB", "SkyBoxClass", {"modelFile", "$(GLOBAL)/objects/prop"});
  ASSERT_TRUE(a && b);
  // Both are active; the one made last is the current one.
  EXPECT_EQ(SKYBOX_current(), b);
  MSG_send(ET_DORMANT, static_cast<void*>(a));
  MSG_send(ET_ACTIVATE, static_cast<void*>(a));
  EXPECT_EQ(SKYBOX_current(), a);
  MSG_send(CAMERA_POST_UPDATE);
  // Only the current box is moved to the camera's height of 9. The other stays at 0 although it is
  // active.
  EXPECT_FLOAT_EQ(MODEL_getRootLink(GAME_ext(a)->model)->world.m[3][2], 9.0f);
  EXPECT_FLOAT_EQ(MODEL_getRootLink(GAME_ext(b)->model)->world.m[3][2], 0.0f);
  MSG_send(ET_DORMANT, static_cast<void*>(a));
  // The still active skyB does not take over when the current box goes dormant.
  EXPECT_EQ(SKYBOX_current(), nullptr);
  cameraAt(1.0f, 1.0f, 1.0f);
  // The camera has moved to height 1, but with no current box the message moves neither: skyA
  // keeps its 9.
  MSG_send(CAMERA_POST_UPDATE);
  EXPECT_FLOAT_EQ(MODEL_getRootLink(GAME_ext(a)->model)->world.m[3][2], 9.0f);
  EXPECT_FLOAT_EQ(MODEL_getRootLink(GAME_ext(b)->model)->world.m[3][2], 0.0f);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
