// Capture effects: effects that hold an enemy and take turns attacking it.
// The module keeps their list and the state changes below; the list starts
// empty and nothing in the game adds to it yet.
#pragma once
#include <cstdint>

struct EntityRec;
struct SfxTrail;

enum : uint32_t {
  SFX_CAPTURE_PAUSED = 1,
  SFX_CAPTURE_RELEASED = 0x20,
  SFX_CAPTURE_ATTACK = 0x40,
  SFX_CAPTURE_WAIT1 = 0x80,
  SFX_CAPTURE_WAIT2 = 0x100,
  SFX_CAPTURE_CAPTURED = 0x200,
  SFX_CAPTURE_STATES = 0x3e0,
};

#define DIEMOS_ATTACKED "DIEMOS_ATTACKED"
#define DIEMOS_CAPTURED "DIEMOS_CAPTURED"
#define DIEMOS_RELEASED "DIEMOS_RELEASED"

struct SfxCaptureFx {
  SfxCaptureFx* next;
  uint32_t state;
  EntityRec* target;
  SfxTrail* trail;
};

SfxCaptureFx** SFX_captureList();
// Enters a state: the other state bits are cleared. Releasing the attacking
// effect sends DIEMOS_RELEASED with its target; an attack with no other
// effect attacking or waiting sends DIEMOS_ATTACKED and makes the effect the
// attacking one, else the effect waits in the next free place (0x80, 0x100)
// or, with three ahead of it, is captured (DIEMOS_CAPTURED for the first).
void SFX_captureFxSetState(SfxCaptureFx* effect, uint32_t state);
void SFX_captureFxAddFlag(SfxCaptureFx* effect, uint32_t bits);
int32_t SFX_captureFxTestFlag(const SfxCaptureFx* effect, uint32_t bits);
void SFX_capturePauseAll(int32_t paused);
void SFX_captureForgetAll();
