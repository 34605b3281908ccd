/*
 * Declares the combat messages and answers them, from a hit on its way to the death of the last
 * player. A damage record is weighed against the one pending on its target, and the winner is kept
 * in the target's extension as pendingHit. Reaction tables, matched by name between attacker and
 * target and switched row by row through messages, help to decide that contest. When a hurt
 * message follows, the player's rewards are worked out from the victim's pendingHit flags and
 * health, so the sender must have lowered the health and left pendingHit standing by then. A
 * player's death with no other player alive runs the death event and hands its process to the
 * death watch.
 */
#include "game/combat/fight.h"

#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstring>

#include "game/combat/arbitration.h"
#include "game/combat/death.h"
#include "game/hooks/hooks.h"
#include "game/main/gameentity.h"
#include "game/player/gauge.h"
#include "game/player/lock.h"
#include "game/player/magic.h"
#include "game/player/player.h"
#include "game/player/update.h"
#include "script/core/scriptmsg.h"
#include "script/se/command.h"
#include "script/se/event.h"
#include "script/se/globals.h"
#include "shell/core/debug.h"
#include "shell/core/memory.h"
#include "shell/file/file.h"
#include "world/entity/entity.h"
#include "world/entity/entityclass.h"
#include "world/loc/location.h"

namespace {

int32_t kindOf(const EntityRec* e) { return e && e->cls ? e->cls->typeCode : 0; }

bool fighter(int32_t kind) { return kind == FIGHT_KIND_PLAYER || kind == FIGHT_KIND_ENEMY || kind == FIGHT_KIND_BOSS; }

// The first row of the entity's list with that name (any case), -1 when none.
int32_t rowByName(EntityRec* entity, const char* name) {
  if (!entity || !name) return -1;
  GameEntityExt* x = GAME_ext(entity);
  if (!x->reactions) return -1;
  for (int32_t i = 0; i < x->reactionCount; ++i)
    if (x->reactions[i].name && strcasecmp(x->reactions[i].name, name) == 0) return i;
  return -1;
}

// The reaction the attacker's state selects on the target, -1 unless every
// test passes: the attacker's row of that key names the reaction; the
// target's row of that name has a key of 0 or more and is enabled; the
// attacker's row of that name has a reaction state of 0 or more and its test,
// when present, accepts the pair.
int32_t chooseReaction(EntityRec* attacker, EntityRec* target, int32_t attackerState) {
  if (!attacker) return -1;
  GameEntityExt* a = GAME_ext(attacker);
  GameEntityExt* t = GAME_ext(target);
  // The key gives only a name, and that name is then looked up afresh in both tables. If the
  // attacker's rows 1 and 4 share a name and the key matches row 4, the reaction state and the
  // test are still taken from row 1, the first of that name. The answer is the key's row, 4, an
  // index into the attacker's table and not the target's.
  const int32_t byKey = IV_findReactionByKey(attacker, attackerState);
  if (byKey < 0) return -1;
  const char* name = a->reactions[byKey].name;
  const int32_t onTarget = rowByName(target, name);
  // reactionEnabled runs parallel to reactions, so one index serves both. A target without flags
  // can take no reaction.
  if (onTarget < 0 || t->reactions[onTarget].key < 0 || !t->reactionEnabled || !t->reactionEnabled[onTarget])
    return -1;
  const int32_t onAttacker = rowByName(attacker, name);
  if (onAttacker < 0) return -1;
  const FightReaction& row = a->reactions[onAttacker];
  if (row.reactionState < 0) return -1;
  if (row.test && !row.test(attacker, target)) return -1;
  return byKey;
}

// A name the entity's table lacks is ignored, so a switch may be sent to an entity that has no
// such reaction.
void setEnabled(EntityRec* entity, const char* name, int32_t value) {
  const int32_t i = rowByName(entity, name);
  if (i < 0) return;
  GameEntityExt* x = GAME_ext(entity);
  if (x->reactionEnabled) x->reactionEnabled[i] = value;
}

// A row with a null handler is only declared and given its script format; both the set-up and the
// shutdown loop skip its handler.
struct FightMessage {
  const char* name;
  MsgSignature signature;
  uint32_t flags;
  const char* format;
  MsgHandlerFn handler;
};

// The eight messages in their order of declaration.
const FightMessage kMessages[] = {
    {FMESS_DAMAGED, 0x403, 0, "=eu", FIGHT_damagedHandler},
    {FMESS_DAMAGED_INFO, 0x30203, 0, "=efe", nullptr},
    {FMESS_KILLMOVEON, 0x303, MSG_IMMEDIATE, "=us", FIGHT_killMoveOnHandler},
    {FMESS_KILLMOVEOFF, 0x303, MSG_IMMEDIATE, "=us", FIGHT_killMoveOffHandler},
    {FMESS_DEATHBLOW, 0x303, MSG_IMMEDIATE, "=ee", FIGHT_deathBlowHandler},
    {FMESS_PLAYER_ATTACK, 0x103, 0, "=ei", nullptr},
    {FMESS_PLAYER_DEADLY, 0x203, 0, "=ef", nullptr},
    {FMESS_GOTHURT, 0x20303, MSG_IMMEDIATE, "=eef", FIGHT_gotHurtHandler},
};

// Aborts naming this module as the source.
[[noreturn]] void unknownMagic() {
  DEBUG_abortFile = "FightMessages";
  DEBUG_abortLine = 0;
  DEBUG_abortPrintf("Unknown magic type\n");
}

// The script reference that names the entity in the player's records (0
// none).
ScriptRef refOf(const EntityRec* e) { return e && e->script > 0 ? e->script : 0; }
// An entity without a script has reference 0, the same value as an empty record. Without the test
// for a positive reference, an empty lock target would match such an entity.
bool names(ScriptRef ref, const EntityRec* e) { return ref > 0 && e && ref == refOf(e); }

// The magic energy a hit earns: damage x gain x the weapon factor.
float weaponFactor(const PlayerDataBlock* d, float damage) {
  const int32_t kind = d->weaponKind;
  if (kind < WEAPON_SWORD || kind > WEAPON_GAUNTLETS) return damage;
  static const float kBase[] = {1.0f, 1.3f, 1.7f};
  const float base = kBase[kind - 1];
  // A higher weapon level earns less per hit: base 1.3 at level 2 gives 1.3 / 3.333 = 0.39, at
  // level 3 1.3 / 5 = 0.26. A level outside 1 to 3 leaves the base as it is.
  const int32_t n = d->weaponLevels[kind - 1];
  return n >= 1 && n <= 3 ? base / (static_cast<float>(n) * 1.6666666f) : base;
}

void gainEnergy(EntityRec* player, PlayerDataBlock* d, EntityRec* victim, float damage) {
  float f = weaponFactor(d, damage);
  // Below 20 health the factor moves halfway to 1: 0.39 becomes 0.695, while a factor above 1
  // falls, 1.3 to 1.15. The boss rule comes after this and replaces the result, so a hit on a boss
  // counts with exactly 1 whatever the weapon or health.
  if (GAME_ext(player)->health < 20.0f) f += (1.0f - f) * 0.5f;
  if (kindOf(victim) == FIGHT_KIND_BOSS) f = 1.0f;
  d->blood += damage * d->bloodGain * f;
  if (d->blood > d->bloodLimit) d->blood = d->bloodLimit;
}

// Victims and kills of the current attack; answers whether the victim was
// already counted in it.
bool countVictim(EntityRec* player, PlayerComboRecord* c, EntityRec* victim, float damage) {
  // The first hit report of a new attack clears the last attack's counts. This stands before the
  // damage test, so a hit without damage opens the attack too.
  if (c->attackSerial != c->lastHitSerial) {
    c->attackVictims = 0;
    c->attackKills = 0;
    for (PlayerComboEntry& v : c->victims) v = PlayerComboEntry{0, 0};
    c->lastHitSerial = c->attackSerial;
  }
  // Written as a negation so that a damage that is not a number also counts as no hit.
  if (!(damage > 0.0f)) {
    PLAYER_gaugeEvent(player, GAUGE_SLOT_VICTIMS, 0);
    return false;
  }
  if (!victim) return false;
  // Slots fill from the front and are cleared together, so the first empty slot marks the end of
  // the recorded victims.
  for (PlayerComboEntry& v : c->victims) {
    if (v.ref == 0) {
      v.ref = refOf(victim);
      ++c->attackVictims;
      PLAYER_gaugeEvent(player, GAUGE_SLOT_VICTIMS, c->attackVictims);
      v.flags |= 2;
      if (GAME_ext(victim)->health <= 0.0f) {
        ++c->attackKills;
        PLAYER_gaugeEvent(player, GAUGE_SLOT_KILLS, c->attackKills);
        v.flags |= 1;
      }
      return false;
    }
    if (v.ref == refOf(victim)) return true;
  }
  return false;  // a ninth new victim of one attack is not recorded
}

void magicHitEffect(EntityRec* player, const PlayerDataBlock* d, EntityRec* victim) {
  const bool variant = (d->flags & PLAYERFLAG_FINISHER) != 0;
  // Any magic value without a case here ends the program, so a new kind of magic needs its case
  // both here and in FIGHT_deathBlow.
  switch (d->activeMagic) {
    case MAGIC_NONE:
      return;
    case MAGIC_HERC:
    case MAGIC_JOVE:
      if (variant)
        MAGIC_hitEffect2(player, victim);
      else
        MAGIC_hitEffect(player, victim);
      return;
    case MAGIC_PLUTO:
      MAGIC_hitEffect(player, victim);
      return;
    default:
      unknownMagic();
  }
}

// The automatic target: one lock-on step with the lock actions held and the
// victim as the current target.
void autoTarget(EntityRec* player, PlayerDataBlock* d, EntityRec* victim, float damage) {
  GameEntityExt* p = GAME_ext(player);
  GameEntityExt* v = GAME_ext(victim);
  // The flags are those of the hit still pending on the victim. A dead victim is not targeted.
  if (!(damage > 0.0f) || !(v->health > 0.0f) || (v->pendingHit.flags & FIGHT_HIT_NO_AUTOTARGET)) return;
  const uint32_t savedBits = d->actionBits;
  const ScriptRef savedTarget = p->autoTarget;
  // The action bits are forced on for this one lock step and put back right after it, so the
  // player's real input is not changed for later readers.
  d->actionBits |= 0x80008u;
  if (!(v->gameFlags & PLAYER_GF_EXCLUDED)) p->autoTarget = refOf(victim);
  PLAYER_updateLock(player);
  d->actionBits = savedBits;
  // The caller comes here only with lock mode off, so the flag being set now means this step took
  // the lock, and the victim stays the target. Otherwise the earlier target returns.
  if (!(p->gameFlags & PLAYER_GF_LOCK_MODE)) p->autoTarget = savedTarget;
}

EntityRec* argEntity(const MsgWord* args, int n) { return args ? static_cast<EntityRec*>(MSG_argPtr(args, n)) : nullptr; }

}  // namespace

