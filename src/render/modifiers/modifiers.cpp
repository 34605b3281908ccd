/*
 * Hands the database a constant table of modifier creators; the count comes from the array's size,
 * so it follows added entries.
 */
#include "render/modifiers/modifier.h"
#include "render/resources/database.h"

namespace {
const HxModifierCreator kStandard[] = {
    hx_modSkinCreate,      hx_modOverlayCreate,   hx_modProjrcvr0Create, hx_modProjrcvr1Create,
    hx_modProjrcvr2Create, hx_modSunlight1Create, hx_modSunlight2Create,
};
}  // namespace

void hx_modifiersUseStandard() {
  hx_setModifierCreators(kStandard, static_cast<int32_t>(sizeof kStandard / sizeof kStandard[0]));
}
