// Gates: doors, bridges, cages and blades with two end animations, the model
// name + "_open" and + "_close". A gate is set to an end at once (level
// start, save restore) or moved there with its animation and a sound of its
// sound set; a counter drives it to a fraction of its travel. Gate models
// and their end animations can be preloaded into the pool "GATE PRELOAD".
#pragma once
#include <cstdint>

#include "script/se/command.h"

struct EntityRec;
struct EntityClassDef;
struct BLOCKLIST;

enum : int32_t {
  GATE_NONE = 0,
  GATE_OPEN = 1,
  GATE_CLOSED = 2,
  GATE_OPENING_TO = 3,  // moving to a fraction from closed
  GATE_CLOSING_TO = 4,  // moving to a fraction from open
};

void GATE_registerClass(EntityClassDef* cls);
void GATE_shutdown();
void GATE_clear();

// The gate's state, pending state and sound set's name ("" none).
int32_t GATE_state(EntityRec* gate);
int32_t GATE_pending(EntityRec* gate);
const char* GATE_soundName(EntityRec* gate);
// The fraction a counter last asked for (0 for none).
float GATE_targetFraction(EntityRec* gate);

// The gate's state function (GamentStateFn): 4 bytes, its state as a
// little-endian word; restored into that state at once.
int32_t GATE_stateFunction(int32_t mode, EntityRec* gate, int32_t pass, uint8_t* data, int32_t size);

// Into the state at once, without a sound (1 open, 2 closed).
void GATE_setState(EntityRec* gate, int32_t state);
// Toward the state with its animation and sound; asked while the animation
// still runs, it waits as the pending state.
void GATE_changeState(EntityRec* gate, int32_t state);
void GATE_cmdSetState(const SeArg* args, int32_t count);
void GATE_cmdChangeState(const SeArg* args, int32_t count);

// Moves the gate toward the fraction of its travel (counters).
void GAMENT_gateSetFraction(EntityRec* gate, float fraction);

// The preload pool: the model and its two end animations stay loaded until
// freed.
void GAMENT_gatePreload(const char* model);
void GAMENT_gateFreePreload(const char* model);
void GAMENT_gateFlushPreloads();
// The pool (null before the first use) and its entries in use.
BLOCKLIST* GATE_preloadPool();
int32_t GATE_preloadCount();
