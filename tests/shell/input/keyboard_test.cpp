/*
 * Presses scan codes on the headless keyboard, runs frames on a manual clock and checks the key
 * events, characters and polled state that follow. The Keys fixture numbers its frames from 0, so
 * expected results can be written as frame numbers; a key set before tick() is seen in that same
 * frame. The repeat, character and shift tests are tables run through this one path. The last
 * tests check the translation tables, which need no held key.
 */
#include "shell/input/keyboard.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "platform/headless/input.h"
#include "shell/sys/appinfo.h"
#include "shell/input_fixture.h"

namespace EMBER_TEST_FILE {

using inputtest::eventsOf;
using inputtest::g_deferred;
using inputtest::g_events;

namespace {

// Scan codes, which name a place on the keyboard. The key codes in the events, such as 'a', are
// what keyb_scanToKey makes of them.
enum : int32_t {
  kScanEsc = 1,
  kScan1 = 2,
  kScan3 = 4,
  kScanA = 30,
  kScanApostrophe = 40,
  kScanBackquote = 41,
  kScanLShift = 42,
  kScanSlash = 53,
  kScanRShift = 54,
  kScanSpace = 57,
  kScanRAlt = 184,
};

// Frames at 60 per second on the manual clock, numbered from 0.
class Keys : public InputUp {
 protected:
  // openDevices() runs a frame itself, so the next frame to be run is the one that counts as frame
  // 0.
  void SetUp() override {
    InputUp::SetUp();
    openDevices();  // the keyboard opens at the end of this frame
    first_ = inputtest::g_frame + 1;
  }

  // Runs frame k (at k / 60 s from the start).
  void tick() {
    // Worked out from the frame number rather than by adding a rounded step, so rounding never
    // piles up: the steps are 16666, 16667 and 16667 microseconds, and frame 3 falls on 50000
    // exactly. Frame 0 doesn't advance the clock.
    uint64_t target = static_cast<uint64_t>(k_) * 1000000 / 60;
    PF_clockAdvanceUs(target - doneUs_);
    doneUs_ = target;
    frame();
    ++k_;
  }
  // The frame number of a recorded event.
  int32_t at(int32_t recordedFrame) const { return recordedFrame - first_; }

  // The frames in which events of one kind were recorded, counted from the fixture's frame 0.
  std::vector<int32_t> framesOf(int32_t kind) const {
    std::vector<int32_t> out;
    for (const inputtest::Event& e : eventsOf(kind)) out.push_back(at(e.frame));
    return out;
  }

