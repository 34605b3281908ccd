/*
 * Starts, polls and stops the input layers, routes their events and keeps the control bindings. A
 * frame-sync handler calls INPUT_update; events reported by the window or by a device go through
 * input_post, which picks the layer by kind number. Bindings exist three times: the caller's
 * active table, which INPUT_getHeldMask reads; the defaults copied when that table was installed;
 * and an edit copy that remapping changes. A remap runs edit, capture, assign, commit, and clears
 * last, because commit copies back whatever the edit copy holds at that moment.
 */
#include "shell/input/input.h"

#include <cstdio>
#include <cstring>

#include "platform/input.h"
#include "shell/input/keyboard.h"
#include "shell/input/mouse.h"
#include "shell/input/pad.h"
#include "shell/sys/plat.h"
#include "shell/msg/sysmsg.h"

namespace {

// Active until the game installs its table.
ControlBinding g_emptyTable[1] = {};

// INPUT_configure and INPUT_shutdown wipe this record with one memset, so a field added here must
// be valid as zero.
struct {
  uint32_t status;  // bit 0 configured, bit 1 started
  int32_t mode;     // INPUT_MODE_* bits
  // Points at the caller's own table, so INPUT_commitBindings writes straight into it. Null before
  // INPUT_init and after INPUT_shutdown, hence the null tests where it is read.
  ControlBinding* active;
  // The extra row leaves room for a terminator after 25 filled rows.
  ControlBinding defaults[INPUT_MAX_DEFAULTS + 1];
  // Can be full with no terminator, so loops over it also stop at INPUT_MAX_BINDINGS.
  ControlBinding edit[INPUT_MAX_BINDINGS];
  int32_t editing;
  char name[INPUT_NAME_SIZE];
  InputCapture capture;
  InputMouseHook hooks[2];
  InputCursor cursor;
  // Set only when the handler was really added, so that shutdown does not remove one that is not
  // there.
  int32_t frameHandler;
} g_input;

// Copies rows up to and including the terminator, at most `max` rows.
void copyRows(ControlBinding* to, const ControlBinding* from, int32_t max) {
  // Rows of the target behind the copied terminator keep their old contents. When the first `max`
  // rows hold no terminator, none is written, and the reader has to stop at its own bound.
  for (int32_t i = 0; i < max; ++i) {
    to[i] = from[i];
    if (from[i].id == 0) return;
  }
}

// Searches the edit copy only. Id 0 is refused at once because it marks the end of the table, not
// a control.
ControlBinding* findEdit(int32_t id) {
  if (id == 0) return nullptr;
  for (int32_t i = 0; i < INPUT_MAX_BINDINGS && g_input.edit[i].id != 0; ++i)
    if (g_input.edit[i].id == id) return &g_input.edit[i];
  return nullptr;
}

int updateHandler(MsgHandle, MsgHandlerHandle, MsgWord*) {
  INPUT_update();
  return 0;
}

// The window's mouse messages, when the mouse is not read as a device.
void windowPost(int32_t kind, int32_t a, int32_t b, int32_t c, int32_t d) {
  // The four numbers change meaning with the kind: x, y and the two motions for a move, but shift,
  // ctrl, x and y for a press. A release carries only the zeroed record.
  InputEvent e;
  std::memset(&e, 0, sizeof e);
  if (kind == INPUT_MOUSE_MOVE)
    e.mouse = InputMouseEvent{0, 0, a, b, c, d};
  else if (kind == INPUT_RIGHT_DOWN || kind == INPUT_LEFT_DOWN)
    e.mouse = InputMouseEvent{a, b, c, d, 0, 0};
  input_post(kind, &e);
}

void declareMessages() {
  const uint32_t own = MSG_SHELL_OWN;
  const MsgSignature kindAndRecord = MSG_SIGNATURE(MSG_PARAM_INT, MSG_PARAM_POINTER, 0, 0);
  MSG_declare(INPUT_MSG, nullptr, 0, own);
  // The three record messages pass a pointer to an event on the sender's stack, so they must be
  // immediate; the messages below pass plain values and can be delivered later.
  MSG_declare(INPUT_MSG_KEYBOARD, INPUT_MSG, kindAndRecord, own | MSG_IMMEDIATE);
  MSG_declare(INPUT_MSG_PAD, INPUT_MSG, kindAndRecord, own | MSG_IMMEDIATE);
  MSG_declare(INPUT_MSG_MOUSE, INPUT_MSG, kindAndRecord, own | MSG_IMMEDIATE);
  MSG_declare(INPUT_MSG_ASCII, INPUT_MSG, MSG_SIGNATURE(MSG_PARAM_INT, 0, 0, 0), own);
  MSG_declare(INPUT_MSG_PAD_BUTTON, INPUT_MSG, MSG_SIGNATURE(MSG_PARAM_INT, MSG_PARAM_INT, 0, 0), own);
  MSG_declare(INPUT_MSG_PAD_STICK, INPUT_MSG,
              MSG_SIGNATURE(MSG_PARAM_INT, MSG_PARAM_INT, MSG_PARAM_FLOAT, MSG_PARAM_FLOAT), own);
}

// One kind of binding (key, pad button or mouse button) of a row.
struct BindingKind {
  // Pointers to members let assignKind run the same code on the key, pad or mouse words of a row:
  // `d.*kind.code` reads keyCode through kKey and padButton through kPad.
  int32_t ControlBindingData::*on;
  int32_t ControlBindingData::*mask;
  int32_t ControlBindingData::*code;
};
const BindingKind kKey = {&ControlBindingData::keyOn, &ControlBindingData::keyMask, &ControlBindingData::keyCode};
const BindingKind kPad = {&ControlBindingData::padOn, &ControlBindingData::padMask, &ControlBindingData::padButton};
const BindingKind kMouse = {&ControlBindingData::mouseOn, &ControlBindingData::mouseMask,
                            &ControlBindingData::mouseButton};

// Binds `code` to the target; the control that had it takes what the target
// had, so the two swap. A target without a mask for the kind takes nothing.
void assignKind(ControlBindingData& target, const BindingKind& kind, int32_t code) {
  // Only a row whose binding is switched on counts as the holder; a stale code in an off row is
  // ignored.
  ControlBindingData* holder = nullptr;
  for (int32_t i = 0; i < INPUT_MAX_BINDINGS && g_input.edit[i].id != 0; ++i) {
    ControlBindingData& d = g_input.edit[i].data;
    if (d.*kind.on && d.*kind.code == code) {
      holder = &d;
      break;
    }
  }
  if (target.*kind.mask == 0) return;
  // The holder must be served before the target is overwritten. With key 57 on jump and 29 on
  // fire, giving 57 to fire leaves 29 on jump. If fire's key was off, jump's key goes off too.
  // Masks stay with their rows, since they belong to the control.
  if (holder) {
    holder->*kind.on = target.*kind.on;
    holder->*kind.code = target.*kind.code;
  }
  target.*kind.on = 1;
  target.*kind.code = code;
}

void appendName(const char* part) {
  if (!part) return;
  size_t used = std::strlen(g_input.name);
  // The write starts at the old terminator, and " or " is added only when text is already there:
  // "SPACE", then "SPACE or A". A name that does not fit is cut, still terminated.
  std::snprintf(g_input.name + used, sizeof g_input.name - used, "%s%s", used ? " or " : "", part);
}

}  // namespace

