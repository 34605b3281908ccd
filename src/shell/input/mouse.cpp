/*
 * Keeps the last pointer position and motion in one shared record, filled by posted moves and by
 * explicit repositioning. The poster reads or updates that record before it sends the event on as
 * a message. Between start and shutdown a frame-sync handler works on the system cursor; the query
 * functions answer with fixed values.
 */
#include "shell/input/mouse.h"

#include <cstring>

#include "shell/sys/plat.h"
#include "shell/msg/sysmsg.h"

namespace {

struct {
  uint32_t status;  // bit 0 started
  int32_t x, y;     // last position
  int32_t dx, dy;   // last motion
  // Set only when the handler was really added, so shutdown removes nothing that was never
  // registered.
  int32_t cursorHandler;
} g_mouse;

// The game draws its own pointer where it needs one.
int hideCursor(MsgHandle, MsgHandlerHandle, MsgWord*) {
  if (PLAT_getWindow()) PLAT_showCursor(0);
  return 0;
}

}  // namespace

void mouse_init() {
  if (g_mouse.status & 1) return;
  std::memset(&g_mouse, 0, sizeof g_mouse);
  g_mouse.status = 1;
  if (MSG_addHandler(hideCursor, SYSMSG_FRAMESYNC, MSG_HANDLER_NO_ARGS)) g_mouse.cursorHandler = 1;
}

void mouse_shutdown() {
  if (!(g_mouse.status & 1)) return;
  if (g_mouse.cursorHandler) MSG_removeHandler(hideCursor, SYSMSG_FRAMESYNC);
  InputCursor zero = {0, 0, 0};
  input_callMouseHook(0, &zero);
  // Clearing the record also drops the started bit, so a later mouse_init runs in full again.
  std::memset(&g_mouse, 0, sizeof g_mouse);
}

// No device is open: nothing to read.
void mouse_update() {}

void mouse_setPosition(int32_t x, int32_t y) {
  g_mouse.x = x;
  g_mouse.y = y;
  PLAT_setCursorPos(x, y);
}

int mouse_isButtonDown(int32_t) { return 0; }
int mouse_capture(int32_t*) { return 0; }
float mouse_getMotion() { return 0.0f; }

const char* MOUSE_getButtonName(int32_t button) {
  switch (button) {
    case MOUSE_LEFT: return "LEFT MOUSE";
    case MOUSE_RIGHT: return "RIGHT MOUSE";
    case MOUSE_MIDDLE: return "MIDDLE MOUSE";
    default: return nullptr;
  }
}

void mouse_post(int32_t kind, InputEvent* event) {
  if (kind == INPUT_MOUSE_MOVE) {
    g_mouse.x = event->mouse.x;
    g_mouse.y = event->mouse.y;
    g_mouse.dx = event->mouse.dx;
    g_mouse.dy = event->mouse.dy;
  } else if (kind == INPUT_RIGHT_DOWN || kind == INPUT_LEFT_DOWN) {
    // Button-down records leave with the position of the last move or mouse_setPosition, whatever
    // the sender put there.
    event->mouse.x = g_mouse.x;
    event->mouse.y = g_mouse.y;
  }
  MSG_send(INPUT_MSG_MOUSE, kind, event);
}

int mouse_isDIMouse() { return (input_getDeviceMode() & INPUT_MODE_MOUSE) ? 1 : 0; }
