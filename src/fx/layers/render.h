// Drawing the particle layers: once per frame PART_HX_render steps the
// simulation (unless paused) and draws every visible system of every group
// and copy as camera-facing (or flat) textured quads, one immediate-mode
// triangle-list batch per drawn system with 6 vertices per particle and
// visible instance.
#pragma once
#include <cstdint>

#include "fx/particles/records.h"

struct HX_CAMERA;
struct HX_IMM;

void PART_HX_render();
// The renderer's blend mode of a sprite's two blend codes; 0 (blending off)
// for a pair without one.
int32_t PART_HX_blendMode(uint32_t source, uint32_t destination);
// Writes one quad (six vertices) at `position` into the open batch, turned
// by the angle in degrees, facing the camera unless the sprite is flat.
void PART_HX_drawSprite(const PartSystem* system, const VEC3* position, const MTX* cameraWorld, float red,
                        float green, float blue, float alpha, float angle, const PartFrameRect* rect);
// Turns the particle to its motion on the screen (flat sprites: in the
// world x-y plane): sets its angle in degrees.
void PART_HX_alignToMotion(const PartSystem* system, PartParticle* particle, HX_CAMERA* camera);
// The batch of the last system drawn, or null before any.
HX_IMM* part_hxLastBatch();
