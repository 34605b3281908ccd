// What the Phobos kinds' files share beside the public header.
//
// Main thread only.
#pragma once
#include "enemies/phobos/phobos.h"

// The per-frame hook before the state, keyed on the animation playing;
// Phobos2 and Phobos3 run it outside mode 2 only.
void PHOBOS_animHook(EntityRec* boss);
void PHOBOS_animHookOutsideMode2(EntityRec* boss);
// Restores the table's compiled-in rates and forgets the kinds' set-up
// (tests).
void PHOBOS_clearKinds();
