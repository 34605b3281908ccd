// "PROJRCVR_0_D3D", "PROJRCVR_1_D3D" and "PROJRCVR_2_D3D": material passes
// that receive shadow maps and projector images.
//   PROJRCVR_2: a base pass with the pass's own texturing, then the projectors;
//   PROJRCVR_1: the same, with the first A projector folded into the base pass;
//   PROJRCVR_0: only the projector passes (nothing without projectors).
// Constants: c0 (4, 4, 4, 4) for skinned batches; c1-c4 (c5-c8) the first
// (second) projector's transposed texture projection; c9, c10 their colours;
// c11 the projection bias; c12, c13 near values; c14 ambient; c16 the light
// direction in object space, c17 its colour; c18-c21 transposed world x view
// x projection; c22 + 4j the skin matrices.
#include "render/modifiers/projrcvr.h"

#include <cstdio>
#include <cstring>

#include "render/core/pool.h"
#include "render/draw/renderstate.h"
#include "render/modifiers/modcommon.h"
#include "render/resources/database.h"
#include "render/resources/light.h"
#include "render/resources/material.h"
#include "render/resources/object.h"
#include "render/resources/shader.h"
#include "shell/core/debug.h"
#include "shell/core/memory.h"

namespace {

// State of one of the three modifiers, found by the digit in its name. The key table points into
// the rows of the same object, so a Kind has to stay where it is: a copy would still point at the
// rows of the original.
struct Kind {
  HX_MODIFIER* self;
  // Set between the shadow-begin and shadow-end messages; itemDraw then ignores projectors and
  // passBegin loads a white ambient.
  int32_t shadow;
  int32_t reverse;
  HX_RCVRLINK* pool;
  // Links handed out since the last new-frame message, and so also the index of the next free
  // entry of the pool.
  int32_t used;
  // The key table: the row of each key, or null.
  const HX_PROJRCVR_ROW* keys[HX_PROJRCVR_KEYS];
  HX_PROJRCVR_ROW rows[35];
};
Kind g_kinds[3];

const char* const kNames[3] = {"PROJRCVR_0_D3D", "PROJRCVR_1_D3D", "PROJRCVR_2_D3D"};
const char* const kPoolNames[3] = {"HX_MOD_PROJRCVR_0 links", "HX_MOD_PROJRCVR_1 links", "HX_MOD_PROJRCVR_2 links"};

// The digit stands at index 9, right after the nine characters "PROJRCVR_"; a name of another
// shape would give an index outside g_kinds.
int32_t which(const HX_MODIFIER* m) { return m->name[9] - '0'; }

// The (c, d) of the projector passes: PROJRCVR_0 numbers its configurations
// one lower, having no base pass.
struct ProjectorKeys {
  int32_t oneS, pairS, oneA;  // configurations; kinds are 0 for S and 1 for A
};
// A single S projector on an unskinned batch has key 3 * 1 + 0 = 3 in PROJRCVR_0 and 3 * 2 + 0 = 6
// in the others, where configuration 0 is the plain base pass and PROJRCVR_1 uses 1 for the base
// pass with an A projector.
ProjectorKeys projectorKeys(int32_t w) { return w == 0 ? ProjectorKeys{1, 2, 1} : ProjectorKeys{2, 3, 2}; }

void initKind(HX_MODIFIER* m) {
  Kind& k = g_kinds[which(m)];
  k = Kind{};
  k.self = m;
  const int32_t n = hx_projrcvrRows(which(m), k.rows);
  for (int32_t i = 0; i < n; ++i) {
    const HX_PROJRCVR_ROW& r = k.rows[i];
    // Slots without a row stay null from the reset above, which tells createPassData to load
    // nothing for them.
    k.keys[hx_projrcvrKey(r.s, r.lit, r.config, r.kind)] = &r;
  }
  k.pool = static_cast<HX_RCVRLINK*>(
      HX_alloc(kPoolNames[which(m)], HX_PROJRCVR_LINKS * sizeof(HX_RCVRLINK), MEM_ZERO_FILL));
  if (!k.pool) DEBUG_ABORT("[HX] Out of memory for the receiver links");
}

void shutdownKind(HX_MODIFIER* m) {
  Kind& k = g_kinds[which(m)];
  MEM_free(k.pool);
  k.pool = nullptr;
  k.used = 0;
}

// Loads the pass's shaders into a table laid out like the kind's key table, so that shaderOf can
// index it with the same key. Returns 0 at the first shader that can't be had.
int createPassData(HX_MODIFIER* m, HX_MATERIAL* material, int32_t passIndex) {
  const Kind& k = g_kinds[which(m)];
  HX_RPASS* pass = &material->passes[passIndex];
  auto* table = static_cast<HX_VSHADER**>(
      HX_alloc("Projrcvr modifier data", HX_PROJRCVR_KEYS * sizeof(HX_VSHADER*), MEM_ZERO_FILL));
  if (!table) DEBUG_ABORT("[HX] Out of memory for the receiver shaders");
  // Attached before loading starts, so that after a failure halfway freePassData still finds the
  // shaders loaded so far.
  pass->modifierData = table;
  char file[512];
  for (int32_t key = 0; key < HX_PROJRCVR_KEYS; ++key) {
    const HX_PROJRCVR_ROW* r = k.keys[key];
    if (!r) continue;
    // The vertex layout depends on the number of bone weights, so each row builds its own
    // declaration. It belongs to this loop and is freed once HX_vshaderGet has used it, whether or
    // not a shader came back.
    PfGfxVertexElement* decl =
        r->s == 0 ? hx_vshaderProgDecl(pass, hx_projrcvrTemplate())
                  : hx_vshaderProgSkinDecl(pass, hx_projrcvrTemplate(), static_cast<uint32_t>(r->s));
    std::snprintf(file, sizeof file, "%s\\%s.vso", DB_getVertexShaderFolder(), r->name);
    table[key] = HX_vshaderGet(file, decl);
    MEM_free(decl);
    if (!table[key]) return 0;
  }
  return 1;
}

void freePassData(HX_MODIFIER*, HX_MATERIAL* material, int32_t passIndex) {
  HX_RPASS* pass = &material->passes[passIndex];
  auto* table = static_cast<HX_VSHADER**>(pass->modifierData);
  if (!table) return;
  for (int32_t key = 0; key < HX_PROJRCVR_KEYS; ++key)
    if (table[key]) HX_vshaderRelease(table[key]);
  MEM_free(table);
  // With the pointer cleared, a second call returns at the null test instead of releasing the
  // shaders twice.
  pass->modifierData = nullptr;
}

// Loads what holds for the whole pass. PROJRCVR_0 stops after c13, as it has no base pass that
// would need an ambient colour.
void passBegin(HX_MODIFIER* m, HX_MATERIAL* material, int32_t passIndex) {
  hx_materialApplyPass(material, passIndex);
  const float zero[4] = {0, 0, 0, 0};
  hx_modSetConstants(13, zero, 1);
  if (which(m) == 0) return;
  hx_modSetConstants(15, zero, 1);
  float ambient[4] = {1, 1, 1, 1};
  if (!g_kinds[which(m)].shadow) hx_modAmbient(ambient);
  hx_modSetConstants(14, ambient, 1);
}

// Unskinned batches use the s = 0 shaders and get neither c0 nor the matrices from c22 on.
void skinConstants(PBATCH* item) {
  if (!item->skinned) return;
  const float four[4] = {4, 4, 4, 4};
  hx_modSetConstants(0, four, 1);
  hx_modSkinPalette(item, 22);
}

// Runs for PROJRCVR_1 and 2; PROJRCVR_0 doesn't register it and loads its matrix and skin
// constants in itemDraw. The first directional light in slot order wins, and without one the
// shaders get a zero direction and a black colour.
void itemSetup(HX_MODIFIER* m, PBATCH* item) {
  hx_modSetConstants(18, &hx_worldViewProj.m[0][0], 4);
  float direction[4] = {0, 0, 0, 0}, colour[4] = {0, 0, 0, 1};
  for (int32_t slot = 0; slot < HX_LIGHT_SLOTS; ++slot) {
    const HX_LIGHT* l = HX_lightInSlot(slot);
    if (!l || l->type != HX_LIGHT_DIRECTIONAL) continue;
    hx_modObjectDirection(l, direction);
    direction[3] = 1.0f;
    // The reversal covers w as well: (0, -1, 0, 1) becomes (0, 1, 0, -1), so the sign of w tells
    // the two states apart.
    if (g_kinds[which(m)].reverse)
      for (float& v : direction) v = -v;
    for (int i = 0; i < 4; ++i) colour[i] = l->colour[i];
    break;
  }
  hx_modSetConstants(16, direction, 1);
  hx_modSetConstants(17, colour, 1);
  skinConstants(item);
}

// --- Projector constants and stage set-ups --------------------------------------------

bool dynamicObject(const PBATCH* item) { return item->object && (item->object->flags & HX_OBJECT_DYNAMIC); }

// Builds the matrix from vertex to projector space and loads it into four registers from `start`.
// For a dynamic object the path is object to world to light; for other batches the object matrix
// is left out, so their vertices have to be in world space already.
void projection(const HX_LIGHT* light, const PBATCH* item, uint32_t start) {
  MTX t, withObject, out;
  MTX_inverseRigid(&light->link.world, &t);
  const bool dynamic = dynamicObject(item);
  if (dynamic) {
    MTX_multiply(&item->object->link.world, &t, &withObject);
    t = withObject;
  }
  // The light keeps separate projections for dynamic and static receivers; the choice has to match
  // the one hx_projrcvrAddress makes between the two scales.
  MTX_multiply(&t, dynamic ? &light->dynamicProjection : &light->staticProjection, &out);
  hx_modSetMatrix(start, &out);
}

// Loads c1-c4, c9, c11 and c12 for one projector. With a near range of 1 and a far range of 100,
// c12 starts with (1, 0.01).
void oneProjector(const HX_LIGHT* p, const PBATCH* item) {
  projection(p, item, 1);
  const bool directional = p->type == HX_LIGHT_DIRECTIONAL;
  // x and y are the half offset that moves -0.5..0.5 to 0..1; z and w are a pair of switches, (0,
  // 1) for a directional light and (1, 0) for the others.
  const float bias[4] = {0.5f, 0.5f, directional ? 0.0f : 1.0f, directional ? 1.0f : 0.0f};
  hx_modSetConstants(11, bias, 1);
  const float nearP[4] = {p->nearRange, p->nearRange / p->farRange, 0, 0};
  hx_modSetConstants(12, nearP, 1);
  hx_modSetConstants(9, p->colour, 1);
}

// Loads the first projector through oneProjector, then adds the second in c5-c8, c10 and c13.
void pairOfProjectors(const HX_LIGHT* p, const HX_LIGHT* q, const PBATCH* item) {
  oneProjector(p, item);
  projection(q, item, 5);
  const bool qDirectional = q->type == HX_LIGHT_DIRECTIONAL;
  // c11 has room for the first projector's switches only, so the second's travel in z and w of
  // c12. This has to come after oneProjector, which writes zeros there.
  const float nearP[4] = {p->nearRange, p->nearRange / p->farRange, qDirectional ? 0.0f : 1.0f,
                          qDirectional ? 1.0f : 0.0f};
  hx_modSetConstants(12, nearP, 1);
  const float nearQ[4] = {q->nearRange, q->nearRange / q->farRange, 0, 0};
  hx_modSetConstants(13, nearQ, 1);
  hx_modSetConstants(10, q->colour, 1);
}

// Leaves argument 0 alone; set-ups that use MULTIPLYADD set it themselves.
void colour(uint32_t stage, uint32_t op, uint32_t arg1, uint32_t arg2) {
  hx_rsSetColourOp(stage, op);
  hx_rsSetColourArg1(stage, arg1);
  hx_rsSetColourArg2(stage, arg2);
}

void stageOff(uint32_t stage) { hx_rsSetStageOp(stage, -1); }

// A projector's texture on a stage: the address rule, point minification
// without mips, and the projected flag unless the light is directional.
void projectorStage(uint32_t stage, const HX_LIGHT* light, const PBATCH* item) {
  hx_rsSetTexture(stage, light->projectorTexture);
  const int32_t address = hx_projrcvrAddress(light, dynamicObject(item));
  hx_rsSetAddressU(stage, address);
  hx_rsSetAddressV(stage, address);
  hx_rsSetMinFilter(stage, 0);
  hx_rsSetTexCoordIndex(stage, stage);
  hx_rsSetTexTransformFlags(stage, light->type == HX_LIGHT_DIRECTIONAL ? PF_GFX_TTFF_DISABLE : PF_GFX_TTFF_PROJECTED);
  hx_rsSetResultArg(stage, PF_GFX_TA_CURRENT);
}

// Same register use as a projector stage, but clamped and with plain coordinates. The transform
// flag must be cleared because stages change roles: stage 1 holds the projector in setupOneA and
// the attenuation in setupOneS.
void attenuationStage(uint32_t stage, const HX_LIGHT* light) {
  hx_rsSetTexture(stage, light->attenuationTexture);
  hx_rsSetAddressU(stage, 1);
  hx_rsSetAddressV(stage, 1);
  hx_rsSetMinFilter(stage, 0);
  hx_rsSetTexCoordIndex(stage, stage);
  hx_rsSetTexTransformFlags(stage, PF_GFX_TTFF_DISABLE);
  hx_rsSetResultArg(stage, PF_GFX_TA_CURRENT);
}

// The texture of the first stage of the material's first pass, with that
// stage's address and filter modes.
void materialStage(uint32_t stage, const HX_MATERIAL* material) {
  const HX_TEXSTAGE& s = material->passes[0].stages[0];
  hx_rsSetTexture(stage, s.texture);
  hx_rsSetAddressU(stage, s.addressU);
  hx_rsSetAddressV(stage, s.addressV);
  hx_rsSetMinFilter(stage, s.minFilter);
  hx_rsSetMagFilter(stage, s.magFilter);
  hx_rsSetTexCoordIndex(stage, stage);
  // Undoes a redirection to the temporary register, such as the one setupBaseWithA leaves on stage
  // 0 before setupOneA reuses that stage.
  hx_rsSetResultArg(stage, PF_GFX_TA_CURRENT);
}

// Computes texture x specular x projector x 2 x attenuation. With 0.5, 0.8, 0.5 and 0.5 the stages
// give 0.4, then 0.4, then 0.2.
void setupOneA(const HX_LIGHT* p, const PBATCH* item) {
  materialStage(0, item->material);
  colour(0, PF_GFX_TOP_MODULATE, PF_GFX_TA_TEXTURE, PF_GFX_TA_SPECULAR);
  projectorStage(1, p, item);
  colour(1, PF_GFX_TOP_MODULATE2X, PF_GFX_TA_CURRENT, PF_GFX_TA_TEXTURE);
  attenuationStage(2, p);
  colour(2, PF_GFX_TOP_MODULATE, PF_GFX_TA_CURRENT, PF_GFX_TA_TEXTURE);
  // setupBaseWithA may have left stage 3 in use for this same item.
  stageOff(3);
  hx_rsSetBlendMode(14);
}

// The material's texture takes no part here: the result is projector x specular x attenuation.
void setupOneS(const HX_LIGHT* p, const PBATCH* item) {
  projectorStage(0, p, item);
  colour(0, PF_GFX_TOP_MODULATE, PF_GFX_TA_TEXTURE, PF_GFX_TA_SPECULAR);
  attenuationStage(1, p);
  colour(1, PF_GFX_TOP_MODULATE, PF_GFX_TA_CURRENT, PF_GFX_TA_TEXTURE);
  stageOff(2);
  stageOff(3);
  hx_rsSetBlendMode(16);
}

// Draws two S projectors in one pass by summing their products. The first takes its vertex colour
// from diffuse, the second from specular; products of 0.2 and 0.3 leave stage 3 as 0.5.
void setupTwoS(const HX_LIGHT* p, const HX_LIGHT* q, const PBATCH* item) {
  projectorStage(0, p, item);
  colour(0, PF_GFX_TOP_MODULATE, PF_GFX_TA_TEXTURE, PF_GFX_TA_DIFFUSE);
  attenuationStage(1, p);
  colour(1, PF_GFX_TOP_MODULATE, PF_GFX_TA_CURRENT, PF_GFX_TA_TEXTURE);
  // Parks the first product while stages 2 and 3 work out the second. It has to follow
  // attenuationStage, which directs the result to the current register.
  hx_rsSetResultArg(1, PF_GFX_TA_TEMP);
  projectorStage(2, q, item);
  colour(2, PF_GFX_TOP_MODULATE, PF_GFX_TA_TEXTURE, PF_GFX_TA_SPECULAR);
  attenuationStage(3, q);
  colour(3, PF_GFX_TOP_MULTIPLYADD, PF_GFX_TA_CURRENT, PF_GFX_TA_TEXTURE);
  hx_rsSetColourArg0(3, PF_GFX_TA_TEMP);
  hx_rsSetBlendMode(16);
}

// The base pass with one A projector: stage 0 as the material pass set it.
void setupBaseWithA(const HX_LIGHT* p, const PBATCH* item) {
  // Keeps the base colour aside until stage 3 adds it to the projector's light. Call this after
  // hx_materialApplyPass, since the rest of stage 0 is taken as found.
  hx_rsSetResultArg(0, PF_GFX_TA_TEMP);
  materialStage(1, item->material);
  colour(1, PF_GFX_TOP_MODULATE, PF_GFX_TA_TEXTURE, PF_GFX_TA_SPECULAR);
  projectorStage(2, p, item);
  colour(2, PF_GFX_TOP_MODULATE2X, PF_GFX_TA_CURRENT, PF_GFX_TA_TEXTURE);
  attenuationStage(3, p);
  colour(3, PF_GFX_TOP_MULTIPLYADD, PF_GFX_TA_TEXTURE, PF_GFX_TA_CURRENT);
  hx_rsSetColourArg0(3, PF_GFX_TA_TEMP);
  // The alpha comes from the base stage alone, so the projector changes colour but not the alpha
  // written.
  hx_rsSetAlphaOp(3, PF_GFX_TOP_SELECTARG1);
  hx_rsSetAlphaArg1(3, PF_GFX_TA_TEMP);
}

// --- Drawing ---------------------------------------------------------------------------

HX_VSHADER* shaderOf(const HX_RPASS* pass, int32_t s, int32_t lit, int32_t config, int32_t kind) {
  auto* const* table = static_cast<HX_VSHADER* const*>(pass->modifierData);
  // The key isn't range-checked; s from 0 to 4 with the configurations used here stays below
  // HX_PROJRCVR_KEYS, the highest being 96 + 12 + 3 + 1 = 112.
  return table ? table[hx_projrcvrKey(s, lit, config, kind)] : nullptr;
}

// Selects the shader and its declaration; 0 when the pass has no such shader.
int useShader(HX_VSHADER* shader) {
  if (!shader) return 0;
  hx_rsSetVertexShader(shader);
  hx_rsSetVertexDecl(shader->declaration);
  return 1;
}

// With `apply` false the material's states are not set again, so the draw runs under those already
// in force; itemDraw asks for this while shadow maps are drawn. Without a shader nothing is drawn.
void basePass(PBATCH* item, int32_t passIndex, HX_VSHADER* shader, bool apply) {
  if (!useShader(shader)) return;
  if (apply) hx_materialApplyPass(item->material, passIndex);
  hx_modPlainStages();
  hx_drawPbatch(item, passIndex);
}

// With `alphaAround` set, alpha writes are off for this one draw, so the alpha left by the base
// pass survives.
void projectorPass(PBATCH* item, int32_t passIndex, bool alphaAround) {
  if (alphaAround) hx_rsColourWriteAlpha(0);
  hx_drawPbatch(item, passIndex);
  if (alphaAround) hx_rsColourWriteAlpha(1);
}

HX_RCVRLINK* nextOfKind(HX_RCVRLINK* l, int32_t kind) {
  while (l && l->kind != kind) l = l->next;
  return l;
}

// Step 4: the A links after `skipA`, then the S links in pairs and singles,
// each in list order.
void projectorPasses(PBATCH* item, int32_t passIndex, int32_t w, HX_RCVRLINK* list, const HX_RCVRLINK* skipA,
                     bool alphaAround) {
  const HX_RPASS* pass = &item->material->passes[passIndex];
  const auto s = static_cast<int32_t>(item->skinned);
  const ProjectorKeys k = projectorKeys(w);
  for (HX_RCVRLINK* l = nextOfKind(list, 0); l; l = nextOfKind(l->next, 0)) {
    // The skipped link was already drawn with the base pass; a second pass would add its light
    // twice.
    if (l == skipA || !useShader(shaderOf(pass, s, 0, k.oneA, 1))) continue;
    oneProjector(l->light, item);
    setupOneA(l->light, item);
    projectorPass(item, passIndex, alphaAround);
  }
  for (HX_RCVRLINK* l = nextOfKind(list, 1); l;) {
    // Three S links a, b, c give two passes: a with b, then c alone. If the pair shader is
    // missing, both links of the pair are passed over.
    HX_RCVRLINK* second = nextOfKind(l->next, 1);
    if (second) {
      if (useShader(shaderOf(pass, s, 0, k.pairS, 0))) {
        pairOfProjectors(l->light, second->light, item);
        setupTwoS(l->light, second->light, item);
        projectorPass(item, passIndex, alphaAround);
      }
      l = nextOfKind(second->next, 1);
    } else {
      if (useShader(shaderOf(pass, s, 0, k.oneS, 0))) {
        oneProjector(l->light, item);
        setupOneS(l->light, item);
        projectorPass(item, passIndex, alphaAround);
      }
      l = nullptr;
    }
  }
}

// Hands over the list and clears the item's pointer, so one set of links is drawn once; drawing
// the pass again without new messages finds no projectors.
HX_RCVRLINK* takeLinks(PBATCH* item, int32_t passIndex) {
  if (!item->modifierData) return nullptr;
  auto* list = static_cast<HX_RCVRLINK*>(item->modifierData[passIndex]);
  item->modifierData[passIndex] = nullptr;
  return list;
}

void itemDraw(HX_MODIFIER* m, PBATCH* item, int32_t passIndex) {
  const int32_t w = which(m);
  const Kind& k = g_kinds[w];
  const HX_RPASS* pass = &item->material->passes[passIndex];
  const auto s = static_cast<int32_t>(item->skinned);
  HX_RCVRLINK* list = takeLinks(item, passIndex);
  if (w == 0) {
    // Leaves before alpha writes are turned off, so the calls below stay balanced.
    if (!list || k.shadow) return;
    // There is no base pass here, so alpha writes are switched off once around the whole group and
    // projectorPasses gets false for its own switching.
    hx_rsColourWriteAlpha(0);
    hx_modSetConstants(18, &hx_worldViewProj.m[0][0], 4);
    skinConstants(item);
    if (item->skinned) hx_modSkinStream(pass, item);
    hx_materialApplyPass(item->material, passIndex);
    hx_modPlainStages();
    projectorPasses(item, passIndex, w, list, nullptr, false);
    hx_rsColourWriteAlpha(1);
    return;
  }
  if (item->skinned) hx_modSkinStream(pass, item);
  if (!list || k.shadow) {
    HX_VSHADER* shader;
    // PROJRCVR_2 prefers the unlit shader and takes the lit one only if the first is missing: key
    // 24 s + 2, then 24 s + 14.
    if (w == 2) {
      shader = shaderOf(pass, s, 0, 0, 2);
      if (!shader) shader = shaderOf(pass, s, 1, 0, 2);
    } else {
      // Shadow maps need no lighting, so the unlit shader serves there even for a lit pass.
      shader = shaderOf(pass, s, pass->unlit || k.shadow ? 0 : 1, 0, 2);
    }
    basePass(item, passIndex, shader, !k.shadow);
    return;
  }
  const int32_t lit = pass->unlit ? 0 : 1;
  // Only PROJRCVR_1 has shader rows for a base pass with an A projector, so for PROJRCVR_2 this
  // stays null and no link is skipped later.
  HX_RCVRLINK* firstA = w == 1 ? nextOfKind(list, 0) : nullptr;
  if (firstA) {
    // The first A projector drawn with the base pass.
    oneProjector(firstA->light, item);
    // Has to come before setupBaseWithA, which builds on the stage 0 set here and then replaces
    // stages 1 to 3.
    hx_materialApplyPass(item->material, passIndex);
    hx_modPlainStages();
    if (useShader(shaderOf(pass, s, lit, 1, 1))) {
      setupBaseWithA(firstA->light, item);
      hx_drawPbatch(item, passIndex);
    }
  } else {
    basePass(item, passIndex, shaderOf(pass, s, lit, 0, 2), true);
  }
  projectorPasses(item, passIndex, w, list, firstA, true);
}

void message(HX_MODIFIER* m, PBATCH* batch, int32_t code, uintptr_t value) {
  Kind& k = g_kinds[which(m)];
  switch (code) {
    case HX_MODMSG_SHADOW_BEGIN: k.shadow = 1; return;
    case HX_MODMSG_SHADOW_END: k.shadow = 0; return;
    // Makes the whole pool free again without touching its contents; lists built before this point
    // must not be walked afterwards, as their links will be overwritten.
    case HX_MODMSG_NEW_FRAME: k.used = 0; return;
    case HX_MODMSG_REVERSE_ON:
      if (which(m) != 0) k.reverse = 1;
      return;
    case HX_MODMSG_REVERSE_OFF:
      if (which(m) != 0) k.reverse = 0;
      return;
    case HX_MODMSG_PROJECTOR_S:
    case HX_MODMSG_PROJECTOR_A: break;
    default: return;
  }
  if (!batch || !batch->material || !batch->modifierData || !k.pool) return;
  int32_t pass = 0;
  while (pass < batch->material->passCount && batch->material->passes[pass].modifier != m) pass++;
  // The link goes to the first pass that uses this modifier; a material without one ignores the
  // projector.
  if (pass == batch->material->passCount) return;
  if (k.used >= HX_PROJRCVR_LINKS) return;  // the pool is spent for this frame
  HX_RCVRLINK* link = &k.pool[k.used++];
  // Only the pointer is kept, so the light has to outlive the draw of this item.
  link->light = reinterpret_cast<HX_LIGHT*>(value);
  // Numbered the other way round from the shader keys, where 0 is S and 1 is A.
  link->kind = code == HX_MODMSG_PROJECTOR_S ? 1 : 0;
  // Links go in at the front: projectors sent as a, b, c are drawn as c, b, a.
  link->next = static_cast<HX_RCVRLINK*>(batch->modifierData[pass]);
  batch->modifierData[pass] = link;
}

void create(int32_t w) {
  HX_MODIFIER* m = hx_modNew(kNames[w]);
  m->init = initKind;
  m->shutdown = shutdownKind;
  m->createPassData = createPassData;
  m->freePassData = freePassData;
  m->passBegin = passBegin;
  if (w != 0) m->itemSetup = itemSetup;
  m->itemDraw = itemDraw;
  m->message = message;
}

// `format` takes exactly one integer, the bone weight count. The longest name, such as
// "_projrcvr1_S4_P1A_L1_F1", has 23 characters and fits the row.
void addRows(HX_PROJRCVR_ROW* out, int32_t* n, int32_t s, int32_t lit, int32_t config, int32_t kind,
             const char* format) {
  HX_PROJRCVR_ROW& r = out[(*n)++];
  r = HX_PROJRCVR_ROW{s, lit, config, kind, {}};
  std::snprintf(r.name, sizeof r.name, format, static_cast<int>(s));
}

}  // namespace

