// The player's state machine and per-frame update.
//
// The player's state is a row index into the current weapon's state table.
// One step of the machine runs the old row's exit and the new row's enter
// when the state changed since the last step, then the row's sounds and its
// update. The update reads the pad, consumes the hit the fight messages kept
// for it, keeps the lock-on targets, steps the machine and applies the
// animation to the model.
#include "game/player/update.h"

#include <cmath>
#include <initializer_list>

#include "game/anim/animtable.h"
#include "game/combat/arbitration.h"
#include "game/combat/fight.h"
#include "game/combat/volumes.h"
#include "game/hooks/hooks.h"
#include "game/main/gameentity.h"
#include "game/main/gamestate.h"
#include "game/main/prewindow.h"
#include "game/main/setup.h"
#include "game/player/actions.h"
#include "game/player/behaviours.h"
#include "game/player/gauge.h"
#include "game/player/lock.h"
#include "game/player/magic.h"
#include "game/player/moves.h"
#include "game/player/player.h"
#include "render/resources/model.h"
#include "render/scene/mtxlink.h"
#include "shell/core/debug.h"
#include "shell/msg/msg.h"
#include "shell/sound/sound.h"
#include "world/anim/animator.h"
#include "world/anim/animnode.h"
#include "world/anim/animtree.h"
#include "world/clock/gameclock.h"
#include "world/entity/entity.h"
#include "world/entity/entityclass.h"

