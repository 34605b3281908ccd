/*
 * Checks the projector receiver modifiers PROJRCVR_0 to PROJRCVR_2, from their shader tables to
 * the constants they load. The fixture sends projector lights to a model's batch as messages, then
 * draws one pass under a device trace; the traced vertex declarations are turned back into shader
 * keys, which show the passes drawn and their order. Messages queue links on the batch and a draw
 * uses them up, so lights must be sent again before each draw that needs them. Flags and link
 * counts belong to the modifier kind, not to one batch.
 */
#include "render/modifiers/projrcvr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/modifier_fixture.h"
#include "render/resources/light.h"
#include "render/resources/material.h"
#include "render/resources/object.h"
#include "render/draw/present.h"
#include "render/resources/shader.h"

namespace EMBER_TEST_FILE {

namespace {

int32_t key(int32_t s, int32_t lit, int32_t config, int32_t kind) { return hx_projrcvrKey(s, lit, config, kind); }

// The row counts are 3, 7 and 5 variants times the five bone counts 0 to 4. The config number
// depends on the kind: kind 0 has no base pass, so its pair of S projectors is config 2, while in
// kind 1 the pair is config 3.
TEST(ProjrcvrRows, EachKindHasItsRowsForEveryBoneCount) {
  struct Case {
    int32_t which, rows;
    int32_t s, lit, config, kind;
    const char* name;
  } cases[] = {
      {0, 15, 0, 0, 1, 0, "_projrcvr0_S0_P1S_F1"}, {0, 15, 3, 0, 2, 0, "_projrcvr0_S3_P2S_F1"},
      {1, 35, 0, 1, 1, 1, "_projrcvr1_S0_P1A_L1_F1"}, {1, 35, 4, 0, 3, 0, "_projrcvr0_S4_P2S_F1"},
      {2, 25, 2, 1, 0, 2, "_projrcvr2_S2_P0_L1_F1"}, {2, 25, 0, 0, 2, 1, "_projrcvr0_S0_P1A_F1"},
  };
  for (const Case& c : cases) {
    // Sized for the largest table, the 35 rows of kind 1; a kind that grows beyond that needs a
    // larger array here.
    HX_PROJRCVR_ROW rows[35];
    ASSERT_EQ(c.rows, hx_projrcvrRows(c.which, rows)) << c.which;
    bool found = false;
    for (int32_t i = 0; i < c.rows; ++i)
      if (rows[i].s == c.s && rows[i].lit == c.lit && rows[i].config == c.config && rows[i].kind == c.kind) {
        EXPECT_STREQ(c.name, rows[i].name);
        found = true;
      }
    EXPECT_TRUE(found) << c.name;
  }
  // The largest value of each part gives the last key: 5 bone counts x 2 lit values x 4 configs x
  // 3 kinds are 120 keys, 0 to 119.
  EXPECT_EQ(119, key(4, 1, 3, 2));
}

// Static objects read staticScale, dynamic ones dynamicScale. A scale above 1 goes before the
// border flag, so 2.0 with the flag set still gives 0; at 1.0 the flag decides between 3 and 1.
TEST(ProjrcvrRows, TheAddressRule) {
  struct Case {
    float staticScale, dynamicScale;
    int32_t border;
    int dynamicObject;
    int32_t address;
  } cases[] = {
      {2.0f, 1.0f, 1, 0, 0},  // enlarged: wrap
      {2.0f, 1.0f, 1, 1, 3},  // not for dynamic objects: border
      {1.0f, 1.0f, 0, 1, 1},  // clamp
      {1.0f, 1.5f, 0, 1, 0},
  };
  for (const Case& c : cases) {
    HX_LIGHT l{};
    l.staticScale = c.staticScale;
    l.dynamicScale = c.dynamicScale;
    l.borderAddress = c.border;
    EXPECT_EQ(c.address, hx_projrcvrAddress(&l, c.dynamicObject)) << c.staticScale << " " << c.dynamicObject;
  }
}

class Projrcvr : public ModifierUp {
 protected:
  void TearDown() override {
    for (HX_LIGHT* l : lights_) HX_lightFree(l);
    ModifierUp::TearDown();
  }
  HX_MODIFIER* kind(int w) { return HX_modifierFind(("PROJRCVR_" + std::to_string(w) + "_D3D").c_str()); }
  // A projector light at (x, 0, 0), looking down z.
  HX_LIGHT* projector(float x, int32_t type = HX_LIGHT_SPOT) {
    HX_LIGHT* l = HX_lightCreate();
    l->type = type;
    l->projector = 1;
    MTX_translation(x, 0, 0, &l->link.world);
    // The two projections differ, so a test can tell which one was used.
    MTX_scaling(0.5f, 0.25f, 1, &l->staticProjection);
    MTX_scaling(2, 3, 1, &l->dynamicProjection);
    l->nearRange = 2;
    l->farRange = 8;
    // Red repeats x, so the colour registers 9 and 10 tell which light was drawn.
    l->colour[0] = x;
    l->colour[1] = 1;
    l->colour[2] = 0.5f;
    l->colour[3] = 1;
    lights_.push_back(l);
    return l;
  }
  // The keys of the shaders selected since the mark, in order.
  static std::vector<int32_t> drawnKeys(const HX_RPASS& pass, uint32_t since) {
    // The modifier data is the pass's shader table, indexed by key and null where the kind has no
    // such shader. A traced call is matched by its declaration argument, so each shader needs a
    // declaration of its own; a shared one would add several keys for one call.
    std::vector<int32_t> keys;
    auto* const* table = static_cast<HX_VSHADER* const*>(pass.modifierData);
    for (uint32_t i = since; i < PF_gfxTraceMark(); ++i) {
      const PfGfxTraceEntry* e = PF_gfxTraceEntry(i);
      if (e->call != PF_GFXCALL_SetVertexDeclaration) continue;
      for (int32_t k = 0; k < HX_PROJRCVR_KEYS; ++k)
        if (table[k] && PF_gfxArg(table[k]->declaration) == e->args[1]) keys.push_back(k);
    }
    return keys;
  }
  // The keys of the shaders the item's passes drew with; draws_ counts the
  // device's draws.
  std::vector<int32_t> draw(HX_MODIFIER* m, PBATCH* b, int32_t pass) {
    // The reset comes before tracing starts, so its device calls stay out of the trace. Scanning
    // from entry 0 relies on enabling the trace to begin an empty one, since some tests draw
    // twice.
    hx_rsResetAll();
    PF_gfxTraceEnable(1);
    HX_beginScene();
    m->itemDraw(m, b, pass);
    HX_endScene();
    std::vector<int32_t> keys = drawnKeys(b->material->passes[pass], 0);
    draws_ = PF_gfxTraceCountOf(PF_GFXCALL_DrawIndexedPrimitive, {});
    PF_gfxTraceEnable(0);
    return keys;
  }
  uint32_t draws_ = 0;
  void send(HX_MODIFIER* m, PBATCH* b, int32_t code, HX_LIGHT* l) {
    m->message(m, b, code, reinterpret_cast<uintptr_t>(l));
  }
  std::vector<HX_LIGHT*> lights_;
};

TEST_F(Projrcvr, ThreeSProjectorsDrawBaseThenAPairThenOne) {
  HX_MODEL* m = loadModel({pass("PROJRCVR_2_D3D")}, 0);
  ASSERT_NE(nullptr, m);
  PBATCH* b = batchOf(m);
  HX_MODIFIER* r = kind(2);
  send(r, nullptr, HX_MODMSG_NEW_FRAME, nullptr);
  // The list becomes 3, 2, 1, so the pair pass takes 3 and 2 and leaves 1 for the last pass.
  for (float x : {1.0f, 2.0f, 3.0f}) send(r, b, HX_MODMSG_PROJECTOR_S, projector(x));
  EXPECT_EQ(3, hx_projrcvrLinkCount(2));
  // The base takes its lit shader while links wait; the second draw below, with none left, takes
  // the unlit one.
  EXPECT_EQ((std::vector<int32_t>{key(0, 1, 0, 2), key(0, 0, 3, 0), key(0, 0, 2, 0)}), draw(r, b, 0));
  EXPECT_EQ(3u, draws_);
  EXPECT_EQ(16, hx_renderState.blendMode);
  EXPECT_EQ(nullptr, b->modifierData[0]);  // the links are used up
  // The last pass drew the light that arrived first (the list is newest first).
  EXPECT_EQ(1.0f, reg(9)[0]);
  // Without links: the base pass only.
  EXPECT_EQ((std::vector<int32_t>{key(0, 0, 0, 2)}), draw(r, b, 0));
}

TEST_F(Projrcvr, Kind1FoldsTheFirstAProjectorIntoTheBase) {
  HX_MODEL* m = loadModel({pass("PROJRCVR_1_D3D")}, 0);
  ASSERT_NE(nullptr, m);
  PBATCH* b = batchOf(m);
  HX_MODIFIER* r = kind(1);
  send(r, b, HX_MODMSG_PROJECTOR_S, projector(1));
  send(r, b, HX_MODMSG_PROJECTOR_A, projector(2));
  // Two draws do the work of three: the A projector goes into the lit base as config 1, and the S
  // projector follows as config 2.
  EXPECT_EQ((std::vector<int32_t>{key(0, 1, 1, 1), key(0, 0, 2, 0)}), draw(r, b, 0));
  EXPECT_EQ(2u, draws_);
  // The last set-up: one S, blending 16, the projector's colour x specular.
  EXPECT_EQ(16, hx_renderState.blendMode);
  EXPECT_EQ(PF_GFX_TA_SPECULAR, hx_renderState.stages[0].colourArg2);
  EXPECT_EQ(PF_GFX_TA_CURRENT, hx_renderState.stages[1].resultArg);
  // In the shadow pass: the unlit base only, whatever the links.
  send(r, b, HX_MODMSG_PROJECTOR_S, projector(3));
  // BEGIN names no batch, so it holds for the kind until END is sent.
  send(r, nullptr, HX_MODMSG_SHADOW_BEGIN, nullptr);
  EXPECT_EQ((std::vector<int32_t>{key(0, 0, 0, 2)}), draw(r, b, 0));
  send(r, nullptr, HX_MODMSG_SHADOW_END, nullptr);
}

TEST_F(Projrcvr, Kind0DrawsOnlyProjectors) {
  HX_MODEL* m = loadModel({pass("PROJRCVR_0_D3D")}, 0);
  ASSERT_NE(nullptr, m);
  PBATCH* b = batchOf(m);
  HX_MODIFIER* r = kind(0);
  hx_rsResetAll();
  PF_gfxTraceEnable(1);
  // Called directly, without the scene calls that draw() adds, so the mark counts only what
  // itemDraw sends: with no links, nothing.
  r->itemDraw(r, b, 0);
  EXPECT_EQ(0u, PF_gfxTraceMark());
  PF_gfxTraceEnable(0);
  send(r, b, HX_MODMSG_PROJECTOR_S, projector(1));
  send(r, b, HX_MODMSG_PROJECTOR_A, projector(2));
  // A is drawn before S although it was sent last. With no base pass a single projector is config
  // 1, not 2 as in kinds 1 and 2.
  EXPECT_EQ((std::vector<int32_t>{key(0, 0, 1, 1), key(0, 0, 1, 0)}), draw(r, b, 0));
  EXPECT_EQ(2u, draws_);
  EXPECT_EQ(1, hx_renderState.colourWrite[3]);
}

TEST_F(Projrcvr, TwoPassesOfOneKindCollectOnTheFirst) {
  HX_MODEL* m = loadModel({pass("PROJRCVR_2_D3D"), pass("PROJRCVR_2_D3D")}, 0);
  ASSERT_NE(nullptr, m);
  PBATCH* b = batchOf(m);
  HX_MODIFIER* r = kind(2);
  send(r, b, HX_MODMSG_PROJECTOR_S, projector(1));
  send(r, b, HX_MODMSG_PROJECTOR_A, projector(2));
  auto* list = static_cast<HX_RCVRLINK*>(b->modifierData[0]);
  ASSERT_NE(nullptr, list);
  // The S link stands ahead of the newer A link: newest first is the order among S links, not
  // across the two sorts.
  EXPECT_EQ(0, list->kind);
  ASSERT_NE(nullptr, list->next);
  EXPECT_EQ(1, list->next->kind);
  EXPECT_EQ(nullptr, b->modifierData[1]);
  // A batch without such a pass takes no link.
  HX_MODEL* other = loadModel({pass("PROJRCVR_0_D3D")}, 0, {}, "other");
  const int32_t used = hx_projrcvrLinkCount(2);
  send(r, batchOf(other), HX_MODMSG_PROJECTOR_S, projector(3));
  EXPECT_EQ(used, hx_projrcvrLinkCount(2));
}

TEST_F(Projrcvr, ReverseMessagesTurnTheLightOfTheWholeKind) {
  HX_MODEL* m = loadModel({pass("PROJRCVR_1_D3D")}, 0);
  HX_MODEL* n = loadModel({pass("PROJRCVR_1_D3D")}, 0, {}, "n");
  ASSERT_NE(nullptr, m);
  HX_LIGHT* sun = HX_lightCreate();
  lights_.push_back(sun);
  sun->type = HX_LIGHT_DIRECTIONAL;
  sun->colour[0] = 0.25f;
  sun->colour[3] = 1;
  // The light shines along +z. Register 16 points towards the light, hence -z with w 1; reversing
  // changes the sign of both the vector and w.
  sun->link.world.m[2][0] = 0;
  sun->link.world.m[2][1] = 0;
  sun->link.world.m[2][2] = 1;
  hx_rsResetAll();
  HX_MODIFIER* r = kind(1);
  // Without a directional light: no direction, black.
  r->itemSetup(r, batchOf(m));
  EXPECT_EQ((std::vector<float>{0, 0, 0, 0}), reg(16));
  EXPECT_EQ((std::vector<float>{0, 0, 0, 1}), reg(17));
  hx_lightApply(sun);
  r->itemSetup(r, batchOf(n));
  EXPECT_EQ((std::vector<float>{0, 0, -1, 1}), reg(16));
  EXPECT_EQ((std::vector<float>{0.25f, 0, 0, 1}), reg(17));
  // Sent through model m, while the set-ups around it use n, which shows that the flag is shared
  // by the kind.
  MODEL_setModifierParam(m, HX_MODMSG_REVERSE_ON, 0);
  EXPECT_EQ(1, hx_projrcvrReversed(1));
  r->itemSetup(r, batchOf(n));  // another model of the same kind
  EXPECT_EQ((std::vector<float>{0, 0, 1, -1}), reg(16));
  MODEL_setModifierParam(m, HX_MODMSG_REVERSE_OFF, 0);
  r->itemSetup(r, batchOf(n));
  EXPECT_EQ((std::vector<float>{0, 0, -1, 1}), reg(16));
  // Kind 0 has no reverse flag.
  kind(0)->message(kind(0), nullptr, HX_MODMSG_REVERSE_ON, 0);
  EXPECT_EQ(0, hx_projrcvrReversed(0));
  hx_lightRemove(sun);
}

TEST_F(Projrcvr, ProjectorConstantsOfOneAndOfAPair) {
  HX_MODEL* m = loadModel({pass("PROJRCVR_2_D3D")}, 0);
  ASSERT_NE(nullptr, m);
  PBATCH* b = batchOf(m);
  ASSERT_TRUE(b->object->flags & HX_OBJECT_DYNAMIC);
  // For p, the object's origin (0, 5, 0) becomes (-1, 5, 0) in the light's space, and the scaling
  // by 2 and 3 makes it (-2, 15, 0).
  MTX_translation(0, 5, 0, &b->object->link.world);
  HX_MODIFIER* r = kind(2);
  HX_LIGHT* p = projector(1);
  HX_LIGHT* q = projector(3, HX_LIGHT_DIRECTIONAL);
  // object world x rigid inverse of the light x its dynamic projection.
  auto expected = [&](const HX_LIGHT* l) {
    MTX inv, t, out;
    MTX_inverseRigid(&l->link.world, &inv);
    MTX_multiply(&b->object->link.world, &inv, &t);
    MTX_multiply(&t, &l->dynamicProjection, &out);
    return out;
  };
  send(r, b, HX_MODMSG_PROJECTOR_S, p);
  draw(r, b, 0);
  expectTransposed(1, expected(p), "one");
  EXPECT_EQ((std::vector<float>{0.5f, 0.5f, 1, 0}), reg(11));
  // Near range, then near over far: 2 / 8 is 0.25, and for q below 1 / 4 gives the same.
  EXPECT_EQ((std::vector<float>{2, 0.25f, 0, 0}), reg(12));
  EXPECT_EQ((std::vector<float>{1, 1, 0.5f, 1}), reg(9));

  q->nearRange = 1;
  q->farRange = 4;
  // The first draw used up p's link, so p is sent again along with q. A pair fills registers 1 to
  // 4 and 5 to 8 with matrices, 9 and 10 with colours.
  send(r, b, HX_MODMSG_PROJECTOR_S, q);
  send(r, b, HX_MODMSG_PROJECTOR_S, p);  // newest first: p, then q
  draw(r, b, 0);
  expectTransposed(1, expected(p), "first of the pair");
  expectTransposed(5, expected(q), "second of the pair");
  EXPECT_EQ((std::vector<float>{0.5f, 0.5f, 1, 0}), reg(11));
  EXPECT_EQ((std::vector<float>{2, 0.25f, 0, 1}), reg(12));  // q is directional
  EXPECT_EQ((std::vector<float>{1, 0.25f, 0, 0}), reg(13));
  EXPECT_EQ((std::vector<float>{3, 1, 0.5f, 1}), reg(10));
}

TEST_F(Projrcvr, TheLinkPoolHoldsOneFrame) {
  HX_MODEL* m = loadModel({pass("PROJRCVR_2_D3D")}, 0);
  ASSERT_NE(nullptr, m);
  PBATCH* b = batchOf(m);
  HX_MODIFIER* r = kind(2);
  HX_LIGHT* p = projector(1);
  send(r, nullptr, HX_MODMSG_NEW_FRAME, nullptr);
  // Each message takes a new link, even for a light already in the list, until the pool is full.
  for (int i = 0; i < HX_PROJRCVR_LINKS; ++i) send(r, b, HX_MODMSG_PROJECTOR_S, p);
  auto* head = static_cast<HX_RCVRLINK*>(b->modifierData[0]);
  send(r, b, HX_MODMSG_PROJECTOR_A, p);  // ignored
  EXPECT_EQ(HX_PROJRCVR_LINKS, hx_projrcvrLinkCount(2));
  EXPECT_EQ(head, b->modifierData[0]);
  // Nothing was drawn to use up the list, so the test clears it by hand; the old head would
  // otherwise lead into links that the new frame hands out again.
  b->modifierData[0] = nullptr;
  send(r, nullptr, HX_MODMSG_NEW_FRAME, nullptr);
  EXPECT_EQ(0, hx_projrcvrLinkCount(2));
  send(r, b, HX_MODMSG_PROJECTOR_A, p);
  EXPECT_EQ(1, hx_projrcvrLinkCount(2));
}

}  // namespace

}  // namespace EMBER_TEST_FILE
