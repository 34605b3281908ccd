// Enemy particle effects: the shade, flame and spark effects of the variant
// enemies bound to their bones, the shades' glowing eyes, the puffs of dying
// shade and flame enemies, the black portal of the Fetter and Gimp, and the
// spawn sand. Each enemy's effects are duplicated from the group
// "EnemyEffects" of "$(GLOBAL)/FX/EnemyEffects.pea", loaded into the game's
// particle engine; the portal and sand are groups of the particle library,
// driven by reference matrices kept in two rings of six.
//
// Main thread only.
#pragma once
#include <cstdint>

#include "shell/core/maths.h"

struct EntityRec;
struct HxPeEngine;
struct HxPeOp;
struct HX_MTXLINK;
struct HX_MODEL;
struct HX_TEXTURE;

enum : int32_t { ENEMY_FX_RING = 6 };

struct EnemyEffectsModule {
  int32_t started;
  HxPeEngine* engine;  // the engine the effects file went into
  uint16_t group;      // "EnemyEffects" in it, 0 without
  HX_TEXTURE* bar;     // "enemyhealth"
  HX_TEXTURE* champBar;  // "enemyhealthchamp"
  MTX portalRing[ENEMY_FX_RING];
  MTX sandRing[ENEMY_FX_RING];
  int32_t portalNext;
  int32_t sandNext;
  const char* flameAnchors[16];  // the model link the flame cue plays at, per type
};
extern EnemyEffectsModule g_enemyFx;

// Start-up (class init, once) and shut-down (module end).
void ENEMY_effectsStartup();
void ENEMY_effectsShutdown();

// An enemy's effects: created with it (with the health bar's frame task),
// freed with it, switched off and on with the entity.
void ENEMY_effectsCreate(EntityRec* enemy);
void ENEMY_effectsFree(EntityRec* enemy);
void ENEMY_effectsDormant(EntityRec* enemy);
void ENEMY_effectsActivate(EntityRec* enemy);

void ENEMY_shadeOn(EntityRec* enemy);
void ENEMY_shadeOff(EntityRec* enemy);
void ENEMY_eyeGlowOn(EntityRec* enemy, float size, float a, float b);
void ENEMY_eyeGlowOff(EntityRec* enemy);
void ENEMY_flameOn(EntityRec* enemy);
void ENEMY_flameOff(EntityRec* enemy);
void ENEMY_sparksOn(EntityRec* enemy);
void ENEMY_sparksOff(EntityRec* enemy);
// Applying a variant: 0 switches shade, flame and sparks off, 1 shade on, 2
// flame on, 3 sparks on.
void ENEMY_variantEffect(EntityRec* enemy, int32_t effect);
// The link the type's flame cue plays at (a model link name; none: no cue).
void ENEMY_setFlameAnchor(int32_t type, const char* link);

// Type event 2, before the type's death hook: the Fetter's portal closes,
// shade and flame enemies burst into puffs, and every effect goes.
void ENEMY_deathEffects(EntityRec* enemy);
// Type event 0 of the Fetter and Gimp: the portal opens.
void ENEMY_spawnEffect(EntityRec* enemy);
// The black portal at the enemy, opening or closing.
void ENEMY_blackPortal(EntityRec* enemy, int32_t closing);
// The particle library's group of that name on a copy of the model's root
// matrix, the next of the sand ring.
void ENEMY_placeSpawnSand(EntityRec* enemy, const char* group);

// Moves the child link, with the links under it, under the parent (nothing
// when either is missing).
void ENEMY_fxAttachLink(HX_MTXLINK* child, HX_MTXLINK* parent);
// The particle library's group of that name started on the matrix (status
// on); the instance, none when the library has no such group.
void* ENEMY_startLibraryGroup(const char* name, const MTX* m);
// The bank's cue played in 3-D at the position (followed while `follow` is
// set: the caller stops the voice before the position goes); the voice, 0
// when the bank or the cue is missing or no voice is free.
int32_t ENEMY_playCue3D(void* bank, const char* cue, const float* position, int follow);

// The model link whose name contains the text: objects first, then bones,
// then the other named links; none without.
HX_MTXLINK* ENEMY_findModelNode(HX_MODEL* model, const char* text);

// An enemy's own copy of a group found under "EnemyEffects" (0 without the
// effects file or the group), the system of a name in a group itself (none
// without), and a system's own link (operator key -1) or the link of its
// operator of a key made to follow a model link. The engine of the
// effects, none without the effects file.
struct HxPeSystem;
uint16_t ENEMY_fxDuplicateGroup(const char* name);
HxPeSystem* ENEMY_fxSystem(uint16_t group, const char* name);
void ENEMY_fxAttach(HxPeSystem* system, int32_t opKey, HX_MTXLINK* link);
HxPeEngine* ENEMY_fxEngine();

// Forgets the module's state (tests).
void ENEMY_effectsClear();