namespace {

constexpr float kPi = 3.14159265358979f;

const char* const kStateBitNames[PSB_COUNT] = {"animFinished", "noInput",        "actionFinished",
                                               "invincible",   "deadlyToAttack", "plutonian"};

// Indexed by sound code, with 0 having no cue. Codes 20 to 22 and 23 to 25 share the same three
// sword names but count as different sounds in the repeat test of PLAYER_playStateSounds.
const char* const kSoundCues[26] = {
    nullptr,
    "Leather-Creak",
    "Attack-Grunt",
    "Curious",
    "Injury",
    "Jump",
    "KnockBack",
    "Pull-Exert",
    "Surprise",
    "Single-Breath",
    "Exhale",
    "Exhale-Fatigue",
    "Inhale",
    "Death-Rattle-A",
    "Change-Sword",
    "Change-Gemini",
    "Change-Axe",
    "Axe-Swish-Long",
    "Axe-Swish-Medium",
    "Axe-Swish-Short",
    "Sword-Swish-Long",
    "Sword-Swish-Medium",
    "Sword-Swish-Short",
    "Sword-Swish-Long",
    "Sword-Swish-Medium",
    "Sword-Swish-Short",
};

// The last state sound played, for every player.
struct StateSoundMemory {
  int32_t voice;
  int32_t code;
};
StateSoundMemory s_stateSound = {-1, 0};

// A voice-over line the context models asked for this frame.
int32_t s_voiceRequest = 0;

int32_t typeOf(const EntityRec* e) { return e && e->cls ? e->cls->typeCode : 0; }
bool isPlayer(const EntityRec* e) { return typeOf(e) == FIGHT_KIND_PLAYER; }
bool isEnemy(const EntityRec* e) { return typeOf(e) == FIGHT_KIND_ENEMY; }
bool isLive(const EntityRec* e) { return e && (e->flags & ENTITY_LIVE); }

Animator* animatorOf(EntityRec* e) {
  HX_MODEL* m = GAME_ext(e)->model;
  return m ? m->animator : nullptr;
}

int32_t rootAnimId(EntityRec* e) {
  Animator* a = animatorOf(e);
  return a && a->root ? a->root->id : 0;
}

// An animation's length in frames; 0 for a single pose, which counts as
// ended wherever a part of the length is asked for.
float nodeLength(const AnimNode* n) { return n && n->header ? n->header->length : 0.0f; }

bool playsAnim(EntityRec* e, int32_t id) {
  Animator* a = animatorOf(e);
  return a && ANM_findNodeById(a, id) != nullptr;
}

VEC3 rootPosition(EntityRec* e) {
  HX_MODEL* m = GAME_ext(e)->model;
  if (!m) return {0, 0, 0};
  const MTX& w = MODEL_getRootLink(m)->world;
  return {w.m[3][0], w.m[3][1], w.m[3][2]};
}

float wrapAngle(float a) {
  const float full = 2.0f * kPi;
  a = std::fmod(a, full);
  if (a < 0) a += full;
  return a;
}

void sendHudRemovePickup(int32_t index) { MSG_send("HUD_REMOVE_PICKUP", 0, 8, index); }

// The magic button rule: a short press steps the magic down, holding it
// keeps the current kind going.
void magicButtonRule(EntityRec* p, PlayerDataBlock* d, int32_t kind, int32_t downTo) {
  // A press arms the timer at 0.3 and does nothing else that frame. Letting go while it runs
  // starts downTo, while holding until it reaches 0 calls MAGIC_update for the current kind.
  if (d->magicButtonTimer > 0.0f) {
    if (d->actionBits & ACTION_MAGIC) {
      d->magicButtonTimer -= g_clockTiming.step;
      if (d->magicButtonTimer <= 0.0f) {
        MAGIC_update(p, kind);
        d->magicButtonTimer = 0.0f;
      }
    } else {
      MAGIC_start(p, downTo);
      d->magicButtonTimer = 0.0f;
    }
  } else if (d->actionBits & ACTION_MAGIC_PRESSED) {
    d->magicButtonTimer = 0.3f;
  }
}

void magicSelection(EntityRec* p, PlayerDataBlock* d) {
  const bool pressed = (d->actionBits & ACTION_MAGIC_PRESSED) != 0;
  const bool hud = d->contextModel == nullptr;
  const bool plutonian = PLAYER_getStateBit(p, PSB_PLUTONIAN) != 0;
  const int32_t active = d->activeMagic;
  // Tried from the highest kind down, with blood and ownership in one condition, so a kind the
  // player lacks falls through to the next. With blood 12 and only bit 1 owned, the first two
  // tests fail and kind 1 is offered. In this top tier a press does nothing while a magic is
  // already active.
  if (d->blood > 9.99f && (d->ownedMagic & (1u << 3))) {
    if (hud) MSG_send("HUD_SET_MAGIC", p, 3);
    if (active == 0 && pressed) MAGIC_start(p, 3);
  } else if (d->blood > 6.66f && (d->ownedMagic & (1u << 2))) {
    if (hud) MSG_send("HUD_SET_MAGIC", p, 2);
    if (active == 0) {
      if (pressed) MAGIC_start(p, 2);
    } else if (active == 3) {
      magicButtonRule(p, d, 3, 2);
    } else if (active == 2 && !plutonian) {
      magicButtonRule(p, d, 2, 1);
    }
  } else if (d->blood > 3.33f && (d->ownedMagic & (1u << 1))) {
    if (hud) MSG_send("HUD_SET_MAGIC", p, 1);
    if (active == 0) {
      if (pressed) MAGIC_start(p, 1);
    } else if (active == 2 && !plutonian) {
      magicButtonRule(p, d, 2, 1);
    } else if (active == 3) {
      // Reached when kind 2 is not owned or the blood is too low for it, so a short press steps
      // straight from 3 to 1.
      magicButtonRule(p, d, 3, 1);
    }
  } else if (hud) {
    MSG_send("HUD_SET_MAGIC", p, 0);
  }
}

// The killing-move offer stays only while its victim can still take one.
void keepKillingMoveOffer(GameEntityExt* g, PlayerDataBlock* d) {
  if (!(g->gameFlags & PLAYER_GF_KILL_OFFERED)) return;
  bool keep = d->killVictim > 0 && (g->gameFlags & PLAYER_GF_LOCK_MODE) && d->killVictim == d->lockTarget;
  EntityRec* victim = keep ? ENTITY_fromRef(d->killVictim) : nullptr;
  // The victim qualifies only between its health reaching 0 and its dead flag being set, and the
  // enemy code must still have a move for the present weapon and magic, so changing either can
  // withdraw the offer.
  keep = keep && victim && isLive(victim) && g_gameHooks.enemies.ENEMY_getChampion(victim) == 1 &&
         !(GAME_ext(victim)->gameFlags & GAMEFLAG_DEAD) && GAME_ext(victim)->health <= 0.0f &&
         g_gameHooks.enemies.ENEMY_chooseKillingMove(victim, d->weaponKind, d->activeMagic) != 0;
  if (!keep || (g->gameFlags & GAMEFLAG_DEAD) || g->health <= 0.0f) {
    g->gameFlags &= ~PLAYER_GF_KILL_OFFERED;
    d->killVictim = 0;
    d->killOffer = 0.0f;
  }
}

void powerUpTimers(EntityRec* p, GameEntityExt* g, PlayerDataBlock* d) {
  const float dt = g_clockTiming.step;
  if (g->invulnerabilityTimer > 0.0f) {
    g->invulnerabilityTimer -= dt;
    if (g->invulnerabilityTimer < 0.0f) {
      g->invulnerabilityTimer = 0.0f;
      // The armour effect is ended only when the other timer is down too. If both run out in the
      // same step, this test still sees armour time left, and the armour block below, finding
      // invulnerability at 0, ends the effect once.
      if (d->armourPowerupTime <= 0.0f) MAGIC_endArmourEffect(p);
      sendHudRemovePickup(5);
    }
  }
  if (d->damagePowerupTime > 0.0f) {
    d->damagePowerupTime -= dt;
    if (d->damagePowerupTime < 0.0f) {
      d->damagePowerupTime = 0.0f;
      d->damageMultiplier = 1.0f;
      MAGIC_endDamageEffect(p);
      sendHudRemovePickup(0);
    }
  }
  if (d->armourPowerupTime > 0.0f) {
    d->armourPowerupTime -= dt;
    if (d->armourPowerupTime < 0.0f) {
      d->armourPowerupTime = 0.0f;
      g->damageTakenFactor = 1.0f;
      if (g->invulnerabilityTimer <= 0.0f) MAGIC_endArmourEffectTimed(p);
      sendHudRemovePickup(2);
    }
  }
}

void markEnemies(GameEntityExt* g, PlayerDataBlock* d) {
  EntityRec* lock = d->lockTarget ? ENTITY_fromRef(d->lockTarget) : nullptr;
  EntityRec* autoTarget = g->autoTarget ? ENTITY_fromRef(g->autoTarget) : nullptr;
  auto& enemies = g_gameHooks.enemies;
  // The hit bits are 1 for the lock target, 2 for the secondary one and 4 for the automatic one.
  // While a lock is set, the automatic target is considered only if there is no separate secondary
  // target.
  if (d->lockTarget) {
    if (isEnemy(lock)) enemies.ENEMY_setHitBit(lock, 1);
    if (d->secondaryTarget && d->secondaryTarget != d->lockTarget) {
      EntityRec* s = ENTITY_fromRef(d->secondaryTarget);
      if (isEnemy(s)) enemies.ENEMY_setHitBit(s, 2);
    } else if (g->autoTarget && g->autoTarget != d->lockTarget) {
      if (isEnemy(autoTarget)) enemies.ENEMY_setHitBit(autoTarget, 4);
    }
    return;
  }
  if (isEnemy(autoTarget) && !enemies.ENEMY_isSpawning(autoTarget) && !(g->gameFlags & GAMEFLAG_DEAD) &&
      !(g->gameFlags & PLAYER_GF_TARGETABLE))
    enemies.ENEMY_setHitBit(autoTarget, 4);
}

void measureSpeed(EntityRec* p, GameEntityExt* g) {
  Animator* a = animatorOf(p);
  if (!a || a->controlCount <= 0) {
    g->measuredSpeed = 0.0f;
    return;
  }
  const VEC3& c = a->controls[0].position;
  const float x = c.x * a->scale.x, y = c.y * a->scale.y, z = c.z * a->scale.z;
  g->measuredSpeed = std::sqrt(x * x + y * y + z * z) * g_clockTiming.rate;
}

}  // namespace

