/*
 * Checks the overlay and sunlight modifiers by calling their entry points directly and reading
 * back the cached render state, the vertex-shader constants or the call trace. Each test writes a
 * small model file, loads and instances it through the fixture, and finds the modifier by the name
 * its pass carries. The render state is reset before the call under test, so that the values read
 * afterwards come from that call.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "render/modifier_fixture.h"
#include "render/modifiers/sunlight.h"
#include "render/resources/light.h"
#include "render/resources/material.h"
#include "render/resources/object.h"
#include "render/resources/texture.h"

namespace EMBER_TEST_FILE {

namespace {

using Overlay = ModifierUp;

// Packs each flag as four bytes, lowest first, the form in which a pass carries its parameters.
// {1, 0, 1, 0} becomes 16 bytes with a 1 at offsets 0 and 8.
std::vector<uint8_t> stageFlags(std::initializer_list<uint32_t> flags) {
  std::vector<uint8_t> bytes;
  for (uint32_t f : flags)
    for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<uint8_t>(f >> (8 * k)));
  return bytes;
}

TEST_F(Overlay, MessagesSetTheFlaggedStagesAndDrawingBindsThem) {
  // The plain pass comes first to show that modifierData is indexed by pass: slot 0 stays null and
  // slot 1 holds the overlay's four texture pointers, one per stage.
  HxdPass plain = pass("");
  HxdPass over = pass("OVERLAY_D3D");
  over.params = stageFlags({1, 0, 1, 0});
  HX_MODEL* m = loadModel({plain, over}, 0);
  ASSERT_NE(nullptr, m);
  PBATCH* b = batchOf(m);
  ASSERT_NE(nullptr, b->modifierData);
  EXPECT_EQ(nullptr, b->modifierData[0]);
  auto* textures = static_cast<HX_TEXTURE**>(b->modifierData[1]);
  ASSERT_NE(nullptr, textures);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(nullptr, textures[k]);

  // This reference belongs to the test and is released at the end, after the clear message has
  // emptied the stages.
  HX_TEXTURE* tex = HX_textureGet(path("wood").c_str());
  ASSERT_NE(nullptr, tex);
  MODEL_setModifierParam(m, HX_MODMSG_OVERLAY_SET, reinterpret_cast<uintptr_t>(tex));
  EXPECT_EQ(tex, textures[0]);
  EXPECT_EQ(nullptr, textures[1]);
  EXPECT_EQ(tex, textures[2]);
  EXPECT_EQ(nullptr, textures[3]);

  HX_MODIFIER* overlay = HX_modifierFind("OVERLAY_D3D");
  hx_rsResetAll();
  overlay->itemDraw(overlay, b, 1);
  EXPECT_EQ(tex, hx_renderState.stages[0].texture);
  EXPECT_EQ(tex, hx_renderState.stages[2].texture);
  for (uint32_t k = 0; k < 4; ++k) {
    EXPECT_EQ(k, hx_renderState.stages[k].texCoordIndex);
    EXPECT_EQ(0, hx_renderState.stages[k].texTransformKind);
  }

  MODEL_setModifierParam(m, HX_MODMSG_OVERLAY_CLEAR, 0);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(nullptr, textures[k]);
  HX_textureRelease(tex);
}

TEST_F(Overlay, SkinnedBatchesGetTheSkinningConstants) {
  // Two weights and a palette of the single bone 1, "knee", whose matrix in the file scales by 3
  // and moves z by 1.
  HX_MODEL* m = loadModel({pass("OVERLAY_D3D")}, 2, {1});
  ASSERT_NE(nullptr, m);
  PBATCH* b = batchOf(m);
  HX_MODIFIER* overlay = HX_modifierFind("OVERLAY_D3D");
  hx_rsResetAll();
  overlay->itemSetup(overlay, b);
  // Registers 0 to 3 take the combined matrix row by row as it is stored, unlike the bone matrix
  // from register 8 on, which is expected transposed.
  for (uint32_t r = 0; r < 4; ++r)
    for (uint32_t c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(hx_worldViewProj.m[r][c], reg(r)[c]);
  EXPECT_EQ((std::vector<float>{4, 0, 0, 0}), reg(7));
  expectTransposed(8, m->frame0Bones[1], "skin without animator");
  // Unskinned: nothing.
  HX_MODEL* flat = loadModel({pass("OVERLAY_D3D")}, 0, {}, "flat");
  // A marker value: if itemSetup wrote register 7 for an unskinned batch, the threes would be
  // gone.
  setReg(7, 3.0f);
  overlay->itemSetup(overlay, batchOf(flat));
  EXPECT_EQ((std::vector<float>{3, 3, 3, 3}), reg(7));
}

class Sunlight : public ModifierUp {
 protected:
  // A model whose material's pass names the modifier with the light "sun"
  // (a projector whose texture is "wood"), over `stages` stages.
  HX_MODEL* sunModel(const std::string& kind, int stages) {
    HxdPass p = pass(kind);
    while (static_cast<int>(p.stages.size()) < stages) p.stages.push_back(p.stages[0]);
    // The parameter is the light's name with its terminating zero, and must match the name given
    // to the light below.
    p.params = {'s', 'u', 'n', 0};
    writeTexture("wood.wim");
    HxdDesc d;
    d.textures = {"wood"};
    d.materials = {HXD_simpleMaterial("skin", 0)};
    d.materials[0].passes = {p};
    d.objectsPresent = true;
    HxdObject o;
    o.name = "body";
    o.levels = {{HXD_triangleBatch("skin", 6, 2)}};
    d.objects = {o};
    d.lightsPresent = true;
    HxdLight sun;
    sun.name = "sun";
    sun.projector = 1;
    sun.type = 1;
    // An index into d.textures, so 0 is "wood".
    sun.projectorTexture = 0;
    d.lights = {sun};
    writeHxd("sunny", d);
    loadSync("sunny");
    HX_MODEL* i = DB_instanceModel(path("sunny").c_str());
    if (i) instances_.push_back(i);
    return i;
  }
};

TEST_F(Sunlight, TheKindsSetTheirStagesOneApart) {
  struct Case {
    const char* kind;
    uint32_t first;  // the stage whose result goes to the temporary register
  } cases[] = {{"SUNLIGHT_1_D3D", 0}, {"SUNLIGHT_2_D3D", 1}};
  // Both kinds are held to the same expectations, shifted by c.first: stages 0, 1 and 2 for the
  // first kind, 1, 2 and 3 for the second. The material itself supplies c.first + 1 stages, and
  // the modifier sets up the two after them.
  for (const Case& c : cases) {
    HX_MODEL* m = sunModel(c.kind, static_cast<int>(c.first) + 1);
    ASSERT_NE(nullptr, m);
    PBATCH* b = batchOf(m);
    HX_MODIFIER* mod = HX_modifierFind(c.kind);
    const auto* data = static_cast<const HX_SUNLIGHT_DATA*>(b->material->passes[0].modifierData);
    ASSERT_NE(nullptr, data);
    EXPECT_EQ(c.first == 0, data->declaration != nullptr) << c.kind;
    hx_rsResetAll();
    mod->passBegin(mod, b->material, 0);
    ASSERT_NE(nullptr, data->light) << c.kind;
    const HX_RSSTAGE* s = hx_renderState.stages;
    // The material's last stage is parked in the temporary register. The next stage yields 2 *
    // texture * specular, and the last multiplies that by the projector texture and adds the
    // register back. With texture and specular at 0.5, projector 0.5 and register 0.25, the result
    // is 0.5 * 0.5 + 0.25 = 0.5.
    EXPECT_EQ(PF_GFX_TA_TEMP, s[c.first].resultArg) << c.kind;
    EXPECT_EQ(c.first + 1, s[c.first + 1].texCoordIndex);
    EXPECT_EQ(PF_GFX_TOP_MODULATE2X, s[c.first + 1].colourOp);
    EXPECT_EQ(PF_GFX_TA_TEXTURE, s[c.first + 1].colourArg1);
    EXPECT_EQ(PF_GFX_TA_SPECULAR, s[c.first + 1].colourArg2);
    EXPECT_EQ(data->light->projectorTexture, s[c.first + 2].texture);
    EXPECT_EQ(c.first + 2, s[c.first + 2].texCoordIndex);
    EXPECT_EQ(PF_GFX_TOP_MULTIPLYADD, s[c.first + 2].colourOp);
    EXPECT_EQ(PF_GFX_TA_TEMP, s[c.first + 2].colourArg0);
    EXPECT_EQ(PF_GFX_TA_TEXTURE, s[c.first + 2].colourArg1);
    EXPECT_EQ(PF_GFX_TA_CURRENT, s[c.first + 2].colourArg2);
    EXPECT_EQ(PF_GFX_TOP_SELECTARG1, s[c.first + 2].alphaOp);
    EXPECT_EQ(PF_GFX_TA_TEMP, s[c.first + 2].alphaArg1);

    // While shadow maps are drawn the pass begin leaves the device alone.
    mod->message(mod, nullptr, HX_MODMSG_SHADOW_BEGIN, 0);
    // Without this, an empty trace could merely mean that the state cached from the first
    // passBegin already matched.
    hx_rsInvalidate();
    PF_gfxTraceEnable(1);
    mod->passBegin(mod, b->material, 0);
    EXPECT_EQ(0u, PF_gfxTraceMark()) << c.kind;
    PF_gfxTraceEnable(0);
    // Ends the shadow state so that it does not carry over into the next case.
    mod->message(mod, nullptr, HX_MODMSG_SHADOW_END, 0);
    // Both cases write and load "sunny", so the first model must be gone before the second is
    // loaded. Clearing the list keeps TearDown from releasing the same instances again.
    for (HX_MODEL* i : instances_) DB_releaseModel(i);
    instances_.clear();
    HXD_releaseAll();
  }
}

}  // namespace

}  // namespace EMBER_TEST_FILE
