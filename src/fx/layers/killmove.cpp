/*
 * Starts a named effect on a transform link and, for blood effects, asks the render context for
 * decals at the same spot. The effect is tried first because a refusal must also suppress the
 * decals, whereas a missing group must not.
 */
#include "fx/layers/killmove.h"

#include <cstring>

#include "fx/layers/layers.h"
#include "fx/particles/groups.h"
#include "fx/particles/maths.h"
#include "fx/particles/system.h"
#include "render/scene/context.h"
#include "render/scene/mtxlink.h"
#include "render/world/worldcontext.h"
#include "shell/msg/sysmsg.h"
#include "world/loc/location.h"

namespace {

constexpr const char* kBloodEffects[] = {"KMSpurt5Sec", "KMSpurt3Sec", "KMSlashLine",
                                         "KMSlashFan",  "KMStab",      "KMGiblets"};

// The name must not be null, which the public function checks before it gets here.
bool isBloodEffect(const char* name) {
  for (const char* km : kBloodEffects)
    if (std::strcmp(name, km) == 0) return true;
  return false;
}

// The group or copy started, or null; `refused` when the group already ran
// on another matrix: the effect belongs to one victim, so the new matrix is
// given back and nothing at all happens.
PartGroup* startEffect(HX_MTXLINK* link, const char* name, int32_t dark, bool* refused) {
  *refused = false;
  PartGroup* g = PART_findGroup(name);
  if (!g) return nullptr;
  PartGroup* r = PART_addRefMatrix(g, &link->world);
  if (!r) return nullptr;
  // A filled second entry shows that the group already had a matrix; clearing just that entry
  // leaves the first one running.
  if (r->matrices[1]) {
    r->matrices[1] = nullptr;
    *refused = true;
    return nullptr;
  }
  PART_setGroupStatus(r, 1);
  if (dark == 1)
    for (PartSystem* s = r->systems; s; s = s->next) PART_systemAddFlag(s, PART_FL_BLACK);
  return r;
}

void requestDecal(const HX_MTXLINK* link, int32_t dark) {
  const float z = PART_randomRange(0.0f, 6.2831855f);
  const float y = PART_randomRange(-0.6f, 0.6f);
  // Centred on half a turn, x lies between about 2.54 and 3.74 radians. With y this tilts the
  // projection by up to 0.6 radians, about 34 degrees, on each axis, while z turns it freely.
  const float x = PART_randomRange(-0.6f, 0.6f) + 3.1415927f;
  HX_DECAL_DESC d = {};
  MTX_rotationXYZ(x, y, z, &d.matrix);
  // The position is written after the rotation has been built, so that building the rotation
  // cannot overwrite it.
  d.matrix.m[3][0] = link->world.m[3][0];
  d.matrix.m[3][1] = link->world.m[3][1];
  d.matrix.m[3][2] = link->world.m[3][2];
  d.texture = PART_HX_decalTextures[dark == 1 ? PART_randomInt(5, 8) : PART_randomInt(0, 3)];
  d.owner = BE_getCurrentLoc();
  d.callback = nullptr;
  d.width = d.height = 2.0f;
  d.nearFade = d.farFade = 0.5f;
  d.rayLength = 5.0f;
  d.blendMode = 1;
  d.start = TIME_getGameMs();
  // A decal requested at game time 10000 gets the deadline 12500.
  d.deadline = d.start + 2500;
  d.life = 7000;
  d.fadeRate = 999999.0f;
  HX_contextCommand(HXW_ADD_DECAL, &d);
}

}  // namespace

PartGroup* PART_HX_killingMoveFx(HX_MTXLINK* link, const char* name, int32_t dark) {
  if (!link || !name) return nullptr;
  bool refused = false;
  PartGroup* started = startEffect(link, name, dark, &refused);
  // A null result alone is ambiguous, so the flag tells a refusal from a group that was not found.
  if (refused) return nullptr;
  // Each pass draws its own angles and texture, so the decals differ though they share one
  // position. With dark 2 the effect still starts, but not black and without decals.
  if (isBloodEffect(name) && (dark == 0 || dark == 1))
    for (int32_t k = 0; k < PART_HX_KM_DECALS; ++k) requestDecal(link, dark);
  return started;
}