void FIGHT_messagesInit() {
  for (const FightMessage& m : kMessages) {
    MSG_declare(m.name, nullptr, m.signature, m.flags);
    if (m.handler) MSG_addHandler(m.handler, m.name, 0);
    SCRIPT_setMessageFormat(m.name, m.format);
  }
  MSG_addHandler(FIGHT_entityKilledHandler, FMESS_ENTITY_KILLED, 0);
  FIGHT_choreInit();
}

// The table's handlers are all taken off before the first of its names is undeclared.
void FIGHT_messagesShutdown() {
  for (const FightMessage& m : kMessages)
    if (m.handler) MSG_removeHandler(m.handler, m.name);
  for (const FightMessage& m : kMessages) MSG_undeclare(m.name);
  FIGHT_choreShutdown();
}

int FIGHT_damagedHandler(MsgHandle, MsgHandlerHandle, MsgWord* args) {
  if (args) FIGHT_damaged(argEntity(args, 0), static_cast<const FightDamageRecord*>(MSG_argPtr(args, 1)));
  return 0;
}

int FIGHT_killMoveOnHandler(MsgHandle, MsgHandlerHandle, MsgWord* args) {
  if (args) setEnabled(argEntity(args, 0), static_cast<const char*>(MSG_argPtr(args, 1)), 1);
  return 0;
}

