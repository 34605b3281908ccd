#include "platform/window.h"

#include "platform/sdl/api.h"

#include <new>

#include "platform/gfx.h"

struct PfWindow {
  SDL_Window* sdl;
  PfWindow* next;  // the window made before it
  int32_t pictureW, pictureH;  // the device's back buffer; 0 without a device
  int32_t drawW, drawH;        // the drawable at the last present
};

// One SDL event can stand for several of ours (focus gained is activation and
// focus; a text input holds several characters): the extra ones wait here.
static const int kPendingMax = 64;
static struct {
  int opened;
  PfRect frame;  // last frame measured on a window of ours
  PfWindowEvent pending[kPendingMax];
  int head, count;
  PfWindow* windows;  // ours, the newest first
} g_sdl;

static void sdl_messageBox(const char* title, const char* text, int) {
  pf_sdl.ShowSimpleMessageBox(SDL_MESSAGEBOX_WARNING, title, text, nullptr);
}

static int sdl_open() {
  if (g_sdl.opened) return 1;
  // The close box already says close: SDL's quit event is left to what else
  // asks the program to end (SIGTERM, SIGINT, the session ending).
  pf_sdl.SetHint("SDL_QUIT_ON_LAST_WINDOW_CLOSE", "0");
  if (pf_sdl.InitSubSystem(SDL_INIT_VIDEO) != 0) return 0;
  // Without a display SDL falls back to a driver that shows nothing: that is
  // no display for us. The offscreen driver shows nothing either but draws
  // (through EGL), so it counts as a display.
  const char* driver = pf_sdl.GetCurrentVideoDriver();
  if (!driver || pf_sdl.strcmp(driver, "dummy") == 0) {
    pf_sdl.QuitSubSystem(SDL_INIT_VIDEO);
    return 0;
  }
  // Windows are made for an OpenGL 3.3 core context (platform/sdl/gfx.cpp).
  pf_sdl.GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  pf_sdl.GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  pf_sdl.GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  pf_sdl.GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  // Dropped files are not taken.
  pf_sdl.EventState(SDL_DROPFILE, SDL_DISABLE);
  pf_sdl.EventState(SDL_DROPTEXT, SDL_DISABLE);
  g_sdl.opened = 1;
  g_sdl.frame = PfRect{0, 0, 0, 0};
  g_sdl.head = g_sdl.count = 0;
  return 1;
}

static void sdl_close() {
  if (!g_sdl.opened) return;
  pf_sdl.QuitSubSystem(SDL_INIT_VIDEO);
  g_sdl.opened = 0;
}

static void sdl_getScreenSize(int32_t* width, int32_t* height) {
  SDL_DisplayMode mode;
  if (pf_sdl.GetDesktopDisplayMode(0, &mode) == 0) {
    *width = mode.w;
    *height = mode.h;
  } else {
    *width = 640;
    *height = 480;
  }
}

static void sdl_getWorkArea(PfRect* out) {
  SDL_Rect r;
  if (pf_sdl.GetDisplayUsableBounds(0, &r) != 0) {
    int32_t w, h;
    sdl_getScreenSize(&w, &h);
    *out = PfRect{0, 0, w, h};
    return;
  }
  *out = PfRect{r.x, r.y, r.x + r.w, r.y + r.h};
}

// The window manager tells the frame only for a window it has shown; until
// then the frame is taken as empty.
static int32_t sdl_getCaptionHeight() { return g_sdl.frame.top; }
static void sdl_getFrame(PfRect* out) { *out = g_sdl.frame; }

static void measureFrame(SDL_Window* w) {
  int top = 0, left = 0, bottom = 0, right = 0;
  if (pf_sdl.GetWindowBordersSize(w, &top, &left, &bottom, &right) == 0) g_sdl.frame = PfRect{left, top, right, bottom};
}