int32_t hx_projrcvrAddress(const HX_LIGHT* light, int dynamicObject) {
  const float scale = dynamicObject ? light->dynamicScale : light->staticScale;
  if (scale > 1.0f) return 0;
  return light->borderAddress ? 3 : 1;
}

// Gives 3 projector rows per bone weight count, plus 2 base rows for PROJRCVR_2 and 4 for
// PROJRCVR_1: 15, 25 or 35 rows over the five counts. A new row means enlarging the array in Kind
// as well.
int32_t hx_projrcvrRows(int32_t w, HX_PROJRCVR_ROW* out) {
  int32_t n = 0;
  for (int32_t s = 0; s <= 4; ++s) {
    if (w == 2) {
      addRows(out, &n, s, 0, 0, 2, "_projrcvr2_S%d_P0_L0_F1");
      addRows(out, &n, s, 1, 0, 2, "_projrcvr2_S%d_P0_L1_F1");
    } else if (w == 1) {
      addRows(out, &n, s, 0, 0, 2, "_projrcvr1_S%d_P0_L0_F1");
      addRows(out, &n, s, 0, 1, 1, "_projrcvr1_S%d_P1A_L0_F1");
      addRows(out, &n, s, 1, 0, 2, "_projrcvr1_S%d_P0_L1_F1");
      addRows(out, &n, s, 1, 1, 1, "_projrcvr1_S%d_P1A_L1_F1");
    }
    const ProjectorKeys k = projectorKeys(w);
    // The three kinds share these shader files; just the configuration numbers under which they
    // are stored differ.
    addRows(out, &n, s, 0, k.oneS, 0, "_projrcvr0_S%d_P1S_F1");
    addRows(out, &n, s, 0, k.oneA, 1, "_projrcvr0_S%d_P1A_F1");
    addRows(out, &n, s, 0, k.pairS, 0, "_projrcvr0_S%d_P2S_F1");
  }
  return n;
}

