// The PLAY save packet: the player's lasting state.
#include "game/player/player.h"

int PLAYER_packetWrite(SavePacketRecord*) { return 0; }
int PLAYER_packetRead(SaveRestoreRecord*) { return 2; }
void PLAYER_packetsFreed() {}