static PfWindow* sdl_create(const char* caption, int32_t x, int32_t y, int32_t width, int32_t height) {
  PfWindow* w = new (std::nothrow) PfWindow{nullptr, nullptr, 0, 0, 0, 0};
  if (!w) return nullptr;
  // SDL places the client area; the frame's corner is at (x, y).
  w->sdl = pf_sdl.CreateWindow(caption, x + g_sdl.frame.left, y + g_sdl.frame.top, width, height,
                            SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_OPENGL);
  // Without OpenGL the window still opens; its device then cannot be made.
  if (!w->sdl)
    w->sdl = pf_sdl.CreateWindow(caption, x + g_sdl.frame.left, y + g_sdl.frame.top, width, height,
                                 SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
  if (!w->sdl) {
    delete w;
    return nullptr;
  }
  pf_sdl.SetWindowData(w->sdl, "pf", w);
  w->next = g_sdl.windows;
  g_sdl.windows = w;
  return w;
}

SDL_Window* pf_sdlWindowOf(PfWindow* window) { return window ? window->sdl : nullptr; }

void pf_sdlSetPicture(PfWindow* window, int32_t width, int32_t height) {
  if (!window) return;
  window->pictureW = width;
  window->pictureH = height;
  window->drawW = window->drawH = 0;
}

void pf_sdlSetDrawable(PfWindow* window, int32_t width, int32_t height) {
  if (!window) return;
  window->drawW = width;
  window->drawH = height;
}

// Mouse positions come in the window's points; the game reads them as pixels
// of its picture, which the present scaled into the drawable with bars
// around. Until a picture has been shown they pass unchanged.
static void toPicture(PfWindow* w, int32_t* x, int32_t* y) {
  if (!w || w->pictureW <= 0 || w->pictureH <= 0 || w->drawW <= 0 || w->drawH <= 0) return;
  // Points to pixels, by SDL's own figures (a high-density display has more
  // pixels than points; elsewhere they are one).
  int pointsW = 0, pointsH = 0, pixelsW = 0, pixelsH = 0;
  pf_sdl.GetWindowSize(w->sdl, &pointsW, &pointsH);
  pf_sdl.GL_GetDrawableSize(w->sdl, &pixelsW, &pixelsH);
  if (pointsW > 0 && pixelsW > 0 && pointsW != pixelsW) *x = static_cast<int32_t>(int64_t{*x} * pixelsW / pointsW);
  if (pointsH > 0 && pixelsH > 0 && pointsH != pixelsH) *y = static_cast<int32_t>(int64_t{*y} * pixelsH / pointsH);
  PF_gfxPictureFromArea(w->pictureW, w->pictureH, w->drawW, w->drawH, x, y);
}

static void sdl_destroy(PfWindow* window) {
  for (PfWindow** at = &g_sdl.windows; *at; at = &(*at)->next)
    if (*at == window) {
      *at = window->next;
      break;
    }
  pf_sdl.DestroyWindow(window->sdl);
  delete window;
}

static void sdl_show(PfWindow* window, int maximised) {
  // The largest size the window may take is its display mode's size, so
  // showing it at its largest is showing it as made.
  (void)maximised;
  pf_sdl.ShowWindow(window->sdl);
  pf_sdl.RaiseWindow(window->sdl);
  measureFrame(window->sdl);
}

static void sdl_setSizeLimits(PfWindow* window, int32_t maxWidth, int32_t maxHeight, int32_t minWidth,
                              int32_t minHeight) {
  if (maxWidth > 0 && maxHeight > 0) pf_sdl.SetWindowMaximumSize(window->sdl, maxWidth, maxHeight);
  if (minWidth > 0 && minHeight > 0) pf_sdl.SetWindowMinimumSize(window->sdl, minWidth, minHeight);
}

static void sdl_getClientSize(PfWindow* window, int32_t* width, int32_t* height) {
  int w = 0, h = 0;
  pf_sdl.GetWindowSize(window->sdl, &w, &h);
  *width = w;
  *height = h;
}

static void sdl_move(PfWindow* window, int32_t x, int32_t y, int32_t width, int32_t height) {
  pf_sdl.SetWindowSize(window->sdl, width, height);
  pf_sdl.SetWindowPosition(window->sdl, x + g_sdl.frame.left, y + g_sdl.frame.top);
}

static void sdl_getPosition(PfWindow* window, int32_t* x, int32_t* y) {
  int px = 0, py = 0;
  pf_sdl.GetWindowPosition(window->sdl, &px, &py);
  *x = px - g_sdl.frame.left;
  *y = py - g_sdl.frame.top;
}

static PfWindow* windowOf(uint32_t id) {
  SDL_Window* s = pf_sdl.GetWindowFromID(id);
  return s ? static_cast<PfWindow*>(pf_sdl.GetWindowData(s, "pf")) : nullptr;
}

static void pend(int32_t kind, PfWindow* window, int32_t a, int32_t b, int32_t c, int32_t d) {
  if (g_sdl.count == kPendingMax) return;
  g_sdl.pending[(g_sdl.head + g_sdl.count) % kPendingMax] = PfWindowEvent{kind, window, a, b, c, d};
  ++g_sdl.count;
}

// A full-screen window covers the display whatever size its picture has:
// when the display cannot take the back buffer's size, the window takes the
// display's and the present stretches the picture over it. That size is no
// new size of the game's picture, so it is not reported as a resize.
static bool fullScreen(PfWindow* w) { return (pf_sdl.GetWindowFlags(w->sdl) & SDL_WINDOW_FULLSCREEN) != 0; }

static void resizeEvent(PfWindow* w, int32_t state) {
  if (state != PF_SIZE_MINIMISED && fullScreen(w)) return;
  int32_t width, height;
  sdl_getClientSize(w, &width, &height);
  pend(PF_WEV_RESIZE, w, width, height, state, 0);
}

static int32_t modifiers() {
  SDL_Keymod m = pf_sdl.GetModState();
  return ((m & KMOD_SHIFT) ? PF_MOD_SHIFT : 0) | ((m & KMOD_CTRL) ? PF_MOD_CTRL : 0);
}

static int32_t buttonOf(uint8_t b) {
  switch (b) {
    case SDL_BUTTON_LEFT: return PF_BUTTON_LEFT;
    case SDL_BUTTON_RIGHT: return PF_BUTTON_RIGHT;
    case SDL_BUTTON_MIDDLE: return PF_BUTTON_MIDDLE;
    default: return -1;
  }
}

// Decodes the UTF-8 text of a text-input event into character events.
static void pendText(PfWindow* w, const char* text) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  while (*p) {
    uint32_t c = *p++;
    int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    if (more) c &= (0x3F >> more);
    for (; more && (*p & 0xC0) == 0x80; --more) c = (c << 6) | (*p++ & 0x3F);
    if (!more) pend(PF_WEV_CHAR, w, static_cast<int32_t>(c), 0, 0, 0);
  }
}