const char* PLAYER_soundCueName(int32_t code) { return code >= 1 && code <= 25 ? kSoundCues[code] : nullptr; }

const char* PLAYER_stateBitName(int32_t which) {
  return which >= 0 && which < PSB_COUNT ? kStateBitNames[which] : nullptr;
}

// The bit is found by name in the entity's class. On a negative index reading gives 0 and writing
// does nothing, so callers need no check of their own.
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

// One request is kept for all players, a later one replacing an earlier. It is cleared at the end
// of a full PLAYER_update; an update that returns early for a pause or lost control leaves it
// waiting.
void PLAYER_requestVoiceLine(int32_t line) { s_voiceRequest = line; }

const PlayerStateRow* PLAYER_stateRow(EntityRec* player, int32_t state) {
  if (!player || state < 0 || state >= PSTATE_COUNT) return nullptr;
  PlayerDataBlock* d = PLAYER_data(player);
  if (!d || !d->moves.states) return nullptr;
  return &d->moves.states[state];
}

// Only records the change: exit and enter run in the next PLAYER_stateStep, which compares the two
// fields. Asking for the state already current makes them equal, so neither handler runs.
void PLAYER_setState(EntityRec* player, int32_t state) {
  GameEntityExt* g = GAME_ext(player);
  g->previousState = g->state;
  g->state = state;
  PLAYER_setStateBit(player, PSB_ACTION_FINISHED, 1);
}

// The order matters: exit still sees the old state's pending chain and reaction flags, which are
// then cleared so that enter starts without them and may set its own.
void PLAYER_stateStep(EntityRec* player) {
  GameEntityExt* g = GAME_ext(player);
  PlayerDataBlock* d = PLAYER_data(player);
  if (g->previousState != g->state) {
    const PlayerStateRow* old = PLAYER_stateRow(player, g->previousState);
    if (old && old->exit) old->exit(player);
    d->flags &= ~PLAYERFLAG_CHAIN_PENDING;
    d->pendingChain = nullptr;
    IV_clearReactionFlags(player);
    const PlayerStateRow* now = PLAYER_stateRow(player, g->state);
    if (now && now->enter) now->enter(player);
  }
  // Fetched again from g->state, so if a handler above set another state, that row's sounds and
  // update are the ones run.
  const PlayerStateRow* row = PLAYER_stateRow(player, g->state);
  if (!row) return;
  if (row->sounds) PLAYER_playStateSounds(player);
  if (row->update) row->update(player);
}

