/*
 * Drives the input module from outside: posts events by hand, installs binding tables and cursor
 * hooks, attaches headless devices, and checks what comes back. A posted event is in g_events as
 * soon as input_post returns, while its deferred message reaches g_deferred when frame() runs, so
 * a test of the second list must run a frame first. The binding tests follow one path:
 * INPUT_setBindings names the caller's table, INPUT_editBindings copies it for editing, and
 * INPUT_commitBindings writes the copy back. The module keeps the table's address, so a table must
 * stay alive until another one or null is set.
 */
#include "shell/input/input.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/headless/window.h"
#include "shell/input_fixture.h"
#include "shell/input/keyboard.h"
#include "shell/input/mouse.h"
#include "shell/input/pad.h"

namespace EMBER_TEST_FILE {

using inputtest::g_deferred;
using inputtest::g_events;

namespace {

// Builds one table row from the pad, key and mouse triples, in that order, each being a switch, a
// mask and a code. The mouse triple defaults to off, so key and pad rows can leave it out.
ControlBinding row(int32_t id, int32_t padOn, int32_t padMask, int32_t padButton, int32_t keyOn, int32_t keyMask,
                   int32_t keyCode, int32_t mouseOn = 0, int32_t mouseMask = 0, int32_t mouseButton = 0) {
  return ControlBinding{id, {padOn, padMask, padButton, keyOn, keyMask, keyCode, mouseOn, mouseMask, mouseButton}};
}

// Adds nothing to the fixture; it gives the suite its own name inside this namespace.
class Input : public InputUp {};

// ---------------------------------------------------------------------------
// Messages and posting.

struct Declared {
  const char* name;
  // Null for the head of the family, which must then have a null parentName itself.
  const char* parent;
  MsgSignature signature;
};

TEST_F(Input, DeclaresTheFamilyWithItsSignatures) {
  const Declared want[] = {
      {INPUT_MSG, nullptr, 0},
      {"KEYBOARD_INPUT", "INPUT", 0x301},
      {"PAD_INPUT", "INPUT", 0x301},
      {"MOUSE_INPUT", "INPUT", 0x301},
      {"KEYBOARD_ASCII", "INPUT", 0x1},
      {"PAD_BUTTON_INPUT", "INPUT", 0x101},
      {"PAD_STICK_INPUT", "INPUT", 0x02020101},
  };
  for (const Declared& d : want) {
    SCOPED_TRACE(d.name);
    MsgHandle h = MSG_find(d.name);
    // Must stop the test here, since the lines below read through the handle.
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->signature, d.signature);
    if (d.parent)
      EXPECT_STREQ(h->parentName, d.parent);
    else
      EXPECT_EQ(h->parentName, nullptr);
  }
}

struct Route {
  int32_t kind;
  const char* message;  // null: dropped
};

// The rows share one keyboard state, so their order matters. Kind 6 comes first, while 'q' is
// still up, and is dropped; after the row of kind 5 has put 'q' down, the same kind 6 goes
// through. Kinds 15 and -1 lie outside the routed range and must leave no event.
TEST_F(Input, PostRoutesEachKindToItsPoster) {
  const Route routes[] = {
      {6, nullptr},  // a key up of a key that never went down is dropped
      {0, "MOUSE_INPUT"},     {1, "MOUSE_INPUT"},    {2, "MOUSE_INPUT"},    {3, "MOUSE_INPUT"},
      {4, "MOUSE_INPUT"},     {5, "KEYBOARD_INPUT"}, {6, "KEYBOARD_INPUT"}, {7, "KEYBOARD_INPUT"},
      {9, "KEYBOARD_INPUT"},  {10, "PAD_INPUT"},     {12, "PAD_INPUT"},     {13, "PAD_INPUT"},
      {14, "PAD_INPUT"},      {15, nullptr},         {-1, nullptr},
  };
  for (const Route& r : routes) {
    SCOPED_TRACE(r.kind);
    // Emptied for each row, so that a size of one means this row's event and not an earlier one's.
    g_events.clear();
    InputEvent e;
    // Zeroes the whole event first, so that a poster reading another member than the key finds
    // defined values.
    std::memset(&e, 0, sizeof e);
    e.key.code = 'q';
    input_post(r.kind, &e);
    if (!r.message) {
      EXPECT_TRUE(g_events.empty());
      // With nothing recorded, g_events[0] below would read past the end of the list.
      continue;
    }
    ASSERT_EQ(g_events.size(), 1u);
    EXPECT_STREQ(g_events[0].message, r.message);
    EXPECT_EQ(g_events[0].kind, r.kind);
  }
}

// Posts one character, one pad press and one stick move. The three records are there before a
// frame has run, the three messages only after frame(). The message arguments must carry the same
// values as the records, such as 0xA3 for the character and 0.5 and -0.25 for the stick.
TEST_F(Input, RecordsGoAtOnceAndTheDeferredMessagesAtTheFrameSync) {
  InputEvent e;
  e.key = InputKeyEvent{0xA3, INPUT_MOD_SHIFT};
  input_post(INPUT_CHAR, &e);
  e.pad = InputPadEvent{2, 0x8000};
  input_post(INPUT_PAD_PRESSED, &e);
  e.stick = InputStickEvent{1, 1, 0.5f, -0.25f};
  input_post(INPUT_PAD_STICK, &e);
  ASSERT_EQ(g_events.size(), 3u);
  EXPECT_EQ(g_events[0].record.key.code, 0xA3);
  EXPECT_EQ(g_events[0].record.key.modifiers, INPUT_MOD_SHIFT);
  EXPECT_EQ(g_events[1].record.pad.mask, 0x8000u);
  EXPECT_EQ(g_events[2].record.stick.y, -0.25f);
  EXPECT_TRUE(g_deferred.empty());

  frame();
  ASSERT_EQ(g_deferred.size(), 3u);
  // Looks a message up by name, so the test doesn't depend on the order in which the deferred
  // messages are delivered.
  auto find = [](const char* name) -> const inputtest::Deferred& {
    for (const inputtest::Deferred& d : g_deferred)
      if (std::strcmp(d.message, name) == 0) return d;
    ADD_FAILURE() << name;
    // A reference has to be returned even after the failure is noted; element 0 exists because the
    // size was asserted above.
    return g_deferred[0];
  };
  EXPECT_EQ(MSG_argInt(find("KEYBOARD_ASCII").args, 0), 0xA3);
  EXPECT_EQ(MSG_argInt(find("PAD_BUTTON_INPUT").args, 0), 2);
  EXPECT_EQ(static_cast<uint32_t>(MSG_argInt(find("PAD_BUTTON_INPUT").args, 1)), 0x8000u);
  const inputtest::Deferred& stick = find("PAD_STICK_INPUT");
  EXPECT_EQ(MSG_argInt(stick.args, 0), 1);
  EXPECT_EQ(MSG_argInt(stick.args, 1), 1);
  EXPECT_EQ(MSG_argFloat(stick.args, 2), 0.5f);
  EXPECT_EQ(MSG_argFloat(stick.args, 3), -0.25f);
}

// The move leaves 100, 50 as the last position. The button down arrives with 7, 8 but is recorded
// at 100, 50, keeping its own shift word of 1. The button up with the same 7, 8 is recorded
// unchanged.
TEST_F(Input, MouseButtonDownsCarryTheLastMovePosition) {
  InputEvent e;
  e.mouse = InputMouseEvent{0, 0, 100, 50, 3, -4};
  input_post(INPUT_MOUSE_MOVE, &e);
  e.mouse = InputMouseEvent{1, 0, 7, 8, 0, 0};
  input_post(INPUT_LEFT_DOWN, &e);
  e.mouse = InputMouseEvent{0, 0, 7, 8, 0, 0};
  input_post(INPUT_LEFT_UP, &e);
  ASSERT_EQ(g_events.size(), 3u);
  EXPECT_EQ(g_events[1].record.mouse.shift, 1);
  EXPECT_EQ(g_events[1].record.mouse.x, 100);
  EXPECT_EQ(g_events[1].record.mouse.y, 50);
  EXPECT_EQ(g_events[2].record.mouse.x, 7);  // a button up keeps its own words
}

// Tries the kinds just past both ends of the range, 3 and -1, and then a null handler with kind 0,
// where the missing function is what gets the call refused.
TEST_F(Input, AddHandlerTakesTheThreeKindsOnly) {
  EXPECT_EQ(INPUT_addHandler(3, inputtest::recordEvent), 0);
  EXPECT_EQ(INPUT_addHandler(-1, inputtest::recordEvent), 0);
  EXPECT_EQ(INPUT_addHandler(0, nullptr), 0);
}

TEST_F(Input, WindowKeyAndMouseMessagesAreNotUsed) {
  // The keyboard and the mouse are read as devices.
  EXPECT_EQ(input_getDeviceMode(), INPUT_MODE_KEYBOARD | INPUT_MODE_MOUSE);
  EXPECT_EQ(keyb_isDIKeyboard(), 1);
  EXPECT_EQ(mouse_isDIMouse(), 1);
  ASSERT_EQ(PF_headlessPushEvent(PF_WEV_MOUSE_MOVE, window_, 10, 10, 0, 0), 1);
  // A second move to another place makes sure that a real change of position is offered, not just
  // a first report.
  ASSERT_EQ(PF_headlessPushEvent(PF_WEV_MOUSE_MOVE, window_, 20, 10, 0, 0), 1);
  ASSERT_EQ(PF_headlessPushEvent(PF_WEV_BUTTON_DOWN, window_, PF_BUTTON_LEFT, 0, 20, 10), 1);
  plat_pumpMessages();
  EXPECT_TRUE(g_events.empty());
}

// The position is given inside the window, while the headless cursor is counted with the caption
// above it, so y comes out as 240 plus the caption height and x stays 320.
TEST_F(Input, MousePositionMovesTheSystemCursor) {
  // The start-up centres the mouse this way in full-screen mode.
  plat_mouseSetPosition(320, 240);
  EXPECT_EQ(PF_headlessState()->cursorX, 320);
  EXPECT_EQ(PF_headlessState()->cursorY, 240 + PF_getCaptionHeight());
}

TEST_F(Input, TheCursorIsHiddenEveryFrameWhileTheWindowExists) {
  PLAT_showCursor(1);
  EXPECT_EQ(PF_headlessState()->cursorVisible, 1);
  frame();
  EXPECT_EQ(PF_headlessState()->cursorVisible, 0);
  // Shown a second time, because hiding the cursor once at start-up would pass the first half of
  // the test as well.
  PLAT_showCursor(1);
  frame();
  EXPECT_EQ(PF_headlessState()->cursorVisible, 0);
}

// Button state, capture and motion all read as nothing, yet the names still work, since binding
// names need them. Button 3, one past the last name, gives null and not an empty string.
TEST_F(Input, TheMouseGivesNothing) {
  EXPECT_EQ(mouse_isButtonDown(MOUSE_LEFT), 0);
  int32_t button = -1;
  EXPECT_EQ(mouse_capture(&button), 0);
  EXPECT_EQ(mouse_getMotion(), 0.0f);
  EXPECT_STREQ(MOUSE_getButtonName(MOUSE_LEFT), "LEFT MOUSE");
  EXPECT_STREQ(MOUSE_getButtonName(MOUSE_RIGHT), "RIGHT MOUSE");
  EXPECT_STREQ(MOUSE_getButtonName(MOUSE_MIDDLE), "MIDDLE MOUSE");
  EXPECT_EQ(MOUSE_getButtonName(3), nullptr);
}

// ---------------------------------------------------------------------------
// Cursor hooks and shut-down.

std::vector<InputCursor> g_hookCalls;
// What cursorHook returns next. It is shared between tests, so each test sets it before the hook
// can run.
int g_hookResult = 1;
// Stores a copy of the cursor, so that a later change to the caller's struct doesn't alter what
// was recorded.
int cursorHook(InputCursor* c) {
  g_hookCalls.push_back(*c);
  return g_hookResult;
}

// Hook 0 succeeds with 5, 6, 7, which is remembered. It then fails with 8, 9, 10, and hook 1
// succeeds with those same values, but neither replaces the remembered cursor. Hook 2 doesn't
// exist and returns 0 without a call, which is why three calls are counted after four attempts.
TEST_F(Input, HookZeroIsRememberedOnlyWhenItSucceeds) {
  g_hookCalls.clear();
  INPUT_setMouseHooks(cursorHook, cursorHook);
  InputCursor c = {5, 6, 7};
  g_hookResult = 1;
  EXPECT_EQ(input_callMouseHook(0, &c), 1);
  c = InputCursor{8, 9, 10};
  g_hookResult = 0;
  EXPECT_EQ(input_callMouseHook(0, &c), 0);
  g_hookResult = 1;
  EXPECT_EQ(input_callMouseHook(1, &c), 1);
  EXPECT_EQ(input_callMouseHook(2, &c), 0);
  EXPECT_EQ(g_hookCalls.size(), 3u);
  EXPECT_EQ(input_getCursor()->x, 5);
  EXPECT_EQ(input_getCursor()->word, 7);
}

// The pad must be attached before openDevices(), which looks for devices. Shut-down calls hook 0
// once with a zero cursor, then the counts of living pads, keyboards and input objects must all be
// back at zero.
TEST_F(Input, ShutdownCallsHookZeroWithZerosAndReleasesEveryDevice) {
  PfPadInfo info = {"pad", PF_PAD_GAMEPAD, 16, 1, 1};
  PF_headlessPadAttach(&info, 1);
  openDevices();
  frame();  // the keyboard opens at the end of the first frame sync
  EXPECT_EQ(PF_headlessInputState()->padsAlive, 1);
  EXPECT_EQ(PF_headlessInputState()->keyboardsAlive, 1);
  EXPECT_EQ(PF_headlessInputState()->inputsAlive, 2);

  g_hookCalls.clear();
  g_hookResult = 1;
  INPUT_setMouseHooks(cursorHook, nullptr);
  INPUT_shutdown();
  ASSERT_EQ(g_hookCalls.size(), 1u);
  EXPECT_EQ(g_hookCalls[0].x, 0);
  EXPECT_EQ(g_hookCalls[0].y, 0);
  EXPECT_EQ(g_hookCalls[0].word, 0);
  EXPECT_EQ(PF_headlessInputState()->padsAlive, 0);
  EXPECT_EQ(PF_headlessInputState()->keyboardsAlive, 0);
  EXPECT_EQ(PF_headlessInputState()->inputsAlive, 0);
  EXPECT_EQ(input_isStarted(), 0);
  // A frame without the input module polls nothing.
  frame();
  // Still the one opening from before the shut-down, so the frame above made no new device.
  EXPECT_EQ(PF_headlessInputState()->padsOpened, 1);

  // Shows that the module can be started again after a shut-down.
  INPUT_configure();
  INPUT_init();
  EXPECT_EQ(input_isStarted(), 1);
}

// ---------------------------------------------------------------------------
// Bindings.

struct BitCase {
  uint32_t mask;
  int32_t index;
};

// With several bits set the highest one decides: 0x10400 holds bits 16 and 10 and gives 16. A mask
// of 0 gives 0, the same as a mask of 1, so a caller who must tell them apart has to test for zero
// first.
TEST(InputBits, BitIndexIsTheHighestSetBit) {
  const BitCase cases[] = {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {0x400, 10}, {0x10400, 16}, {0x80000000u, 31}};
  for (const BitCase& c : cases) EXPECT_EQ(input_bitIndex(c.mask), c.index) << c.mask;
}

TEST_F(Input, UntilTheGameInstallsItsTableNothingIsBound) {
  ASSERT_NE(INPUT_getBindings(), nullptr);
  // An id of 0 marks the end of a table, so the table in place before the game's own is an empty
  // one, not a null pointer.
  EXPECT_EQ(INPUT_getBindings()[0].id, 0);
  INPUT_editBindings();
  EXPECT_EQ(INPUT_getBinding(1), nullptr);
  EXPECT_EQ(INPUT_getHeldMask(nullptr), 0u);
}

// Follows the three copies of a row. The caller's table is used in place, the edit copy is what
// INPUT_getBinding returns pointers into, and the defaults are a copy from before the commit. Key
// 31 of row 8 is edited to 50 and committed into the caller's table; the reset brings 31 back into
// the edit copy, which it could not do by rereading that table.
TEST_F(Input, DefaultsAreCopiedUpToTheTerminatorOnly) {
  // Exactly three rows and the terminator: copying more would read past the
  // caller's table.
  std::unique_ptr<ControlBinding[]> table(new ControlBinding[4]);
  table[0] = row(7, 1, 16, 3, 1, 4, 30);
  table[1] = row(8, 1, 32, 4, 1, 8, 31);
  table[2] = row(9, 0, 0, 0, 1, 16, 32);
  table[3] = ControlBinding{};
  INPUT_setBindings(table.get());
  EXPECT_EQ(INPUT_getBindings(), table.get());
  INPUT_editBindings();
  INPUT_getBinding(8)->keyCode = 50;
  INPUT_commitBindings();
  EXPECT_EQ(table[1].data.keyCode, 50);
  INPUT_resetBindings();
  EXPECT_EQ(INPUT_getBinding(8)->keyCode, 31);
  EXPECT_EQ(INPUT_getBinding(9)->keyMask, 16);
  EXPECT_EQ(INPUT_getBinding(10), nullptr);
  // Lets go of the table before the unique_ptr frees it.
  INPUT_setBindings(nullptr);
}

// The edit copy and the defaults have different limits. All 30 rows can be edited, but a reset
// refills the edit copy from the defaults, which kept rows 1 to 25, so id 26 is no longer found.
TEST_F(Input, DefaultsHoldTwentyFiveRows) {
  std::unique_ptr<ControlBinding[]> table(new ControlBinding[31]);
  // Ids start at 1, because a row with id 0 would end the table.
  for (int32_t i = 0; i < 30; ++i) table[i] = row(i + 1, 0, 0, 0, 1, 1, i + 2);
  table[30] = ControlBinding{};
  INPUT_setBindings(table.get());
  INPUT_editBindings();
  EXPECT_NE(INPUT_getBinding(30), nullptr);  // the edit copy holds the whole table
  INPUT_resetBindings();
  EXPECT_NE(INPUT_getBinding(25), nullptr);
  EXPECT_EQ(INPUT_getBinding(26), nullptr);
  INPUT_setBindings(nullptr);
}

// The 40 rows have no terminator, so the copy has to stop at its own limit of 32. The commit must
// stop there too: table[31], with id 32, takes the edited 9, while table[32] keeps its 2.
TEST_F(Input, EditCopyHoldsThirtyTwoRowsAtMost) {
  std::unique_ptr<ControlBinding[]> table(new ControlBinding[40]);
  for (int32_t i = 0; i < 40; ++i) table[i] = row(i + 1, 0, 0, 0, 1, 1, 2);
  INPUT_setBindings(table.get());
  INPUT_editBindings();
  EXPECT_NE(INPUT_getBinding(32), nullptr);
  EXPECT_EQ(INPUT_getBinding(33), nullptr);
  INPUT_getBinding(32)->keyCode = 9;
  INPUT_commitBindings();
  EXPECT_EQ(table[31].data.keyCode, 9);
  EXPECT_EQ(table[32].data.keyCode, 2);
  INPUT_setBindings(nullptr);
}

TEST_F(Input, ClearingTheEditCopyEmptiesIt) {
  ControlBinding table[] = {row(3, 1, 4, 12, 1, 4, 200), ControlBinding{}};
  INPUT_setBindings(table);
  INPUT_editBindings();
  EXPECT_NE(INPUT_getBinding(3), nullptr);
  // The terminator's own id is never found as a binding.
  EXPECT_EQ(INPUT_getBinding(0), nullptr);
  EXPECT_EQ(INPUT_clearBindings(), 1);
  EXPECT_EQ(INPUT_getBinding(3), nullptr);
  INPUT_setBindings(nullptr);
}

struct NameCase {
  const char* title;
  ControlBinding binding;
  const char* name;
};

// The name is put together as key, pad, mouse, although the row holds the pad first. A part counts
// when its switch is on and its code has a name: key 250 has none, so that row gives "PAD11" with
// no stray " or ". In the last row the codes are valid but the switches are off, and the name is
// empty.
TEST_F(Input, BindingNamesJoinThePartsThatArePresent) {
  const NameCase cases[] = {
      {"all three", row(1, 1, 512, 2, 1, 128, 44, 1, 128, 0), "Z or PAD02 or LEFT MOUSE"},
      {"key only", row(1, 0, 0, 0, 1, 128, 79), "PADEND"},
      {"pad only", row(1, 1, 512, 7, 0, 0, 0), "PAD07"},
      {"mouse only", row(1, 0, 0, 0, 0, 0, 0, 1, 4, 1), "RIGHT MOUSE"},
      {"a key without a name", row(1, 1, 512, 11, 1, 128, 250), "PAD11"},
      {"a mouse button without a name", row(1, 0, 0, 0, 1, 1, 1, 1, 1, 5), "ESC"},
      {"nothing on", row(1, 0, 512, 2, 0, 128, 44, 0, 128, 0), ""},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.title);
    // Lives for one pass of the loop, so it is installed and copied anew for each case.
    ControlBinding table[] = {c.binding, ControlBinding{}};
    INPUT_setBindings(table);
    INPUT_editBindings();
    EXPECT_STREQ(INPUT_getBindingName(1), c.name);
    // An id that isn't in the table gives an empty string, not null.
    EXPECT_STREQ(INPUT_getBindingName(2), "");
  }
  INPUT_setBindings(nullptr);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
