#include "game/player/gauge.h"

void PLAYER_updateGauge(EntityRec*) {}
void PLAYER_gaugeEvent(EntityRec*, int32_t, int32_t) {}
void PLAYER_gaugeEventsUpdate() {}
GaugeEventSlot* PLAYER_gaugeSlot(int32_t) { return nullptr; }
void PLAYER_gaugeResetSlots() {}
int PLAYER_gaugeVictims(EntityRec*, int32_t) { return 0; }
int PLAYER_gaugeKills(EntityRec*, int32_t) { return 0; }
int PLAYER_gaugeStage(EntityRec*, int32_t) { return 0; }
int PLAYER_gaugeLevelReached(EntityRec*, int32_t) { return 0; }
void PLAYER_gaugeOnHurt(EntityRec*) {}
int32_t PLAYER_gaugeStageResult(EntityRec*) { return 0; }
GaugeLevelTable* PLAYER_gaugeLevelTable(EntityRec*) { return nullptr; }
GaugeLevelRow* PLAYER_gaugeLevelRow(EntityRec*) { return nullptr; }
int32_t PLAYER_gaugeLevelIndex(EntityRec*) { return 0; }
GaugeLevelTable* PLAYER_gaugeTableOf(int32_t) { return nullptr; }
void PLAYER_gaugeLevelUp(EntityRec*, int32_t) {}