void PLAYER_playStateSounds(EntityRec* player) {
  if (IV_mainState.paused) return;
  const PlayerStateRow* row = PLAYER_stateRow(player, GAME_ext(player)->state);
  if (!row || !row->sounds) return;
  Animator* a = animatorOf(player);
  AnimNode* node = nullptr;
  if (a) node = row->animId ? ANM_findNodeById(a, row->animId) : a->root;
  for (const PlayerAnimSound* s = row->sounds; s->bank != PLAYER_SOUND_BANK_END; ++s) {
    // A sound at frame 0 is not tied to a crossing: it is tried on each step and held back only by
    // the repeat test below, so it starts again once its voice ends. Other sounds need the node to
    // pass their frame in this step.
    if (s->frame != 0.0f) {
      // A node without length has ended: it crosses no frame.
      if (nodeLength(node) <= 0.0f || !ANM_nodeCrossesTime(node, s->frame)) continue;
    }
    if (s->code == s_stateSound.code && s_stateSound.voice >= 0 && SOUND_isPlaying(s_stateSound.voice)) continue;
    const char* cue = PLAYER_soundCueName(s->code);
    if (!cue) continue;
    SoundBank* bank = SOUND_findBank(s->bank == PLAYER_SOUND_BANK_CHARACTER ? "Dorran" : "Weapons");
    if (!bank) continue;
    const int32_t index = SOUND_findCue(bank, cue);
    if (index < 0) continue;
    VEC3 at = rootPosition(player);
    GameEntityExt* g = GAME_ext(player);
    if (g->model && g->headNode >= 0 && static_cast<uint32_t>(g->headNode) < g->model->boneCount) {
      const MTX& w = g->model->boneLinks[g->headNode].world;
      at = {w.m[3][0], w.m[3][1], w.m[3][2]};
    }
    const float position[3] = {at.x, at.y, at.z};
    s_stateSound.voice = SOUND_play3D(bank, index, position, 0);
    s_stateSound.code = s->code;
    if (s->code == PLAYER_SOUND_DEATH_RATTLE) g_gameHooks.front.VO_playByType(0);
  }
}

// Targets found before the move are dropped together, and the hit flag and push with them. Leaving
// lock mode goes through PLAYER_setState, so the current state's exit still runs at the next step.
void PLAYER_resetOnLocationChange(EntityRec* player) {
  GameEntityExt* g = GAME_ext(player);
  PlayerDataBlock* d = PLAYER_data(player);
  d->lockTarget = 0;
  d->secondaryTarget = 0;
  g->autoTarget = 0;
  d->flags &= ~PLAYERFLAG_LOCK_TOGGLED;
  g->pushDistance = 0.0f;
  g->gameFlags &= ~PLAYER_GF_BEING_HIT;
  d->flags |= PLAYERFLAG_ATTACKERS_RESET;
  if (g->gameFlags & PLAYER_GF_LOCK_MODE) PLAYER_setState(player, PSTATE_STAND);
}

void PLAYER_restart(EntityRec* player) {
  GameEntityExt* g = GAME_ext(player);
  PlayerDataBlock* d = PLAYER_data(player);
  PLAYER_setState(player, PSTATE_STAND);
  d->attackRequestCount = 0;
  d->flags |= PLAYERFLAG_REFUSE_ATTACKS;
  g->gameFlags |= PLAYER_GF_TARGETABLE | PLAYER_GF_TARGETING;
  g->health = g->maxHealth;
}

EntityRec* PLAYER_pendingAttacker(EntityRec* entity) {
  // The attacker may have been released since the hit was made and its
  // record taken by another entity: only the same live record counts.
  return entity ? FIGHT_hitAttacker(&GAME_ext(entity)->pendingHit) : nullptr;
}

// Leads to the same dying state as a lethal hit, but sends no deathblow message. A player already
// flagged dead is left alone, so the state is not restarted.
void PLAYER_kill(EntityRec* player) {
  GameEntityExt* g = GAME_ext(player);
  if (g->gameFlags & GAMEFLAG_DEAD) return;
  g->health = 0.0f;
  g->gameFlags |= PLAYER_GF_TARGETING;
  PLAYER_setState(player, PSTATE_DYING);
}