// Turns one SDL event into ours; events we do not use are skipped.
static void mapEvent(const SDL_Event& e) {
  switch (e.type) {
    case SDL_WINDOWEVENT: {
      PfWindow* w = windowOf(e.window.windowID);
      if (!w) return;
      switch (e.window.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED: {
          uint32_t flags = pf_sdl.GetWindowFlags(w->sdl);
          resizeEvent(w, (flags & SDL_WINDOW_MAXIMIZED) ? PF_SIZE_MAXIMISED : PF_SIZE_RESTORED);
          break;
        }
        case SDL_WINDOWEVENT_MINIMIZED: resizeEvent(w, PF_SIZE_MINIMISED); break;
        case SDL_WINDOWEVENT_MAXIMIZED: resizeEvent(w, PF_SIZE_MAXIMISED); break;
        case SDL_WINDOWEVENT_RESTORED: resizeEvent(w, PF_SIZE_RESTORED); break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          pend(PF_WEV_ACTIVATE, w, 1, 0, 0, 0);
          pend(PF_WEV_FOCUS, w, 0, 0, 0, 0);
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST: pend(PF_WEV_ACTIVATE, w, 0, 0, 0, 0); break;
        case SDL_WINDOWEVENT_CLOSE: pend(PF_WEV_CLOSE, w, 0, 0, 0, 0); break;
        case SDL_WINDOWEVENT_SHOWN: measureFrame(w->sdl); break;
        default: break;
      }
      break;
    }
    case SDL_QUIT:
      // The system asks the program to end (SIGTERM, SIGINT, the session
      // ending): the newest window is asked to close, as by its close box.
      pend(PF_WEV_CLOSE, g_sdl.windows, 0, 0, 0, 0);
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      pend(e.type == SDL_KEYDOWN ? PF_WEV_KEY_DOWN : PF_WEV_KEY_UP, windowOf(e.key.windowID),
           static_cast<int32_t>(e.key.keysym.scancode), e.key.repeat ? 1 : 0, 0, 0);
      break;
    case SDL_TEXTINPUT: pendText(windowOf(e.text.windowID), e.text.text); break;
    case SDL_MOUSEMOTION: {
      PfWindow* w = windowOf(e.motion.windowID);
      int32_t x = e.motion.x, y = e.motion.y;
      toPicture(w, &x, &y);
      pend(PF_WEV_MOUSE_MOVE, w, x, y, 0, 0);
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      int32_t b = buttonOf(e.button.button);
      if (b < 0) break;
      PfWindow* w = windowOf(e.button.windowID);
      int32_t x = e.button.x, y = e.button.y;
      toPicture(w, &x, &y);
      pend(e.type == SDL_MOUSEBUTTONDOWN ? PF_WEV_BUTTON_DOWN : PF_WEV_BUTTON_UP, w, b, modifiers(), x, y);
      break;
    }
    case SDL_DROPFILE:
    case SDL_DROPTEXT:
      // Switched off at start; should one slip through, its text is freed.
      pf_sdl.free(e.drop.file);
      break;
    default: break;
  }
}

