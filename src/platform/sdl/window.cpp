#include "platform/window.h"

#include <SDL.h>

static void sdl_messageBox(const char* title, const char* text, int) {
  SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_WARNING, title, text, nullptr);
}

const PfWindowDriver PF_sdlWindow = {
    "sdl",
    sdl_messageBox,
};
