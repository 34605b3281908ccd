// The game camera's default: one camera that follows the player from behind
// and above. It is first placed behind the player and then kept on a leash:
// between a near and a far ground distance from the player, at a height
// above the player's, so it turns only as the player moves and trails behind
// a player who runs. It looks at the player's chest. The renderer draws the
// game context through it. Before a player exists it looks at the scene's
// origin. Main thread only.
#pragma once
#include <cstdint>

#include "shell/core/maths.h"

struct Camera;
struct HX_CAMERA;

// Distances of the follow view (units): behind the player when placed, the
// leash's ground distances, the height above the player and the height of
// the point looked at.
constexpr float GAME_CAMERA_BACK = 5.0f;
constexpr float GAME_CAMERA_NEAR = 4.0f;
constexpr float GAME_CAMERA_FAR = 6.0f;
constexpr float GAME_CAMERA_HEIGHT = 3.0f;
constexpr float GAME_CAMERA_LOOK_HEIGHT = 1.0f;

// The game camera slots: init makes the renderer camera (added to the game
// context) and the camera; shut-down frees both; the update sends
// CAMERA_PRE_UPDATE, GCAM_UPDATE and CAMERA_POST_UPDATE; the forward is the
// camera's view direction.
void GAME_defaultCameraInit(float nearPlane, float farPlane);
void GAME_defaultCameraShutdown();
void GAME_defaultCameraUpdate();
int32_t GAME_defaultCameraForward(VEC3* out);
// The follow camera's renderer camera, none outside init and shut-down.
HX_CAMERA* GAME_defaultRenderCamera();

// The follow camera, none outside init and shut-down.
Camera* GAME_followCamera();
