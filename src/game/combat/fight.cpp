#include "game/combat/fight.h"

#include "game/main/gameentity.h"

void FIGHT_messagesInit() {}
void FIGHT_messagesShutdown() {}
int FIGHT_damagedHandler(MsgHandle, MsgHandlerHandle, MsgWord*) { return 0; }
int FIGHT_killMoveOnHandler(MsgHandle, MsgHandlerHandle, MsgWord*) { return 0; }
int FIGHT_killMoveOffHandler(MsgHandle, MsgHandlerHandle, MsgWord*) { return 0; }
int FIGHT_deathBlowHandler(MsgHandle, MsgHandlerHandle, MsgWord*) { return 0; }
int FIGHT_gotHurtHandler(MsgHandle, MsgHandlerHandle, MsgWord*) { return 0; }
int FIGHT_entityKilledHandler(MsgHandle, MsgHandlerHandle, MsgWord*) { return 0; }
void FIGHT_damaged(EntityRec*, const FightDamageRecord*) {}
void FIGHT_gotHurt(EntityRec*, EntityRec*, float) {}
void FIGHT_deathBlow(EntityRec*, EntityRec*) {}
void FIGHT_entityKilled(EntityRec*) {}
int FIGHT_entityValid(EntityRec*, uint32_t) { return 0; }
EntityRec* FIGHT_hitAttacker(const FightDamageRecord*) { return nullptr; }
FightDamageRecord* FIGHT_newDamageRecord(EntityRec*, EntityRec*) { return nullptr; }
void IV_setReactionList(EntityRec*, const FightReaction*) {}
void IV_clearReactionFlags(EntityRec*) {}
int32_t IV_findReactionByName(EntityRec*, const char*) { return -1; }
int32_t IV_findReactionByKey(EntityRec*, int32_t) { return -1; }
