// The bosses' own particle effects: the dark shroud with its floating
// sprites that both bosses wear, and Phobos's beam, horizontal hit flash,
// whirlwind, coloured glows and the light that can move to one limb. The
// effects are built from the boss's effect file into the game's particle
// engine, attached to the rig and switched part by part; the encounter code
// decides when.
//
// Operators are found by their system's id and their key (the effect file's
// PID); the glow (system 10), the whirlwind (system 17) and the anchor of the
// shroud (system 0) are the global systems the effect file creates under
// those ids.
//
// Main thread only.
#pragma once
#include <cstdint>

#include "shell/core/maths.h"

struct EntityRec;
struct HxPeEngine;
struct HX_MTXLINK;
struct CollShape;

// The limbs whose links the Phobos build keeps, in this order.
enum : int32_t {
  BOSS_LIMB_PHOB_SPINE1 = 0,
  BOSS_LIMB_PHOB_HEAD = 1,
  BOSS_LIMB_SHADOW_L_HAND = 2,
  BOSS_LIMB_SHADOW_HEAD = 3,
  BOSS_LIMB_SHADOW_R_HAND = 4,
  BOSS_LIMB_SHADOW_L_FOOT = 5,
  BOSS_LIMB_SHADOW_R_FOOT = 6,
  BOSS_LIMB_SHADOW_SPINE2 = 7,
  BOSS_LIMB_COUNT = 8,
};

// The global systems of the Phobos effect file.
enum : uint16_t { BOSS_FX_ANCHOR_SYSTEM = 0, BOSS_FX_GLOW_SYSTEM = 10, BOSS_FX_WHIRL_SYSTEM = 17 };

// Seconds of every colour fade and of the whirlwind's rise.
constexpr float BOSS_FX_FADE_SECONDS = 6.0f;

// A boss's effects (the data block's effects record). Ids of -1 name
// nothing: system ids start at 0.
struct BossEffects {
  HxPeEngine* engine;  // the engine the effect file went into
  int32_t top;         // the group the file loaded
  int32_t shroud;      // "Shroud" group
  int32_t breath;      // "Breath" group
  int32_t dark;        // "Dark" system (in "Shroud")
  int32_t sprites;     // "Sprites" system
  // Phobos only.
  void* beam;             // the "PhobosBeam" library group
  void* beamInstance;     // its instance on the beam origin
  const MTX* beamOrigin;  // the matrix of collision shape 5 of the boss
  void* beamColliders;    // the group's collider list
  CollShape* playerShape; // the player's hit shape among them
  int32_t horHit;         // "HORHIT" system
  int32_t glow;           // 1 while a blue, violet or whirlwind glow is on
  HX_MTXLINK* limbs[BOSS_LIMB_COUNT];
};

// The effects record of a boss (none before its build).
BossEffects* BOSS_fx(EntityRec* boss);

// Builds from "$(GLOBAL)/FX/phobos.pea" / "$(GLOBAL)/FX/diemos.pea" into
// the game's particle engine; a boss with effects keeps them.
void BOSS_fxPhobosInit(EntityRec* boss);
void BOSS_fxDiemosInit(EntityRec* boss);
// Take the beam's matrix and collider back, stop the fades and destroy the
// effect group.
void BOSS_fxPhobosFree(EntityRec* boss);
void BOSS_fxDiemosFree(EntityRec* boss);

void BOSS_fxPhobosOn(EntityRec* boss);
void BOSS_fxPhobosOff(EntityRec* boss);
void BOSS_fxPhobosBlueOn(EntityRec* boss);
void BOSS_fxPhobosVioletOn(EntityRec* boss);
void BOSS_fxPhobosGlowOff(EntityRec* boss);
void BOSS_fxPhobosBeamOn(EntityRec* boss);
void BOSS_fxPhobosBeamOff(EntityRec* boss);
// The hits the beam recorded on the hit shape of the script global
// "player1"'s entity; 0 without the group or the player.
int32_t BOSS_fxPhobosBeamHits(EntityRec* boss);
void BOSS_fxPhobosSweepOn(EntityRec* boss);
void BOSS_fxPhobosSweepOff(EntityRec* boss);
// Fades the sprites' glow to the colour (components 0 to 255).
void BOSS_fxPhobosGlowFade(EntityRec* boss, float r, float g, float b, float a);
// Moves the light to a limb (one of the kept links, or any other).
void BOSS_fxPhobosLightLimb(EntityRec* boss, HX_MTXLINK* link);
// A kept limb link, none outside the list or before the build.
HX_MTXLINK* BOSS_fxPhobosLimb(EntityRec* boss, int32_t limb);
void BOSS_fxPhobosWhirlwindOn(EntityRec* boss);
void BOSS_fxPhobosWhirlwindOff(EntityRec* boss);
void BOSS_fxPhobosHorHitOn(EntityRec* boss);
void BOSS_fxPhobosHorHitOff(EntityRec* boss);
// The shroud and its sprites, on both bosses.
void BOSS_fxShroudOn(EntityRec* boss);
void BOSS_fxShroudOff(EntityRec* boss);