  int32_t k_ = 0;
  // Clock time already advanced, in microseconds; tick() advances by the difference to its target.
  uint64_t doneUs_ = 0;
  int32_t first_ = 0;
};

// ---------------------------------------------------------------------------
// Repeat.

struct RepeatCase {
  // Time between repeats in milliseconds, once the first delay is over.
  uint32_t interval;
  std::vector<int32_t> frames;
};

class KeyRepeat : public Keys, public ::testing::WithParamInterface<RepeatCase> {};

// The first delay is 450 ms and must be exceeded, not just reached: frame 27 falls at 450 ms
// exactly, so the first repeat is in frame 28. With an interval of 100, frame 34 is exactly 100 ms
// later and frame 35 repeats, then every seventh frame after that. KEYB_wasPressed follows the
// repeats, while KEYB_isDown holds in every frame.
TEST_P(KeyRepeat, HeldForOneSecondAtSixtyFrames) {
  const RepeatCase& c = GetParam();
  KEYB_setRepeatDelay(c.interval);
  EXPECT_EQ(KEYB_getRepeatDelay(), c.interval);
  PF_headlessKey(kScanA, 1);
  std::vector<int32_t> pressedFrames;
  for (int i = 0; i < 60; ++i) {
    tick();
    if (KEYB_wasPressed('a')) pressedFrames.push_back(i);
    EXPECT_EQ(KEYB_isDown('a'), 1);
  }
  EXPECT_EQ(framesOf(INPUT_KEY_DOWN), c.frames);
  EXPECT_EQ(pressedFrames, c.frames);
  // The character repeats with the key.
  EXPECT_EQ(framesOf(INPUT_CHAR), c.frames);
}

INSTANTIATE_TEST_SUITE_P(Keyboard, KeyRepeat,
                         ::testing::Values(RepeatCase{300, {0, 28, 47}},  // 466 ms, then 783 ms
                                           RepeatCase{100, {0, 28, 35, 42, 49, 56}}));

TEST_F(Keys, DefaultRepeatDelay) { EXPECT_EQ(KEYB_getRepeatDelay(), 300u); }

// A reset makes a newly pressed key wait as if it were already repeating. The press in frame 0
// sends nothing until frame 28.
TEST_F(Keys, AfterAResetKeysWaitTheFirstDelay) {
  KEYB_reset();
  PF_headlessKey(kScanA, 1);
  for (int i = 0; i < 30; ++i) tick();
  EXPECT_EQ(framesOf(INPUT_KEY_DOWN), (std::vector<int32_t>{28}));
}

// A clear forgets the held key at once, before another frame. The key is still down on the device,
// so the next frame takes it for a new press and sends a second key down.
TEST_F(Keys, AfterAClearKeysGoAtOnce) {
  PF_headlessKey(kScanA, 1);
  tick();
  KEYB_clear();
  EXPECT_EQ(KEYB_isDown('a'), 0);
  tick();
  EXPECT_EQ(framesOf(INPUT_KEY_DOWN), (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(KEYB_wasPressed('a'), 1);
}

// Caps lock changes the character to 'A' but not the key code, which is 'a' both down and up, so a
// release can be matched to its press. The release sends no character, which leaves three events.
TEST_F(Keys, ReleaseSendsKeyUpWithTheSameCode) {
  PF_headlessSetCapsLock(1);
  PF_headlessKey(kScanA, 1);
  tick();
  EXPECT_EQ(KEYB_isDown('a'), 1);
  PF_headlessKey(kScanA, 0);
  tick();
  EXPECT_EQ(KEYB_isDown('a'), 0);
  EXPECT_EQ(KEYB_wasPressed('a'), 0);
  ASSERT_EQ(g_events.size(), 3u);
  EXPECT_EQ(g_events[0].kind, INPUT_KEY_DOWN);
  EXPECT_EQ(g_events[0].record.key.code, 'a');
  EXPECT_EQ(g_events[1].kind, INPUT_CHAR);
  EXPECT_EQ(g_events[1].record.key.code, 'A');
  EXPECT_EQ(g_events[2].kind, INPUT_KEY_UP);
  EXPECT_EQ(g_events[2].record.key.code, 'a');
  // The character also goes out deferred.
  ASSERT_EQ(g_deferred.size(), 1u);
  EXPECT_STREQ(g_deferred[0].message, "KEYBOARD_ASCII");
  EXPECT_EQ(MSG_argInt(g_deferred[0].args, 0), 'A');
}

TEST_F(Keys, ModifierBitsComeFromTheHeldKeys) {
  PF_headlessKey(29, 1);   // left ctrl
  PF_headlessKey(54, 1);   // right shift
  PF_headlessKey(184, 1);  // right alt
  tick();
  // An empty list would let the loop below pass without checking anything.
  ASSERT_FALSE(g_events.empty());
  // Even the event of the first key carries all three bits, so the modifiers are worked out from
  // the whole keyboard before the key events are sent.
  for (const inputtest::Event& e : g_events)
    EXPECT_EQ(e.record.key.modifiers, INPUT_MOD_CTRL | INPUT_MOD_SHIFT | INPUT_MOD_ALT);
  std::vector<int32_t> codes;
  for (const inputtest::Event& e : eventsOf(INPUT_KEY_DOWN)) codes.push_back(e.record.key.code);
  EXPECT_EQ(codes, (std::vector<int32_t>{KEY_LCTRL, 0xAD, 0xB1}));  // in scan-code order
}

// The key goes down in frame 0 and is let go while the focus is away. Frames 1 and 2 report it as
// not down but send no key up; that comes in frame 3, when the device has been acquired again.
TEST_F(Keys, WithoutTheFocusTheKeyboardIsNotRead) {
  PF_headlessKey(kScanA, 1);
  tick();
  PF_headlessSetFocus(0);
  PF_headlessKey(kScanA, 0);
  tick();
  tick();
  EXPECT_EQ(keyb_isScanDown(kScanA), 0);
  EXPECT_EQ(eventsOf(INPUT_KEY_UP).size(), 0u);  // the release is seen with the focus back
  PF_headlessSetFocus(1);
  tick();
  EXPECT_EQ(framesOf(INPUT_KEY_UP), (std::vector<int32_t>{3}));
  EXPECT_GE(PF_headlessInputState()->keyboardAcquires, 2);
}

// Capture works without a frame in between, and takes the lowest scan code: 30 wins over 53,
// though 53 was pressed first. Escape also counts as a capture but hands back 0 in place of its
// own code 1. Scan codes outside the table read as not down.
TEST_F(Keys, ScanStateAndCapture) {
  EXPECT_EQ(keyb_isScanDown(300), 0);
  EXPECT_EQ(keyb_isScanDown(-1), 0);
  int32_t scan = -1;
  EXPECT_EQ(keyb_capture(&scan), 0);
  PF_headlessKey(kScanSlash, 1);
  PF_headlessKey(kScanA, 1);
  EXPECT_EQ(keyb_capture(&scan), 1);
  EXPECT_EQ(scan, kScanA);
  EXPECT_EQ(keyb_isScanDown(kScanSlash), 1);
  PF_headlessKey(kScanEsc, 1);
  EXPECT_EQ(keyb_capture(&scan), 1);
  EXPECT_EQ(scan, 0);
}

// ---------------------------------------------------------------------------
// Characters.

struct CharCase {
  const char* title;
  // Pressed together before one frame, modifiers included.
  std::vector<int32_t> scans;
  int capsLock;
  int32_t key;        // the key code of the printable key
  int32_t character;  // what it types
};

class Characters : public Keys, public ::testing::WithParamInterface<CharCase> {};

TEST_P(Characters, TypesThroughTheShiftTable) {
  const CharCase& c = GetParam();
  PF_headlessSetCapsLock(c.capsLock);
  for (int32_t scan : c.scans) PF_headlessKey(scan, 1);
  tick();
  std::vector<inputtest::Event> chars = eventsOf(INPUT_CHAR);
  // Modifier keys send key downs but no character, so a single one is expected even with two keys
  // held.
  ASSERT_EQ(chars.size(), 1u);
  EXPECT_EQ(chars[0].record.key.code, c.character);
  bool keySeen = false;
  for (const inputtest::Event& e : eventsOf(INPUT_KEY_DOWN)) keySeen |= e.record.key.code == c.key;
  EXPECT_TRUE(keySeen);
}

// Caps lock works like a held shift on these keys, digits too: 1 types '!'. Both together still
// give the capital and don't cancel out. Right alt changes the backquote but leaves a letter as it
// was.
INSTANTIATE_TEST_SUITE_P(
    Keyboard, Characters,
    ::testing::Values(CharCase{"plain", {kScanA}, 0, 'a', 'a'},
                      CharCase{"caps lock", {kScanA}, 1, 'a', 'A'},
                      CharCase{"shift", {kScanLShift, kScanA}, 0, 'a', 'A'},
                      CharCase{"caps lock and shift", {kScanLShift, kScanA}, 1, 'a', 'A'},
                      CharCase{"caps lock with 1", {kScan1}, 1, '1', '!'},
                      CharCase{"caps lock with 3", {kScan3}, 1, '3', 0xA3},
                      CharCase{"shift with 3", {kScanRShift, kScan3}, 0, '3', 0xA3},
                      CharCase{"right alt with the backquote", {kScanRAlt, kScanBackquote}, 0, '`', 0xA6},
                      CharCase{"shift with the backquote", {kScanLShift, kScanBackquote}, 0, '`', 0xAC},
                      CharCase{"alt with a letter", {kScanRAlt, kScanA}, 0, 'a', 'a'},
                      CharCase{"shift with the apostrophe", {kScanLShift, kScanApostrophe}, 0, '\'', '@'},
                      CharCase{"shift with the slash", {kScanRShift, kScanSlash}, 0, '/', '?'},
                      CharCase{"space", {kScanSpace}, 1, ' ', ' '}),
    [](const ::testing::TestParamInfo<CharCase>& info) {
      // GoogleTest doesn't accept spaces in a parameter's name, so "caps lock" becomes
      // "caps_lock". Titles must still differ after this.
      std::string name;
      for (const char* p = info.param.title; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return name;
    });

struct Step {
  // The step is applied just before this frame runs.
  int32_t frame;
  int32_t scan;
  int down;
};
struct Typed {
  int32_t frame;
  int32_t character;
  // Needed by EXPECT_EQ to compare the two vectors.
  bool operator==(const Typed& o) const { return frame == o.frame && character == o.character; }
};
struct ShiftCase {
  const char* title;
  std::vector<Step> steps;
  int32_t frames;
  std::vector<Typed> typed;
};

class ShiftPlay : public Keys, public ::testing::WithParamInterface<ShiftCase> {};

// GoogleTest finds this through the namespace of Typed and prints a failure as pairs such as (28,
// 65) instead of raw bytes.
void PrintTo(const Typed& t, std::ostream* os) { *os << "(" << t.frame << ", " << t.character << ")"; }

TEST_P(ShiftPlay, CharactersFollowTheModifiers) {
  const ShiftCase& c = GetParam();
  for (int32_t k = 0; k < c.frames; ++k) {
    for (const Step& s : c.steps)
      if (s.frame == k) PF_headlessKey(s.scan, s.down);
    tick();
  }
  std::vector<Typed> typed;
  for (const inputtest::Event& e : eventsOf(INPUT_CHAR)) typed.push_back({at(e.frame), e.record.key.code});
  EXPECT_EQ(typed, c.typed);
}

// A wait of the first delay is 28 frames here. Shift let go in frame 10 gives the small letter in
// frame 38. In the second case the new press in frame 6 is still timed from the character of frame
// 0 and so types in frame 28; a press in frame 30 is past that and types at once.
INSTANTIATE_TEST_SUITE_P(
    Keyboard, ShiftPlay,
    ::testing::Values(
        // Shift pressed while holding a letter types the capital at once;
        // released, the small letter waits the first delay again.
        ShiftCase{"ShiftOverAHeldLetter",
                  {{0, kScanA, 1}, {5, kScanLShift, 1}, {10, kScanLShift, 0}},
                  45,
                  {{0, 'a'}, {5, 'A'}, {38, 'a'}}},
        // With shift held, a second press within 450 ms of the first
        // character types nothing new until the first delay has passed...
        ShiftCase{"SecondPressTooSoon",
                  {{0, kScanLShift, 1}, {0, kScanA, 1}, {3, kScanA, 0}, {6, kScanA, 1}},
                  40,
                  {{0, 'A'}, {28, 'A'}}},
        // ...and types at once after it.
        ShiftCase{"SecondPressLater",
                  {{0, kScanLShift, 1}, {0, kScanA, 1}, {3, kScanA, 0}, {30, kScanA, 1}},
                  40,
                  {{0, 'A'}, {30, 'A'}}}),
    [](const ::testing::TestParamInfo<ShiftCase>& info) { return std::string(info.param.title); });

// ---------------------------------------------------------------------------
// Tables.

struct KeyCodeCase {
  int32_t scan;
  int32_t key;
};

// Scan codes without a key, and those outside 0 to 255, give 0. Code 86 does have a row, and gives
// 0xFF.
TEST(KeyCodes, ScanCodesTranslate) {
  const KeyCodeCase cases[] = {
      {1, KEY_ESCAPE}, {59, KEY_F1}, {68, 0x8A}, {28, KEY_ENTER}, {200, KEY_UP},   {208, KEY_DOWN},
      {203, KEY_LEFT}, {205, KEY_RIGHT}, {42, KEY_LSHIFT}, {29, KEY_LCTRL}, {56, KEY_LALT},
      {157, KEY_RCTRL},  // the first row of 157 wins over the later 0xFF
      {57, ' '},       {44, 'z'},   {43, '#'},  {86, 0xFF},    {84, 0},        {0, 0},
      {256, 0},        {-1, 0},
  };
  for (const KeyCodeCase& c : cases) EXPECT_EQ(keyb_scanToKey(c.scan), c.key) << c.scan;
}

struct KeyNameCase {
  int32_t country;
  int32_t scan;
  const char* name;  // null: none
};

// The name depends on the country set at the time of the call. Country 2 swaps Y and Z, so scan
// code 44 is "Y" and 21 is "Z", and country 1 has "A" at 16. Countries 5 and 11 name 44 as country
// 0 does. A scan code without a name gives null.
TEST_F(Keys, KeyNamesByCountry) {
  const KeyNameCase cases[] = {
      {0, 157, "RCTRL"},  {0, 44, "Z"},   {0, 40, "\""},       {0, 71, "HOME"},    {0, 200, "PADUP"},
      {0, 86, "FSLASH"},  {0, 85, nullptr}, {0, 300, nullptr},  {5, 44, "Z"},       {2, 44, "Y"},
      {2, 21, "Z"},       {2, 16, "Q"},   {1, 16, "A"},        {1, 53, "="},       {1, 86, "OPENBRACKET"},
      {1, 200, "PADUP"},  {3, 26, "e"},   {3, 86, "OPENBRACKET"}, {4, 86, "<"},    {4, 43, "<"},
      {11, 44, "Z"},
  };
  for (const KeyNameCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.country << " " << c.scan);
    SYS_setCountry(c.country);
    if (c.name)
      EXPECT_STREQ(KEYB_getKeyName(c.scan), c.name);
    else
      EXPECT_EQ(KEYB_getKeyName(c.scan), nullptr);
  }
}

}  // namespace

}  // namespace EMBER_TEST_FILE
