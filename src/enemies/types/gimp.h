// The Gimp's own behaviour: the grab by a Fetter (its holder in data word
// 180), the pull that floats it before its holder while held, and its
// brain, which keeps it from sliding outside a hurt reaction.
//
// Main thread only.
#pragma once
#include <cstdint>

struct EntityRec;

// 1 for a live, active Gimp that no hurt, death, killing move or attack is
// pending on, not dead or switched off, not held by the player's wraith
// magic and, with `by`, held by nobody or by `by`.
int32_t GIMP_canBeGrabbed(EntityRec* gimp, EntityRec* by);
// With a Fetter the Gimp is held (its held state) and pulled by it; with
// none it only forgets its holder, and the next pull step lets it go.
void GIMP_setGrabbedBy(EntityRec* gimp, EntityRec* fetter);
// One step of the pull, run by the held state while the Gimp is pulled.
void GIMP_pullStep(EntityRec* gimp);
// The brain callback of the Gimp type.
void GIMP_brain(EntityRec* gimp);
