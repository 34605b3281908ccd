// The challenge briefing over a writer-made layout, fake enemy types whose
// models and animations are written into the test folder, and fake
// breakable groups.
#include "frontend/screens/chalinfo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "anim_writer.h"
#include "enemies/core/enemy.h"
#include "hxd_writer.h"
#include "ingame_fixture.h"
#include "render/resources/light.h"
#include "shell/file/env.h"
#include "shell/msg/sysmsg.h"
#include "tdb_writer.h"
#include "ui/objects/modelobj.h"
#include "ui/objects/textobj.h"
#include "wim_writer.h"
#include "world/anim/animator.h"
#include "world/anim/animcache.h"
#include "world/anim/animnode.h"

namespace EMBER_TEST_FILE {

namespace {

// The fake enemy types: 0 and 1 complete, 2 without an attack animation, 3
// with a model file that is not there.
struct BriefingTypes {
  std::string folder;
  EnemyVariantRow rows[4];
  std::string models[4];
  std::string attack, idle;
};
BriefingTypes g_types;

template <int Type>
const EnemyVariantRow* variantOf(int32_t) {
  return &g_types.rows[Type];
}
const char* idleOf() { return g_types.idle.c_str(); }
const char* attackOf() { return g_types.attack.c_str(); }
const char* noAttack() { return nullptr; }

// Fake groups: members in order, each with its breakable type (-1 none).
std::map<EntityRec*, int32_t> g_memberTypes;
std::map<EntityRec*, std::vector<EntityRec*>> g_groups;
EntityRec g_entities[8] = {};

void walkFake(EntityRec* group, int (*fn)(EntityRec*, void*), void* user) {
  for (EntityRec* m : g_groups[group]) fn(m, user);
}
int32_t typeOfFake(EntityRec* member) { return g_memberTypes.count(member) ? g_memberTypes[member] : -1; }

// What the text function adds; set by each test.
void (*g_fill)() = nullptr;

class Briefing : public InGameScreens {
 protected:
  void SetUp() override {
    InGameScreens::SetUp();
    if (HasFatalFailure()) return;
    HX_lightsInit();
    WIM_writeBaseTextures(dir_);
    ASSERT_EQ(1, ANM_init(0, 500, 16, 300));
    std::filesystem::create_directories(path("breakables"));
    ENV_set("GLOBAL", dir_.c_str());
    for (const char* file : {"enemy0.hxd", "enemy1.hxd", "breakables/clayvase01.hxd", "breakables/stonevase01.hxd"})
      writeFile(file, HXD_write(HXD_oneObject("body")));
    // The enemies' skeletons: the animations of their models' names.
    for (const char* file : {"enemy0.ANI", "enemy1.ANI"})
      ASSERT_EQ(1, ANW_writeFile(path(file).c_str(), ANW_build(ANW_withRoot(5), AnwOptions())));
    ASSERT_EQ(1, ANW_writeFile(path("attk.ANI").c_str(), ANW_build(ANW_withRoot(10), AnwOptions())));
    ASSERT_EQ(1, ANW_writeFile(path("idle.ANI").c_str(), ANW_build(ANW_withRoot(20), AnwOptions())));
    g_types = BriefingTypes();
    for (int i = 0; i < 4; ++i) {
      g_types.models[i] = path("enemy" + std::to_string(i));
      g_types.rows[i].model = g_types.models[i].c_str();
    }
    g_types.attack = path("attk");
    g_types.idle = path("idle");
    for (int i = 0; i < ENEMY_TYPE_COUNT; ++i) savedLookups_[i] = g_enemy.typeLookups[i];
    g_enemy.typeLookups[0] = {variantOf<0>, idleOf, attackOf};
    g_enemy.typeLookups[1] = {variantOf<1>, idleOf, attackOf};
    g_enemy.typeLookups[2] = {variantOf<0>, idleOf, noAttack};
    g_enemy.typeLookups[3] = {variantOf<3>, idleOf, attackOf};
    g_memberTypes.clear();
    g_groups.clear();
    const ChalInfoOps ops = {walkFake, typeOfFake};
    SCREEN_setChalInfoOps(&ops);
    timing_ = SYS_frameTiming;
    // 'GLO2' spans 380..420 x 200..220: its centre is (0.25, 1/12).
    layout("challenge.slf", {"NAME", "BREA", "KILL", "OBJE", "RETI", "REST", "BBRE", "BXRE"},
           {{"GLO1", 100, 200}, {"GLO2", 380, 200}, {"GLO3", 500, 200}});
    SCREEN_register(GAME_SCREEN_CHALLENGE_INFO);
    screen("hud");
  }
  void TearDown() override {
    leaveScreens();
    SCREEN_setChalInfoTextFn(nullptr);
    SCREEN_setChalInfoOps(nullptr);
    for (int i = 0; i < ENEMY_TYPE_COUNT; ++i) g_enemy.typeLookups[i] = savedLookups_[i];
    SYS_frameTiming = timing_;
    UI_shutdown();  // the models go before the animation system
    ANM_shutdown();
    HXD_releaseAll();
    HX_lightsShutdown();
    InGameScreens::TearDown();
  }

