// Enemy damage intake: the pending hit taken once per think step through
// the guard, the invulnerability time, the hurt multiplier and the variant
// rules; the requests it leaves turned into the hurt and dying states, with
// the armour of roar attacks and their push; the knock-back; the hurt and
// death reaction choice and the killing-move choice.
//
// Main thread only.
#pragma once
#include <cstdint>

struct EntityRec;

// The game's one-shot flag that remembers the killing-move help was shown.
enum : uint32_t { ENEMY_ONESHOT_EXECUTION_HELP = 0x100000 };

void ENEMY_takeDamage(EntityRec* enemy);
void ENEMY_applyRequests(EntityRec* enemy);
// The roar push, once per think step while a roar attack runs.
void ENEMY_roarPush(EntityRec* enemy);
void ENEMY_knockBack(EntityRec* enemy);

// The animation of a reaction row of the key (0 hurt, 1 death) for a kind;
// ENEMY_REACTION is sent with the chosen row in every case.
int32_t ENEMY_chooseReaction(EntityRec* enemy, int32_t key, int32_t kind);
int32_t ENEMY_chooseHurtAnim(EntityRec* enemy);
int32_t ENEMY_chooseDeathAnim(EntityRec* enemy);

// The killing move's row number (from 1) for a weapon and magic kind, 0
// for none; its cut-scene path by number.
int32_t ENEMY_chooseKillingMove(EntityRec* victim, int32_t weaponKind, int32_t magicKind);
const char* ENEMY_killingMovePath(EntityRec* victim, int32_t number);

// The roar cue of a type and variant, none for types without one.
const char* ENEMY_roarCue(int32_t type, int32_t variant);
