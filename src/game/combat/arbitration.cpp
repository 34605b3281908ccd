#include "game/combat/arbitration.h"

void FIGHT_choreInit() {}
void FIGHT_choreShutdown() {}
int FIGHT_attackRequestHandler(MsgHandle, MsgHandlerHandle, MsgWord*) { return 0; }
void FIGHT_attackRequest(EntityRec*, EntityRec*) {}
void FIGHT_updateAttackers(EntityRec*) {}
float FIGHT_fitAngle(FightArcList*, const float*, int32_t, float angle, float) { return angle; }
int FIGHT_keepInside(WcollMesh*, WorldCollideState*, VEC3*) { return 1; }