int FIGHT_killMoveOffHandler(MsgHandle, MsgHandlerHandle, MsgWord* args) {
  if (args) setEnabled(argEntity(args, 0), static_cast<const char*>(MSG_argPtr(args, 1)), 0);
  return 0;
}

int FIGHT_deathBlowHandler(MsgHandle, MsgHandlerHandle, MsgWord* args) {
  if (args) FIGHT_deathBlow(argEntity(args, 0), argEntity(args, 1));
  return 0;
}

int FIGHT_gotHurtHandler(MsgHandle, MsgHandlerHandle, MsgWord* args) {
  if (args) FIGHT_gotHurt(argEntity(args, 0), argEntity(args, 1), MSG_argFloat(args, 2));
  return 0;
}

int FIGHT_entityKilledHandler(MsgHandle, MsgHandlerHandle, MsgWord* args) {
  if (args) FIGHT_entityKilled(argEntity(args, 0));
  return 0;
}

int FIGHT_entityValid(EntityRec* entity, uint32_t serial) {
  // Both halves are needed: the serial rules out another entity, and the live flag rules out one
  // that still has its record but is no longer alive.
  return ENTITY_isSameEntity(entity, serial) && (entity->flags & ENTITY_LIVE) ? 1 : 0;
}

EntityRec* FIGHT_hitAttacker(const FightDamageRecord* record) {
  if (!record || !record->attacker) return nullptr;
  return FIGHT_entityValid(record->attacker, record->attackerSerial) ? record->attacker : nullptr;
}