void PLAYER_takeDamage(EntityRec* player) {
  GameEntityExt* g = GAME_ext(player);
  PlayerDataBlock* d = PLAYER_data(player);
  const FightDamageRecord hit = g->pendingHit;
  const float D = hit.damage;
  // The hit names its attacker by pointer: read it only while that record is
  // still the entity that made the hit.
  EntityRec* A = PLAYER_pendingAttacker(player);

  // Hit back.
  if (A && typeOf(A) != FIGHT_KIND_BOSS && !(hit.flags & FIGHT_HIT_NO_REWARD) &&
      (PLAYER_getStateBit(player, PSB_DEADLY_TO_ATTACK) || PLAYER_getStateBit(player, PSB_PLUTONIAN))) {
    const uint32_t flags = FIGHT_HIT_NO_AUTOTARGET;
    // The pool is drained by what the hit would cost the player, not by what is sent back. With
    // damage 2, hurt multiplier 1, active magic 1 and damage multiplier 2, the attacker gets 2 *
    // 2.5 * 2 = 10 and the pool loses 2 * 10 = 20, so 100 becomes 80.
    if (d->reflectValue > 0.0f) {
      float amount = D;
      if (d->activeMagic == 1) amount *= 2.5f;
      if (d->damageMultiplier > 1.0f) {
        amount *= d->damageMultiplier;
        FIGHT_sendDamage(player, A, amount, 2, 2, flags);
      } else {
        FIGHT_sendDamage(player, A, amount, 0, 0, flags);
      }
      d->reflectValue -= g->hurtMultiplier * D * 10.0f;
      if (d->reflectValue <= 0.0f) {
        d->reflectValue = 0.0f;
        PLAYER_setStateBit(player, PSB_DEADLY_TO_ATTACK, 0);
        sendHudRemovePickup(4);
      }
    } else {
      PLAYER_sendFakeHit(player, A, 10.0f, 2, flags);
    }
  }

  // Tested after the hit back, so an invulnerable player can still reflect. A protected player
  // gets nothing from here on: no loss, no message and no reaction.
  if (!PLAYER_isAttackablePlayer(player) || g->invulnerabilityTimer > 0.0f ||
      PLAYER_getStateBit(player, PSB_INVINCIBLE) || playsAnim(player, PLAYER_ANIM_DEATH_GRIP))
    return;

  const float V = g->hurtMultiplier * D * 10.0f;
  // These exceptions spare only the health. The message and the reaction below still follow, and V
  // is reported in full.
  if (!IV_mainState.instagib && !(hit.flags & FIGHT_HIT_WEAK) && !(d->flags & PLAYERFLAG_NO_DAMAGE)) {
    g->health -= V;
    if (g->health < 0.0f) g->health = 0.0f;
  }
  if (A) MSG_send(FMESS_GOTHURT, player, A, static_cast<double>(V));

  // A named reaction: the attacker's row of the hit's key, by name in the
  // player's own list. Either lookup may find nothing (the player's own
  // list has no rows); then the hit goes on as a plain hit.
  if (A && hit.attackerState >= 0) {
    // hit.attackerState is the key, the attacker's row gives a name, and the name gives the
    // player's row and state. The return comes before the death test and the invulnerability time
    // below, so neither applies to a hit that finds a reaction.
    const int32_t theirs = IV_findReactionByKey(A, hit.attackerState);
    const GameEntityExt* ag = GAME_ext(A);
    if (theirs >= 0 && theirs < ag->reactionCount && ag->reactions) {
      const int32_t mine = IV_findReactionByName(player, ag->reactions[theirs].name);
      // A row with a negative state is switched off: no reaction.
      if (mine >= 0 && mine < g->reactionCount && g->reactions && g->reactions[mine].reactionState >= 0) {
        g->gameFlags |= PLAYER_GF_TARGETING;
        PLAYER_setState(player, g->reactions[mine].reactionState);
        return;
      }
    }
  }

  if (g->health <= 0.0f) {
    g->gameFlags |= PLAYER_GF_TARGETING;
    PLAYER_setState(player, PSTATE_DYING);
    if (A) MSG_send(FMESS_DEATHBLOW, player, A);
    return;
  }

  // Started even when the attacker is gone; without one there is no direction to turn or be pushed
  // in, so no hit state follows.
  g->invulnerabilityTimer = g->invulnerabilityTime;
  if (!A) return;
  VEC3 dir = rootPosition(A);
  const VEC3 me = rootPosition(player);
  dir = {dir.x - me.x, dir.y - me.y, 0.0f};
  const float len = std::sqrt(dir.x * dir.x + dir.y * dir.y);
  if (len > 0.0f) dir = {dir.x / len, dir.y / len, 0.0f};
  const VEC3 oldForward = {-std::sin(g->facing), -std::cos(g->facing), 0.0f};
  g->facing = IV_vectorYaw(&dir);
  g->pushSpeed = GAME_ext(A)->pushStrength * g->hitPushModifier * g->pushedModifier;
  float angle = 0.0f;
  // A negative dot product means the attacker stands behind. With an old facing of 0, forward is
  // (0, -1); an attacker at +y gives dir (0, 1) and a product of -1. The yaw then gets half a turn
  // added, the push is reversed and angle becomes 180, which picks PLAYER_ANIM_HIT_FRONT. Hit kind
  // 2 skips this whatever the side.
  if (dir.x * oldForward.x + dir.y * oldForward.y < 0.0f && hit.hitKind != 2) {
    g->pushSpeed = -g->pushSpeed;
    g->facing = wrapAngle(g->facing + kPi);
    angle = 180.0f;
  }
  int32_t anim;
  if (hit.hitKind == 2)
    anim = PLAYER_ANIM_VERY_HARD_HIT;
  else if (angle <= 90.0f || angle >= 270.0f)
    anim = PLAYER_ANIM_HIT_BACK;
  else
    anim = PLAYER_ANIM_HIT_FRONT;
  g->gameFlags |= PLAYER_GF_TARGETING;
  d->reactionAnim = anim;
  PLAYER_setState(player, PSTATE_HIT);
}

