// The arena camera's adjustment while Phobos fights: a wider view the
// farther the bosses, a fixed one while the player is in its special
// states, and the pitch lifted during the stomps.
#include "enemies/phobos/phobos.h"
#include "game/hooks/hooks.h"
#include "game/main/gameentity.h"
#include "render/scene/camera.h"

namespace {

constexpr float kDegrees = 0.017453292f;

}  // namespace

void PHOBOS_cameraAdjust(EntityRec*, EntityRec* player, float distance2, float horizontal, float limit,
                         float* pitch) {
  PhobosGlobals* g = PHOBOS_globals();
  const float d = distance2 < 0.0f ? 0.0f : distance2 > 300.0f ? 300.0f : distance2;
  const int32_t state = player ? GAME_ext(player)->state : 0;
  g->playerInSpecialState = state == 12 || state == 13;
  const float fov = g->cameraFovOverride != 0.0f ? g->cameraFovOverride
                    : g->playerInSpecialState   ? 45.0f
                                                : d / 300.0f + 44.0f;
  if (HX_CAMERA* camera = g_gameHooks.front.GCAM_getRenderCamera()) HX_cameraSetFov(camera, fov * kDegrees);
  if (!pitch || horizontal > limit) return;
  if (g->cameraPitchOverride != 0.0f) {
    *pitch = g->cameraPitchOverride;
    return;
  }
  const float v = !g->playerInSpecialState && d < 30.0f && g->cameraLift != 0.0f ? -g->cameraLift : 0.0f;
  if (*pitch < 0.2f && v < *pitch) *pitch = v;
}