// Returns null when memory is short. All fields but the attacker and the serials are zero and left
// to the caller. Without a target the serial stays 0, which FIGHT_damaged reads as a record for
// whichever entity receives it.
FightDamageRecord* FIGHT_newDamageRecord(EntityRec* attacker, EntityRec* target) {
  auto* r = static_cast<FightDamageRecord*>(MEM_alloc(sizeof(FightDamageRecord), 0));
  if (!r) return nullptr;
  std::memset(r, 0, sizeof *r);
  r->attacker = attacker;
  if (attacker) r->attackerSerial = attacker->serial;
  if (target) r->targetSerial = target->serial;
  return r;
}

void FIGHT_damaged(EntityRec* target, const FightDamageRecord* record) {
  if (!target || !record) return;
  // A target released since the send has had its waiting copies cancelled;
  // one killed meanwhile, or a record that names another entity, takes no hit.
  if (!entity_isRecord(target) || !(target->flags & ENTITY_LIVE)) return;
  if (record->targetSerial && record->targetSerial != target->serial) return;
  if (!fighter(kindOf(target))) return;
  GameEntityExt* t = GAME_ext(target);
  // Works on a copy, since the sender's record is read-only here and the attacker and state may be
  // changed below.
  FightDamageRecord hit = *record;
  // A gone attacker is no attacker.
  if (!FIGHT_hitAttacker(&hit)) {
    hit.attacker = nullptr;
    hit.attackerSerial = 0;
  }
  // With the attacker cleared this is -1, so a hit from a vanished attacker can win by damage
  // alone.
  const int32_t reaction = chooseReaction(hit.attacker, target, hit.attackerState);
  // More damage always wins, and without a reaction its state becomes -1. Equal or less damage
  // wins only if it has a reaction and the pending state is 0 or below. So over a pending 10 with
  // state -1, a hit of 6 with a reaction takes the place, damage included, while a 6 without one
  // is dropped.
  if (t->pendingHit.damage < hit.damage) {
    if (reaction == -1) hit.attackerState = -1;
  } else if (!(t->pendingHit.attackerState <= 0 && reaction != -1)) {
    return;
  }
  // Stored before the callback, which can then read the new hit from the target.
  t->pendingHit = hit;
  if (t->hitReceived) t->hitReceived(target);
}

// The table is kept by pointer, not copied, so it must outlive its use by the entity. It ends at
// the first row with a null name. A null table takes the entity's list away.
void IV_setReactionList(EntityRec* entity, const FightReaction* table) {
  if (!entity) return;
  GameEntityExt* x = GAME_ext(entity);
  MEM_free(x->reactionEnabled);
  x->reactionEnabled = nullptr;
  x->reactionCount = 0;
  x->reactions = table;
  if (!table) return;
  int32_t n = 0;
  while (table[n].name) ++n;
  if (n == 0) {
    x->reactions = nullptr;
    return;
  }
  x->reactionEnabled = static_cast<int32_t*>(MEM_alloc(sizeof(int32_t) * static_cast<size_t>(n), 0));
  if (!x->reactionEnabled) {
    // Without its flags the list cannot be switched on: it counts as empty.
    x->reactions = nullptr;
    return;
  }
  // A new list starts with its reactions off; setting the same table again therefore also drops
  // what had been switched on.
  std::memset(x->reactionEnabled, 0, sizeof(int32_t) * static_cast<size_t>(n));
  // Set only once the flags exist, so a count above 0 means there is a flag for every row.
  x->reactionCount = n;
}