void PLAYER_update(EntityRec* player) {
  GameEntityExt* g = GAME_ext(player);
  PlayerDataBlock* d = PLAYER_data(player);
  if (!d) return;
  IV_setInputLockFlag(PLAYER_hasLockedTarget(player));
  // Paused, or frozen under the pause menu and the other in-game screens:
  // the player stands where it is and its looping sounds stop.
  if (IV_mainState.paused || IV_mainState.frozen) {
    PLAYER_stopLoopSounds();
    return;
  }
  d->flags &= ~(PLAYERFLAG_REFUSE_ATTACKS | PLAYERFLAG_LOCK_TOGGLED);
  // The slot is filled by the context code during the frame; a model released
  // since then is no longer a record in use.
  if (d->contextModel && !(entity_isRecord(d->contextModel) && isLive(d->contextModel))) d->contextModel = nullptr;
  MAGIC_drain(player);

  // Kept to compare at the end: both finished bits are cleared here and set again if this frame
  // changes the state or the root animation.
  const int32_t startState = g->state;
  const int32_t startAnim = rootAnimId(player);
  PLAYER_setStateBit(player, PSB_ACTION_FINISHED, 0);
  PLAYER_setStateBit(player, PSB_ANIM_FINISHED, 0);

  // Without control the frame ends here: no input, timers or state step, and a pending hit is
  // neither taken nor cleared.
  if ((d->flags & PLAYERFLAG_NO_CONTROL) || g_gameHooks.ui.CSM_isPassiveAnimationActive()) {
    MAGIC_stopPowerUpEffects(player);
    PLAYER_updateWeaponTrails(player);
    MAGIC_checkKind(player);
    d->contextModel = nullptr;
    return;
  }

  MAGIC_refreshPowerUpEffects(player);
  PLAYER_updateGauge(player);

  // Angel of death.
  if (d->flags & PLAYERFLAG_ANGEL_OF_DEATH) {
    // The time runs down only while the player can be attacked, but the bomb below goes off on
    // each frame until it is used up, so the 20.0 set by PLAYER_angelOfDeath can last longer than
    // that.
    if (PLAYER_isAttackablePlayer(player)) d->gauge.angelTimer -= g_clockTiming.step;
    if (d->gauge.angelTimer <= 0.0f) {
      d->gauge.angelTimer = 0.0f;
      d->flags &= ~PLAYERFLAG_ANGEL_OF_DEATH;
      MAGIC_stopAngelEffect(player);
    } else {
      g_gameHooks.enemies.ENEMY_bomb(player, nullptr);  // every enemy within 4.0 dies
    }
  }

  PLAYER_detachWeaponModels(player);
  PLAYER_padToActions(player);

  keepKillingMoveOffer(g, d);
  const bool offered = (g->gameFlags & PLAYER_GF_KILL_OFFERED) != 0;
  if (!d->contextModel && !offered) MSG_send("HUD_REMOVE_CONTEXT", player);

  // For this kind of context model an attack press is turned into an action press. The held bits
  // go as well, so the attack does not also reach the state step.
  if (!offered && d->contextModel && g_gameHooks.level.HELPER_contextModelAction(d->contextModel) == 3 &&
      (d->actionBits & (ACTION_ATTACK1_PRESSED | ACTION_ATTACK2_PRESSED))) {
    d->actionBits &= ~(ACTION_ATTACK1 | ACTION_ATTACK2 | ACTION_ATTACK1_PRESSED | ACTION_ATTACK2_PRESSED);
    d->actionBits |= ACTION_ACTION_PRESSED;
  }

  if (d->actionBits & ACTION_ACTION_PRESSED) {
    if (offered) {
      PLAYER_startKillingMove(player);
      // The input is wiped so that the state step later in this frame does not act on the same
      // press again.
      d->actionBits = 0;
      d->moveDirection = {0, 0, 0};
      d->stickMagnitude = 0.0f;
    } else if (d->contextModel) {
      g_gameHooks.level.HELPER_contextModelActivate(d->contextModel, player);
      d->actionBits &= ~(ACTION_ACTION | ACTION_ACTION_PRESSED);
    } else if (s_voiceRequest > 0) {
      g_gameHooks.front.VO_playEntityLine(player, s_voiceRequest);
    }
  }

  if (offered)
    MSG_send("HUD_SET_CONTEXT", player, 18, 1);
  else
    magicSelection(player, d);

  if ((d->actionBits & ACTION_SELECT_PRESSED) && (d->flags & PLAYERFLAG_FREE)) {
    const int32_t next = PLAYER_findNextOwnedWeapon(player);
    if (next != d->weaponKind) {
      g->previousState = g->state;
      g->state = PSTATE_WEAPON_AWAY;
      PLAYER_setStateBit(player, PSB_ACTION_FINISHED, 1);
    }
  }

  FIGHT_updateAttackers(player);
  if (PLAYER_isAttackablePlayer(player)) powerUpTimers(player, g, d);

  // Hits are taken before the state step, so the enter of a reaction state runs in this same
  // frame. The record is then emptied, so a hit counts once.
  if (g->pendingHit.damage > 0.0f) PLAYER_takeDamage(player);
  g->pendingHit = FightDamageRecord();

  PLAYER_updateLockOn(player);
  markEnemies(g, d);

  // Put back to defaults before the step, so whatever the state's handlers set lasts only until
  // the next full update.
  g->pushDistance = 0.0f;
  g->pushStrength = 1.0f;
  d->attackMultiplier = WEAPON_getDamage(player);
  g->hitKind = 0;
  g->deathKind = 0;

  PLAYER_stateStep(player);
  // Marks the transition as done; otherwise the next step would run exit and enter again.
  g->previousState = g->state;

  PLAYER_attachWeaponModels(player);
  measureSpeed(player, g);

  if (d->flags & PLAYERFLAG_PUSHED) {
    d->flags &= ~PLAYERFLAG_PUSHED;
    if (g->model) {
      MTX& m = MODEL_getRootLink(g->model)->local;
      // The gathered push is a speed, scaled by the clock step: 2.0 with a step of 0.05 moves the
      // root by 0.1. It is cleared after use, with or without a model.
      m.m[3][0] += g_clockTiming.step * d->push.x;
      m.m[3][1] += g_clockTiming.step * d->push.y;
      m.m[3][2] += g_clockTiming.step * d->push.z;
    }
    d->push = {0, 0, 0};
  }

  if (g->model) {
    MODEL_applyAnimation(g->model);
    HX_mtxLinkUpdate(MODEL_getRootLink(g->model));
  }
  ECOLL_updateVolumes(player);
  PLAYER_updateWeaponTrails(player);
  if (d->activeMagic) MAGIC_checkKind(player);

  if (g->state != startState) PLAYER_setStateBit(player, PSB_ACTION_FINISHED, 1);
  if (rootAnimId(player) != startAnim) PLAYER_setStateBit(player, PSB_ANIM_FINISHED, 1);

  // Both last for one full update: whoever offers a context model or a voice line has to ask again
  // before the next.
  d->contextModel = nullptr;
  s_voiceRequest = 0;
}

