// The window concern of the platform layer. Each backend fills one driver
// record; the layer above calls the PF_* functions, never a backend directly.
#pragma once

// Message box kinds.
enum { PF_BOX_WARNING = 1 };

struct PfWindowDriver {
  const char* name;
  // Shows a modal message box and returns when it is closed. The text is
  // always also written to stderr by the caller.
  void (*messageBox)(const char* title, const char* text, int kind);
};

// Backends in the order they are tried; "headless" is always present.
extern const PfWindowDriver PF_headlessWindow;
#if defined(EMBER_HAVE_SDL)
extern const PfWindowDriver PF_sdlWindow;
#endif

// Chooses the backend by name ("headless", "sdl"); answers 1 when it exists.
// Until a backend is chosen the headless one is used.
int PF_selectBackend(const char* name);
const char* PF_backendName();

// Shows a message box through the current backend; the text also goes to stderr.
void PF_messageBox(const char* title, const char* text, int kind);