void IV_clearReactionFlags(EntityRec* entity) {
  if (!entity) return;
  GameEntityExt* x = GAME_ext(entity);
  if (!x->reactionEnabled) return;
  for (int32_t i = 0; i < x->reactionCount; ++i) x->reactionEnabled[i] = 0;
}

int32_t IV_findReactionByName(EntityRec* entity, const char* name) { return rowByName(entity, name); }

int32_t IV_findReactionByKey(EntityRec* entity, int32_t key) {
  if (!entity) return -1;
  GameEntityExt* x = GAME_ext(entity);
  if (!x->reactions) return -1;
  for (int32_t i = 0; i < x->reactionCount; ++i)
    if (x->reactions[i].key == key) return i;
  return -1;
}

// An enemy attacker is only marked as having landed its attack; the rest is the player's
// bookkeeping. The victim may be null, in which case energy can still be earned but no victim,
// stage or target is recorded.
void FIGHT_gotHurt(EntityRec* victim, EntityRec* attacker, float damage) {
  if (!attacker) return;
  const int32_t kind = kindOf(attacker);
  if (kind == FIGHT_KIND_ENEMY) {
    g_gameHooks.enemies.ENEMY_markAttackLanded(attacker, victim);
    return;
  }
  if (kind != FIGHT_KIND_PLAYER) return;
  PlayerDataBlock* d = PLAYER_data(attacker);
  if (!d) return;
  GameEntityExt* p = GAME_ext(attacker);
  GameEntityExt* v = victim ? GAME_ext(victim) : nullptr;
  // Magic rings, charge blows, reflected and scripted hits earn nothing.
  if (v && (v->pendingHit.flags & FIGHT_HIT_NO_REWARD)) return;
  if (damage > 0.0f && !PLAYER_getStateBit(attacker, PSB_PLUTONIAN)) gainEnergy(attacker, d, victim, damage);
  PlayerComboRecord& c = d->combo;
  if (names(d->lockTarget, victim)) c.lastTarget = d->lockTarget;
  // Called for hits without damage as well, because it also starts the count of a new attack and
  // reports to the gauge.
  const bool repeat = countVictim(attacker, &c, victim, damage);
  // The combo string's stage records.
  c.lastComboString = c.comboString;
  if (victim && damage > 0.0f) {
    const int32_t stage = c.comboStage;
    PlayerComboEntry* entry = stage >= 0 && stage < PLAYER_COMBO_STAGES ? &c.stages[stage] : nullptr;
    // The first victim hit in a stage takes its entry, and later ones leave it alone, except the
    // lock target, which overwrites it whenever it is hit.
    if (!entry || names(d->lockTarget, victim) || !(entry->flags & 2)) {
      if (entry) {
        entry->ref = refOf(victim);
        entry->flags |= 2;
        if (v->health <= 0.0f) entry->flags |= 1;
      }
      // An out-of-range stage ends the program there.
      if (stage > 0) PLAYER_gaugeOnHurt(attacker);
    }
  }
  // Hits count once per victim and attack, and the attack count is then pulled to the hit count.
  // With 5 attacks and 2 hits, a new victim makes both 3; a repeat or a hit without damage makes
  // both 2.
  if (c.comboAttacks > 0) {
    if (damage > 0.0f && !repeat) ++c.comboHits;
    c.comboAttacks = c.comboHits;
  }
  if (damage > 0.0f) magicHitEffect(attacker, d, victim);
  if (d->lockTarget > 0 && d->lockTarget == d->secondaryTarget && names(d->lockTarget, victim))
    HELP_kindPerformed(attacker, HELP_KIND_ALTERNATE_LOCK);
  // The two branches exclude each other: a hit that goes to automatic targeting never raises the
  // kill offer, even when it kills the player's chosen victim.
  if (!(p->gameFlags & PLAYER_GF_LOCK_MODE) && !(d->flags & PLAYERFLAG_LOCK_TOGGLED) && d->lockMode == LOCK_MODE_TOGGLE) {
    if (victim) autoTarget(attacker, d, victim, damage);
  } else if (victim && names(d->killVictim, victim) && v->health <= 0.0f) {
    p->gameFlags |= PLAYER_GF_KILL_OFFERED;
    d->killOffer = 0.5f;
  }
}

