/*
 * Turns the state of the keyboard device into key and character events and decides which of them
 * get through. keyb_update reads a snapshot indexed by scan code, compares it with the previous
 * one and posts events carrying key codes; input_post brings these back to keyb_post, which
 * applies the repeat timers, updates the flags behind KEYB_isDown and KEYB_wasPressed, and sends
 * the messages. The device is opened from a frame-sync handler once a window exists; until then
 * polls report nothing. Scan codes and key codes are separate numberings, so an index must match
 * its array.
 */
#include "shell/input/keyboard.h"

#include <cstring>

#include "platform/input.h"
#include "shell/sys/appinfo.h"
#include "shell/sys/plat.h"
#include "shell/msg/sysmsg.h"
#include "shell/msg/timer.h"

namespace {

// Several scan codes may give the same key code, as 87 and 100 both give 0x8B; such keys then
// share one set of flags and timers.
struct CodePair {
  uint8_t scan;
  uint8_t key;
};

// Scan code -> key code; the first row of a scan code wins.
const CodePair kKeyCodes[] = {
    {1, 0x80},   {2, '1'},    {3, '2'},    {4, '3'},    {5, '4'},    {6, '5'},    {7, '6'},    {8, '7'},
    {9, '8'},    {10, '9'},   {11, '0'},   {12, '-'},   {13, '='},   {14, 0xA8},  {15, 0xA9},  {16, 'q'},
    {17, 'w'},   {18, 'e'},   {19, 'r'},   {20, 't'},   {21, 'y'},   {22, 'u'},   {23, 'i'},   {24, 'o'},
    {25, 'p'},   {26, '['},   {27, ']'},   {28, 0xAB},  {29, 0xAE},  {157, 0xAF}, {30, 'a'},   {31, 's'},
    {32, 'd'},   {33, 'f'},   {34, 'g'},   {35, 'h'},   {36, 'j'},   {37, 'k'},   {38, 'l'},   {39, ';'},
    {40, '\''},  {41, '`'},   {42, 0xAC},  {43, '#'},   {44, 'z'},   {45, 'x'},   {46, 'c'},   {47, 'v'},
    {48, 'b'},   {49, 'n'},   {50, 'm'},   {51, ','},   {52, '.'},   {53, '/'},   {54, 0xAD},  {55, 0xA4},
    {56, 0xB0},  {57, ' '},   {58, 0xAA},  {59, 0x81},  {60, 0x82},  {61, 0x83},  {62, 0x84},  {63, 0x85},
    {64, 0x86},  {65, 0x87},  {66, 0x88},  {67, 0x89},  {68, 0x8A},  {69, 0xA2},  {70, 0xFF},  {71, 0x9E},
    {72, 0x9F},  {73, 0xA0},  {74, 0xA5},  {75, 0x9B},  {76, 0x9C},  {77, 0x9D},  {78, 0xA6},  {79, 0x98},
    {80, 0x99},  {81, 0x9A},  {82, 0x97},  {83, 0xA1},  {86, 0xFF},  {87, 0x8B},  {88, 0x8C},  {100, 0x8B},
    {101, 0x8C}, {102, 0xFF}, {112, 0xFF}, {115, 0xFF}, {121, 0xFF}, {123, 0xFF}, {125, 0xFF}, {126, 0xFF},
    {141, 0xFF}, {144, 0xFF}, {145, 0xFF}, {146, 0xFF}, {147, 0xFF}, {148, 0xFF}, {149, 0xFF}, {150, 0xFF},
    {151, 0xFF}, {156, 0xA7}, {157, 0xFF}, {160, 0xFF}, {179, 0xFF}, {181, 0xFF}, {183, 0xFF}, {184, 0xB1},
    {197, 0xFF}, {199, 0x8F}, {200, 0x93}, {201, 0x91}, {203, 0x95}, {205, 0x96}, {207, 0x90}, {208, 0x94},
    {209, 0x92}, {210, 0x8D}, {211, 0x8E}, {219, 0xFF}, {220, 0xFF},
};

// Expands the pairs into an array so that a lookup is a single index. Scan codes without a row
// keep key code 0.
struct KeyTable {
  uint8_t key[PF_KEY_COUNT];
  KeyTable() : key{} {
    bool seen[PF_KEY_COUNT] = {};
    for (const CodePair& p : kKeyCodes) {
      // Keeps the first row: scan code 157 is listed with 0xAF and later with 0xFF, and stays
      // 0xAF.
      if (seen[p.scan]) continue;
      seen[p.scan] = true;
      key[p.scan] = p.key;
    }
  }
};
const KeyTable kKeyTable;

// Characters typed by a key: plain, with shift, with AltGr.
struct ShiftRow {
  // Letters have no row here, because keyb_applyShift computes their capitals.
  uint8_t plain, shifted, altGr;
};
const ShiftRow kShiftRows[] = {
    {'1', '!', '1'},   {'2', '"', '2'},   {'3', 0xA3, '3'},  {'4', '$', '4'},   {'5', '%', '5'},
    {'6', '^', '6'},   {'7', '&', '7'},   {'8', '*', '8'},   {'9', '(', '9'},   {'0', ')', '0'},
    {'-', '_', '-'},   {'=', '+', '='},   {'`', 0xAC, 0xA6}, {'[', '{', '['},   {']', '}', ']'},
    {';', ':', ';'},   {'\'', '@', '\''}, {'#', '~', '#'},   {'\\', '|', '\\'}, {',', '<', ','},
    {'.', '>', '.'},   {'/', '?', '/'},
};

// Names go by scan code, not key code, since bindings store scan codes.
struct NamePair {
  uint8_t scan;
  const char* name;
};

// Key names for every country without a table of its own; the first row of a
// scan code wins.
const NamePair kNames[] = {
    {1, "ESC"},         {2, "1"},          {3, "2"},          {4, "3"},         {5, "4"},
    {6, "5"},           {7, "6"},          {8, "7"},          {9, "8"},         {10, "9"},
    {11, "0"},          {12, "-"},         {13, "="},         {14, "DEL"},      {15, "TAB"},
    {16, "Q"},          {17, "W"},         {18, "E"},         {19, "R"},        {20, "T"},
    {21, "Y"},          {22, "U"},         {23, "I"},         {24, "O"},        {25, "P"},
    {26, "["},          {27, "]"},         {28, "ENTER"},     {29, "LCTRL"},    {157, "RCTRL"},
    {30, "A"},          {31, "S"},         {32, "D"},         {33, "F"},        {34, "G"},
    {35, "H"},          {36, "J"},         {37, "K"},         {38, "L"},        {39, ";"},
    {40, "\""},         {41, "`"},         {42, "LSHIFT"},    {43, "#"},        {44, "Z"},
    {45, "X"},          {46, "C"},         {47, "V"},         {48, "B"},        {49, "N"},
    {50, "M"},          {51, ","},         {52, "."},         {53, "/"},        {54, "RSHIFT"},
    {55, "MULT"},       {56, "LALT"},      {57, "SPACE"},     {58, "CAPSLK"},   {59, "F1"},
    {60, "F2"},         {61, "F3"},        {62, "F4"},        {63, "F5"},       {64, "F6"},
    {65, "F7"},         {66, "F8"},        {67, "F9"},        {68, "F10"},      {69, "NUMLOCK"},
    {70, "SCROLLLOCK"}, {71, "HOME"},      {72, "PADUP"},     {73, "PADPGUP"},  {74, "MINUS"},
    {75, "PADLEFT"},    {76, "PAD5"},      {77, "PADRIGHT"},  {78, "PLUS"},     {79, "PADEND"},
    {80, "PADDOWN"},    {81, "PADPGDN"},   {82, "PADINS"},    {83, "PADDEL"},   {87, "F11"},
    {88, "F12"},        {100, "F11"},      {101, "F12"},      {102, "F15"},     {141, "EQUALS"},
    {156, "PADENTER"},  {157, "RCONTROL"}, {179, "PADCOMMA"}, {181, "PADDIVIDE"}, {184, "RALT"},
    {199, "HOME"},      {200, "PADUP"},    {201, "PADPGUP"},  {203, "PADLEFT"}, {205, "PADRIGHT"},
    {207, "PADEND"},    {208, "PADDOWN"},  {209, "PADPGDN"},  {210, "PADINS"},  {211, "PADDEL"},
    {219, "LWIN"},      {220, "RWIN"},     {86, "FSLASH"},
};

// Where a country's keyboard differs, by country code.
enum { COUNTRY_FRANCE = 1, COUNTRY_GERMANY = 2, COUNTRY_ITALY = 3, COUNTRY_SPAIN = 4 };
const NamePair kFrance[] = {
    {16, "A"}, {17, "Z"}, {26, "LBRACKET"}, {27, "RBRACKET"}, {30, "Q"},  {39, "M"},
    {44, "W"}, {50, ","}, {51, ";"},        {52, ":"},        {53, "="},  {86, "OPENBRACKET"},
};
// Only the differing keys are listed; a scan code missing here falls back to kNames.
const NamePair kGermany[] = {{21, "Z"}, {44, "Y"}};
const NamePair kItaly[] = {{26, "e"}, {27, "+"}, {43, "/"}, {53, "-"}, {86, "OPENBRACKET"}};
const NamePair kSpain[] = {{27, "+"}, {43, "<"}, {53, "-"}, {86, "<"}};

// The array size is deduced from the argument, so tables of different lengths need no count or end
// marker. The scan from the front is what makes the first row win.
template <size_t N>
const char* findName(const NamePair (&table)[N], int32_t scan) {
  for (const NamePair& p : table)
    if (p.scan == scan) return p.name;
  return nullptr;
}

// The raw and previous arrays are indexed by scan code; down, pressed and keyTimer by key code;
// charTimer by the character typed.
struct {
  uint32_t status;  // bit 0 started
  // Set when a key-down passes the repeat rule and kept until the key-up.
  uint8_t down[PF_KEY_COUNT];
  // Set only while the latest key-down event of the key was one that passed the repeat rule, so it
  // drops back to 0 between repeats.
  uint8_t pressed[PF_KEY_COUNT];
  // Milliseconds in the low 31 bits (never 0 while running); the top bit
  // marks a key that is already repeating. 0: no timer.
  uint32_t keyTimer[PF_KEY_COUNT];
  uint32_t charTimer[PF_KEY_COUNT];
  int32_t lastModifiers;  // of the last character event
  int32_t lastChar;       // lower case, the last character typed with a modifier
  int32_t repeatOn;
  uint32_t firstDelay;
  uint32_t interval;
  int32_t capsLock;
  // Nonzero while openWhenWindowExists is registered, so shutdown knows whether to remove it.
  int32_t openPending;
  PfInput* input;
  PfKeyboard* keyboard;
  uint8_t raw[PF_KEY_COUNT];
  // The last successfully processed snapshot; a key set here but not in raw has just been let go.
  uint8_t previous[PF_KEY_COUNT];
} g_kb;

const uint32_t kRepeating = 0x80000000u;
const uint32_t kMsMask = 0x7FFFFFFFu;

// 0 means "no timer" in the timer arrays, so a clock reading of 0 is moved to 1. The top bit is
// masked off because it holds the repeating mark.
uint32_t stamp() {
  uint32_t ms = TIME_getMs() & kMsMask;
  return ms ? ms : 1;
}

// The repeat rule of a key or character timer: a first event goes through and
// starts the timer; later ones wait the first delay, then the interval.
bool repeatPasses(uint32_t* timer) {
  // Starting the timer here is what makes the next event of the same hold count as a repeat.
  if (*timer == 0) {
    *timer = stamp();
    return true;
  }
  if (!g_kb.repeatOn) return true;
  uint32_t now = stamp();
  // Masking the difference keeps it right when the 31-bit clock wraps: from 0x7FFFFFFE to 3 gives
  // 5.
  uint32_t elapsed = (now - (*timer & kMsMask)) & kMsMask;
  // With a first delay of 400 and an interval of 50, say, a key held from time 0 passes at 0, then
  // from 401, and after a pass at 401 again from 452, since the wait must be exceeded.
  uint32_t wait = (*timer & kRepeating) ? g_kb.interval : g_kb.firstDelay;
  if (elapsed <= wait) return false;
  *timer = now | kRepeating;
  return true;
}

int32_t lowerCase(int32_t c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

// The top bit of a snapshot byte marks a held key. The caller must keep `scan` within the array.
bool held(int32_t scan) { return (g_kb.raw[scan] & 0x80) != 0; }

// Left and right keys count alike. Reads the current snapshot, so it must run after raw is filled.
int32_t modifiers() {
  int32_t m = 0;
  if (held(29) || held(157)) m |= INPUT_MOD_CTRL;
  if (held(42) || held(54)) m |= INPUT_MOD_SHIFT;
  if (held(56) || held(184)) m |= INPUT_MOD_ALT;
  return m;
}

// The event lives on this stack frame, so whatever receives it must finish with it before
// returning.
void post(int32_t kind, int32_t code, int32_t mods) {
  InputEvent e;
  e.key = InputKeyEvent{code, mods};
  input_post(kind, &e);
}

int openWhenWindowExists(MsgHandle, MsgHandlerHandle, MsgWord*) {
  void* window = PLAT_getWindow();
  if (!window) return 0;
  keyb_open(PLAT_getInstance(), window);
  // The handler removes itself after one attempt, whether or not the device opened. Without a
  // device, keyb_update leaves each key up.
  MSG_removeHandler(openWhenWindowExists, SYSMSG_FRAMESYNC);
  g_kb.openPending = 0;
  return 0;
}

}  // namespace

int32_t keyb_scanToKey(int32_t scan) { return scan >= 0 && scan < PF_KEY_COUNT ? kKeyTable.key[scan] : 0; }

int32_t keyb_applyShift(int32_t key, int shift, int altGr) {
  // Capitals lie 32 below the small letters, so 'a' (97) becomes 65. AltGr has no effect on
  // letters.
  if (key >= 'a' && key <= 'z') return shift ? key - ('a' - 'A') : key;
  for (const ShiftRow& row : kShiftRows) {
    if (row.plain != key) continue;
    // Shift wins when AltGr is held as well. A key without a row, such as space, comes back
    // unchanged.
    if (shift) return row.shifted;
    return altGr ? row.altGr : row.plain;
  }
  return key;
}

int KEYB_isDown(int32_t key) { return key >= 0 && key < PF_KEY_COUNT ? g_kb.down[key] : 0; }
int KEYB_wasPressed(int32_t key) { return key >= 0 && key < PF_KEY_COUNT ? g_kb.pressed[key] : 0; }

void KEYB_reset() {
  std::memset(g_kb.down, 0, sizeof g_kb.down);
  std::memset(g_kb.pressed, 0, sizeof g_kb.pressed);
  uint32_t now = stamp();
  // A running timer makes a key that is still held look like a repeat, so it must outlast the
  // first delay before it counts as pressed again. KEYB_clear zeroes the timers instead, and a
  // held key then counts as a new press at the next poll.
  for (uint32_t& t : g_kb.keyTimer) t = now;
}

void KEYB_clear() {
  std::memset(g_kb.down, 0, sizeof g_kb.down);
  std::memset(g_kb.pressed, 0, sizeof g_kb.pressed);
  std::memset(g_kb.keyTimer, 0, sizeof g_kb.keyTimer);
}

// Sets the time between repeats; the wait before the first repeat is separate and stays as it is.
void KEYB_setRepeatDelay(uint32_t ms) { g_kb.interval = ms; }
uint32_t KEYB_getRepeatDelay() { return g_kb.interval; }

// Null when neither the country's table nor the common one lists the scan code, so callers must
// allow for that. Scan code 21 gives "Z" for Germany and "Y" otherwise.
const char* KEYB_getKeyName(int32_t scan) {
  const char* name = nullptr;
  switch (SYS_getCountry()) {
    case COUNTRY_FRANCE: name = findName(kFrance, scan); break;
    case COUNTRY_GERMANY: name = findName(kGermany, scan); break;
    case COUNTRY_ITALY: name = findName(kItaly, scan); break;
    case COUNTRY_SPAIN: name = findName(kSpain, scan); break;
    default: break;
  }
  return name ? name : findName(kNames, scan);
}

void keyb_init() {
  if (g_kb.status & 1) return;
  std::memset(&g_kb, 0, sizeof g_kb);
  g_kb.status = 1;
  g_kb.interval = KEYB_REPEAT_DELAY_MS;
  g_kb.firstDelay = KEYB_FIRST_DELAY_MS;
  g_kb.repeatOn = 1;
  g_kb.capsLock = PF_keyboardCapsLock();
  // The device needs a window, which may not exist yet, so opening is left to the frame-sync
  // handler.
  if (MSG_addHandler(openWhenWindowExists, SYSMSG_FRAMESYNC, MSG_HANDLER_NO_ARGS)) g_kb.openPending = 1;
}

void keyb_shutdown() {
  if (!(g_kb.status & 1)) return;
  // Must come before the state is cleared, because openPending is the only record that the handler
  // is still registered.
  if (g_kb.openPending) MSG_removeHandler(openWhenWindowExists, SYSMSG_FRAMESYNC);
  keyb_release();
  std::memset(&g_kb, 0, sizeof g_kb);
}

int keyb_open(void* instance, void* window) {
  if (g_kb.keyboard) return 1;
  g_kb.input = PF_inputCreate(instance);
  if (g_kb.input) g_kb.keyboard = PF_keyboardCreate(g_kb.input, window);
  // Covers a failure of either step. The input object is given up with the keyboard, so after this
  // function both are held or neither is, and a later call can try again.
  if (!g_kb.keyboard) {
    PF_inputRelease(g_kb.input);
    g_kb.input = nullptr;
    return 0;
  }
  return 1;
}

void keyb_release() {
  if (g_kb.keyboard) {
    // The keyboard was created from the input object, so it is unacquired and released before that
    // object goes.
    PF_keyboardUnacquire(g_kb.keyboard);
    PF_keyboardRelease(g_kb.keyboard);
    g_kb.keyboard = nullptr;
  }
  PF_inputRelease(g_kb.input);
  g_kb.input = nullptr;
}

int keyb_isOpen() { return g_kb.keyboard ? 1 : 0; }

static bool needsAcquire(int r) { return r == PF_INPUT_NOT_ACQUIRED || r == PF_INPUT_LOST; }

void keyb_update() {
  std::memset(g_kb.raw, 0, sizeof g_kb.raw);
  if (!g_kb.keyboard) return;
  int r = PF_keyboardPoll(g_kb.keyboard);
  // Skipped when the poll already reports the device as not acquired; both failures then share the
  // recovery below.
  if (!needsAcquire(r)) r = PF_keyboardGetState(g_kb.keyboard, g_kb.raw);
  if (needsAcquire(r)) {
    std::memset(g_kb.raw, 0, sizeof g_kb.raw);
    // Giving up here leaves `previous` untouched, so keys let go in the meantime still get their
    // key-up from the next poll that succeeds.
    if (PF_keyboardAcquire(g_kb.keyboard) != PF_INPUT_OK) return;
    PF_keyboardGetState(g_kb.keyboard, g_kb.raw);
  }
  g_kb.capsLock = PF_keyboardCapsLock();

  // Taken once, before the loop, so that the events of one poll carry the same modifiers whatever
  // the scan order.
  int32_t mods = modifiers();
  int shift = (mods & INPUT_MOD_SHIFT) || g_kb.capsLock;
  int altGr = (mods & INPUT_MOD_ALT) != 0;
  for (int32_t scan = 0; scan < PF_KEY_COUNT; ++scan) {
    int32_t key = keyb_scanToKey(scan);
    if (held(scan)) {
      // Posted at each poll while the key is held; keyb_post thins these out to the first press
      // and the repeats.
      post(INPUT_KEY_DOWN, key, mods);
      // Only key codes in the printable ASCII range type a character; named keys have codes from
      // 0x80 up.
      if (key >= 32 && key <= 126) post(INPUT_CHAR, keyb_applyShift(key, shift, altGr), mods);
    } else if (g_kb.previous[scan] & 0x80) {
      post(INPUT_KEY_UP, key, mods);
    }
    g_kb.previous[scan] = g_kb.raw[scan];
  }
}

void keyb_post(int32_t kind, InputEvent* event) {
  // Keeps the code inside the 256-entry arrays.
  int32_t code = event->key.code & 0xFF;
  switch (kind) {
    case INPUT_KEY_DOWN:
      g_kb.pressed[code] = 0;
      if (!repeatPasses(&g_kb.keyTimer[code])) return;
      g_kb.pressed[code] = 1;
      g_kb.down[code] = 1;
      break;
    case INPUT_KEY_UP: {
      g_kb.pressed[code] = 0;
      // Without a running timer no press was let through since the last clear, so the release is
      // dropped without a message.
      bool hadTimer = g_kb.keyTimer[code] != 0;
      g_kb.keyTimer[code] = 0;
      g_kb.charTimer[code] = 0;
      if (!hadTimer) return;
      g_kb.down[code] = 0;
      break;
    }
    case INPUT_CHAR: {
      int32_t mods = event->key.modifiers;
      bool heldBack = false;
      if (mods != g_kb.lastModifiers) {
        // A change of modifiers starts every character over; the character
        // last typed with a modifier does not come again at once unmodified.
        std::memset(g_kb.charTimer, 0, sizeof g_kb.charTimer);
        // After Shift and A have typed 'A', letting go of Shift alone would type 'a' at the next
        // poll. Both are 'a' in lower case, so that one is held back.
        heldBack = lowerCase(code) == g_kb.lastChar;
      }
      g_kb.lastModifiers = mods;
      // Forgotten once a character comes without modifiers, so holding back happens only once.
      g_kb.lastChar = mods ? lowerCase(code) : 0;
      // repeatPasses must be called first: it starts the timer even for a character held back,
      // which then waits the first delay. With the tests swapped it would come through one poll
      // later.
      if (!repeatPasses(&g_kb.charTimer[code]) || heldBack) return;
      break;
    }
    default:
      break;
  }
  MSG_send(INPUT_MSG_KEYBOARD, kind, event);
  // Sent in addition to the keyboard message. It passes the character by value because this
  // message is deferred and the event record will be gone by then.
  if (kind == INPUT_CHAR) MSG_send(INPUT_MSG_ASCII, event->key.code);
}

// Reads the snapshot directly, so a held key answers 1 at each poll, regardless of the repeat
// timers.
int keyb_isScanDown(int32_t scan) { return scan >= 0 && scan < PF_KEY_COUNT && held(scan) ? 1 : 0; }

int keyb_capture(int32_t* scan) {
  // A full poll, so key events are posted here as in the frame update.
  keyb_update();
  // Tested before the loop, which would otherwise report Escape as an ordinary key that can be
  // bound.
  if (held(KEYB_SCAN_ESCAPE)) {
    *scan = 0;
    return 1;
  }
  // With several keys held, the lowest scan code wins: 30 is reported before 57.
  for (int32_t s = 0; s < PF_KEY_COUNT; ++s) {
    if (held(s)) {
      *scan = s;
      return 1;
    }
  }
  return 0;
}

int keyb_isDIKeyboard() { return (input_getDeviceMode() & INPUT_MODE_KEYBOARD) ? 1 : 0; }
