// The late levels' set-piece effects (the greenhouse door, the life-force
// orb, the dark and floor gates, the cavern, the final portal and the blood
// cascade): seven effect slots that the level scripts load, fire, run down
// and unload by name through the script library PHOBOS, which also switches
// a boss's own shroud on. Each slot holds at most one loaded group. Names
// are compared without case.
//
// Main thread only.
#pragma once
#include <cstdint>

struct EntityRec;

enum : int32_t { BOSS_PHOBOS_SLOTS = 7 };

// The slots' groups in the game's particle engine (0: empty).
struct PhobosLibState {
  uint16_t groups[BOSS_PHOBOS_SLOTS];
};
extern PhobosLibState g_phobosLib;

// Loads the slot's effect file unless the slot holds a group; an unknown
// name does nothing.
void BOSS_phobosPreLoad(const char* slot);
// Fires an event with the entity whose model links it may follow; nothing
// for an unknown event or an empty slot.
void BOSS_phobosTrigger(const char* event, EntityRec* entity);
// Lets an event's systems die out.
void BOSS_phobosRunDown(const char* event);
// Destroys the slot's group and empties the slot.
void BOSS_phobosCleanup(const char* slot);
// The slot's group (0: empty or no such slot).
uint16_t BOSS_phobosSlotGroup(const char* slot);

// Registers the library "PHOBOS" (the Phobos classes' inits).
void BOSS_registerPhobosLib();
// Forgets the slots without touching the engine (tests).
void BOSS_phobosLibClear();
