#include "game/combat/fight.h"

#include <strings.h>

#include <cstring>

#include "game/combat/arbitration.h"
#include "game/main/gameentity.h"
#include "script/core/scriptmsg.h"
#include "script/se/command.h"
#include "script/se/event.h"
#include "script/se/globals.h"
#include "shell/core/debug.h"
#include "shell/core/memory.h"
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
  const int32_t byKey = IV_findReactionByKey(attacker, attackerState);
  if (byKey < 0) return -1;
  const char* name = a->reactions[byKey].name;
  const int32_t onTarget = rowByName(target, name);
  if (onTarget < 0 || t->reactions[onTarget].key < 0 || !t->reactionEnabled || !t->reactionEnabled[onTarget])
    return -1;
  const int32_t onAttacker = rowByName(attacker, name);
  if (onAttacker < 0) return -1;
  const FightReaction& row = a->reactions[onAttacker];
  if (row.reactionState < 0) return -1;
  if (row.test && !row.test(attacker, target)) return -1;
  return byKey;
}

void setEnabled(EntityRec* entity, const char* name, int32_t value) {
  const int32_t i = rowByName(entity, name);
  if (i < 0) return;
  GameEntityExt* x = GAME_ext(entity);
  if (x->reactionEnabled) x->reactionEnabled[i] = value;
}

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
  // entity_isRecord reads no field of the pointer: a released record is
  // recognised without touching its memory.
  if (!entity || !entity_isRecord(entity)) return 0;
  return (entity->flags & ENTITY_LIVE) && entity->serial == serial ? 1 : 0;
}

EntityRec* FIGHT_hitAttacker(const FightDamageRecord* record) {
  if (!record || !record->attacker) return nullptr;
  return FIGHT_entityValid(record->attacker, record->attackerSerial) ? record->attacker : nullptr;
}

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
  FightDamageRecord hit = *record;
  // A gone attacker is no attacker.
  if (!FIGHT_hitAttacker(&hit)) {
    hit.attacker = nullptr;
    hit.attackerSerial = 0;
  }
  const int32_t reaction = chooseReaction(hit.attacker, target, hit.attackerState);
  if (t->pendingHit.damage < hit.damage) {
    if (reaction == -1) hit.attackerState = -1;
  } else if (!(t->pendingHit.attackerState <= 0 && reaction != -1)) {
    return;
  }
  t->pendingHit = hit;
  if (t->hitReceived) t->hitReceived(target);
}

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
  std::memset(x->reactionEnabled, 0, sizeof(int32_t) * static_cast<size_t>(n));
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

void FIGHT_gotHurt(EntityRec*, EntityRec*, float) {}
void FIGHT_deathBlow(EntityRec*, EntityRec*) {}
void FIGHT_entityKilled(EntityRec*) {}