void INPUT_configure() {
  std::memset(&g_input, 0, sizeof g_input);
  g_input.status = 1;
}

void INPUT_init() {
  if (g_input.status & 2) return;
  // Sets the configured bit as well, so a start after INPUT_shutdown works without
  // INPUT_configure.
  g_input.status |= 3;
  INPUT_setBindings(g_emptyTable);
  g_input.editing = 0;

  PAD_init();
  mouse_init();
  keyb_init();
  pad_clearCallbacks();
  // Static, so the table outlives this call.
  static const PlatInputHooks hooks = {keyb_isDIKeyboard, nullptr, mouse_isDIMouse, mouse_setPosition, windowPost};
  PLAT_setInputHooks(&hooks);

  declareMessages();
  INPUT_update();
  if (MSG_addHandler(updateHandler, SYSMSG_FRAMESYNC, MSG_HANDLER_NO_ARGS)) g_input.frameHandler = 1;
}

void INPUT_update() {
  keyb_update();
  mouse_update();
  PAD_update();
  pad_runCallbacks();
}

void INPUT_shutdown() {
  if (g_input.frameHandler) MSG_removeHandler(updateHandler, SYSMSG_FRAMESYNC);
  g_input.frameHandler = 0;
  mouse_shutdown();
  PAD_shutdown();
  // The keyboard device goes with the pads, so nothing stays open.
  keyb_shutdown();
  PLAT_setInputHooks(nullptr);
  // Clearing the started bit is what lets INPUT_init run again.
  std::memset(&g_input, 0, sizeof g_input);
}

