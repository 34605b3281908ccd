/*
 * Stands in for a window system: fake windows form a linked list and events wait in a ring, both
 * in g_hl under one mutex. PF_headlessPushEvent fills the ring and hl_pollEvent empties it, while
 * the other driver functions mostly record what was asked or answer from the fake screen. Stop
 * signals bypass the ring through a separate flag that the next poll turns into a close event.
 */
#include "platform/headless/window.h"

#include <signal.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

struct PfWindow {
  PfWindow* next;
  int32_t width, height;
  int32_t x, y;
};

static const PfHeadlessScreen kDefaultScreen = {1920, 1080, {0, 0, 1920, 1040}, 23, 4};
static const int kQueueMax = 256;

static struct {
  std::mutex lock;
  PfHeadlessScreen screen = kDefaultScreen;
  // The single 1 is cursorVisible, the fourteenth field; inserting a field before it would shift
  // the value.
  PfHeadlessState state = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0};
  PfWindow* windows = nullptr;
  int failCreate = 0;
  PfWindowEvent queue[kQueueMax];
  int head = 0, count = 0;
  PfHeadlessBox box;
} g_hl;

// Set by SIGTERM and SIGINT once they are caught; taken by the next poll.
static volatile sig_atomic_t g_stopAsked = 0;

// A signal handler may not take the mutex, so it only sets a flag and leaves the event to
// hl_pollEvent.
static void hl_onStopSignal(int) { g_stopAsked = 1; }

void PF_headlessCatchStopSignals() {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = hl_onStopSignal;
  sigemptyset(&action.sa_mask);
  // System calls interrupted by the signal are resumed where possible instead of failing with
  // EINTR.
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
}

void PF_headlessReset(const PfHeadlessScreen* screen) {
  std::lock_guard<std::mutex> hold(g_hl.lock);
  g_hl.screen = screen ? *screen : kDefaultScreen;
  std::memset(&g_hl.state, 0, sizeof g_hl.state);
  g_hl.state.cursorVisible = 1;
  // Windows outlive a reset, so the alive count is taken again from the list, while windowsCreated
  // restarts at 0.
  for (PfWindow* w = g_hl.windows; w; w = w->next) ++g_hl.state.windowsAlive;
  g_hl.head = g_hl.count = 0;
  g_hl.failCreate = 0;
  std::memset(&g_hl.box, 0, sizeof g_hl.box);
}

void PF_headlessFailCreate(int fail) {
  std::lock_guard<std::mutex> hold(g_hl.lock);
  g_hl.failCreate = fail;
}

// Points at the live record, so later calls change what the caller sees through it.
const PfHeadlessState* PF_headlessState() { return &g_hl.state; }

PfWindow* PF_headlessLastWindow() {
  std::lock_guard<std::mutex> hold(g_hl.lock);
  return g_hl.windows;
}

int PF_headlessPushEvent(int32_t kind, PfWindow* window, int32_t a, int32_t b, int32_t c, int32_t d) {
  std::lock_guard<std::mutex> hold(g_hl.lock);
  if (g_hl.count == kQueueMax) return 0;
  // The size changes when the event is queued, not when it is polled, so hl_getClientSize may
  // already give the new size while the event waits. A full queue returns earlier and leaves the
  // window alone.
  if (kind == PF_WEV_RESIZE && window && c != PF_SIZE_MINIMISED && c != PF_SIZE_HIDDEN) {
    window->width = a;
    window->height = b;
  }
  // Writes just past the newest event, wrapping round: head 254 and count 3 give 257 % 256 = 1.
  g_hl.queue[(g_hl.head + g_hl.count) % kQueueMax] = PfWindowEvent{kind, window, a, b, c, d};
  ++g_hl.count;
  return 1;
}

// With no display the box has nowhere to appear: its text already went to stderr.
static void hl_messageBox(const char* title, const char* text, int kind) {
  std::lock_guard<std::mutex> hold(g_hl.lock);
  PfHeadlessBox& b = g_hl.box;
  b.count++;
  b.kind = kind;
  // Longer strings are cut to fit and still terminated: at most 63 bytes of title and 1023 of
  // text.
  std::snprintf(b.title, sizeof b.title, "%s", title);
  std::snprintf(b.text, sizeof b.text, "%s", text);
}

const PfHeadlessBox* PF_headlessLastBox() { return &g_hl.box; }

// Queues no resize event, and the lastX to lastHeight record keeps the values from creation.
static void hl_move(PfWindow* window, int32_t x, int32_t y, int32_t width, int32_t height) {
  std::lock_guard<std::mutex> hold(g_hl.lock);
  window->x = x;
  window->y = y;
  window->width = width;
  window->height = height;
  g_hl.state.moves++;
}

static void hl_getPosition(PfWindow* window, int32_t* x, int32_t* y) {
  std::lock_guard<std::mutex> hold(g_hl.lock);
  *x = window->x;
  *y = window->y;
}

static int hl_open() { return 1; }
static void hl_close() {}

static void hl_getScreenSize(int32_t* width, int32_t* height) {
  std::lock_guard<std::mutex> hold(g_hl.lock);
  *width = g_hl.screen.width;
  *height = g_hl.screen.height;
}

static void hl_getWorkArea(PfRect* out) {
  std::lock_guard<std::mutex> hold(g_hl.lock);
  *out = g_hl.screen.workArea;
}

static int32_t hl_getCaptionHeight() {
  std::lock_guard<std::mutex> hold(g_hl.lock);
  return g_hl.screen.captionHeight;
}

