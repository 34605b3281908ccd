// The game camera's debug free cameras: the keyboard free camera, the flying
// free camera and the four pad-driven design cameras (Trans1, Trans2, Lock,
// Track). Each moves the game camera's world matrix in place and writes its
// label on the debug screen.
#pragma once
#include <cstdint>

#include "shell/core/maths.h"

struct GcamState;

// The design cameras' field of view range (radians).
constexpr float GCAM_DESIGN_FOV_MIN = 0.025f;
constexpr float GCAM_DESIGN_FOV_MAX = 2.5f;

// Rows 0 to 2 made orthonormal around the X axis kept level (its z dropped):
// Y = Z x X, Z = X x Y, each normalised; an axis of zero length becomes
// (0, 0, 0).
void GCAM_orthonormalise(MTX* m);

// The frame's step of each free camera; `dt` the frame time in seconds,
// `dt60` the frame time times 60.
void GCAM_keyboardFreeCam(GcamState* s, float dt);
void GCAM_flyingFreeCam(GcamState* s, float dt60);
void GCAM_designFreeCam(GcamState* s, float dt60);
