// What the modifier kinds share: their records, the constant loads of the
// skinned kinds, light 0 in object space, the extra stream and plain stages.
#pragma once
#include <cstdint>

#include "render/draw/batchdraw.h"
#include "render/modifiers/modifier.h"
#include "shell/core/maths.h"

struct HX_RPASS;
struct HX_LIGHT;

// A zero-filled record allocated under "<name> modifier", named, at the head
// of the database's list.
HX_MODIFIER* hx_modNew(const char* name);

// Vertex-shader constants from register `start`: only the registers below
// the device's vertex-shader constant count are written; answers 0 when some
// were dropped.
int hx_modSetConstants(uint32_t start, const float* data, uint32_t count);
// The transpose of m into four registers from `start`.
int hx_modSetMatrix(uint32_t start, const MTX* m);
// The device's ambient colour (render state 139) as red, green, blue over
// 255 and alpha 1.
void hx_modAmbient(float out[4]);
// The light's direction negated and turned into object space by the inverse
// world matrix.
void hx_modObjectDirection(const HX_LIGHT* light, float out[3]);
// Light 0 when the device has it on: its direction negated and turned into
// object space by the inverse world matrix (w 0), and its diffuse colour.
// Answers 0 (outputs untouched) when no light holds slot 0.
int hx_modLight0(float direction[4], float diffuse[4]);
// The device's world, view and texture-stage matrices.
void hx_modTransform(uint32_t state, MTX* out);
// The skin matrix of palette entry i of the batch: the model's frame-0 bone
// matrix x the animator's matrix of that bone (through the animation hooks;
// the frame-0 matrix alone without animator).
void hx_modSkinMatrix(const PBATCH* batch, uint32_t entry, MTX* out);
// The skin matrices of every palette entry whose bone is not -1, from
// register `start`, four registers an entry. Entries past the device's
// constants are left out; the batch is reported once in the debug output.
void hx_modSkinPalette(PBATCH* batch, uint32_t start);
// The extra stream of a skinned pass (after the pass's own streams): the
// buffer and stride of the batch's last vertex stream.
void hx_modSkinStream(const HX_RPASS* pass, const PBATCH* batch);
// Stages 0 to 3: no texture transform, texture-coordinate index = stage.
void hx_modPlainStages();