static int sdl_pollEvent(PfWindowEvent* out) {
  if (!g_sdl.opened) return 0;
  SDL_Event e;
  while (g_sdl.count == 0 && pf_sdl.PollEvent(&e)) mapEvent(e);
  if (g_sdl.count == 0) return 0;
  *out = g_sdl.pending[g_sdl.head];
  g_sdl.head = (g_sdl.head + 1) % kPendingMax;
  --g_sdl.count;
  return 1;
}

static void sdl_showCursor(int show) { pf_sdl.ShowCursor(show ? SDL_ENABLE : SDL_DISABLE); }
static void sdl_warpCursor(int32_t x, int32_t y) { pf_sdl.WarpMouseGlobal(x, y); }

static void sdl_releaseCursorClip() {
  SDL_Window* grabbed = pf_sdl.GetGrabbedWindow();
  if (grabbed) pf_sdl.SetWindowGrab(grabbed, SDL_FALSE);
}

static void sdl_acceptFiles(PfWindow*, int accept) {
  pf_sdl.EventState(SDL_DROPFILE, accept ? SDL_ENABLE : SDL_DISABLE);
  pf_sdl.EventState(SDL_DROPTEXT, accept ? SDL_ENABLE : SDL_DISABLE);
}

const PfWindowDriver PF_sdlWindow = {
    "sdl",          sdl_messageBox,     sdl_open,          sdl_close,          sdl_getScreenSize,
    sdl_getWorkArea, sdl_getCaptionHeight, sdl_getFrame,   sdl_create,         sdl_destroy,
    sdl_show,       sdl_setSizeLimits,  sdl_getClientSize, sdl_pollEvent,      sdl_showCursor,
    sdl_warpCursor, sdl_releaseCursorClip, sdl_acceptFiles, sdl_move, sdl_getPosition,
};