// Filled on the first call and shared from then on, so callers must not free it. The offsets add
// up the sizes before them: 12 after the position, 24 after the normal, 32 after the first texture
// coordinates.
const PfGfxVertexElement* hx_projrcvrTemplate() {
  static PfGfxVertexElement table[HX_PROJRCVR_TEMPLATE];
  static bool made = false;
  if (!made) {
    for (auto& e : table) e = PfGfxVertexElement{0, 0, 0xFF, 0, 0, 0};
    table[0] = PfGfxVertexElement{0, 0, PF_GFX_DECLTYPE_FLOAT3, 0, PF_GFX_DECLUSAGE_POSITION, 0};
    table[1] = PfGfxVertexElement{0, 12, PF_GFX_DECLTYPE_FLOAT3, 0, PF_GFX_DECLUSAGE_NORMAL, 0};
    table[2] = PfGfxVertexElement{0, 24, PF_GFX_DECLTYPE_FLOAT2, 0, PF_GFX_DECLUSAGE_TEXCOORD, 0};
    table[3] = PfGfxVertexElement{0, 32, PF_GFX_DECLTYPE_FLOAT2, 0, PF_GFX_DECLUSAGE_TEXCOORD, 1};
    made = true;
  }
  return table;
}

// `w` has to be 0 to 2; it indexes g_kinds without a check.
int32_t hx_projrcvrLinkCount(int32_t w) { return g_kinds[w].used; }
int32_t hx_projrcvrReversed(int32_t w) { return g_kinds[w].reverse; }

void hx_modProjrcvr0Create() { create(0); }
void hx_modProjrcvr1Create() { create(1); }
void hx_modProjrcvr2Create() { create(2); }
