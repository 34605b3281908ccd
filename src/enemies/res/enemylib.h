// The EnemyLib script library (tuning, preloading and flushing, spawn
// animations, anim sounds and the corpse cull) and the enemy. scripted-event
// commands flush, killAll and bixHack.
//
// Main thread only.
#pragma once
#include <cstdint>

struct SeArg;

// Registers EnemyLib once (its 33 functions); later calls do nothing.
void ENEMY_registerLib();
// Lets the next call register again (module start and tests).
void ENEMY_libClear();

// The names of EnemyLib's functions in their registration order.
const char* const* ENEMY_libNames(int32_t* count);

void ENEMY_cmdFlush(const SeArg* args, int32_t count);
void ENEMY_cmdKillAll(const SeArg* args, int32_t count);
void ENEMY_cmdBixHack(const SeArg* args, int32_t count);
