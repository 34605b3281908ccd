// The Diemos kinds on the demo tree's own Diemos: its character, clips,
// character script and effects, written by the demo writer and placed where
// the kinds look for them. Each kind finds the rig's nodes, the shroud's
// systems follow the pelvis, every clip of the table loads and the
// script's sounds land on the family's list.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "demo_writer.h"
#include "enemies/boss/animsounds.h"
#include "enemies/boss/particlefx.h"
#include "enemies/diemos/diemos_fixture.h"
#include "game/anim/animtable.h"
#include "game/main/gamestate.h"
#include "render/particles/particles.h"
#include "render/resources/model.h"
#include "script/core/script.h"

namespace EMBER_TEST_FILE {

namespace {

class DiemosDemoRig : public DiemosUp {
 protected:
  void SetUp() override {
    DiemosUp::SetUp();
    if (HasFatalFailure()) return;
    engine_ = HX_PE_engineCreate();
    IV_mainState.particleEngine = engine_;
    // The demo tree's Diemos in place of the fixture's.
    const std::string tree = path("demotree");
    std::string error;
    const std::string source = std::string(EMBER_TEST_DATA) + "/../../data";
    ASSERT_EQ(1, DEMO_writeUnder(source, tree, "global/chars/Diemos/", &error)) << error;
    ASSERT_EQ(1, DEMO_writeUnder(source, tree, "global/FX/diemos.pea", &error)) << error;
    std::filesystem::remove_all(path("chars/Diemos"));
    std::filesystem::copy(tree + "/global/chars/Diemos", path("chars/Diemos"), std::filesystem::copy_options::recursive);
    std::filesystem::create_directories(path("FX"));
    std::filesystem::copy_file(tree + "/global/FX/diemos.pea", path("FX/diemos.pea"));
  }
  void TearDown() override {
    DiemosUp::TearDown();
    BOSS_clearAnimSounds();
    IV_mainState.particleEngine = nullptr;
    if (engine_) HX_PE_engineDestroy(engine_);
  }
  HxPeEngine* engine_ = nullptr;
};

TEST_F(DiemosDemoRig, EachKindFindsItsNodesShroudClipsAndSounds) {
  // The class start runs the character script: five sounds on the family.
  ASSERT_EQ(0, SCRIPT_runFile("$(GLOBAL)/Chars/Diemos/Diemos.lua"));
  const BossAnimSoundList* sounds = BOSS_familyAnimSounds(1);
  ASSERT_NE(nullptr, sounds);
  EXPECT_EQ(5, sounds->count);
  for (int32_t i = 0; i < sounds->count; ++i) EXPECT_STREQ("NewDiemos", sounds->items[i].bankName);

  const AnimTable* table = DIEMOS_animTable();
  for (int32_t kind = 1; kind <= 3; ++kind) {
    SCOPED_TRACE(kind);
    EntityRec* e = diemos(kind, {0, 0, 0}, ("demo" + std::to_string(kind)).c_str());
    ASSERT_NE(nullptr, e);
    HX_MODEL* model = ext(e)->model;
    EXPECT_GE(ext(e)->headNode, 0);
    EXPECT_EQ(MODEL_findLink(model, "cpBipDeimos L Hand"), DIEMOS_globals()->handLinks[0]);
    EXPECT_EQ(MODEL_findLink(model, "cpBipDeimos R Hand"), DIEMOS_globals()->handLinks[1]);
    EXPECT_NE(nullptr, DIEMOS_globals()->handLinks[0]);
    EXPECT_NE(nullptr, DIEMOS_globals()->handLinks[1]);
    const BossEffects* fx = BOSS_fx(e);
    ASSERT_NE(nullptr, fx);
    HX_MTXLINK* pelvis = MODEL_findLink(model, "cpBipDeimos Pelvis");
    ASSERT_NE(nullptr, pelvis);
    for (int32_t system : {fx->dark, fx->sprites}) {
      ASSERT_GE(system, 0);
      const HX_MTXLINK* follower = HX_PE_opLink(HX_PE_systemFindOp(engine_, static_cast<uint16_t>(system), 20));
      ASSERT_NE(nullptr, follower);
      EXPECT_EQ(pelvis, follower->parent);
    }
    // The resource slot preloads every file of the table.
    for (int32_t i = 0; i < table->count; ++i)
      EXPECT_TRUE(table->entries[i].state & ANIMTAB_LOADED) << table->entries[i].name;
    release(e);
  }
}

}  // namespace

}  // namespace EMBER_TEST_FILE
