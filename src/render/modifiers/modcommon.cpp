/*
 * Gives the vertex-modifier kinds their shared steps for creating a record and for setting the
 * device up before a draw. Matrix and palette loads go through hx_modSetConstants, which clips
 * them to the register count the device reports and tells its caller when something was lost.
 * Lighting and skinning inputs are read afresh on each call from the device, the light slots and
 * the batch's model. The one piece of state kept between calls is the batch last reported for an
 * oversized palette.
 */
#include "render/modifiers/modcommon.h"

#include <cstdio>

#include "render/core/hooks.h"
#include "render/core/pool.h"
#include "render/device/device.h"
#include "render/draw/renderstate.h"
#include "render/resources/database.h"
#include "render/resources/light.h"
#include "render/resources/material.h"
#include "render/resources/model.h"
#include "render/resources/object.h"
#include "shell/core/debug.h"
#include "shell/core/memory.h"

namespace {
// The last batch whose palette did not fit the device's constants, so that
// it is reported once rather than every frame.
const PBATCH* g_reportedPalette = nullptr;
}  // namespace

HX_MODIFIER* hx_modNew(const char* name) {
  char tag[64];
  std::snprintf(tag, sizeof tag, "%s modifier", name);
  auto* m = static_cast<HX_MODIFIER*>(HX_alloc(tag, sizeof(HX_MODIFIER), MEM_ZERO_FILL));
  if (!m) DEBUG_ABORT("[HX] Out of memory for the %s modifier", name);
  // The record keeps this pointer and not a copy, so the string must outlive it.
  m->name = name;
  DB_addModifier(m);
  return m;
}

int hx_modSetConstants(uint32_t start, const float* data, uint32_t count) {
  // Having no device counts as success, so callers do not report dropped constants.
  if (!hx_d3dDevice) return 1;
  PfGfxCaps caps = {};
  PF_gfxGetDeviceCaps(hx_d3dDevice, &caps);
  const uint32_t limit = caps.maxVertexShaderConst;
  // Must come before the subtraction below, which would wrap round in unsigned arithmetic. With a
  // limit of 96, start 94 and count 4, two registers are written and the answer is 0.
  if (start >= limit) return 0;
  const uint32_t fit = count <= limit - start ? count : limit - start;
  PF_gfxSetVertexShaderConstantF(hx_d3dDevice, start, data, fit);
  return fit == count;
}

int hx_modSetMatrix(uint32_t start, const MTX* m) {
  MTX t;
  // Each register then holds one column of m, so a shader multiplying a row vector by m needs one
  // dot product per component.
  MTX_transpose(m, &t);
  return hx_modSetConstants(start, &t.m[0][0], 4);
}

void hx_modAmbient(float out[4]) {
  uint32_t ambient = 0;
  if (hx_d3dDevice) PF_gfxGetRenderState(hx_d3dDevice, PF_GFX_RS_AMBIENT, &ambient);
  // Red sits in bits 16 to 23: 0x00FF8000 gives 1.0, about 0.502 and 0.0. Without a device the
  // colour is black.
  out[0] = static_cast<float>((ambient >> 16) & 0xFF) / 255.0f;
  out[1] = static_cast<float>((ambient >> 8) & 0xFF) / 255.0f;
  out[2] = static_cast<float>(ambient & 0xFF) / 255.0f;
  out[3] = 1.0f;
}

void hx_modTransform(uint32_t state, MTX* out) {
  PfGfxMatrix m;
  if (!hx_d3dDevice || PF_gfxGetTransform(hx_d3dDevice, state, &m) != PF_GFX_OK) {
    MTX_identity(out);
    return;
  }
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) out->m[r][c] = m.m[r][c];
}

void hx_modObjectDirection(const HX_LIGHT* light, float out[3]) {
  MTX world, inverse;
  hx_modTransform(PF_GFX_TS_WORLD, &world);
  // A world matrix that cannot be inverted leaves the direction in world space.
  if (!MTX_inverse(&world, &inverse)) MTX_identity(&inverse);
  const VEC3 d = {-light->deviceLight.direction.x, -light->deviceLight.direction.y,
                  -light->deviceLight.direction.z};
  VEC3 o;
  MTX_transformVector(&d, &inverse, &o);
  out[0] = o.x;
  out[1] = o.y;
  out[2] = o.z;
}

int hx_modLight0(float direction[4], float diffuse[4]) {
  const HX_LIGHT* light = HX_lightInSlot(0);
  if (!light) return 0;
  hx_modObjectDirection(light, direction);
  direction[3] = 0.0f;
  diffuse[0] = light->deviceLight.diffuse.r;
  diffuse[1] = light->deviceLight.diffuse.g;
  diffuse[2] = light->deviceLight.diffuse.b;
  diffuse[3] = light->deviceLight.diffuse.a;
  return 1;
}

// The entry is not checked here: it must be below the batch's paletteCount.
void hx_modSkinMatrix(const PBATCH* batch, uint32_t entry, MTX* out) {
  const HX_MODEL* model = batch->object ? batch->object->model : nullptr;
  const int32_t bone = batch->palette[entry];
  if (!model || !model->frame0Bones || bone < 0 || static_cast<uint32_t>(bone) >= model->boneCount) {
    MTX_identity(out);
    return;
  }
  const MTX* frame0 = &model->frame0Bones[bone];
  // The animator numbers bones after the model's objects: with 3 objects, bone 2 is its node 5.
  const MTX* current =
      model->animator
          ? HX_getHooks()->getBoneMatrix(model->animator, static_cast<int32_t>(model->objectCount) + bone, 0)
          : nullptr;
  if (!current) {
    *out = *frame0;
    return;
  }
  MTX_multiply(frame0, current, out);
}

void hx_modSkinPalette(PBATCH* batch, uint32_t start) {
  bool dropped = false;
  for (uint32_t i = 0; i < batch->paletteCount; ++i) {
    // A skipped entry still keeps its four registers, so palette indices stay valid: from start 8,
    // entry 3 always lands in c20 to c23.
    if (batch->palette[i] == -1) continue;
    MTX m;
    hx_modSkinMatrix(batch, i, &m);
    if (!hx_modSetMatrix(start + 4 * i, &m)) dropped = true;
  }
  if (dropped && g_reportedPalette != batch) {
    g_reportedPalette = batch;
    DEBUG_print(0, 0, "[HX] A bone palette of %u entries does not fit the vertex-shader constants: the rest were left out\n",
                batch->paletteCount);
    DEBUG_output("renderer: a skinned model's bone palette of %u entries does not fit the vertex shader's constants; "
                 "the bones past them do not move its vertices", batch->paletteCount);
  }
}

void hx_modSkinStream(const HX_RPASS* pass, const PBATCH* batch) {
  // Keeps the unsigned streamCount - 1 from wrapping round.
  if (batch->streamCount == 0) return;
  const HX_STREAMDATA& last = batch->streams[batch->streamCount - 1];
  hx_rsSetStream(pass->streamCount, last.buffer, last.vertexSize);
}

void hx_modPlainStages() {
  for (uint32_t k = 0; k < 4; ++k) {
    hx_rsSetTexTransform(k, 0, nullptr);
    hx_rsSetTexCoordIndex(k, k);
  }
}
