// The fight messages: hits travel as deferred FMESS_DAMAGED messages and the
// stronger of several hits on one target before it thinks is kept as its
// pending hit; the player's landed hits turn into magic energy, victim and
// kill counts for the fight gauge and the magic hit effects; the last
// player's death starts the death event; scripts switch named reactions on
// and off with killmoveon and killmoveoff.
//
// Entities that the fight code keeps across a frame sync are named by
// pointer and serial: a record may be released by the list upkeep and taken
// by a new entity in between, so an entity that is not live or whose serial
// differs counts as gone.
//
// Main thread only.
#pragma once
#include <cstdint>

#include "shell/msg/msg.h"

struct EntityRec;
struct FightDamageRecord;
struct FightReaction;

// The fight messages, in the order they are declared.
#define FMESS_DAMAGED "FMESS_DAMAGED"
#define FMESS_DAMAGED_INFO "FMESS_DAMAGED_INFO"
#define FMESS_KILLMOVEON "killmoveon"
#define FMESS_KILLMOVEOFF "killmoveoff"
#define FMESS_DEATHBLOW "FMESS_DEATHBLOW"
#define FMESS_PLAYER_ATTACK "PLAYER_ATTACK"
#define FMESS_PLAYER_DEADLY "PLAYER_DEADLY"
#define FMESS_GOTHURT "FMESS_GOTHURT"
// Declared by the player code; the fight messages listen to it.
#define FMESS_ENTITY_KILLED "ENTITY_KILLED"

// Flags of a hit record.
enum : uint32_t {
  FIGHT_HIT_KILLMOVE = 0x1,      // a killing move is possible
  FIGHT_HIT_SENT = 0x2,          // sent by the fight code rather than a volume test
  FIGHT_HIT_WEAK = 0x4,          // no health is lost
  FIGHT_HIT_NO_REWARD = 0x10,    // earns no energy, victims or gauge
  FIGHT_HIT_NO_AUTOTARGET = 0x20,
};

// Entity class kinds the fight code tells apart.
enum : int32_t {
  FIGHT_KIND_PLAYER = 1,
  FIGHT_KIND_ENEMY = 2,
  FIGHT_KIND_BOSS = 3,
};

// Declares the eight messages with their handlers and script formats, adds
// the handler of ENTITY_KILLED and starts the attack arbitration.
void FIGHT_messagesInit();
// Removes the handlers and the eight messages (ENTITY_KILLED's handler stays)
// and stops the attack arbitration.
void FIGHT_messagesShutdown();

// The handlers (message forms; each answers 0).
int FIGHT_damagedHandler(MsgHandle message, MsgHandlerHandle handler, MsgWord* args);
int FIGHT_killMoveOnHandler(MsgHandle message, MsgHandlerHandle handler, MsgWord* args);
int FIGHT_killMoveOffHandler(MsgHandle message, MsgHandlerHandle handler, MsgWord* args);
int FIGHT_deathBlowHandler(MsgHandle message, MsgHandlerHandle handler, MsgWord* args);
int FIGHT_gotHurtHandler(MsgHandle message, MsgHandlerHandle handler, MsgWord* args);
int FIGHT_entityKilledHandler(MsgHandle message, MsgHandlerHandle handler, MsgWord* args);

// What the handlers do, callable directly.
void FIGHT_damaged(EntityRec* target, const FightDamageRecord* record);
void FIGHT_gotHurt(EntityRec* victim, EntityRec* attacker, float damage);
void FIGHT_deathBlow(EntityRec* victim, EntityRec* attacker);
void FIGHT_entityKilled(EntityRec* entity);
// The game's own death event, among the events kept loaded from the start:
// the last player's death runs it when the global deathEvent gives no event
// that can run (named with the global's file and line). The death is then
// watched (DEATH_watch), so that the Die screen comes even when no event
// shows it.
#define FIGHT_DEATH_EVENT "$(SE)/Death.se"

// 1 when the entity is a record in use of an entity list, live, and carries
// the serial.
int FIGHT_entityValid(EntityRec* entity, uint32_t serial);
// The hit's attacker while it is the entity the hit was made by; null when
// none was given or it is gone.
EntityRec* FIGHT_hitAttacker(const FightDamageRecord* record);
// A zero-filled hit record (MEM_alloc; the message system frees it after
// delivery) naming the attacker and the target with their serials; null
// when memory is short.
FightDamageRecord* FIGHT_newDamageRecord(EntityRec* attacker, EntityRec* target);

// Reaction lists (three fields of the game entity record).
// Frees the old flags; counts the rows up to the null name and, when there
// are any, allocates a zeroed flag per row (no rows clears the table too).
void IV_setReactionList(EntityRec* entity, const FightReaction* table);
void IV_clearReactionFlags(EntityRec* entity);
// The first row of that name (any case) or that key; -1 when none.
int32_t IV_findReactionByName(EntityRec* entity, const char* name);
int32_t IV_findReactionByKey(EntityRec* entity, int32_t key);
