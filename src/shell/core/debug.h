// On-screen debug output and the fatal abort.
#pragma once
#include <cstdint>

struct CritSection;

// Set by every caller of DEBUG_abortPrintf immediately before the call.
extern const char* DEBUG_abortFile;
extern int32_t DEBUG_abortLine;

// Record passed to platform hook 3 (debug text).
struct DebugTextHook {
  int32_t x, y;
  const char* text;
};
// Record passed to platform hook 4 (debug boxes).
struct DebugBoxHook {
  int32_t x, y, width, height;
  uint32_t colour;
};
// Record passed to platform hook 6 (debug panel page).
struct DebugPanelHook {
  void* panel;
  int32_t* x;
  int32_t* y;
  int32_t* widest;
};

void DEBUG_init();
void DEBUG_start();
void DEBUG_shutdown();

void DEBUG_printAt(int32_t x, int32_t y, const char* format, ...) __attribute__((format(printf, 3, 4)));
void DEBUG_queuePrint(int32_t x, int32_t y, const char* format, ...) __attribute__((format(printf, 3, 4)));
void DEBUG_queueBox(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t colour);
void DEBUG_flush();
void DEBUG_print(uint32_t unused0, uint32_t unused1, const char* format, ...) __attribute__((format(printf, 3, 4)));
// Shows a notice that only a developer needs on the debug panel, as
// DEBUG_print does, and never on stderr: a mistake of the calling code, not
// of any data; a wait the game gives up on so as not to hang; memory that ran
// out; a readout of a frame. Damaged data is named where it is read, with
// DEBUG_output or the file layer's reports, never only here.
void DEBUG_developerNotice(const char* format, ...) __attribute__((format(printf, 1, 2)));
int DEBUG_drawPanel();
// The panel object and the lock under which it is drawn; nothing sets them by
// default, and then the panel step draws nothing.
void DEBUG_setPanel(void* panel, CritSection* lock);

// The debug panel cursor.
extern int32_t DEBUG_panelX;
extern int32_t DEBUG_panelY;
extern int32_t DEBUG_panelWidest;

void DEBUG_setOrigin(int32_t x, int32_t y);
void DEBUG_enablePrint(int flag);
int DEBUG_isQueueEnabled();

// Writes one line to the debug output (stderr): what a modder or a user
// needs to see when data or a script is passed over, while the game goes on.
// A newline is added when the text has none. A line written since DEBUG_init
// is not written again (a file asked for every frame, a script error that
// comes back every frame).
void DEBUG_output(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Forgets the lines DEBUG_output has written, so that each is written again,
// once. DEBUG_init and DEBUG_shutdown forget them; the test programs forget
// them before each test, so that every test sees its own lines whatever ran
// before it in the same process.
void DEBUG_forgetOutput();

// Shows the abort box with the caller's file and line and ends the process
// at once with status 1: no exit handler runs, and what the program still
// holds is not reported as leaked.
[[noreturn]] void DEBUG_abortPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Ends the process at once without a message, with status 1, as the abort does.
[[noreturn]] void DEBUG_halt();

// Records the caller's file and line, then aborts with the formatted message.
#define DEBUG_ABORT(...)                 \
  do {                                   \
    DEBUG_abortFile = __FILE__;          \
    DEBUG_abortLine = __LINE__;          \
    DEBUG_abortPrintf(__VA_ARGS__);      \
  } while (0)
