// The enemy types' classes and instance init: registration by the enemy
// class init, a Swordman and a Fetter created on writer-made characters
// whose bones carry each rig's node names, and an Axeman on a model
// written without a skeleton.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "enemies/core/states.h"
#include "enemies/res/res_fixture.h"
#include "enemies/types/fetter.h"
#include "enemies/types/type_fixture.h"
#include "enemies/types/typeinfo.h"
#include "game/player/lock.h"
#include "script/se/system.h"
#include "world/anim/animator.h"

namespace EMBER_TEST_FILE {

namespace {

using EnemyTypeClasses = TypeUp;

TEST_F(EnemyTypeClasses, TheElevenClassesRegisterWithTheirCallbacks) {
  struct Case {
    int32_t type;
    EntityCallback free;
  };
  const Case cases[] = {{ENEMY_TYPE_AXEMAN, SE_emptyFunction},         {ENEMY_TYPE_TWOSWORDS, SE_emptyFunction},
                        {ENEMY_TYPE_CYCLOPS, CYCLOPS_free},            {ENEMY_TYPE_THELOST, SE_emptyFunction},
                        {ENEMY_TYPE_GIMP, SE_emptyFunction},           {ENEMY_TYPE_SPARTOI_SWORD, SE_emptyFunction},
                        {ENEMY_TYPE_SPARTOI_TWOSWORDS, SE_emptyFunction}, {ENEMY_TYPE_SPARTOI_CYCLOPS, SPCYCLOPS_free},
                        {ENEMY_TYPE_SPARTOI_AXEMAN, SE_emptyFunction}, {ENEMY_TYPE_FETTER, FETTER_free}};
  EntityClassDef* base = ENTITY_findClass("EnemyClass");
  for (const Case& c : cases) {
    EntityClassDef* cls = ENTITY_findClass(ENEMY_classNameFromType(c.type));
    ASSERT_NE(cls, nullptr) << c.type;
    EXPECT_EQ(base, cls->base) << c.type;
    EXPECT_EQ(ENEMY_CLASS_KIND, cls->typeCode) << c.type;
    EXPECT_EQ(ENEMY_typeCreateCallback(c.type), cls->init) << c.type;
    EXPECT_NE(nullptr, cls->init) << c.type;
    EXPECT_EQ(c.free, cls->free) << c.type;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(ENEMY_typeStateTable(c.type)), cls->userData) << c.type;
    const EnemySkinCounts skin = ENEMY_skinCounts(c.type);
    EXPECT_EQ(ENEMY_typeInfo(c.type)->skin.layers, skin.layers) << c.type;
    EnemyTypeResources* res = ENEMY_typeResources(c.type);
    EXPECT_EQ(ENEMY_typeInfo(c.type)->table, res->table) << c.type;
    EXPECT_EQ(ENEMY_typeInfo(c.type)->rows, res->rows) << c.type;
  }
  EXPECT_EQ(50, ENEMY_typeStateTable(ENEMY_TYPE_CYCLOPS)->word40);
  EXPECT_EQ(30, ENEMY_typeStateTable(ENEMY_TYPE_SPARTOI_CYCLOPS)->word40);
  // The types with lookups only have no class: their names make no entity.
  for (int32_t type : {ENEMY_TYPE_TRIDENTGIRL, ENEMY_TYPE_SPARTOI_TRIDENT, ENEMY_TYPE_FURY, ENEMY_TYPE_DUMMY,
                       ENEMY_TYPE_TALOS}) {
    EXPECT_EQ(nullptr, ENTITY_findClass(ENEMY_classNameFromType(type))) << type;
    EXPECT_EQ(nullptr, ENEMY_typeStateTable(type)) << type;
    EXPECT_EQ(nullptr, make("nothing", ENEMY_classNameFromType(type))) << type;
  }
}

TEST_F(EnemyTypeClasses, ASwordmanCarriesItsRigAndTables) {
  writeRig(ENEMY_TYPE_SWORDMAN, "chars/swordman", "swordman");
  EntityRec* e = make("s", "SwordmanClass");
  ASSERT_NE(e, nullptr);
  ASSERT_NE(ext(e)->model, nullptr);
  EnemyDataBlock* d = block(e);
  GameEntityExt* x = ext(e);
  const EnemyTypeRig& rig = ENEMY_typeInfo(ENEMY_TYPE_SWORDMAN)->rig;
  Animator* animator = x->model->animator;
  ASSERT_NE(animator, nullptr);
  EXPECT_STREQ("cpBipSwordMan Pelvis", x->shadowAnchor);
  EXPECT_EQ(ANM_findBone(animator, "cpBipSwordMan Head"), x->headNode);
  EXPECT_GE(x->headNode, 0);
  EXPECT_EQ(ANM_findBone(animator, "Swordman_sword"), x->tracked[0].link);
  EXPECT_EQ(ANM_findBone(animator, "COLL:cpBipSwordMan Sword"), x->tracked[0].collisionNode);
  EXPECT_GE(x->tracked[0].link, 0);
  EXPECT_GE(x->tracked[0].collisionNode, 0);
  EXPECT_NEAR(3.14159265f / 12.0f, d->turnRate, 1e-6f);
  EXPECT_FLOAT_EQ(rig.hitPush, x->hitPushModifier);
  EXPECT_FLOAT_EQ(0.09f, x->initPushedSpeed);
  EXPECT_FLOAT_EQ(1.0f, x->pushedModifier);
  EXPECT_FLOAT_EQ(1.2f, x->shadowSizeFactor);
  EXPECT_NE(nullptr, x->hitVolumes);
  // Data words: idle state, the type's tables and the tuning's attack block.
  EXPECT_EQ(g_enemy.baseTable.states[ENEMY_STATE_IDLE], d->state);
  EXPECT_EQ(ENEMY_typeStateTable(ENEMY_TYPE_SWORDMAN), d->stateTable);
  EXPECT_EQ(&SWORDMAN_animTable, d->animTable);
  EXPECT_EQ(&tuning_, d->tuning);
  EXPECT_EQ(tuning_.attackDefs, d->attackDefs);
  EXPECT_EQ(4, d->attackDefCount);
  EXPECT_EQ(tuning_.sequences, d->sequences);
  EXPECT_EQ(16, d->sequenceCount);
  EXPECT_EQ(nullptr, d->brain);
  EXPECT_EQ(0, d->champion);
  EXPECT_EQ(ENEMY_typeSoundLists(ENEMY_TYPE_SWORDMAN), d->animSounds);
  // Counts, health and the route (no path network: no node).
  EXPECT_EQ(1, ENEMY_typeResources(ENEMY_TYPE_SWORDMAN)->alive);
  EXPECT_FLOAT_EQ(levels_[0].health, x->health);
  EXPECT_GE(d->attackWeight, 0.2f);
  EXPECT_LE(d->attackWeight, 0.3f);
  EXPECT_EQ(-1, d->routeNode);
  kill(e);
  EXPECT_EQ(0, ENEMY_typeResources(ENEMY_TYPE_SWORDMAN)->alive);
}

// A champion whose figure is missing from the data: the enemy keeps the
// figure it has, with its placement and rig, and plays on.
TEST_F(EnemyTypeClasses, AChampionWhoseFigureIsMissingKeepsItsOwn) {
  writeRig(ENEMY_TYPE_SWORDMAN, "chars/swordman", "swordman");
  EntityRec* e = make("s", "SwordmanClass");
  ASSERT_NE(e, nullptr);
  HX_MODEL* own = ext(e)->model;
  ASSERT_NE(own, nullptr);
  placeAt(e, 3.0f, 4.0f);
  ENEMY_setChampion(e, 1);
  EXPECT_EQ(1, block(e)->champion);
  EXPECT_EQ(own, ext(e)->model);
  ASSERT_NE(nullptr, ext(e)->model);
  EXPECT_FLOAT_EQ(3.0f, MODEL_getRootLink(ext(e)->model)->world.m[3][0]);
  EXPECT_FLOAT_EQ(4.0f, MODEL_getRootLink(ext(e)->model)->world.m[3][1]);
  EXPECT_NE(nullptr, ext(e)->hitVolumes);
  EXPECT_EQ(own->animator ? ANM_findBone(own->animator, "Swordman_sword") : -2, ext(e)->tracked[0].link);
  // Its think step runs on the figure it kept.
  ENEMY_think(e);
  kill(e);
}

TEST_F(EnemyTypeClasses, AFetterIsAChampionFromItsCreation) {
  writeRig(ENEMY_TYPE_FETTER, "chars/agent_phobos", "Agphobos");
  EntityRec* e = make("f", "FetterClass");
  ASSERT_NE(e, nullptr);
  ASSERT_NE(ext(e)->model, nullptr);
  EXPECT_EQ(1, block(e)->champion);
  EXPECT_NEAR(3.14159265f / 36.0f, block(e)->turnRate, 1e-6f);
  EXPECT_FLOAT_EQ(2.5f, ext(e)->shadowSizeFactor);
  EXPECT_FLOAT_EQ(4.0f, ext(e)->hitPushModifier);
  Animator* animator = ext(e)->model->animator;
  EXPECT_EQ(ANM_findBone(animator, "cpBipDorran R Axe"), ext(e)->tracked[0].link);
  EXPECT_EQ(reinterpret_cast<void*>(PLAYER_lookAtBoneCallback), reinterpret_cast<void*>(animator->boneCallback));
  // Its record from its creation, with the brain that reads it; the free
  // callback lets go of it.
  ASSERT_NE(nullptr, FETTER_state(e));
  EXPECT_FLOAT_EQ(4.0f, FETTER_state(e)->suckDelay);
  EXPECT_EQ(FETTER_brain, block(e)->brain);
  EXPECT_EQ(FETTER_hurtState, block(e)->stateTable->states[ENEMY_STATE_HURT]);
  EXPECT_EQ(FETTER_blockState, block(e)->stateTable->states[ENEMY_STATE_BLOCK]);
  kill(e);
}

TEST_F(EnemyTypeClasses, WithoutAnAnimatorOnlyTheCommonInitRuns) {
  // The Axeman's model is written without a skeleton: the enemy has its
  // model but no animator.
  std::filesystem::create_directories(path("chars/BigAxeMan"));
  writeHxd("chars/BigAxeMan/BigAxeMan", HXD_oneObject("body"));
  EntityRec* e = make("a", "AxemanClass");
  ASSERT_NE(e, nullptr);
  ASSERT_NE(nullptr, ext(e)->model);
  EXPECT_EQ(nullptr, ext(e)->model->animator);
  EnemyDataBlock* d = block(e);
  EXPECT_EQ(ENEMY_TYPE_AXEMAN, d->type);
  EXPECT_EQ(nullptr, d->state);
  EXPECT_EQ(nullptr, d->stateTable);
  // Counted all the same, so that its free leaves the counts at 0.
  EXPECT_EQ(1, ENEMY_typeResources(ENEMY_TYPE_AXEMAN)->alive);
  d->activity |= ENEMY_ACT_ACTIVE;
  for (int i = 0; i < 3; ++i) {
    ENEMY_think(e);
    ENEMY_physics(e);
    ENEMY_brains(e);
    ENEMY_runFrameList();
    upkeep();
  }
  kill(e);
  EXPECT_EQ(nullptr, ENTITY_findGlobal("a"));
  EXPECT_EQ(0, ENEMY_typeResources(ENEMY_TYPE_AXEMAN)->alive);
  EXPECT_EQ(0, ENEMY_typeResources(ENEMY_TYPE_AXEMAN)->groups[0].uses);
}

// A model named whose file cannot be loaded means no enemy: none is found
// under its name, it is named on stderr with its model, and the upkeep that
// frees it leaves its type's counts at 0.
TEST_F(EnemyTypeClasses, AnEnemyWhoseModelCannotBeLoadedIsLeftOut) {
  testing::internal::CaptureStderr();
  EntityRec* e = make("left", "GimpClass");
  upkeep();
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(nullptr, e);
  EXPECT_EQ(nullptr, ENTITY_findGlobal("left"));
  EXPECT_NE(std::string::npos, said.find("enemy \"left\" (GimpClass) left out: its model \"chars/Gimp/Gimp.hxd\""))
      << said;
  EXPECT_EQ(0, ENEMY_typeResources(ENEMY_TYPE_GIMP)->alive);
  EXPECT_EQ(0, ENEMY_typeResources(ENEMY_TYPE_GIMP)->groups[0].uses);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