int PLAYER_isAttackablePlayer(EntityRec* entity) {
  if (!isLive(entity) || !isPlayer(entity)) return 0;
  PlayerDataBlock* d = PLAYER_data(entity);
  if (!d || g_player.noInput || (d->flags & PLAYERFLAG_NO_CONTROL) || d->padIndex < 0) return 0;
  if (GAME_ext(entity)->gameFlags & GAMEFLAG_DEAD) return 0;
  const int32_t bit = PLAYER_stateBitIndex(entity, PSB_NO_INPUT);
  return bit >= 0 && !ENTITY_getState(entity, bit);
}

// Stricter than PLAYER_isTargetable, which ignores the death grip state and the very hard hit
// animation and so lets a player in either still be chosen as a target.
int PLAYER_canBeHit(EntityRec* entity) {
  if (!PLAYER_isAttackablePlayer(entity)) return 0;
  const GameEntityExt* g = GAME_ext(entity);
  return g->invulnerabilityTimer <= 0.0f && g->state != PSTATE_DEATH_GRIP &&
         !playsAnim(entity, PLAYER_ANIM_VERY_HARD_HIT);
}

int PLAYER_isTargetable(EntityRec* entity) {
  return PLAYER_isAttackablePlayer(entity) && GAME_ext(entity)->invulnerabilityTimer <= 0.0f;
}

int PLAYER_isActiveTargetable(EntityRec* entity) { return PLAYER_isAttackablePlayer(entity); }

int32_t PLAYER_getActiveMagic(EntityRec* entity) {
  if (!isLive(entity) || !isPlayer(entity)) return 0;
  PlayerDataBlock* d = PLAYER_data(entity);
  return d ? d->activeMagic : 0;
}

// Has an answer only while a hit is pending, since PLAYER_update empties the record. Parts 0 and 1
// are told apart by volume; -1 covers any other volume, a missing attacker and one that is not a
// player.
int32_t PLAYER_getContactWeaponPart(EntityRec* entity) {
  if (!entity) return -1;
  const FightDamageRecord& hit = GAME_ext(entity)->pendingHit;
  EntityRec* attacker = PLAYER_pendingAttacker(entity);
  if (!attacker || !isPlayer(attacker) || hit.attackerVolume < 0) return -1;
  if (hit.attackerVolume == PLAYER_weaponPartVolume(attacker, 0)) return 0;
  if (hit.attackerVolume == PLAYER_weaponPartVolume(attacker, 1)) return 1;
  return -1;
}

void PLAYER_getGroundFacing(EntityRec* entity, VEC3* out) {
  *out = {0, 0, 0};
  if (!entity) return;
  HX_MODEL* m = GAME_ext(entity)->model;
  if (!m) return;
  const MTX& w = MODEL_getRootLink(m)->world;
  // Forward is the negated second row of the world matrix, flattened and brought back to length 1:
  // a row of (0, -2, 0) gives (0, 1, 0). A facing straight up or down has no ground part and
  // leaves the zero vector set at the start.
  VEC3 f = {-w.m[1][0], -w.m[1][1], 0.0f};
  const float len = std::sqrt(f.x * f.x + f.y * f.y);
  if (len <= 0.0f) return;
  *out = {f.x / len, f.y / len, 0.0f};
}

int PLAYER_weaponPartStriking(EntityRec* player, EntityRec* target) {
  if (!isLive(player) || !isPlayer(player) || !target) return 0;
  PlayerDataBlock* d = PLAYER_data(player);
  if (!d || !d->lockTarget || ENTITY_fromRef(d->lockTarget) != target) return 0;
  Animator* a = animatorOf(player);
  if (!a) return 0;
  // What counts is a left or right roll in its first half, with the target being the locked one: a
  // roll of length 30 answers 1 before time 15.
  for (int32_t id : {PLAYER_ANIM_ROLL_LEFT, PLAYER_ANIM_ROLL_RIGHT}) {
    AnimNode* n = ANM_findNodeById(a, id);
    if (!n) continue;
    const float length = nodeLength(n);
    // A roll without length has ended.
    if (length > 0.0f && n->time < length * 0.5f) return 1;
  }
  return 0;
}

