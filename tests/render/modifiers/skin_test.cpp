/*
 * Checks the SKIN_D3D modifier: how a pass and a batch choose one of eight vertex shaders, and
 * which constant registers and streams are set for drawing. The fixture loads a skinned model and
 * gives it a fake animator, so that bone matrices come from a hook with known results. Tests call
 * passBegin, itemSetup, itemDraw or message directly and read back the registers or the render
 * state. Where a register must stay untouched, a marker value is written first and looked for
 * afterwards.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "render/modifier_fixture.h"
#include "render/modifiers/skin.h"
#include "render/resources/light.h"
#include "render/resources/material.h"
#include "render/resources/shader.h"
#include "shell/core/debug.h"

namespace EMBER_TEST_FILE {

namespace {

class Skin : public ModifierUp {
 protected:
  // The animator pointer leads to a plain int, so it is cleared before the base class tears down
  // the instances and could use it as a real Animator.
  void TearDown() override {
    for (HX_MODEL* i : instances_) i->animator = nullptr;
    ModifierUp::TearDown();
  }
  // A skinned instance with the fake animator.
  HX_MODEL* animated(uint32_t weights, uint32_t unlit = 0, std::vector<int32_t> palette = {0, -1, 2},
                     const std::string& name = "m") {
    HX_MODEL* m = loadModel({pass("SKIN_D3D", unlit)}, weights, std::move(palette), name);
    if (!m) return nullptr;
    // Only the bone matrix hook is set. The tests call it with a null animator to get their
    // expected values, so its result does not rest on that argument, and the address of an int is
    // enough to make the pointer non-null.
    HxHooks h{};
    h.getBoneMatrix = modFakeBoneMatrix;
    HX_setHooks(&h);
    m->animator = reinterpret_cast<Animator*>(&animatorStandIn_);
    return m;
  }
  HX_MODIFIER* skin() { return HX_modifierFind("SKIN_D3D"); }
  int animatorStandIn_ = 0;
};

TEST(SkinNames, StageSetUpsGiveTheTTDigits) {
  static const uint32_t kProgram[] = {0};
  struct Case {
    int32_t stageCount;
    bool program;
    int32_t transformKind;
    int32_t tt;
  } cases[] = {
      {0, false, 0, 0},  // no stage
      {1, false, 0, 1},
      {1, true, 0, 2},   // a program without transform kind
      {1, false, 4, 3},  // a transform kind
      {1, true, 6, 3},   // both
  };
  // A transform kind outranks a program: with both, the digit is 3 and not 2. Stage 1 lies beyond
  // stageCount in these cases, so its digit is 0.
  for (const Case& c : cases) {
    HX_RPASS p{};
    p.stageCount = c.stageCount;
    p.stages[0].program = c.program ? kProgram : nullptr;
    p.stages[0].transformKind = c.transformKind;
    EXPECT_EQ(c.tt, hx_skinStageTT(&p, 0)) << c.stageCount << " " << c.program << " " << c.transformKind;
    EXPECT_EQ(0, hx_skinStageTT(&p, 1));
  }
}

// The index is 2 x (weights - 1) + lit, so two weights on a lit pass give 2 x 1 + 1 = 3. The
// formula needs at least one weight; a batch with none gets no modifier.
TEST(SkinNames, LitPassesTakeTheOddShaders) {
  struct Case {
    int32_t unlit;
    uint32_t weights;
    int32_t index;
  } cases[] = {{0, 2, 3}, {1, 2, 2}, {0, 1, 1}, {1, 1, 0}, {0, 4, 7}, {1, 4, 6}};
  for (const Case& c : cases) {
    HX_RPASS p{};
    p.unlit = c.unlit;
    PBATCH b{};
    b.skinned = c.weights;
    EXPECT_EQ(c.index, hx_skinShaderIndex(&p, &b)) << c.unlit << " " << c.weights;
  }
}

TEST_F(Skin, APassLoadsEightShadersByBonesAndLight) {
  HX_MODEL* m = animated(2);
  ASSERT_NE(nullptr, m);
  const HX_RPASS& p = batchOf(m)->material->passes[0];
  ASSERT_EQ(skin(), p.modifier);
  ASSERT_NE(nullptr, p.vshader);  // the fixed-function declaration
  EXPECT_EQ(nullptr, p.vshader->name);
  auto* const* shaders = static_cast<HX_VSHADER* const*>(p.modifierData);
  ASSERT_NE(nullptr, shaders);
  for (uint32_t bones = 1; bones <= 4; ++bones)
    for (uint32_t lit = 0; lit <= 1; ++lit) {
      const HX_VSHADER* s = shaders[2 * (bones - 1) + lit];
      ASSERT_NE(nullptr, s);
      ASSERT_NE(nullptr, s->name);
      const std::string want =
          "_SKINNING_S" + std::to_string(bones) + "_L" + std::to_string(lit) + "_TT01_TT10_TT20_TT30_F1.vso";
      const std::string name = s->name;
      // Only the end of the name is compared. The pass has one plain stage, so stage 0 has the
      // digit 1 and the absent stages 1 to 3 have 0.
      EXPECT_EQ(want, name.substr(name.size() - want.size())) << name;
      // The bone weights and indices on the stream after the pass's own.
      uint32_t blend = 0;
      // The loop stops before the last element, which closes the declaration.
      for (uint32_t e = 0; e + 1 < s->elementCount; ++e)
        if (s->elements[e].usage == PF_GFX_DECLUSAGE_BLENDWEIGHT) {
          blend++;
          EXPECT_EQ(p.streamCount, s->elements[e].stream);
          // One float for each weight: three bones give FLOAT1 + 2, that is FLOAT3.
          EXPECT_EQ(PF_GFX_DECLTYPE_FLOAT1 + bones - 1, s->elements[e].type);
        }
      EXPECT_EQ(1u, blend);
    }
}

// The choice is made for the batch, not the material: the pass still names the modifier, but the
// batch's own entry is null. Code that draws a batch must therefore go by the batch's entry.
TEST_F(Skin, AnUnskinnedBatchDrawsThePassWithoutTheModifier) {
  HX_MODEL* m = loadModel({pass("SKIN_D3D")}, 0);
  ASSERT_NE(nullptr, m);
  PBATCH* b = batchOf(m);
  ASSERT_NE(nullptr, b->modifiers);
  EXPECT_EQ(nullptr, b->modifiers[0]);
  EXPECT_EQ(skin(), b->material->passes[0].modifier);
  HX_MODEL* skinned = animated(1, 0, {0}, "skinned");
  EXPECT_EQ(skin(), batchOf(skinned)->modifiers[0]);
}

TEST_F(Skin, ItemSetupLoadsTheMatricesAndThePalette) {
  HX_MODEL* m = animated(2);
  ASSERT_NE(nullptr, m);
  PBATCH* b = batchOf(m);
  ASSERT_EQ(m, b->object->model);
  MTX world, view, projection;
  MTX_translation(1, 2, 3, &world);
  MTX_rotationXYZ(0.3f, 0.2f, 0.1f, &view);
  MTX_scaling(2, 3, 4, &projection);
  hx_rsResetAll();
  hx_rsSetWorld(&world);
  hx_rsSetView(&view);
  hx_rsSetProjection(&projection);
  for (uint32_t r = 38; r < 42; ++r) setReg(r, 7.0f);  // palette entry 1 is -1: its registers stay
  skin()->itemSetup(skin(), b);
  // This matrix is compared as it is stored, row by row, while world x view and the palette
  // matrices are expected transposed.
  for (uint32_t r = 0; r < 4; ++r)
    for (uint32_t c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(hx_worldViewProj.m[r][c], reg(30 + r)[c]);
  MTX worldView;
  MTX_multiply(&world, &view, &worldView);
  expectTransposed(6, worldView, "world x view");
  EXPECT_EQ((std::vector<float>{4, 4, 4, 4}), reg(0));
  // Entry i: frame-0 matrix of its bone x the animator's matrix of link
  // (object count + bone).
  for (uint32_t i : {0u, 2u}) {
    // The model has one object, so a bone's link is 1 + bone: entry 2 names bone 2, takes link 3
    // and lands in registers 42 to 45.
    const int32_t bone = b->palette[i];
    MTX want;
    MTX_multiply(&m->frame0Bones[bone], modFakeBoneMatrix(nullptr, 1 + bone, 0), &want);
    expectTransposed(34 + 4 * i, want, "skin");
  }
  EXPECT_EQ((std::vector<float>{7, 7, 7, 7}), reg(38));
  EXPECT_EQ((std::vector<float>{7, 7, 7, 7}), reg(41));
}

TEST_F(Skin, ShadowMessagesGiveWhiteAmbientAndNoLight) {
  HX_MODEL* m = animated(2);
  ASSERT_NE(nullptr, m);
  PBATCH* b = batchOf(m);
  HX_LIGHT* sun = HX_lightCreate();
  sun->type = HX_LIGHT_DIRECTIONAL;
  sun->colour[0] = 0.5f;
  sun->colour[1] = 0.25f;
  sun->colour[2] = 1.0f;
  sun->colour[3] = 1.0f;
  sun->link.world.m[2][0] = 0;
  sun->link.world.m[2][1] = -1;
  sun->link.world.m[2][2] = 0;
  hx_rsResetAll();
  MTX world;
  MTX_rotationXYZ(0, 0, 1.5707964f, &world);  // a quarter turn about z
  hx_rsSetWorld(&world);
  hx_lightApply(sun);
  // The bytes below the top one are red, green and blue: 0x33 is 51, so green is 51 / 255 = 0.2.
  // The top byte is 0, yet the register's fourth value must be 1.
  PF_gfxSetRenderState(hx_d3dDevice, PF_GFX_RS_AMBIENT, 0x00FF3366u);

  skin()->passBegin(skin(), b->material, 0);
  EXPECT_EQ((std::vector<float>{1.0f, 0x33 / 255.0f, 0x66 / 255.0f, 1.0f}), reg(1));
  skin()->itemSetup(skin(), b);
  // The light comes from above: towards it is +y in the world, which the
  // inverse quarter turn brings to +x in object space.
  EXPECT_NEAR(1.0f, reg(3)[0], 1e-6f);
  // A tolerance is needed because 1.5707964 is only close to a quarter turn, so its cosine is not
  // exactly 0.
  EXPECT_NEAR(0.0f, reg(3)[1], 1e-6f);
  EXPECT_EQ(0.0f, reg(3)[3]);
  EXPECT_EQ((std::vector<float>{0.5f, 0.25f, 1.0f, 1.0f}), reg(4));

  const float colour[4] = {1, 1, 1, 1};
  skin()->message(skin(), nullptr, HX_MODMSG_SHADOW_BEGIN, reinterpret_cast<uintptr_t>(colour));
  // Marker values: in the shadow pass itemSetup must leave both light registers alone, so the 9s
  // have to survive although the sun is still applied.
  setReg(3, 9.0f);
  setReg(4, 9.0f);
  skin()->passBegin(skin(), b->material, 0);
  EXPECT_EQ((std::vector<float>{1, 1, 1, 1}), reg(1));
  skin()->itemSetup(skin(), b);
  EXPECT_EQ((std::vector<float>{9, 9, 9, 9}), reg(3));
  EXPECT_EQ((std::vector<float>{9, 9, 9, 9}), reg(4));

  // Until END the modifier keeps its shadow settings; after it, passBegin takes the device's
  // ambient state again and green is back at 0.2.
  skin()->message(skin(), nullptr, HX_MODMSG_SHADOW_END, 0);
  skin()->passBegin(skin(), b->material, 0);
  EXPECT_EQ(0x33 / 255.0f, reg(1)[1]);
  // The light is taken out of use before it is freed, so that nothing applied refers to freed
  // memory.
  hx_lightRemove(sun);
  HX_lightFree(sun);
}

TEST_F(Skin, PassBeginLoadsTheStageSelectors) {
  HxdPass p = pass("SKIN_D3D");
  p.stages.push_back(p.stages[0]);
  p.stages.push_back(p.stages[0]);
  // Stage i has its selector in register 26 + i, with a single 1 in it: kind 6 puts it in x, kind
  // 4 in y and kind 3 in z.
  p.stages[0].transformKind = 6;
  p.stages[1].transformKind = 4;
  p.stages[2].transformKind = 3;
  HX_MODEL* m = loadModel({p}, 1);
  ASSERT_NE(nullptr, m);
  setReg(29, 5.0f);  // stage 3 does not exist
  hx_rsResetAll();
  skin()->passBegin(skin(), batchOf(m)->material, 0);
  EXPECT_EQ((std::vector<float>{1, 0, 0, 0}), reg(26));
  EXPECT_EQ((std::vector<float>{0, 1, 0, 0}), reg(27));
  EXPECT_EQ((std::vector<float>{0, 0, 1, 0}), reg(28));
  EXPECT_EQ((std::vector<float>{5, 5, 5, 5}), reg(29));
}

TEST_F(Skin, ItemDrawSelectsTheShaderAndTheExtraStream) {
  struct Case {
    uint32_t unlit, weights;
    int32_t index;
  } cases[] = {{0, 2, 3}, {1, 2, 2}};
  for (const Case& c : cases) {
    HX_MODEL* m = animated(c.weights, c.unlit);
    ASSERT_NE(nullptr, m);
    PBATCH* b = batchOf(m);
    const HX_RPASS& p = b->material->passes[0];
    hx_rsResetAll();
    skin()->itemDraw(skin(), b, 0);
    auto* const* shaders = static_cast<HX_VSHADER* const*>(p.modifierData);
    EXPECT_EQ(shaders[c.index], hx_renderState.vertexShader) << c.unlit;
    EXPECT_EQ(shaders[c.index]->declaration, hx_renderState.vertexDecl);
    // The batch's last stream holds the skinning data. It goes in the slot after the pass's own
    // streams, the same slot the shader's declaration names for the bone weights.
    EXPECT_EQ(b->streams[b->streamCount - 1].buffer, hx_renderState.streams[p.streamCount]);
    EXPECT_EQ(b->streams[b->streamCount - 1].vertexSize, hx_renderState.strides[p.streamCount]);
    for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(k, hx_renderState.stages[k].texCoordIndex);
    // Both rounds load a model under the default name "m", so the first is released before the
    // next is loaded with other settings. Animators are cleared first, as in TearDown, and the
    // emptied list keeps TearDown from releasing the same instances twice.
    for (HX_MODEL* i : instances_) i->animator = nullptr;
    for (HX_MODEL* i : instances_) DB_releaseModel(i);
    instances_.clear();
    HXD_releaseAll();
  }
}

using SkinDeath = Skin;

// EXPECT_EXIT runs its block in a separate process, so the spoiled declaration and the exit do not
// reach this one. Shader 3 is the one to spoil, because two weights on a lit pass select it.
TEST_F(SkinDeath, ARefusedDeclarationAborts) {
  HX_MODEL* m = animated(2);
  ASSERT_NE(nullptr, m);
  PBATCH* b = batchOf(m);
  EXPECT_EXIT(
      {
        hx_rsResetAll();
        // An object of another kind: the device refuses it.
        auto* const* shaders = static_cast<HX_VSHADER* const*>(b->material->passes[0].modifierData);
        shaders[3]->declaration = reinterpret_cast<PfGfxVertexDecl*>(b->streams[0].buffer);
        skin()->itemDraw(skin(), b, 0);
      },
      testing::ExitedWithCode(1), "Error Setting Vertex Declaration ");
}

// The same fixture on a device profile with few constant registers, so that a bone palette can
// outgrow them.
class SkinSmallDevice : public Skin {
 protected:
  const char* profile() const override { return "vs-1-1"; }
};

TEST_F(SkinSmallDevice, APaletteBeyondTheConstantsIsCutAndReportedOnce) {
  // Entry i takes registers 34 + 4i to 37 + 4i. With the 96 registers of vs_1_1, 0 to 95, entry 14
  // ends at 93, while entry 15 would need 94 to 97.
  std::vector<int32_t> palette(20, 1);  // entries 0 to 14 fit below register 94
  HX_MODEL* m = animated(2, 0, palette);
  ASSERT_NE(nullptr, m);
  PBATCH* b = batchOf(m);
  // Cleared after loading, so that the count covers only the two set-ups.
  PF_gfxClearErrors();
  skin()->itemSetup(skin(), b);
  // The same palette overflows a second time, which must not write the message again.
  skin()->itemSetup(skin(), b);
  EXPECT_EQ(0u, PF_gfxErrorCount());  // nothing past the device's registers
  const std::string text = debugText();
  const std::string line = "A bone palette of 20 entries does not fit";
  ASSERT_NE(std::string::npos, text.find(line)) << text;
  EXPECT_EQ(std::string::npos, text.find(line, text.find(line) + 1)) << text;
  MTX want;
  MTX_multiply(&m->frame0Bones[1], modFakeBoneMatrix(nullptr, 2, 0), &want);
  // Every entry names bone 1, so the matrix is the same for all of them; finding it in registers
  // 90 to 93 shows that entry 14 was still loaded.
  expectTransposed(34 + 4 * 14, want, "last entry that fits");
}

}  // namespace

}  // namespace EMBER_TEST_FILE
