// The Fetter's own fighting: its record (data word 179), the casts of its
// techniques (lead-in, loop and strike, three states of its own), the mode
// machine its brain runs (none, draw, suck) with each mode's entry, update,
// success and failure, its hurt and block states and the hits it notes.
// The draw grips the player, pulls them in and drains their health while
// the Fetter casts; the suck holds a Gimp floating before the Fetter, kills
// it and raises the Fetter a level.
//
// Main thread only.
#pragma once
#include <cstdint>

#include "enemies/core/enemy.h"

struct EnemyStateTable;

// A cast: lead-in, loop and strike animation ids of the Fetter's table and
// flags.
struct FetterTechnique {
  int32_t leadIn;
  int32_t loop;
  int32_t strike;
  uint32_t flags;
};
enum : uint32_t {
  FETTER_TECH_LONG = 0x1,  // the loop sound plays and the cast takes the long time
  FETTER_TECH_DRAW = 0x4,  // set in the draw row (not read)
  FETTER_TECH_HOLD = 0x8,  // 2 s longer; the loop outlasts a lost target
};
// The technique cycle in its order, ended by a row of -1; the draw and the
// suck.
extern const FetterTechnique FETTER_techniques[5];
extern const FetterTechnique FETTER_drawTechnique;
extern const FetterTechnique FETTER_suckTechnique;

// The node of the Fetter's rig its "draw" and "suck" particle systems hang
// on: the casting hand.
constexpr const char FETTER_HAND_NODE[] = "cpBipAgPhob L Hand";

// Flags of the record.
enum : uint32_t {
  FETTER_GIMP_FOUND = 0x1,
  FETTER_ENTRY_PENDING = 0x2,
  FETTER_DRAW_ARMED = 0x4,
  FETTER_LANDED = 0x8,       // the Fetter has landed an attack
  FETTER_FINISHED = 0x10,    // the draw finished its victim
  FETTER_COUNTER = 0x20,     // counter-draw
  FETTER_BROKE_FREE = 0x40,  // the victim broke free with a magic
  FETTER_INTERRUPTED = 0x80, // a hurt fails the current mode
  FETTER_QUICK = 0x100,      // quick draw
};

// Modes (2 has only empty functions and is never chosen) and the update's
// answers.
enum : int32_t { FETTER_MODE_NONE = 0, FETTER_MODE_DRAW = 1, FETTER_MODE_SUCK = 3, FETTER_MODE_COUNT = 4 };
enum : int32_t { FETTER_GO_ON = 0, FETTER_SUCCEEDED = 1, FETTER_FAILED = 2 };

// The Fetter's record, allocated zero-filled at its creation. The numbers
// are the record's words.
struct FetterState {
  uint32_t flags;                    // 0
  float castTimer;                   // 1 seconds left in the cast loop
  float castTime;                    // 2 seconds of the whole cast
  const FetterTechnique* technique;  // 3 the row being cast
  int32_t techniqueIndex;            // 4 next row of the cycle
  int32_t loopVoice;                 // 5 the loop voice's key, 0 none
  EnemyRef gimp;                     // 6 the Gimp found or held
  float gimpDistance;                // 7 squared distance of the nearest Gimp
  int32_t mode;                      // 8
  uint16_t group, drawSystem;        // 9 particle group copy and "draw"
  uint16_t suckSystem, shieldSystem; // 10 "suck" and "shield"
  float suckDelay;                   // 11 no suck while above 0
  float suckPause;                   // 12
  int32_t sucksDone;                 // 13
  float drawDelay;                   // 14
  int32_t counterDraws;              // 15
  float drainTotal;                  // 16 health the draw takes in all
  float drained;                     // 17
  uint32_t hitTimes[4];              // 18-21 game ms of the last hits, oldest first
  int32_t hitCount;                  // 22
  int32_t victimMagic;               // 23
  int32_t victimMagicBefore;         // 24
  int32_t techniquesStarted;         // 25 since the last draw
  // The position the loop voice follows: the root's, copied by the brain
  // under the audio lock, so that the voice never reads the model.
  float voicePosition[3];
};

// A mode: entry, update (FETTER_GO_ON, FETTER_SUCCEEDED or FETTER_FAILED),
// success and failure; empty slots are null.
struct FetterMode {
  void (*enter)(EntityRec* fetter);
  int32_t (*update)(EntityRec* fetter);
  void (*success)(EntityRec* fetter);
  void (*fail)(EntityRec* fetter);
};
extern const FetterMode FETTER_modes[FETTER_MODE_COUNT];

// The record of a Fetter, none for another entity or before its creation.
FetterState* FETTER_state(EntityRec* fetter);
// Creation: the record (suck delay 4 s) and the copy of the particle group
// "FETTER" with its systems "draw" and "suck" on the left hand and
// "shield" on the root.
void FETTER_createRecord(EntityRec* fetter);
// The Fetter's table: its hurt and block states in slots 2 and 21.
void FETTER_fillStateTable(EnemyStateTable* table);

// The brain callback (data word 10), every think step.
void FETTER_brain(EntityRec* fetter);
void FETTER_hurtState(EntityRec* fetter);
void FETTER_blockState(EntityRec* fetter);
void FETTER_castStartState(EntityRec* fetter);
void FETTER_castLoopState(EntityRec* fetter);
void FETTER_castEndState(EntityRec* fetter);
// Starts a cast of the row: the push stopped, the hurt flag cleared, the
// cast time and timer set and the cast start state entered. 1.
int32_t FETTER_startCast(EntityRec* fetter, FetterState* state, const FetterTechnique* row);
// Seconds of a cast of the row at an effective level.
float FETTER_castTime(int32_t effectiveLevel, const FetterTechnique* row);
// The row after an index of the cycle, 0 after the last.
int32_t FETTER_nextTechnique(int32_t index);
// The damage step notes a hit the Fetter took (the last four times kept).
void FETTER_recordHit(EntityRec* fetter, EntityRec* attacker);
int32_t FETTER_canStartTechnique(EntityRec* fetter);
int32_t FETTER_findGimp(EntityRec* fetter);
int32_t FETTER_canDraw(EntityRec* fetter);

void FETTER_drawEnter(EntityRec* fetter);
int32_t FETTER_drawUpdate(EntityRec* fetter);
void FETTER_drawSuccess(EntityRec* fetter);
void FETTER_drawFail(EntityRec* fetter);
void FETTER_suckEnter(EntityRec* fetter);
int32_t FETTER_suckUpdate(EntityRec* fetter);
void FETTER_suckSuccess(EntityRec* fetter);
void FETTER_suckFail(EntityRec* fetter);
