#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "modifier_shaders.h"
#include "platform/gfx_shader.h"
#include "render/modifier_fixture.h"
#include "render/modifiers/projrcvr.h"
#include "render/resources/material.h"
#include "render/resources/shader.h"
#include "shell/file/mfs.h"

namespace EMBER_TEST_FILE {

namespace {

TEST(ModifierShaders, EveryFilePassesTheValidator) {
  const std::vector<ModShaderFile> files = MODS_allShaders();
  // 121 stage set-ups x 8 skinning shaders, 9 receiver roles x 5 bone counts.
  EXPECT_EQ(121u * 8 + 45, files.size());
  std::set<std::string> names;
  for (const ModShaderFile& f : files) {
    names.insert(f.name);
    PfGfxShaderProgram program{};
    char error[256] = "";
    ASSERT_EQ(1, PF_gfxShaderParse(f.words.data(), f.words.size(), &program, error, sizeof error))
        << f.name << ": " << error;
    EXPECT_EQ(0, program.pixel);
    EXPECT_EQ(1u, program.major);
    EXPECT_EQ(1u, program.minor);
    EXPECT_EQ(1, PF_gfxShaderValidate(&program, error, sizeof error)) << f.name << ": " << error;
    PF_gfxShaderFree(&program);
  }
  EXPECT_EQ(files.size(), names.size());
}

class ModifierArchive : public ModifierUp {
 protected:
  void SetUp() override {
    registerKinds_ = false;
    ModifierUp::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_LT(0, MODS_writeArchive(path("vs.mfs")));
    DB_setShaderPaths(path("vs.mfs").c_str(), "vertex shaders", "pixel shaders");
    ASSERT_EQ(1, MFS_isMounted());
  }
  void TearDown() override {
    for (HX_MODEL* i : instances_) DB_releaseModel(i);
    instances_.clear();
    HXD_releaseAll();
    DB_purgeAll();
    hx_modifiersFree();
    DB_setShaderPaths("none.mfs", "vs", "ps");  // unmounts; registers the kinds once more
    ModifierUp::TearDown();
  }
};

// Every shader a skinning or receiver pass asks for is read from the archive
// and taken by the device.
TEST_F(ModifierArchive, EveryNameAModifierAsksForIsThere) {
  struct Case {
    const char* modifier;
    uint32_t weights;
  } cases[] = {{"SKIN_D3D", 2}, {"PROJRCVR_0_D3D", 0}, {"PROJRCVR_1_D3D", 1}, {"PROJRCVR_2_D3D", 4}};
  programs_ = {16, 0x42B40000u /* scale 90 */, 0};
  for (const Case& c : cases) {
    // Stages: plain, with a program, with a transform kind, with both.
    HxdPass p = pass(c.modifier);
    for (int k = 1; k < 4; ++k) p.stages.push_back(p.stages[0]);
    p.stages[1].program = 0;
    p.stages[2].transformKind = 4;
    p.stages[3].transformKind = 6;
    p.stages[3].program = 0;
    HX_MODEL* m = loadModel({p, pass(c.modifier, 1)}, c.weights, {0}, std::string("m_") + c.modifier);
    ASSERT_NE(nullptr, m) << c.modifier;
    const HX_MATERIAL* mat = batchOf(m)->material;
    for (int32_t pi = 0; pi < mat->passCount; ++pi) {
      auto* const* table = static_cast<HX_VSHADER* const*>(mat->passes[pi].modifierData);
      ASSERT_NE(nullptr, table);
      const int count = c.modifier[0] == 'S' ? 8 : HX_PROJRCVR_KEYS;
      int loaded = 0;
      for (int k = 0; k < count; ++k) {
        if (!table[k]) continue;
        loaded++;
        EXPECT_NE(nullptr, table[k]->byteCode) << c.modifier << " " << table[k]->name;
        EXPECT_NE(nullptr, table[k]->shader) << c.modifier << " " << table[k]->name;
      }
      EXPECT_EQ(c.modifier[0] == 'S' ? 8 : c.modifier[9] == '0' ? 15 : c.modifier[9] == '1' ? 35 : 25, loaded);
    }
    const std::string first = mat->passes[0].modifier == HX_modifierFind("SKIN_D3D")
                                  ? static_cast<HX_VSHADER* const*>(mat->passes[0].modifierData)[0]->name
                                  : "";
    if (!first.empty()) {
      EXPECT_NE(std::string::npos, first.find("_TT01_TT12_TT23_TT33_F1.vso")) << first;
    }
  }
}

// A model whose vertex declaration the device refuses is named with its
// file and left out, whichever modifier draws the pass, read synchronously
// or streamed: one line, no model, nothing left behind and nothing ended. The
// ways a pass gets such a declaration: an element of a usage code the table
// lacks, which repeats the previous element's usage (the model fuzz target's
// finding); an index list that names one element twice (the receivers build
// their declarations from the list alone); sixteen streams, the device's
// most, which leave no stream for the skinning elements. A declaration the
// device takes loads as before.
TEST_F(ModifierArchive, AModelWhoseDeclarationTheDeviceRefusesIsNamedAndLeftOut) {
  struct Spoil {
    const char* name;
    void (*spoil)(HxdPass& p);
  };
  const Spoil spoils[] = {
      {"usage", [](HxdPass&) {}},
      {"twice",
       [](HxdPass& p) {
         p.records = {{{0, 2}, {1, 2}, {6, 1}}};
         p.indices = {{0, 1, 1}};
       }},
      {"streams",
       [](HxdPass& p) {
         p.records = {{{0, 2}}};
         p.indices = {{0}};
         p.streamValues = {0};
         for (int s = 1; s < 16; ++s) p.records.push_back({}), p.indices.push_back({}), p.streamValues.push_back(0);
       }},
  };
  struct Case {
    const char* modifier;  // empty: none
    bool refused[3];       // by spoil
  };
  const Case cases[] = {
      {"", {true, true, false}},
      {"SUNLIGHT_1_D3D", {true, true, false}},
      {"SUNLIGHT_2_D3D", {true, true, false}},
      {"OVERLAY_D3D", {true, true, false}},
      {"SKIN_D3D", {true, true, true}},
      {"PROJRCVR_0_D3D", {false, true, true}},
      {"PROJRCVR_1_D3D", {false, true, true}},
      {"PROJRCVR_2_D3D", {false, true, true}},
  };
  const uint32_t resourcesBefore = PF_headlessGfxCounters()->resourcesAlive;
  for (const Case& c : cases)
    for (int k = 0; k < 3; ++k)
      for (bool async : {false, true}) {
        const std::string kind = c.modifier[0] ? c.modifier : "none";
        const std::string name = std::string(spoils[k].name) + "_" + kind + (async ? "_streamed" : "");
        SCOPED_TRACE(name);
        const uint32_t poolBefore = poolUsed();
        HxdDesc d = HXD_refusedDeclaration(c.modifier);
        spoils[k].spoil(d.materials[0].passes[0]);
        writeHxd(name, d);
        ::testing::internal::CaptureStderr();
        if (async)
          loadAsync(name);
        else
          EXPECT_EQ(c.refused[k] ? 0 : 1, DB_loadHxd(path(name).c_str(), 1));
        const std::string said = ::testing::internal::GetCapturedStderr();
        if (!c.refused[k]) {
          EXPECT_EQ(std::string::npos, said.find(" not loaded")) << said;
          EXPECT_NE(nullptr, DB_findModel(path(name).c_str()));
          unloadAll(name);
          EXPECT_EQ(resourcesBefore, PF_headlessGfxCounters()->resourcesAlive);
          continue;
        }
        EXPECT_THAT(said, ::testing::ContainsRegex("model \"([^\"]*/)?" + name +
                                                   "\\.hxd\" not loaded: chunk MAT_, offset [0-9]+: the graphics "
                                                   "device refused the vertex declaration of pass 0 \\(modifier " +
                                                   (c.modifier[0] ? kind : "none") + "\\) of the material "
                                                   "\"refused\"\n"));
        EXPECT_EQ(said.find(" not loaded"), said.rfind(" not loaded")) << said;
        EXPECT_EQ(nullptr, DB_findModel(path(name).c_str()));
        DB_purgeAll();
        EXPECT_EQ(resourcesBefore, PF_headlessGfxCounters()->resourcesAlive);
        // A streamed load that failed keeps its file's entry, as it always did.
        if (!async) {
          EXPECT_EQ(poolBefore, poolUsed());
        }
      }
}

}  // namespace

}  // namespace EMBER_TEST_FILE
