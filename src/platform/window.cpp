/*
 * Passes window, cursor and screen calls to the driver g_window points at, the headless one until
 * PF_selectBackend changes it. Some driver entries are tested for null first, and then the call
 * does nothing or gives a neutral answer. Beside the driver it keeps two tables, each under its
 * own mutex: a ring of events posted by the program, which PF_windowPollEvent serves before asking
 * the driver, and the names of registered messages, whose numbers stay valid because entries are
 * never removed.
 */
#include "platform/window.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <strings.h>

static const PfWindowDriver* g_window = &PF_headlessWindow;

int PF_selectBackend(const char* name) {
  if (!name) return 0;
  if (std::strcmp(name, "headless") == 0) {
    g_window = &PF_headlessWindow;
    return 1;
  }
#if defined(EMBER_HAVE_SDL)
  if (std::strcmp(name, "sdl") == 0) {
    // pf_sdlLoad comes before the switch, so when it fails the answer is 0 and the current backend
    // stays in place.
    if (!pf_sdlLoad()) return 0;
    g_window = &PF_sdlWindow;
    return 1;
  }
#endif
  return 0;
}

const char* PF_backendName() { return g_window->name; }

void PF_messageBox(const char* title, const char* text, int kind) {
  std::fprintf(stderr, "%s%s", text, (text[0] && text[std::strlen(text) - 1] == '\n') ? "" : "\n");
  std::fflush(stderr);
  if (g_window->messageBox) g_window->messageBox(title, text, kind);
}

int PF_windowOpen() { return g_window->open ? g_window->open() : 1; }
void PF_windowClose() {
  if (g_window->close) g_window->close();
  PF_windowClearPosted();
}

void PF_getScreenSize(int32_t* width, int32_t* height) { g_window->getScreenSize(width, height); }
void PF_getWorkArea(PfRect* out) { g_window->getWorkArea(out); }
int32_t PF_getCaptionHeight() { return g_window->getCaptionHeight(); }

void PF_adjustWindowRect(PfRect* rect) {
  PfRect frame;
  g_window->getFrame(&frame);
  // Grows a client rectangle outwards to the whole window: (0, 0, 640, 480) with a frame of 4
  // left, 24 top, 4 right and 4 bottom becomes (-4, -24, 644, 484).
  rect->left -= frame.left;
  rect->top -= frame.top;
  rect->right += frame.right;
  rect->bottom += frame.bottom;
}

PfWindow* PF_windowCreate(const char* caption, int32_t x, int32_t y, int32_t width, int32_t height) {
  return g_window->create(caption, x, y, width, height);
}
void PF_windowDestroy(PfWindow* window) {
  if (window) g_window->destroy(window);
}
void PF_windowShow(PfWindow* window, int maximised) {
  if (window) g_window->show(window, maximised);
}
void PF_windowSetSizeLimits(PfWindow* window, int32_t maxWidth, int32_t maxHeight, int32_t minWidth,
                            int32_t minHeight) {
  if (window) g_window->setSizeLimits(window, maxWidth, maxHeight, minWidth, minHeight);
}
void PF_windowGetClientSize(PfWindow* window, int32_t* width, int32_t* height) {
  *width = *height = 0;
  if (window) g_window->getClientSize(window, width, height);
}
void PF_windowMove(PfWindow* window, int32_t x, int32_t y, int32_t width, int32_t height) {
  if (window && g_window->move) g_window->move(window, x, y, width, height);
}
void PF_windowGetClientRect(PfWindow* window, PfRect* out) {
  int32_t w = 0, h = 0;
  PF_windowGetClientSize(window, &w, &h);
  *out = PfRect{0, 0, w, h};
}
void PF_windowGetRect(PfWindow* window, PfRect* out) {
  int32_t x = 0, y = 0, w = 0, h = 0;
  if (window && g_window->getPosition) g_window->getPosition(window, &x, &y);
  PF_windowGetClientSize(window, &w, &h);
  PfRect frame{0, 0, 0, 0};
  // The frame is added on both sides of the client size: at position (100, 50), a 640 by 480
  // client with a frame of 4, 24, 4, 4 ends at right 748 and bottom 558.
  if (g_window->getFrame) g_window->getFrame(&frame);
  *out = PfRect{x, y, x + frame.left + w + frame.right, y + frame.top + h + frame.bottom};
}
void PF_windowAcceptFiles(PfWindow* window, int accept) {
  if (window) g_window->acceptFiles(window, accept);
}

void PF_showCursor(int show) { g_window->showCursor(show); }
void PF_warpCursor(int32_t x, int32_t y) { g_window->warpCursor(x, y); }
void PF_releaseCursorClip() { g_window->releaseCursorClip(); }

// ---------------------------------------------------------------------------
// Events posted by the program (the quit event after a window's destruction),
// served before the backend's own.

static const int kPostedMax = 64;
static struct {
  std::mutex lock;
  PfWindowEvent ring[kPostedMax];
  int head, count;
} g_posted;

int PF_windowPostEvent(const PfWindowEvent* event) {
  std::lock_guard<std::mutex> hold(g_posted.lock);
  if (g_posted.count == kPostedMax) return 0;
  // The free slot lies count places after head, wrapping at the end: head 62 with count 3 gives
  // slot 1. A full ring refuses the new event instead of overwriting the oldest.
  g_posted.ring[(g_posted.head + g_posted.count) % kPostedMax] = *event;
  ++g_posted.count;
  return 1;
}

void PF_windowClearPosted() {
  std::lock_guard<std::mutex> hold(g_posted.lock);
  g_posted.head = g_posted.count = 0;
}

static int takePosted(PfWindowEvent* out) {
  std::lock_guard<std::mutex> hold(g_posted.lock);
  if (g_posted.count == 0) return 0;
  *out = g_posted.ring[g_posted.head];
  g_posted.head = (g_posted.head + 1) % kPostedMax;
  --g_posted.count;
  return 1;
}

int PF_windowPollEvent(PfWindowEvent* out) {
  // takePosted has released the ring's mutex before the driver is asked, so a driver may itself
  // post events while it is polled.
  if (takePosted(out)) return 1;
  return g_window->pollEvent ? g_window->pollEvent(out) : 0;
}

// ---------------------------------------------------------------------------
// Registered window messages.

static const uint32_t kFirstRegistered = 0xC000;
static const int kRegisteredMax = 64;
static struct {
  std::mutex lock;
  char names[kRegisteredMax][64];
  int count;
} g_registered;

uint32_t PF_registerWindowMessage(const char* name) {
  // The limit leaves room for the terminator, so names have at most 63 characters; the strcpy
  // below relies on it.
  if (!name || !name[0] || std::strlen(name) >= sizeof g_registered.names[0]) return 0;
  std::lock_guard<std::mutex> hold(g_registered.lock);
  // A name seen before, in any letter case, gets its first number again: the third distinct name
  // has index 2 and answers 0xC002 each time.
  for (int i = 0; i < g_registered.count; ++i)
    if (strcasecmp(g_registered.names[i], name) == 0) return kFirstRegistered + static_cast<uint32_t>(i);
  if (g_registered.count == kRegisteredMax) return 0;
  std::strcpy(g_registered.names[g_registered.count], name);
  return kFirstRegistered + static_cast<uint32_t>(g_registered.count++);
}
