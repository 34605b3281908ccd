#include "game/player/context.h"

#include <cstring>

const ContextActionRow g_contextActions[CONTEXT_ACTION_COUNT] = {
    {"Undefined", 0, -1, 0, nullptr, 0, 0, 0, 0, nullptr},
    {"Jump Horizontal", 1, 20, 23, nullptr, 0, 0, 0, 0, nullptr},
    {"Jump Vertical", 2, 20, 23, nullptr, 0, 0, 0, 0, nullptr},
    {"Slash", 3, 5, 0, nullptr, 0, 0, 0, 0, nullptr},
    {"Beam Swing", 4, 20, 48, nullptr, 0, 0, 0, 0, nullptr},
    {"Topple", 5, 20, 49, nullptr, 0, 0, 0, 0, nullptr},
    {"BIG Topple", 6, 20, 50, nullptr, 0, 0, 0, 0, nullptr},
    {"Lever Pull", 7, 20, 26, nullptr, 0, 0, 0, 0, nullptr},
    {"Break Lever", 8, 20, 51, nullptr, 0, 0, 0, 0, nullptr},
    {"Insert Lever", 9, 20, 52, nullptr, 0, 0, 0, 0, nullptr},
    {"Kick", 10, 20, 53, nullptr, 0, 0, 0, 0, nullptr},
    {"Collect Item", 11, 20, 66, nullptr, 0, 0, 0, 0, nullptr},
    {"Rope Slide", 12, 41, 56, nullptr, 0, 0, 0, 0, nullptr},
    {"Unlock Door", 13, 20, 54, nullptr, 0, 0, 0, 0, nullptr},
    {"Use Item", 14, 20, 55, nullptr, 0, 0, 0, 0, nullptr},
    {"Save Game", 15, 49, 29, nullptr, 0, 0, 0, 0, nullptr},
    {"Restore Health", 16, 49, 29, nullptr, 0, 0, 0, 0, nullptr},
    {"Blood Max-out", 17, 49, 29, nullptr, 0, 0, 0, 0, nullptr},
    {"Ready", 18, 42, 27, nullptr, 0, 0, 0, 0, nullptr},
};


const ContextActionRow* PLAYER_contextActionById(int32_t id) {
  if (id < 0 || id >= CONTEXT_ACTION_COUNT) return nullptr;
  return &g_contextActions[id];
}

const ContextActionRow* PLAYER_contextActionByName(const char* name) {
  if (!name) return nullptr;
  for (const ContextActionRow& row : g_contextActions)
    if (std::strcmp(row.name, name) == 0) return &row;
  return nullptr;
}

void PLAYER_contextInit() {}
void PLAYER_contextShutdown() {}
int PLAYER_canUseContext(EntityRec*) { return 0; }
int PLAYER_contextWeaponOk(EntityRec*, int32_t) { return 0; }
int PLAYER_contextLevelOk(EntityRec*, int32_t, int32_t) { return 0; }
int PLAYER_contextMagicOk(EntityRec*, int32_t) { return 0; }
int PLAYER_contextItemOk(EntityRec*, int32_t actionId) { return actionId >= 1 && actionId <= 18 ? 1 : 0; }
int PLAYER_claimContext(EntityRec*, EntityRec*) { return 0; }
void PLAYER_doContext(EntityRec*, int32_t) {}
void PLAYER_playContextSounds(EntityRec*) {}
void PLAYER_jumpSurface(EntityRec*, WcollSurface*, int32_t) {}
void PLAYER_dropSurface(EntityRec*, WcollSurface*, int32_t) {}
int32_t PLAYER_contextListedCount() { return 0; }