void FIGHT_deathBlow(EntityRec* victim, EntityRec* attacker) {
  const int32_t kind = kindOf(attacker);
  if (!fighter(kind)) return;
  // Set for enemies and bosses too; only the magic effect below is for players.
  GAME_ext(attacker)->gameFlags |= 0x200u;
  if (kind != FIGHT_KIND_PLAYER) return;
  PlayerDataBlock* d = PLAYER_data(attacker);
  if (!d) return;
  // MAGIC_HERC has an effect on a hit but none on a death, so this choice differs from the one in
  // magicHitEffect.
  switch (d->activeMagic) {
    case MAGIC_NONE:
    case MAGIC_HERC:
      return;
    case MAGIC_PLUTO:
    case MAGIC_JOVE:
      MAGIC_deathEffect(attacker, victim);
      return;
    default:
      unknownMagic();
  }
}

void FIGHT_entityKilled(EntityRec* entity) {
  // The dead player must already be out of the live mask when this message arrives, or the death
  // event would not start.
  if (kindOf(entity) != FIGHT_KIND_PLAYER || IV_livePlayerMask() != 0) return;
  const LocationBlock* where = entity->location;
  // Challenge segments get neither the death event nor the watch, so the Die screen is not forced
  // there.
  if (where && std::strcmp(where->segmentType, "Challenge") == 0) return;
  // Zeroed first, so that a lookup that writes nothing leaves the letter 0, which the last branch
  // of the report below takes as no such global.
  SeArg global = {};
  SE_getGlobal("deathEvent", &global);
  SeArg param = {};
  param.letter = 'E';
  param.v.p = entity;
  // The cast keeps a negative char from reaching toupper, which is undefined for it. An empty name
  // counts as no text.
  const bool text = std::toupper(static_cast<unsigned char>(global.letter)) == 'S' && global.v.s && global.v.s[0];
  const int32_t process = text ? SE_runEvent(global.v.s, &param, 1) : -1;
  if (process >= 0) {
    DEATH_watch(process);
    return;
  }
  // The death event leads to the Die screen, and from it back to the last
  // checkpoint: without it the player lies dead for ever. The game's own
  // death event, loaded at start whatever the global says, is run instead;
  // without that one the game shows the screen itself.
  char why[320];
  // Reaching this point with a text means its event did not start; the search by name tells an
  // unknown event from one that is loaded but failed.
  if (text)
    std::snprintf(why, sizeof why, "the global deathEvent names \"%s\", %s", global.v.s,
                  SE_findEvent(global.v.s) >= 0 ? "which could not be started" : "which is no loaded scripted event");
  else if (global.letter == 'S' || global.letter == 's')
    std::snprintf(why, sizeof why, "the global deathEvent names no event");
  else if (global.letter)
    std::snprintf(why, sizeof why, "the global deathEvent is of type %c (%d) where a text (83) is wanted",
                  static_cast<char>(global.letter), static_cast<int>(global.letter));
  else
    std::snprintf(why, sizeof why, "there is no global deathEvent");
  const int32_t own = SE_runEvent(FIGHT_DEATH_EVENT, &param, 1);
  // The watch starts even when this is -1. It then has no event to follow, and DEATH_update shows
  // the Die screen once the player has lain dead for 1.5 seconds.
  DEATH_watch(own);
  const char* instead = own >= 0 ? "the player's death runs \"" FIGHT_DEATH_EVENT "\" instead"
                                 : "\"" FIGHT_DEATH_EVENT "\" is not loaded either: the game shows the Die screen "
                                   "itself";
  const char* file = nullptr;
  int32_t line = 0;
  // Names the file and line recorded for the global when there is one, else the message goes out
  // without a place.
  if (SE_getGlobalPlace("deathEvent", &file, &line))
    FILE_reportAtLine("SE ERROR", file, line, "%s; %s", why, instead);
  else
    DEBUG_output("SE ERROR: %s; %s", why, instead);
}
