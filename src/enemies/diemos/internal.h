// What the Diemos kinds' files share beside the public header: the state
// functions and hooks the kinds' tables and creation install.
//
// Main thread only.
#pragma once
#include "enemies/diemos/diemos.h"

// Per-frame hooks before the state: Diemos1 and Diemos2 (the approach held
// off the first arena light's circle), Diemos3 (the anchor follow).
void DIEMOS_lightApproach(EntityRec* boss);
void DIEMOS_anchorFollow(EntityRec* boss);
// Brains hooks.
void DIEMOS_summonControl(EntityRec* boss);
void DIEMOS_summonControl3(EntityRec* boss);
// The summon attack's start and end hooks.
void DIEMOS_summonStart(EntityRec* boss);
void DIEMOS_summonSpawn(EntityRec* boss);
// Behaviour words 0 and 1.
void DIEMOS_dying1(EntityRec* boss);
void DIEMOS_dying2(EntityRec* boss);
void DIEMOS_dying3(EntityRec* boss);
void DIEMOS_knockBackReaction(EntityRec* boss);
void DIEMOS_heldReaction(EntityRec* boss);
// The first player entity, or none.
EntityRec* DIEMOS_player();
// Restores the table's compiled-in rates and forgets the kinds' set-up
// (tests).
void DIEMOS_clearKinds();

// Shared by the kinds' behaviour and the encounter handlers.
// Gives an entity the root matrix of a boss at a position, and resets it.
void DIEMOS_placeAsBoss(EntityRec* e, EntityRec* boss, const VEC3& at);
// Moves an entity, its pose applied and its links updated.
void DIEMOS_moveTo(EntityRec* e, const VEC3& p);
// The beam's gathering effect off (its hand links let go), and its draw
// effect off.
void DIEMOS_preOff();
void DIEMOS_drawOff();
