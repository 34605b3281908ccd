// The SDL library, opened when the SDL backend is first chosen rather than
// when the program starts: a run that never uses it (headless, tests, tools)
// does not pay for loading it and its dozens of dependent libraries. The
// backend's code calls SDL through `pf_sdl`, filled from the library once.
#pragma once
#include <SDL.h>

// Every SDL function the backend calls.
#define PF_SDL_FUNCTIONS(X) X(CloseAudioDevice) X(CreateWindow) X(DestroyWindow) X(EventState) \
  X(GameControllerClose) X(GameControllerGetAxis) X(GameControllerGetButton) X(GameControllerGetJoystick) \
  X(GameControllerHasAxis) X(GameControllerName) X(GameControllerOpen) X(GameControllerUpdate) \
  X(GetCurrentVideoDriver) X(GetDesktopDisplayMode) X(GetDisplayUsableBounds) X(GetGrabbedWindow) \
  X(GetKeyboardFocus) X(GetKeyboardState) X(GetModState) X(GetScancodeName) X(GetTicks) X(GetWindowBordersSize) \
  X(GetWindowData) X(GetWindowFlags) X(GetWindowID) X(GL_CreateContext) X(GL_DeleteContext) X(GL_GetDrawableSize) \
  X(GL_GetProcAddress) X(GL_MakeCurrent) X(GL_SetAttribute) X(GL_SetSwapInterval) X(GL_SwapWindow) X(GetError) \
  X(SetWindowFullscreen) X(GetWindowFromID) X(GetWindowPosition) X(GetWindowSize) X(HapticClose) X(HapticDestroyEffect) \
  X(HapticNewEffect) X(HapticOpenFromJoystick) X(HapticQuery) X(HapticRumbleInit) X(HapticRumblePlay) \
  X(HapticRumbleStop) X(HapticRumbleSupported) X(HapticRunEffect) X(HapticStopAll) X(HapticStopEffect) \
  X(InitSubSystem) X(IsGameController) X(JoystickClose) X(JoystickGetAttached) X(JoystickGetAxis) \
  X(JoystickGetButton) X(JoystickGetHat) X(JoystickGetType) X(JoystickHasRumble) X(JoystickIsHaptic) X(JoystickName) \
  X(JoystickNumAxes) X(JoystickNumButtons) X(JoystickNumHats) X(JoystickOpen) X(JoystickRumble) X(NumJoysticks) \
  X(OpenAudioDevice) X(PauseAudioDevice) X(PollEvent) X(PumpEvents) X(PushEvent) X(QuitSubSystem) X(RaiseWindow) X(SetHint) \
  X(SetWindowData) X(SetWindowGrab) X(SetWindowMaximumSize) X(SetWindowMinimumSize) X(SetWindowPosition) X(SetWindowSize) X(ShowCursor) \
  X(ShowSimpleMessageBox) X(ShowWindow) X(WarpMouseGlobal) X(WasInit) X(free) X(strcmp)

struct PfSdlApi {
#define PF_SDL_FIELD(name) decltype(&::SDL_##name) name;
  PF_SDL_FUNCTIONS(PF_SDL_FIELD)
#undef PF_SDL_FIELD
};

extern PfSdlApi pf_sdl;

// Opens the library and finds its functions, once; answers 1 when every one
// is there (then `pf_sdl` may be used), 0 otherwise, then and on every later
// call.
int pf_sdlLoad();

struct PfWindow;
// The SDL window of one of the backend's windows.
SDL_Window* pf_sdlWindowOf(PfWindow* window);
// What a window shows, so that mouse positions over it map back to the
// game's picture through the fit the present used: the device's back-buffer
// size (0 x 0 while it has no device: positions pass unchanged) and the
// drawable's size at the last present.
void pf_sdlSetPicture(PfWindow* window, int32_t width, int32_t height);
void pf_sdlSetDrawable(PfWindow* window, int32_t width, int32_t height);
