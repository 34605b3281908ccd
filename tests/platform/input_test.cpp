/*
 * Drives the input API against the headless backend: tests attach pads, press keys and queue
 * results through the PF_headless calls, then look at what the PF_pad and PF_keyboard calls
 * answer. The backend's state is shared by the whole process, so the fixture resets it around each
 * test and owns the one input object, while a test releases the pads and keyboards it creates.
 * Reads give data only after an acquire, so tests create, acquire and then read. The last test
 * stands apart and compares the SDL scan code table with literal key names.
 */
#include "platform/input.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/headless/input.h"

namespace EMBER_TEST_FILE {

namespace {

// Any non-null pointer stands for the window.
char g_window;

class HeadlessInput : public ::testing::Test {
 protected:
  void SetUp() override {
    // The reset comes before the create, since the tests count on pad ids starting from 0 again.
    PF_headlessInputReset();
    input_ = PF_inputCreate(nullptr);
    // A fatal failure in SetUp keeps the test body from running, so the bodies use input_ without
    // checking it.
    ASSERT_NE(input_, nullptr);
  }
  void TearDown() override {
    PF_inputRelease(input_);
    // The counts are read after the release and before the reset: a pad or keyboard that a test
    // forgot to release shows here as a number above 0, which the reset would hide.
    EXPECT_EQ(PF_headlessInputState()->inputsAlive, 0);
    EXPECT_EQ(PF_headlessInputState()->padsAlive, 0);
    EXPECT_EQ(PF_headlessInputState()->keyboardsAlive, 0);
    PF_headlessInputReset();
  }
  // Returns the index of the new pad, counted from 0 in the order of attaching; enumeration gives
  // the same number as the pad's id. snprintf cuts a name that is too long for the field.
  static int attach(const char* name, int32_t buttons, int hasEffect) {
    PfPadInfo info = {};
    std::snprintf(info.name, sizeof info.name, "%s", name);
    info.type = PF_PAD_GAMEPAD;
    info.buttonCount = buttons;
    info.hasZ = info.hasZRotation = 1;
    return PF_headlessPadAttach(&info, hasEffect);
  }
  PfInput* input_ = nullptr;
};

TEST_F(HeadlessInput, ControllersAreListedAndOpenedInOrder) {
  EXPECT_EQ(attach("first", 12, 0), 0);
  // 40 buttons are more than a pad may report, so the limit shows when the info is read back. The
  // last argument gives this pad an effect, which PF_padCreateEffect needs below.
  EXPECT_EQ(attach("second", 40, 1), 1);
  int32_t ids[4] = {-1, -1, -1, -1};
  ASSERT_EQ(PF_padEnumerate(input_, ids, 4), 2);
  EXPECT_EQ(ids[0], 0);
  EXPECT_EQ(ids[1], 1);
  // Two pads are attached, but an array size of 1 caps the returned count too, so the count can be
  // used as the number of ids written.
  EXPECT_EQ(PF_padEnumerate(input_, ids, 1), 1);

  PfPad* pad = PF_padCreate(input_, ids[1], &g_window);
  ASSERT_NE(pad, nullptr);
  PfPadInfo info;
  PF_padGetInfo(pad, &info);
  EXPECT_STREQ(info.name, "second");
  EXPECT_EQ(info.buttonCount, PF_PAD_MAX_BUTTONS);  // limited
  EXPECT_EQ(PF_padCreateEffect(pad), 1);
  EXPECT_EQ(PF_headlessInputState()->padsAlive, 1);
  PF_padRelease(pad);

  EXPECT_EQ(PF_padCreate(input_, 5, &g_window), nullptr);   // not attached
  EXPECT_EQ(PF_padCreate(input_, 0, nullptr), nullptr);     // no window
  // Pad 0 is attached and the window is given, so only this switch can make the next create return
  // null. A failed create must not raise padsAlive, or the check in TearDown would fail.
  PF_headlessPadFailCreate(0, 1);
  EXPECT_EQ(PF_padCreate(input_, 0, &g_window), nullptr);
}

TEST_F(HeadlessInput, APadIsReadOnceAcquired) {
  attach("pad", 16, 0);
  PfPad* pad = PF_padCreate(input_, 0, &g_window);
  ASSERT_NE(pad, nullptr);
  // The controls are set before the pad is acquired. The rest values read first therefore show
  // that a refused read hides the real state, not that nothing had been set.
  PF_headlessPadSetButton(0, 3, 1);
  // The axes are given in the order x, y, z, rz. An axis at rest reads 32768, so all four values
  // here differ from rest and from one another.
  PF_headlessPadSetAxes(0, 0, 65535, 100, 200);
  PF_headlessPadSetPov(0, 9000);

  PfPadState s;
  EXPECT_EQ(PF_padPoll(pad), PF_INPUT_NOT_ACQUIRED);
  EXPECT_EQ(PF_padGetState(pad, &s), PF_INPUT_NOT_ACQUIRED);
  // A failed read leaves the state at rest.
  EXPECT_EQ(s.x, 32768);
  EXPECT_EQ(s.rz, 32768);
  EXPECT_EQ(s.pov, PF_POV_CENTRED);
  EXPECT_EQ(s.buttons[3], 0);

  EXPECT_EQ(PF_padAcquire(pad), PF_INPUT_OK);
  EXPECT_EQ(PF_padPoll(pad), PF_INPUT_OK);
  ASSERT_EQ(PF_padGetState(pad, &s), PF_INPUT_OK);
  EXPECT_EQ(s.x, 0);
  EXPECT_EQ(s.y, 65535);
  EXPECT_EQ(s.z, 100);
  EXPECT_EQ(s.rz, 200);
  EXPECT_EQ(s.pov, 9000u);
  // The button was set with 1 but reads as 0x80, the same form that pressed keys have.
  EXPECT_EQ(s.buttons[3], 0x80);
  EXPECT_EQ(s.buttons[2], 0);

  // The pad stays acquired here, so the next read succeeds and its rest values come from the
  // device, unlike those of the refused read above.
  PF_headlessPadRest(0);
  ASSERT_EQ(PF_padGetState(pad, &s), PF_INPUT_OK);
  EXPECT_EQ(s.x, 32768);
  EXPECT_EQ(s.buttons[3], 0);

  PF_padUnacquire(pad);
  EXPECT_EQ(PF_padPoll(pad), PF_INPUT_NOT_ACQUIRED);
  PF_padRelease(pad);
}

struct ScriptCase {
  int op;
  int32_t result;
};

// Each round queues one result, makes the matching call and expects that result, then expects a
// plain poll to succeed. No round acquires the pad again to repair it, so a scripted PF_INPUT_LOST
// must replace one answer without taking the pad out of its acquired state.
TEST_F(HeadlessInput, ScriptedResultsComeOnceEach) {
  attach("pad", 16, 0);
  PfPad* pad = PF_padCreate(input_, 0, &g_window);
  ASSERT_NE(pad, nullptr);
  ASSERT_EQ(PF_padAcquire(pad), PF_INPUT_OK);
  const ScriptCase cases[] = {
      {PF_HEADLESS_POLL, PF_INPUT_LOST},
      {PF_HEADLESS_POLL, PF_INPUT_NOT_INITIALISED},
      {PF_HEADLESS_STATE, PF_INPUT_NOT_ACQUIRED},
      {PF_HEADLESS_STATE, PF_INPUT_NOT_INITIALISED},
      {PF_HEADLESS_ACQUIRE, PF_INPUT_NOT_ACQUIRED},
  };
  PfPadState s;
  for (const ScriptCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.op << " " << c.result);
    ASSERT_EQ(PF_headlessScript(0, c.op, c.result), 1);
    // Any operation other than poll and state falls through to the acquire call, so a new kind of
    // row needs its own branch here.
    int got = c.op == PF_HEADLESS_POLL ? PF_padPoll(pad)
              : c.op == PF_HEADLESS_STATE ? PF_padGetState(pad, &s)
                                          : PF_padAcquire(pad);
    EXPECT_EQ(got, c.result);
    // The next call answers as the device would.
    EXPECT_EQ(PF_padPoll(pad), PF_INPUT_OK);
  }
  // A pad index of 9 and an operation of 7 are each refused with 0, while the other arguments are
  // good.
  EXPECT_EQ(PF_headlessScript(9, PF_HEADLESS_POLL, 0), 0);
  EXPECT_EQ(PF_headlessScript(0, 7, 0), 0);
  // The results queued in the loop above have been used up, so eight new ones fit and the ninth is
  // refused. They are left unread when the pad is released.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(PF_headlessScript(0, PF_HEADLESS_POLL, PF_INPUT_LOST), 1);
  EXPECT_EQ(PF_headlessScript(0, PF_HEADLESS_POLL, PF_INPUT_LOST), 0);
  PF_padRelease(pad);
}

TEST_F(HeadlessInput, TheEffectRunsUntilStopped) {
  // Only the first pad has an effect: creating and starting one succeeds on it and gives 0 on the
  // second.
  attach("rumble", 16, 1);
  attach("still", 16, 0);
  PfPad* a = PF_padCreate(input_, 0, &g_window);
  PfPad* b = PF_padCreate(input_, 1, &g_window);
  ASSERT_EQ(PF_padCreateEffect(a), 1);
  EXPECT_EQ(PF_padCreateEffect(b), 0);
  // The pointer is fetched once and read after each call, so it has to show the live state and not
  // a snapshot. It belongs to the backend, which is why it can still be read after the pad is
  // released.
  const PfHeadlessInputState* st = PF_headlessInputState();
  EXPECT_EQ(PF_padStartEffect(a), 1);
  EXPECT_EQ(st->effectRunning[0], 1);
  EXPECT_EQ(PF_padStartEffect(b), 0);
  EXPECT_EQ(PF_padStopEffect(a), 1);
  EXPECT_EQ(st->effectRunning[0], 0);
  EXPECT_EQ(st->effectStarts[0], 1);
  EXPECT_EQ(st->effectStops[0], 1);
  // Started a second time so that the release finds the effect running; after the stop above, the
  // check would prove nothing.
  PF_padStartEffect(a);
  PF_padRelease(a);  // releasing stops it
  EXPECT_EQ(st->effectRunning[0], 0);
  PF_padRelease(b);
}

TEST_F(HeadlessInput, TheKeyboardNeedsTheFocus) {
  PfKeyboard* kb = PF_keyboardCreate(input_, &g_window);
  ASSERT_NE(kb, nullptr);
  EXPECT_EQ(PF_keyboardCreate(input_, nullptr), nullptr);
  // Both keys go down before the keyboard is acquired and are still seen afterwards. Code 157 is
  // above 127, so it also checks the upper half of the key array.
  PF_headlessKey(30, 1);
  PF_headlessKey(157, 1);
  uint8_t keys[PF_KEY_COUNT];

  EXPECT_EQ(PF_keyboardPoll(kb), PF_INPUT_NOT_ACQUIRED);
  ASSERT_EQ(PF_keyboardAcquire(kb), PF_INPUT_OK);
  ASSERT_EQ(PF_keyboardGetState(kb, keys), PF_INPUT_OK);
  EXPECT_EQ(keys[30], 0x80);
  EXPECT_EQ(keys[157], 0x80);
  EXPECT_EQ(keys[31], 0);

  // Losing the focus is reported once, then the keyboard cannot be acquired
  // until the focus comes back.
  PF_headlessSetFocus(0);
  EXPECT_EQ(PF_keyboardPoll(kb), PF_INPUT_LOST);
  // The poll has used up the one PF_INPUT_LOST answer and left the keyboard unacquired. The
  // refused read also clears the array: keys[30] still held 0x80 from the read before.
  EXPECT_EQ(PF_keyboardGetState(kb, keys), PF_INPUT_NOT_ACQUIRED);
  EXPECT_EQ(keys[30], 0);
  EXPECT_EQ(PF_keyboardAcquire(kb), PF_INPUT_NOT_ACQUIRED);
  PF_headlessSetFocus(1);
  EXPECT_EQ(PF_keyboardAcquire(kb), PF_INPUT_OK);
  EXPECT_EQ(PF_keyboardGetState(kb, keys), PF_INPUT_OK);
  // Key 30 was not pressed again. The backend kept it down while the focus was away, so it reads
  // as pressed once the keyboard is acquired.
  EXPECT_EQ(keys[30], 0x80);

  PF_headlessKeysUp();
  EXPECT_EQ(PF_keyboardGetState(kb, keys), PF_INPUT_OK);
  EXPECT_EQ(keys[30], 0);

  // Caps Lock is asked for without a keyboard object, so the answer does not depend on an acquire.
  EXPECT_EQ(PF_keyboardCapsLock(), 0);
  PF_headlessSetCapsLock(1);
  EXPECT_EQ(PF_keyboardCapsLock(), 1);
  PF_keyboardRelease(kb);
}

TEST_F(HeadlessInput, ScriptedKeyboardResults) {
  PfKeyboard* kb = PF_keyboardCreate(input_, &g_window);
  ASSERT_NE(kb, nullptr);
  ASSERT_EQ(PF_keyboardAcquire(kb), PF_INPUT_OK);
  PF_headlessKey(2, 1);
  uint8_t keys[PF_KEY_COUNT];
  // PF_HEADLESS_KEYBOARD takes the place of the pad index to script the keyboard.
  ASSERT_EQ(PF_headlessScript(PF_HEADLESS_KEYBOARD, PF_HEADLESS_STATE, PF_INPUT_LOST), 1);
  EXPECT_EQ(PF_keyboardGetState(kb, keys), PF_INPUT_LOST);
  // The array starts uninitialised, so a 0 here means that the failed read cleared it. The next
  // read finds key 2 down with no new acquire or key press.
  EXPECT_EQ(keys[2], 0);
  EXPECT_EQ(PF_keyboardGetState(kb, keys), PF_INPUT_OK);
  EXPECT_EQ(keys[2], 0x80);
  ASSERT_EQ(PF_headlessScript(PF_HEADLESS_KEYBOARD, PF_HEADLESS_ACQUIRE, PF_INPUT_NOT_ACQUIRED), 1);
  EXPECT_EQ(PF_keyboardAcquire(kb), PF_INPUT_NOT_ACQUIRED);
  PF_keyboardRelease(kb);
}

// A plain TEST, because the fixture would already have created an input object before the switch
// is set. It therefore does its own resets, and the second one must also turn the failure switch
// off.
TEST(HeadlessInputCreate, CanBeMadeToFail) {
  PF_headlessInputReset();
  PF_headlessInputFailCreate(1);
  EXPECT_EQ(PF_inputCreate(nullptr), nullptr);
  PF_headlessInputReset();
  PfInput* input = PF_inputCreate(nullptr);
  EXPECT_NE(input, nullptr);
  PF_inputRelease(input);
  // Null devices answer as never set up.
  PfPadState s;
  EXPECT_EQ(PF_padGetState(nullptr, &s), PF_INPUT_NOT_INITIALISED);
  EXPECT_EQ(PF_keyboardPoll(nullptr), PF_INPUT_NOT_INITIALISED);
  // The null array must not be written to, although its size is given as 4.
  EXPECT_EQ(PF_padEnumerate(nullptr, nullptr, 4), 0);
}

// ---------------------------------------------------------------------------
// The SDL keyboard table: each system scan code comes from the SDL key of the
// same name.

struct ScanName {
  int32_t scan;
  const char* sdlName;
};

TEST(SdlScanCodes, MatchSdlsOwnKeyNames) {
  // Code 1 is in the table as Escape, so an empty name for it means that no names are built in,
  // and the test skips instead of failing on each row.
  if (PF_sdlScanCodeName(1)[0] == 0) GTEST_SKIP() << "built without SDL";
  const ScanName table[] = {
      {1, "Escape"},       {2, "1"},            {3, "2"},           {4, "3"},          {5, "4"},
      {6, "5"},            {7, "6"},            {8, "7"},           {9, "8"},          {10, "9"},
      {11, "0"},           {12, "-"},           {13, "="},          {14, "Backspace"}, {15, "Tab"},
      {16, "Q"},           {17, "W"},           {18, "E"},          {19, "R"},         {20, "T"},
      {21, "Y"},           {22, "U"},           {23, "I"},          {24, "O"},         {25, "P"},
      {26, "["},           {27, "]"},           {28, "Return"},     {29, "Left Ctrl"}, {30, "A"},
      {31, "S"},           {32, "D"},           {33, "F"},          {34, "G"},         {35, "H"},
      {36, "J"},           {37, "K"},           {38, "L"},          {39, ";"},         {40, "'"},
      {41, "`"},           {42, "Left Shift"},  {43, "\\"},         {44, "Z"},         {45, "X"},
      {46, "C"},           {47, "V"},           {48, "B"},          {49, "N"},         {50, "M"},
      {51, ","},           {52, "."},           {53, "/"},          {54, "Right Shift"}, {55, "Keypad *"},
      {56, "Left Alt"},    {57, "Space"},       {58, "CapsLock"},   {59, "F1"},        {68, "F10"},
      {69, "Numlock"},     {70, "ScrollLock"},  {71, "Keypad 7"},   {72, "Keypad 8"},  {73, "Keypad 9"},
      {74, "Keypad -"},    {75, "Keypad 4"},    {76, "Keypad 5"},   {77, "Keypad 6"},  {78, "Keypad +"},
      {79, "Keypad 1"},    {80, "Keypad 2"},    {81, "Keypad 3"},   {82, "Keypad 0"},  {83, "Keypad ."},
      {87, "F11"},         {88, "F12"},         {100, "F13"},       {101, "F14"},      {102, "F15"},
      {141, "Keypad ="},   {156, "Keypad Enter"}, {157, "Right Ctrl"}, {179, "Keypad ,"}, {181, "Keypad /"},
      {183, "PrintScreen"}, {184, "Right Alt"}, {197, "Pause"},     {199, "Home"},     {200, "Up"},
      {201, "PageUp"},     {203, "Left"},       {205, "Right"},     {207, "End"},      {208, "Down"},
      {209, "PageDown"},   {210, "Insert"},     {211, "Delete"},    {219, "Left GUI"}, {220, "Right GUI"},
      {221, "Application"},
  };
  for (const ScanName& s : table) EXPECT_STREQ(PF_sdlScanCodeName(s.scan), s.sdlName) << s.scan;
  // Codes no key gives.
  EXPECT_STREQ(PF_sdlScanCodeName(0), "");
  // Code 84 lies in a gap of the table, between 83 and 87. An unknown code gives an empty string
  // and not null, which the skip check above relies on when it reads the first character.
  EXPECT_STREQ(PF_sdlScanCodeName(84), "");
  EXPECT_STREQ(PF_sdlScanCodeName(255), "");
}

}  // namespace

}  // namespace EMBER_TEST_FILE
