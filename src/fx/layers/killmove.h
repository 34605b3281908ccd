// Killing-move effects: a named particle effect started on the victim's
// transform link, and for the blood effects seven blood decals projected
// around it, owned by the current location so that they go with it.
#pragma once
#include <cstdint>

#include "fx/particles/records.h"

struct HX_MTXLINK;

enum : int32_t { PART_HX_KM_DECALS = 7 };

// Starts the group of that name on the link's world matrix (dark 1 draws
// its systems black) and answers the group or copy started, or null when the
// group is missing or already runs on that matrix. A group that runs on
// another matrix keeps to it: the call then does nothing at all. For the six
// blood effects
// (names compared whole and case-sensitive) seven decals are requested from
// the current render context whatever happened to the group: decal entries
// 0 to 3, or 5 to 8 when dark is 1, none for other dark values.
PartGroup* PART_HX_killingMoveFx(HX_MTXLINK* link, const char* name, int32_t dark);
