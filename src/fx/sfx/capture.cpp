/*
 * Keeps the shared list of capture effects and hands out the attack turn. A request for the attack
 * state is ranked by how many other effects already attack, wait or are captured, and the start
 * and end of a turn are told by message.
 */
#include "fx/sfx/capture.h"

#include "shell/msg/msg.h"

namespace {

struct CaptureState {
  SfxCaptureFx* list;
  SfxCaptureFx* attacking;
};
CaptureState g_capture;

bool anyCaptured() {
  for (SfxCaptureFx* e = g_capture.list; e; e = e->next)
    if (e->state & SFX_CAPTURE_CAPTURED) return true;
  return false;
}

void attack(SfxCaptureFx* effect) {
  int32_t ahead = 0;
  // Released effects (0x20) are outside the 0x3c0 mask, so they hold no place.
  for (SfxCaptureFx* e = g_capture.list; e; e = e->next)
    if (e != effect && (e->state & (0xc0u | 0x300u))) ++ahead;
  if (ahead == 0) {
    effect->state |= SFX_CAPTURE_ATTACK;
    g_capture.attacking = effect;
    MSG_send(DIEMOS_ATTACKED, static_cast<void*>(effect->target));
  } else if (ahead == 1) {
    effect->state |= SFX_CAPTURE_WAIT1;
  } else if (ahead == 2) {
    effect->state |= SFX_CAPTURE_WAIT2;
  } else {
    // Asked before this effect gets its own captured bit, or it would find itself in the list and
    // the message would not go out.
    const bool first = !anyCaptured();
    effect->state |= SFX_CAPTURE_CAPTURED;
    if (first) MSG_send(DIEMOS_CAPTURED, static_cast<void*>(effect->target));
  }
}

}  // namespace

SfxCaptureFx** SFX_captureList() { return &g_capture.list; }

void SFX_captureFxSetState(SfxCaptureFx* effect, uint32_t state) {
  if (!effect) return;
  // The paused bit is outside this mask and survives a state change.
  effect->state &= ~SFX_CAPTURE_STATES;
  if (state == SFX_CAPTURE_ATTACK) {
    attack(effect);
    return;
  }
  effect->state |= state & SFX_CAPTURE_STATES;
  if (state == SFX_CAPTURE_RELEASED && g_capture.attacking == effect) {
    g_capture.attacking = nullptr;
    MSG_send(DIEMOS_RELEASED, static_cast<void*>(effect->target));
  }
}

void SFX_captureFxAddFlag(SfxCaptureFx* effect, uint32_t bits) {
  if (effect) effect->state |= bits;
}

int32_t SFX_captureFxTestFlag(const SfxCaptureFx* effect, uint32_t bits) {
  return effect && (effect->state & bits) ? 1 : 0;
}

void SFX_capturePauseAll(int32_t paused) {
  for (SfxCaptureFx* e = g_capture.list; e; e = e->next) {
    // Values other than 0 and 1 change nothing.
    if (paused == 1) e->state |= SFX_CAPTURE_PAUSED;
    if (paused == 0) e->state &= ~SFX_CAPTURE_PAUSED;
  }
}

void SFX_captureForgetAll() { g_capture = CaptureState(); }
