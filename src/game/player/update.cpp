// The player's state machine and per-frame update.
#include "game/player/update.h"

#include "game/main/gameentity.h"
#include "world/entity/entity.h"
#include "world/entity/entityclass.h"

namespace {

const char* const kStateBitNames[PSB_COUNT] = {"animFinished", "noInput",         "actionFinished",
                                               "invincible",   "deadlyToAttack", "plutonian"};

const char* const kSoundCues[26] = {
    nullptr,          "Leather-Creak",      "Attack-Grunt",       "Curious",            "Injury",
    "Jump",           "KnockBack",          "Pull-Exert",         "Surprise",           "Single-Breath",
    "Exhale",         "Exhale-Fatigue",     "Inhale",             "Death-Rattle-A",     "Change-Sword",
    "Change-Gemini",  "Change-Axe",         "Axe-Swish-Long",     "Axe-Swish-Medium",   "Axe-Swish-Short",
    "Sword-Swish-Long", "Sword-Swish-Medium", "Sword-Swish-Short", "Sword-Swish-Long",  "Sword-Swish-Medium",
    "Sword-Swish-Short",
};

}  // namespace

const char* PLAYER_soundCueName(int32_t code) { return code >= 1 && code <= 25 ? kSoundCues[code] : nullptr; }

const char* PLAYER_stateBitName(int32_t which) {
  return which >= 0 && which < PSB_COUNT ? kStateBitNames[which] : nullptr;
}

int32_t PLAYER_stateBitIndex(const EntityRec* player, int32_t which) {
  if (!player || which < 0 || which >= PSB_COUNT) return -1;
  return ENTITY_stateIndex(player->cls, kStateBitNames[which]);
}

int PLAYER_getStateBit(const EntityRec* player, int32_t which) {
  const int32_t i = PLAYER_stateBitIndex(player, which);
  return i < 0 ? 0 : ENTITY_getState(player, i);
}

void PLAYER_setStateBit(EntityRec* player, int32_t which, int value) {
  const int32_t i = PLAYER_stateBitIndex(player, which);
  if (i >= 0) ENTITY_setState(player, i, value);
}

const PlayerStateRow* PLAYER_stateRow(EntityRec*, int32_t) { return nullptr; }
void PLAYER_update(EntityRec*) {}
void PLAYER_stateStep(EntityRec*) {}
void PLAYER_setState(EntityRec*, int32_t) {}
void PLAYER_playStateSounds(EntityRec*) {}
void PLAYER_resetOnLocationChange(EntityRec*) {}
void PLAYER_restart(EntityRec*) {}
void PLAYER_takeDamage(EntityRec*) {}
EntityRec* PLAYER_pendingAttacker(EntityRec*) { return nullptr; }
int PLAYER_isAttackablePlayer(EntityRec*) { return 0; }
int PLAYER_canBeHit(EntityRec*) { return 0; }
int PLAYER_isTargetable(EntityRec*) { return 0; }
int PLAYER_isActiveTargetable(EntityRec*) { return 0; }
int32_t PLAYER_getActiveMagic(EntityRec*) { return 0; }
int32_t PLAYER_getContactWeaponPart(EntityRec*) { return -1; }
void PLAYER_getGroundFacing(EntityRec*, VEC3* out) { *out = {0, 0, 0}; }
int PLAYER_weaponPartStriking(EntityRec*, EntityRec*) { return 0; }
void PLAYER_nextOwnedWeapon(EntityRec*) {}
int32_t PLAYER_findNextOwnedWeapon(EntityRec*) { return 0; }
void PLAYER_addPush(EntityRec*, const VEC3*) {}
int FIGHT_sendDamage(EntityRec*, EntityRec*, float, int32_t, int32_t, uint32_t) { return 0; }
int PLAYER_sendFakeHit(EntityRec*, EntityRec*, float, int32_t, uint32_t) { return 0; }
int PLAYER_sendKill(EntityRec*, EntityRec*, int32_t, uint32_t) { return 0; }
void PLAYER_damageHook(EntityRec*, EntityRec*, FightDamageRecord*) {}