  // Enters the briefing with the text function and runs its first update.
  static void brief(void (*fill)()) {
    g_fill = fill;
    SCREEN_setChalInfoTextFn([] { g_fill(); });
    UI_gotoScreen("CHALINFO");
    frame();
    frame();
  }
  static UiObject* model(uint32_t id) { return UI_findObject(id, UI_getCurrentScreen()); }
  static UiModelData* data(uint32_t id) { return static_cast<UiModelData*>(model(id)->data); }
  // The model's x on the briefing in normalised units.
  static float normalisedX(uint32_t id) { return UI_getModelMatrix(data(id))->m[3][0] / 320.0f - 1.0f; }
  static float animLength(uint32_t id) { return data(id)->instance->animator->root->header->length; }

  EnemyTypeLookups savedLookups_[ENEMY_TYPE_COUNT] = {};
  FrameTiming timing_{};
};

TEST_F(Briefing, TwoEnemyTypesAndAGroupStandAroundTheGlowCentreEnemiesFirst) {
  EntityRec* group = &g_entities[0];
  // The group's breakables: a vase twice (one model), a member that is no
  // breakable.
  g_groups[group] = {&g_entities[1], &g_entities[2], &g_entities[3]};
  g_memberTypes[&g_entities[1]] = 0;
  g_memberTypes[&g_entities[2]] = 0;
  brief([] {
    SCREEN_chalInfoAddEnemy(0, 0);
    SCREEN_chalInfoAddGroup(&g_entities[0]);
    SCREEN_chalInfoAddEnemy(1, 0);
  });
  ASSERT_NE(model(CHALINFO_ENEMY_ID), nullptr);
  ASSERT_NE(model(CHALINFO_ENEMY_ID + 1), nullptr);
  ASSERT_NE(model(CHALINFO_GROUP_ID), nullptr);
  EXPECT_EQ(model(CHALINFO_GROUP_ID + 1), nullptr);
  struct Place {
    uint32_t model;
    float x;  // from the centre
    const char* glow;
  } const places[] = {{CHALINFO_ENEMY_ID, -0.32f, "GLO1"}, {CHALINFO_ENEMY_ID + 1, 0.0f, "GLO2"},
                      {CHALINFO_GROUP_ID, 0.32f, "GLO3"}};
  for (const Place& p : places) {
    SCOPED_TRACE(p.glow);
    EXPECT_NEAR(normalisedX(p.model), 0.25f + p.x, 1e-4f);
    EXPECT_TRUE(UI_isObjectVisible(model(p.model)));
    UiObject* glow = find(p.glow);
    EXPECT_TRUE(UI_isObjectVisible(glow));
    EXPECT_NEAR(glow->x + 20.0f, UI_getModelMatrix(data(p.model))->m[3][0], 1e-3f);  // centred under it
  }
  // Enemies stand on the glow's bottom, breakables a little higher and
  // further back.
  EXPECT_NEAR(UI_getModelMatrix(data(CHALINFO_ENEMY_ID))->m[3][1], 220.0f, 1e-3f);
  EXPECT_EQ(UI_getModelMatrix(data(CHALINFO_ENEMY_ID))->m[3][2], -10.0f);
  EXPECT_NEAR(UI_getModelMatrix(data(CHALINFO_GROUP_ID))->m[3][1], 208.0f, 1e-3f);
  EXPECT_EQ(UI_getModelMatrix(data(CHALINFO_GROUP_ID))->m[3][2], 10.0f);
  EXPECT_TRUE(UI_isObjectVisible(find("KILL")));
  EXPECT_TRUE(UI_isObjectVisible(find("BREA")));
  // No modifiers: their boxes are hidden.
  EXPECT_FALSE(UI_isObjectVisible(find("REST")));
  EXPECT_FALSE(UI_isObjectVisible(find("BBRE")));
  EXPECT_FALSE(UI_isObjectVisible(find("BXRE")));
}

TEST_F(Briefing, AnEnemyAttacksOnceThenIdles) {
  brief([] { SCREEN_chalInfoAddEnemy(0, 0); });
  EXPECT_EQ(animLength(CHALINFO_ENEMY_ID), 10.0f);
  data(CHALINFO_ENEMY_ID)->instance->animator->root->time = 10.0f;
  frame();
  EXPECT_EQ(animLength(CHALINFO_ENEMY_ID), 20.0f);
}

TEST_F(Briefing, ATypeWithoutItsModelOrAnimationsAddsNothing) {
  brief([] {
    SCREEN_chalInfoAddEnemy(2, 0);   // no attack animation
    SCREEN_chalInfoAddEnemy(3, 0);   // no model file
    SCREEN_chalInfoAddEnemy(9, 0);   // no variant at all
    SCREEN_chalInfoAddEnemy(-1, 0);  // no type
    SCREEN_chalInfoAddEnemy(1, 0);
  });
  // The one model there is the first, and it stands on the centre alone.
  ASSERT_NE(model(CHALINFO_ENEMY_ID), nullptr);
  EXPECT_EQ(model(CHALINFO_ENEMY_ID + 1), nullptr);
  EXPECT_NEAR(normalisedX(CHALINFO_ENEMY_ID), 0.25f, 1e-4f);
  int32_t models = 0;
  for (UiObject* o = UI_getCurrentScreen()->objects; o; o = o->next) models += o->type == 9;
  EXPECT_EQ(models, 1);
}

TEST_F(Briefing, EachBreakableTypeShowsOnceAndTheModelsTurn) {
  EntityRec* group = &g_entities[0];
  g_groups[group] = {&g_entities[1], &g_entities[2], &g_entities[3], &g_entities[4]};
  g_memberTypes[&g_entities[1]] = 0;
  g_memberTypes[&g_entities[2]] = 1;
  g_memberTypes[&g_entities[3]] = 0;
  g_memberTypes[&g_entities[4]] = 1;
  brief([] { SCREEN_chalInfoAddGroup(&g_entities[0]); });
  ASSERT_NE(model(CHALINFO_GROUP_ID + 1), nullptr);
  EXPECT_EQ(model(CHALINFO_GROUP_ID + 2), nullptr);
  // 36 degrees a second on the real frame time.
  const MTX before = *UI_getModelMatrix(data(CHALINFO_GROUP_ID));
  SYS_frameTiming.frameTime = 0.5f;
  frame();
  const MTX after = *UI_getModelMatrix(data(CHALINFO_GROUP_ID));
  float dot = 0.0f, a = 0.0f, b = 0.0f;
  for (int i = 0; i < 3; ++i) {
    dot += before.m[0][i] * after.m[0][i];
    a += before.m[0][i] * before.m[0][i];
    b += after.m[0][i] * after.m[0][i];
  }
  EXPECT_NEAR(std::acos(dot / std::sqrt(a * b)), 0.31415927f, 1e-3f);
  EXPECT_EQ(after.m[3][0], before.m[3][0]);
}

TEST_F(Briefing, ExtraModelsLinesAndModifiersAreIgnoredAndModifiersAreNeverFormats) {
  writeFile("strings.tdb", TDB_write({{500, u"Challenge %d"}, {501, u"%s%s%n"}, {320, u"line"}}));
  ASSERT_NE(LANG_loadDatabase(path("strings.tdb").c_str(), 1), nullptr);
  brief([] {
    for (int i = 0; i < 6; ++i) SCREEN_chalInfoAddEnemy(i % 2, 0);
    for (const char16_t* line : {u"one", u"two", u"three", u"four"}) SCREEN_chalInfoAddLine(line);
    for (const char16_t* mod : {u"a", u"b", u"c", u"d"}) SCREEN_chalInfoAddModifier(mod);
    SCREEN_chalInfoSetTitle(500, 7);
  });
  EXPECT_NE(model(CHALINFO_ENEMY_ID + 4), nullptr);
  EXPECT_EQ(model(CHALINFO_ENEMY_ID + 5), nullptr);
  EXPECT_EQ(textOf("OBJE"), "one");
  UiObject* line2 = UI_findObject(CHALINFO_TEXT_ID + 4, UI_getCurrentScreen());
  UiObject* line3 = UI_findObject(CHALINFO_TEXT_ID + 5, UI_getCurrentScreen());
  ASSERT_NE(line3, nullptr);
  EXPECT_TRUE(UI_isObjectVisible(line2));
  EXPECT_EQ(std::u16string(UI_getText(static_cast<UiTextData*>(line3->data))), u"three");
  EXPECT_EQ(textOf("REST"), "a, b, c");
  EXPECT_TRUE(UI_isObjectVisible(find("RETI")));
  EXPECT_EQ(textOf("NAME"), "Challenge 7");
  // A title whose conversions are not one number is shown as written.
  SCREEN_chalInfoSetTitle(501, 7);
  EXPECT_EQ(textOf("NAME"), "%s%s%n");
}

TEST_F(Briefing, AModifierWithConversionsIsShownAsWritten) {
  brief([] {
    SCREEN_chalInfoAddModifier(u"%s%n");
    SCREEN_chalInfoAddModifier(u"100%");
  });
  EXPECT_EQ(textOf("REST"), "%s%n, 100%");
  EXPECT_TRUE(UI_isObjectVisible(find("BBRE")));
}

TEST_F(Briefing, LeavingUnfreezesAndEnablesTheHud) {
  brief([] {});
  EXPECT_EQ(IV_mainState.frozen, 1);
  frame(512);
  frame();
  EXPECT_EQ(current(), "HUD");
  EXPECT_EQ(IV_mainState.frozen, 0);
  EXPECT_TRUE(logged("HUD_ENABLE"));
}

}  // namespace

}  // namespace EMBER_TEST_FILE
