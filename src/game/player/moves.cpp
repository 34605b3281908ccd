#include "game/player/moves.h"

// Least bodies: filled in by the following commits.
int PLAYER_comboTest(EntityRec*, const PlayerMoveRow*, AnimNode*) { return 0; }
int PLAYER_chainTest(EntityRec*, const PlayerChainRow*, AnimNode*) { return 0; }
void PLAYER_chainWindow(EntityRec*, const PlayerChainRow*, float*, float*) {}
void PLAYER_attackState(EntityRec*) {}
void PLAYER_attackEnter(EntityRec*) {}
void PLAYER_lockedMoveState(EntityRec*) {}
void PLAYER_leapState(EntityRec*) {}
void PLAYER_chargeEnter(EntityRec*) {}
void PLAYER_chargeState(EntityRec*) {}
int PLAYER_blendInDone(AnimNode*, void*) { return 0; }
int PLAYER_chainBlendDone(AnimNode*, void*) { return 0; }
int PLAYER_attackSwipe(EntityRec*, int32_t) { return 0; }
void PLAYER_attackPlain(EntityRec*, const PlayerMoveRow*) {}
void PLAYER_attackPlainChain(EntityRec*, const PlayerChainRow*) {}
void PLAYER_attackCombo(EntityRec*, const PlayerChainRow*) {}
void PLAYER_attackComboMove(EntityRec*, const PlayerMoveRow*) {}
void PLAYER_attackFinisher(EntityRec*, const PlayerChainRow*) {}
void PLAYER_leapToOpener(EntityRec*, const PlayerMoveRow*) {}
void PLAYER_leapStart(EntityRec*, const PlayerMoveRow*) {}
void PLAYER_clearFinisher(EntityRec*) {}
void PLAYER_resetComboAfter(EntityRec*, const PlayerMoveRow*) {}
void PLAYER_resetCombo(EntityRec*) {}
int PLAYER_stickMoved(EntityRec*, const PlayerMoveRow*) { return 0; }
int PLAYER_canLeapSword(EntityRec*, const PlayerMoveRow*) { return 0; }
int PLAYER_canLeap(EntityRec*, const PlayerMoveRow*) { return 0; }
int PLAYER_canRestartSword(EntityRec*, const PlayerMoveRow*) { return 0; }
int PLAYER_canRestart(EntityRec*, const PlayerMoveRow*) { return 0; }
int PLAYER_isTouching(EntityRec*, const PlayerMoveRow*) { return 0; }
int PLAYER_inLeapA(EntityRec*, const PlayerMoveRow*) { return 0; }
int PLAYER_inLeapB(EntityRec*, const PlayerMoveRow*) { return 0; }
int PLAYER_canCharge(EntityRec*, const PlayerMoveRow*) { return 0; }
int PLAYER_chargeToStrafe(EntityRec*, const PlayerMoveRow*) { return 0; }
int PLAYER_chargeToStand(EntityRec*, const PlayerMoveRow*) { return 0; }
int PLAYER_chargeToIdle(EntityRec*, const PlayerMoveRow*) { return 0; }
float PLAYER_surfaceDistance(EntityRec*, EntityRec*, const VEC3*) { return 0.0f; }
void PLAYER_swordBonePass(Animator*, void*) {}
