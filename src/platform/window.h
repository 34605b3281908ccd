// The window concern of the platform layer. Each backend fills one driver
// record; the layer above calls the PF_* functions, never a backend directly.
//
// A backend owns the screen (size, work area, window frame), its windows, the
// cursor and a queue of window events. Window messages of the system arrive
// above the platform as plain PfWindowEvent records taken from that queue.
#pragma once
#include <cstdint>

// Message box kinds.
enum { PF_BOX_WARNING = 1, PF_BOX_ERROR = 2 };

struct PfWindow;

// A rectangle in screen pixels; right and bottom are exclusive.
struct PfRect {
  int32_t left, top, right, bottom;
};

// Window event kinds and the meaning of their words.
enum PfWindowEventKind : int32_t {
  PF_WEV_NONE = 0,
  PF_WEV_CREATE,       // the window was made
  PF_WEV_DESTROY,      // the window is being destroyed
  PF_WEV_RESIZE,       // a = client width, b = client height, c = PF_SIZE_* state
  PF_WEV_ACTIVATE,     // a = 1 active, 0 inactive
  PF_WEV_FOCUS,        // the window got the keyboard focus
  PF_WEV_CLOSE,        // the user asked to close the window
  PF_WEV_KEY_DOWN,     // a = key (USB keyboard usage number), b = 1 when a repeat
  PF_WEV_KEY_UP,       // a = key
  PF_WEV_CHAR,         // a = Unicode code point
  PF_WEV_MOUSE_MOVE,   // a = x, b = y in client pixels
  PF_WEV_BUTTON_DOWN,  // a = PF_BUTTON_*, b = PF_MOD_* bits, c = x, d = y
  PF_WEV_BUTTON_UP,    // a = PF_BUTTON_*
  PF_WEV_QUIT,         // a = exit code; ends a message pump
};

enum {
  PF_SIZE_RESTORED = 0,
  PF_SIZE_MINIMISED = 1,
  PF_SIZE_MAXIMISED = 2,
  PF_SIZE_HIDDEN = 3,  // hidden because another window was maximised
};
enum { PF_BUTTON_LEFT = 0, PF_BUTTON_RIGHT = 1, PF_BUTTON_MIDDLE = 2 };
enum { PF_MOD_SHIFT = 1, PF_MOD_CTRL = 2 };

struct PfWindowEvent {
  int32_t kind;
  PfWindow* window;
  int32_t a, b, c, d;
};

struct PfWindowDriver {
  const char* name;
  // Shows a modal message box and returns when it is closed. The text is
  // always also written to stderr by the caller.
  void (*messageBox)(const char* title, const char* text, int kind);
  // Starts the backend; 0 when it cannot run here (no display).
  int (*open)();
  void (*close)();
  void (*getScreenSize)(int32_t* width, int32_t* height);
  // The part of the screen not covered by panels and docks.
  void (*getWorkArea)(PfRect* out);
  // Height of a window's caption bar.
  int32_t (*getCaptionHeight)();
  // Thickness of the frame around a window's client area on each side, the
  // caption included in the top.
  void (*getFrame)(PfRect* out);
  // Makes a hidden, resizable window whose frame's top-left corner is (x, y)
  // and whose client area is width x height.
  PfWindow* (*create)(const char* caption, int32_t x, int32_t y, int32_t width, int32_t height);
  void (*destroy)(PfWindow* window);
  // Shows the window; `maximised` shows it at its largest allowed size.
  void (*show)(PfWindow* window, int maximised);
  // The largest (and, when nonzero, the smallest) client size the user may give.
  void (*setSizeLimits)(PfWindow* window, int32_t maxWidth, int32_t maxHeight, int32_t minWidth,
                        int32_t minHeight);
  void (*getClientSize)(PfWindow* window, int32_t* width, int32_t* height);
  // Takes one event of the backend; 1 when one was taken.
  int (*pollEvent)(PfWindowEvent* out);
  void (*showCursor)(int show);
  // Puts the cursor at (x, y) in screen pixels.
  void (*warpCursor)(int32_t x, int32_t y);
  // Lets the cursor leave the window again.
  void (*releaseCursorClip)();
  // Whether files dropped on the window are reported (never, in this system).
  void (*acceptFiles)(PfWindow* window, int accept);
  // Places the frame's top-left corner at (x, y) with a client area of
  // width x height.
  void (*move)(PfWindow* window, int32_t x, int32_t y, int32_t width, int32_t height);
  // The frame's top-left corner.
  void (*getPosition)(PfWindow* window, int32_t* x, int32_t* y);
};

// Backends in the order they are tried; "headless" is always present.
extern const PfWindowDriver PF_headlessWindow;
#if defined(EMBER_HAVE_SDL)
extern const PfWindowDriver PF_sdlWindow;
// Opens the SDL library, once; answers 1 when it and every function the
// backend calls are there.
int pf_sdlLoad();
#endif

// Chooses the backend by name ("headless", "sdl"); answers 1 when it exists.
// Until a backend is chosen the headless one is used.
int PF_selectBackend(const char* name);
const char* PF_backendName();

// Shows a message box through the current backend; the text also goes to stderr.
void PF_messageBox(const char* title, const char* text, int kind);

// Starts and stops the current backend; PF_windowOpen answers 0 when it cannot
// run here.
int PF_windowOpen();
void PF_windowClose();

void PF_getScreenSize(int32_t* width, int32_t* height);
void PF_getWorkArea(PfRect* out);
int32_t PF_getCaptionHeight();
// Grows a client rectangle by the window frame (caption, borders).
void PF_adjustWindowRect(PfRect* rect);

PfWindow* PF_windowCreate(const char* caption, int32_t x, int32_t y, int32_t width, int32_t height);
void PF_windowDestroy(PfWindow* window);
void PF_windowShow(PfWindow* window, int maximised);
void PF_windowSetSizeLimits(PfWindow* window, int32_t maxWidth, int32_t maxHeight, int32_t minWidth,
                            int32_t minHeight);
void PF_windowGetClientSize(PfWindow* window, int32_t* width, int32_t* height);
void PF_windowAcceptFiles(PfWindow* window, int accept);
// Places the window: the frame's top-left corner at (x, y), the client area
// width x height.
void PF_windowMove(PfWindow* window, int32_t x, int32_t y, int32_t width, int32_t height);
// The window's rectangle on the screen, frame included, and its client
// rectangle (0, 0, client width, client height).
void PF_windowGetRect(PfWindow* window, PfRect* out);
void PF_windowGetClientRect(PfWindow* window, PfRect* out);

// The event queue: events posted by the program come first, then the backend's.
int PF_windowPollEvent(PfWindowEvent* out);
// Posts an event to the queue (the quit event, for one); answers 0 when full.
int PF_windowPostEvent(const PfWindowEvent* event);
// Drops every posted event.
void PF_windowClearPosted();

void PF_showCursor(int show);
void PF_warpCursor(int32_t x, int32_t y);
void PF_releaseCursorClip();

// Window messages registered by name within the process: the same name always
// answers the same number, from 0xC000 up; 0 when the table is full or the
// name is empty.
uint32_t PF_registerWindowMessage(const char* name);