int input_isStarted() { return (g_input.status & 2) ? 1 : 0; }

int INPUT_addHandler(int32_t kind, MsgHandlerFn fn) {
  // Indexed by this function's own numbering, which is unrelated to the InputEventKind values.
  static const char* const kNames[] = {INPUT_MSG_KEYBOARD, INPUT_MSG_MOUSE, INPUT_MSG_PAD};
  if (!fn || kind < 0 || kind > 2) return 0;
  return MSG_addHandler(fn, kNames[kind], 0) ? 1 : 0;
}

void input_post(int32_t kind, InputEvent* event) {
  // Routing goes by number range alone, so a new event kind must be numbered inside its device's
  // range.
  if (kind >= 0 && kind <= 4)
    mouse_post(kind, event);
  else if (kind >= 5 && kind <= 9)
    keyb_post(kind, event);
  else if (kind >= 10 && kind <= 14)
    pad_post(kind, event);
}

void input_setDeviceMode(int32_t mode) { g_input.mode = mode; }
int32_t input_getDeviceMode() { return g_input.mode; }

void INPUT_setMouseHooks(InputMouseHook hook0, InputMouseHook hook1) {
  g_input.hooks[0] = hook0;
  g_input.hooks[1] = hook1;
}

int input_callMouseHook(int which, InputCursor* cursor) {
  if (which < 0 || which > 1 || !g_input.hooks[which]) return 0;
  int result = g_input.hooks[which](cursor);
  // A cursor that hook 0 refuses leaves the remembered one unchanged; hook 1 never changes it.
  if (which == 0 && result) g_input.cursor = *cursor;
  return result;
}

const InputCursor* input_getCursor() { return &g_input.cursor; }

// ---------------------------------------------------------------------------
// Bindings.

void INPUT_setBindings(ControlBinding* table) {
  g_input.active = table ? table : g_emptyTable;
  // Clears the rows a longer earlier table may have left behind.
  std::memset(g_input.defaults, 0, sizeof g_input.defaults);
  // The rows before the terminator, as many as the defaults hold; the last
  // row of the defaults always ends them.
  copyRows(g_input.defaults, g_input.active, INPUT_MAX_DEFAULTS);
  g_input.defaults[INPUT_MAX_DEFAULTS].id = 0;
}

ControlBinding* INPUT_getBindings() { return g_input.active; }

int INPUT_editBindings() {
  g_input.editing = 1;
  g_input.name[0] = 0;
  // Overwrites unsaved edits. Changes made from here on stay in the copy until
  // INPUT_commitBindings.
  if (g_input.active) copyRows(g_input.edit, g_input.active, INPUT_MAX_BINDINGS);
  return 1;
}

int INPUT_commitBindings() {
  // The caller's table needs room for the edited rows and their terminator. After
  // INPUT_clearBindings the first edit row is a terminator, and committing it would empty the
  // active table.
  if (g_input.active) copyRows(g_input.active, g_input.edit, INPUT_MAX_BINDINGS);
  return 1;
}

int INPUT_clearBindings() {
  std::memset(g_input.edit, 0, sizeof g_input.edit);
  g_input.editing = 0;
  return 1;
}

int INPUT_resetBindings() {
  // Changes the edit copy only; the active table keeps its bindings until a commit.
  copyRows(g_input.edit, g_input.defaults, INPUT_MAX_DEFAULTS + 1);
  return 1;
}

ControlBindingData* INPUT_getBinding(int32_t id) {
  ControlBinding* row = findEdit(id);
  return row ? &row->data : nullptr;
}

const ControlBindingData* INPUT_getDefaultBinding(int32_t id) {
  if (id == 0) return nullptr;
  for (int32_t i = 0; i < INPUT_MAX_DEFAULTS && g_input.defaults[i].id != 0; ++i)
    if (g_input.defaults[i].id == id) return &g_input.defaults[i].data;
  return nullptr;
}