static void hl_getFrame(PfRect* out) {
  std::lock_guard<std::mutex> hold(g_hl.lock);
  // The caption adds to the second value only: the default screen gives 4, 27, 4, 4.
  int32_t b = g_hl.screen.border;
  *out = PfRect{b, b + g_hl.screen.captionHeight, b, b};
}

static PfWindow* hl_create(const char*, int32_t x, int32_t y, int32_t width, int32_t height) {
  {
    // The inner scope lets go of the mutex before the allocation. It is not recursive, so the
    // second guard below could not lock it if this one were still held.
    std::lock_guard<std::mutex> hold(g_hl.lock);
    if (g_hl.failCreate) return nullptr;
  }
  PfWindow* w = new (std::nothrow) PfWindow{nullptr, width, height, x, y};
  if (!w) return nullptr;
  std::lock_guard<std::mutex> hold(g_hl.lock);
  // New windows go in front, which is what makes the list head the newest one for
  // PF_headlessLastWindow and for stop requests.
  w->next = g_hl.windows;
  g_hl.windows = w;
  PfHeadlessState& s = g_hl.state;
  ++s.windowsCreated;
  ++s.windowsAlive;
  s.lastX = x;
  s.lastY = y;
  s.lastWidth = width;
  s.lastHeight = height;
  // These fields describe the newest window, so the values an older one left are cleared until
  // hl_show is called.
  s.shown = s.maximised = 0;
  s.acceptsFiles = 1;
  return w;
}

static void hl_destroy(PfWindow* window) {
  std::lock_guard<std::mutex> hold(g_hl.lock);
  // Walking the links rather than the nodes lets the first window be unlinked like any other.
  for (PfWindow** p = &g_hl.windows; *p; p = &(*p)->next) {
    if (*p == window) {
      *p = window->next;
      --g_hl.state.windowsAlive;
      break;
    }
  }
  // Events still queued for the window are dropped with it.
  int kept = 0;
  // Closes the gaps in place and keeps the order: destroying A turns A, B, A, C into B, C. The
  // write position never passes the read position, so no unread event is overwritten.
  for (int i = 0; i < g_hl.count; ++i) {
    const PfWindowEvent& e = g_hl.queue[(g_hl.head + i) % kQueueMax];
    if (e.window != window) g_hl.queue[(g_hl.head + kept++) % kQueueMax] = e;
  }
  g_hl.count = kept;
  // Comes last, since unlinking reads window->next and no queued event may still point at the
  // freed window.
  delete window;
}

static void hl_show(PfWindow*, int maximised) {
  std::lock_guard<std::mutex> hold(g_hl.lock);
  g_hl.state.shown = 1;
  g_hl.state.maximised = maximised ? 1 : 0;
}

static void hl_setSizeLimits(PfWindow*, int32_t maxWidth, int32_t maxHeight, int32_t minWidth,
                             int32_t minHeight) {
  std::lock_guard<std::mutex> hold(g_hl.lock);
  g_hl.state.maxWidth = maxWidth;
  g_hl.state.maxHeight = maxHeight;
  g_hl.state.minWidth = minWidth;
  g_hl.state.minHeight = minHeight;
}

static void hl_getClientSize(PfWindow* window, int32_t* width, int32_t* height) {
  std::lock_guard<std::mutex> hold(g_hl.lock);
  *width = window->width;
  *height = window->height;
}

static int hl_pollEvent(PfWindowEvent* out) {
  std::lock_guard<std::mutex> hold(g_hl.lock);
  // Checked before the ring, so a stop request overtakes queued events. Without a window the flag
  // stays set. Several signals before one poll give a single close event.
  if (g_stopAsked && g_hl.windows) {
    g_stopAsked = 0;
    *out = PfWindowEvent{PF_WEV_CLOSE, g_hl.windows, 0, 0, 0, 0};
    return 1;
  }
  if (g_hl.count == 0) return 0;
  *out = g_hl.queue[g_hl.head];
  g_hl.head = (g_hl.head + 1) % kQueueMax;
  --g_hl.count;
  return 1;
}

static void hl_showCursor(int show) {
  std::lock_guard<std::mutex> hold(g_hl.lock);
  g_hl.state.cursorVisible = show ? 1 : 0;
  // Counts every call, even one that leaves the visibility unchanged.
  ++g_hl.state.cursorCalls;
}

static void hl_warpCursor(int32_t x, int32_t y) {
  std::lock_guard<std::mutex> hold(g_hl.lock);
  g_hl.state.cursorX = x;
  g_hl.state.cursorY = y;
}

static void hl_releaseCursorClip() {
  std::lock_guard<std::mutex> hold(g_hl.lock);
  ++g_hl.state.clipReleases;
}

static void hl_acceptFiles(PfWindow*, int accept) {
  std::lock_guard<std::mutex> hold(g_hl.lock);
  g_hl.state.acceptsFiles = accept ? 1 : 0;
}

// Matched to the fields of PfWindowDriver by position, so the order matters.
const PfWindowDriver PF_headlessWindow = {
    "headless",       hl_messageBox,     hl_open,          hl_close,           hl_getScreenSize,
    hl_getWorkArea,   hl_getCaptionHeight, hl_getFrame,    hl_create,          hl_destroy,
    hl_show,          hl_setSizeLimits,  hl_getClientSize, hl_pollEvent,       hl_showCursor,
    hl_warpCursor,    hl_releaseCursorClip, hl_acceptFiles, hl_move,       hl_getPosition,
};
