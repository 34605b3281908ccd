#include "platform/window.h"

#include <cstdio>
#include <cstring>

static const PfWindowDriver* g_window = &PF_headlessWindow;

int PF_selectBackend(const char* name) {
  if (!name) return 0;
  if (std::strcmp(name, "headless") == 0) {
    g_window = &PF_headlessWindow;
    return 1;
  }
#if defined(EMBER_HAVE_SDL)
  if (std::strcmp(name, "sdl") == 0) {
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
