/*
 * Lets scripts start a timed pad rumble that then runs down without further script calls. The
 * script function fills the pad's slot in shared state and drives the motor at once; from then on
 * the frame-sync handler resends, fades and ends each active slot. Opening sets up both halves,
 * and closing removes the handler and wipes the state.
 */
#include "script/lib/inputlib.h"

#include <cstring>

#include "script/core/script.h"
#include "script/core/scriptargs.h"
#include "shell/input/pad.h"
#include "shell/msg/sysmsg.h"

namespace {

enum { RUMBLE_PADS = 4 };

// One pad's timed rumble.
struct RumbleSlot {
  int32_t active;
  uint32_t flags;
  float remainingMs;
  float strength;
  float fadeRate;  // strength lost per second
};

struct InputLib {
  int32_t handlerAdded;
  RumbleSlot slots[RUMBLE_PADS];
};

InputLib g_input;

int input_padSetRumble(lua_State* L) {
  int32_t pad = 0;
  int32_t motor = 0;
  float strength = 0.0f;
  float seconds = 0.0f;
  int32_t flags = 0;
  SCRIPT_getArgs(L, "IIFFI", &pad, &motor, &strength, &seconds, &flags);
  if (pad < 0 || pad >= RUMBLE_PADS) return 0;
  // One slot per pad, so a new call replaces a rumble still running. With strength 1 and 2 seconds
  // it holds 2000 ms and a fade rate of 0.5.
  RumbleSlot& slot = g_input.slots[pad];
  slot.active = 1;
  slot.flags = static_cast<uint32_t>(flags);
  slot.remainingMs = seconds * 1000.0f;
  slot.strength = strength;
  // A rumble of no time has nothing to fade over: it ends at the next frame.
  slot.fadeRate = seconds > 0.0f ? 1.0f / seconds : 0.0f;
  PAD_rumble(pad, motor, strength);
  return 0;
}

const ScriptLibEntry kInput[] = {
    {"padSetRumble", input_padSetRumble},
};

int rumbleFrame(MsgHandle, MsgHandlerHandle, MsgWord*) {
  float frameMs = static_cast<float>(TIME_getFrameMs());
  for (int32_t i = 0; i < RUMBLE_PADS; i++) {
    RumbleSlot& slot = g_input.slots[i];
    if (!slot.active) continue;
    PAD_rumble(i, 0, slot.strength);
    slot.remainingMs -= frameMs;
    if (!(slot.flags & SCRIPT_RUMBLE_CONSTANT)) slot.strength -= SYS_frameTiming.frameTime * slot.fadeRate;
    if (slot.remainingMs <= 0.0f) {
      slot.remainingMs = 0.0f;
      slot.active = 0;
      // The slot is inactive from here on and later frames skip it, so the zero has to be sent
      // now.
      PAD_rumble(i, 0, 0.0f);
    }
  }
  return 0;
}

}  // namespace

void SCRIPT_openInputLib() {
  // Without a script state only the registration is skipped.
  if (SCRIPT_getState()) {
    lua_State* L = SCRIPT_lock();
    SCRIPT_registerLibrary(L, "Input", kInput, sizeof kInput / sizeof kInput[0]);
    SCRIPT_unlock();
  }
  std::memset(g_input.slots, 0, sizeof g_input.slots);
  if (!g_input.handlerAdded) {
    MSG_addHandler(rumbleFrame, SYSMSG_FRAMESYNC, MSG_HANDLER_NO_ARGS);
    g_input.handlerAdded = 1;
  }
}

void SCRIPT_closeInputLib() {
  if (g_input.handlerAdded) MSG_removeHandler(rumbleFrame, SYSMSG_FRAMESYNC);
  // Also resets handlerAdded, so a later open adds the handler again.
  std::memset(&g_input, 0, sizeof g_input);
}