int INPUT_checkBinding(const ControlBindingData* d, char* why, int32_t size) {
  struct Mask {
    const char* name;
    int32_t value;
  };
  const Mask masks[] = {{"pad mask", d->padMask}, {"key mask", d->keyMask}, {"mouse mask", d->mouseMask}};
  for (const Mask& m : masks) {
    const uint32_t bits = static_cast<uint32_t>(m.value);
    // Clearing the lowest set bit leaves something only when two or more were set: 6 & 5 is 4 and
    // fails, 8 & 7 is 0 and passes. A mask of 0 passes too.
    if (bits & (bits - 1)) {
      std::snprintf(why, static_cast<size_t>(size), "the %s 0x%x sets more than one bit", m.name, bits);
      return 0;
    }
  }
  struct Code {
    const char* name;
    int32_t value, count;
  };
  // Each count is one past the highest code allowed, and 0 is in range, so an unbound word left at
  // 0 passes.
  const Code codes[] = {{"scan code", d->keyCode, PF_KEY_COUNT},
                        {"pad button", d->padButton, PF_PAD_MAX_BUTTONS},
                        {"mouse button", d->mouseButton, MOUSE_MIDDLE + 1}};
  for (const Code& c : codes) {
    if (c.value < 0 || c.value >= c.count) {
      std::snprintf(why, static_cast<size_t>(size), "the %s %d is not one of 0 to %d", c.name, c.value, c.count - 1);
      return 0;
    }
  }
  return 1;
}

int INPUT_capture() {
  std::memset(&g_input.capture, 0, sizeof g_input.capture);
  int32_t code = 0;
  // The first device with something held wins, so at most one of the three captured flags is set.
  if (keyb_capture(&code)) {
    // Escape is captured as key 0: the control screen's way out.
    g_input.capture.keyCaptured = 1;
    g_input.capture.key = code;
    // Escape answers 0 like an idle poll; keyCaptured being set tells the two apart.
    return code != 0 ? 1 : 0;
  }
  if (pad_capture(&code)) {
    g_input.capture.padCaptured = 1;
    g_input.capture.button = code;
    return 1;
  }
  if (mouse_capture(&code)) {
    g_input.capture.mouseCaptured = 1;
    g_input.capture.mouseButton = code;
    return 1;
  }
  return 0;
}

int INPUT_noneHeld() {
  // Also forgets the last capture, so INPUT_assignCaptured must come before this call or it binds
  // nothing. Escape counts as held here.
  std::memset(&g_input.capture, 0, sizeof g_input.capture);
  int32_t code;
  if (keyb_capture(&code)) return 0;
  if (pad_capture(&code)) return 0;
  if (mouse_capture(&code)) return 0;
  return 1;
}

int INPUT_assignCaptured(int32_t id) {
  ControlBinding* target = findEdit(id);
  if (!target) return 0;
  if (g_input.capture.keyCaptured) assignKind(target->data, kKey, g_input.capture.key);
  if (g_input.capture.padCaptured) assignKind(target->data, kPad, g_input.capture.button);
  if (g_input.capture.mouseCaptured) assignKind(target->data, kMouse, g_input.capture.mouseButton);
  return 1;
}

const InputCapture* input_getCapture() { return &g_input.capture; }

const char* INPUT_getBindingName(int32_t id) {
  // The buffer is shared: the next call, or INPUT_editBindings, overwrites the text returned here.
  g_input.name[0] = 0;
  ControlBinding* row = findEdit(id);
  if (!row) return g_input.name;
  const ControlBindingData& d = row->data;
  if (d.keyOn) appendName(KEYB_getKeyName(d.keyCode));
  if (d.padOn) appendName(PAD_getButtonName(d.padButton));
  if (d.mouseOn) appendName(MOUSE_getButtonName(d.mouseButton));
  return g_input.name;
}

uint32_t INPUT_getHeldMask(float* mouseX) {
  uint32_t mask = 0;
  // Reads the active table, so edits count only once committed.
  const ControlBinding* table = g_input.active;
  for (int32_t i = 0; table && i < INPUT_MAX_BINDINGS && table[i].id != 0; ++i) {
    const ControlBindingData& d = table[i].data;
    // Masks are combined with OR: held controls with masks 1 and 4 give 5, and two inputs of one
    // control give its bit once.
    if (d.keyOn && keyb_isScanDown(d.keyCode)) mask |= static_cast<uint32_t>(d.keyMask);
    if (d.mouseOn && mouse_isButtonDown(d.mouseButton)) mask |= static_cast<uint32_t>(d.mouseMask);
  }
  if (mouseX) *mouseX = mouse_getMotion();
  return mask;
}

// __builtin_clz is undefined for 0, so 0 and 1 are answered first. For 0x10 it counts 27 leading
// zeros, giving 4.
int32_t input_bitIndex(uint32_t mask) { return mask <= 1 ? 0 : 31 - __builtin_clz(mask); }
