// The player messages: resurrection, weapon change, hide and show.
#include "game/player/player.h"

void PLAYER_messagesInit() {}
void PLAYER_hideWeapons(EntityRec*) {}
void PLAYER_showWeapons(EntityRec*) {}
void PLAYER_helmetOff(EntityRec*) {}
void PLAYER_helmetOn(EntityRec*) {}
void PLAYER_hide(EntityRec*) {}
void PLAYER_show(EntityRec*) {}