int32_t PLAYER_findNextOwnedWeapon(EntityRec* player) {
  PlayerDataBlock* d = PLAYER_data(player);
  int32_t kind = d->weaponKind;
  for (int32_t i = 0; i < 3; ++i) {
    // Steps through 1, 2, 3 and round again; from 0 the first try is 1. Holding 2 and owning 1 and
    // 2, it tries 3, then 1, and returns 1. For a kind of 1 to 3 the third try is that kind
    // itself.
    kind = kind % 3 + 1;
    if (PLAYER_ownsWeapon(player, kind)) return kind;
  }
  return d->weaponKind;
}

void PLAYER_nextOwnedWeapon(EntityRec* player) {
  const int32_t next = PLAYER_findNextOwnedWeapon(player);
  if (next != PLAYER_data(player)->weaponKind) PLAYER_setWeaponKind(player, next);
}

void PLAYER_addPush(EntityRec* player, const VEC3* push) {
  PlayerDataBlock* d = PLAYER_data(player);
  // Pushes add up until the next full update applies them; only x and y are taken, so a vertical
  // part is dropped.
  d->push.x += push->x;
  d->push.y += push->y;
  d->flags |= PLAYERFLAG_PUSHED;
}

int FIGHT_sendDamage(EntityRec* attacker, EntityRec* target, float damage, int32_t hitKind, int32_t deathKind,
                     uint32_t flags) {
  if (!attacker || !target) return 0;
  FightDamageRecord* r = FIGHT_newDamageRecord(attacker, target);
  if (!r) return 0;
  r->victimVolume = -1;
  r->victimLink = nullptr;
  r->damage = damage;
  r->attacker = attacker;
  r->attackerVolume = -1;
  // A player hit by this uses the value as the key into the attacker's reactions, so the state at
  // the moment of sending decides which reaction follows.
  r->attackerState = GAME_ext(attacker)->state;
  // Only a player carries a weapon kind and an active magic kind.
  PlayerDataBlock* d = isPlayer(attacker) ? PLAYER_data(attacker) : nullptr;
  r->weaponKind = d ? d->weaponKind : 0;
  r->magicKind = d ? d->activeMagic : 0;
  r->weaponLevel = 0;
  r->hitKind = hitKind;
  r->deathKind = deathKind;
  r->flags = flags | 0x12;
  // The info message goes out before the damage itself, and the value returned is that of the
  // second message. A 0 can also mean a missing entity or record, with nothing sent.
  MSG_send(FMESS_DAMAGED_INFO, target, static_cast<double>(damage), attacker);
  return MSG_send(FMESS_DAMAGED, target, static_cast<void*>(r));
}

int PLAYER_sendFakeHit(EntityRec* attacker, EntityRec* target, float damage, int32_t hitKind, uint32_t flags) {
  return FIGHT_sendDamage(attacker, target, damage, hitKind, 0, flags | 0x16);
}

int PLAYER_sendKill(EntityRec* attacker, EntityRec* target, int32_t deathKind, uint32_t flags) {
  return FIGHT_sendDamage(attacker, target, 1000.0f, 0, deathKind, flags | 0x12);
}

void PLAYER_damageHook(EntityRec* player, EntityRec* victim, FightDamageRecord* hit) {
  if (typeOf(victim) != FIGHT_KIND_ENEMY) return;
  GameEntityExt* g = GAME_ext(player);
  PlayerDataBlock* d = PLAYER_data(player);
  const int32_t magic = d->activeMagic;
  // An active magic of 2 or 3 rules the killing move out. The victim is stored by its script
  // reference, the same form as lockTarget, because keepKillingMoveOffer later compares the two.
  if (g_gameHooks.enemies.ENEMY_getChampion(victim) == 1 && (g->gameFlags & PLAYER_GF_LOCK_MODE) &&
      d->lockTarget && ENTITY_fromRef(d->lockTarget) == victim && magic != 2 && magic != 3 &&
      g_gameHooks.enemies.ENEMY_chooseKillingMove(victim, d->weaponKind, magic)) {
    hit->flags |= FIGHT_HIT_KILLMOVE;
    d->killVictim = victim->script;
  }
  if (magic == 1) hit->flags |= 0x2;
  if (d->flags & PLAYERFLAG_SHIELD_BREAK) hit->flags |= 0x2 | 0x8;
  switch (d->weaponKind) {
    case 0:
      break;
    case 1:
    case 2:
    case 3: {
      hit->weaponLevel = d->weaponLevels[d->weaponKind - 1];
      if (hit->weaponLevel == 4) hit->flags |= 0x2;
      // With weapon 1 and animation 41, a victim already listed for the same attack serial takes 0
      // damage, so one attack does not hurt it twice. The hit keeps its flags, and a ref of 0 is
      // an empty slot.
      if (d->weaponKind == 1 && d->combo.lastHitSerial == d->combo.attackSerial && playsAnim(player, 41)) {
        for (int32_t i = 0; i < 8; ++i) {
          if (d->combo.victims[i].ref && d->combo.victims[i].ref == victim->script) {
            hit->damage = 0.0f;
            break;
          }
        }
      }
      break;
    }
    default:
      DEBUG_ABORT("Unknown weapon type '%d'\n", d->weaponKind);
  }
  // Applies to weapon kind 0 as well, because the animation alone decides.
  if (playsAnim(player, 42)) hit->flags |= 0x2 | 0x4;
}
