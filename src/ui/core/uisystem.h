// The interface system: the registered screens (splashes, menus, HUD,
// overlays), the switching between them, and the frame pass that runs the
// current screen's update function and draws the visible objects of the
// current screen, the shown overlay and the root screen into the interface
// render context. Everything lies on a virtual screen of 640 x 480 units
// seen by a fixed camera. The module also keeps the interface sound bank,
// the menu input function and the script library UI. Main thread only.
#pragma once
#include <cstdint>

struct HX_CAMERA;
struct HX_LIGHT;
struct HxPeEngine;
struct HxPeGroup;
struct SoundBank;
struct UiObject;

enum { UI_SCREEN_NAME_SIZE = 256 };

typedef void (*UiScreenFn)(struct UiScreen* screen);
typedef void (*UiUpdateFn)(struct UiScreen* screen, int32_t modal);
typedef uint32_t (*UiInputFn)();

struct UiScreen {
  UiObject* objects;  // in the order added
  UiScreenFn enter;   // once as it becomes current, inside the frame pass
  UiScreenFn exit;    // once as it stops being current
  UiUpdateFn update;  // every frame while current; modal 1 while a modal overlay is shown
  char name[UI_SCREEN_NAME_SIZE];  // upper-cased, at most 255 characters
  void* overlay;      // the overlay the screen belongs to (freed with it), else null
};

typedef void (*UiResultFn)(int32_t result);

// The overlay state, kept by the overlays (their own module) and cleared with
// the system. The frame pass reads the screen of an overlay being closed,
// the screen of the overlay shown, the current and the remembered overlay,
// and whether the shown one is modal.
struct UiOverlaySlots {
  UiScreen* closing;
  UiScreen* shown;
  void* current;
  void* returnTo;
  int32_t modal;
  void* first;          // the registered overlays, in registration order
  int32_t locked;
  UiResultFn function;  // of the current overlay
  int32_t result;       // 0 none, 1 first answer, 2 second answer
  UiResultFn returnFunction;
  int32_t returnModal;
  void* pending;        // the latest request while locked
  UiResultFn pendingFunction;
  int32_t pendingModal;
};

// Clears the system, makes the screen table, the interface camera and two
// lights (inside the render scene), the pulse curve, and keeps the bank.
void UI_init(int32_t scene, SoundBank* bank);
// The root screen, 640 x 480, textured layout shapes, the library UI and
// UI_frameUpdate on the frame sync.
void UI_start();
// Removes the handler, leaves the current screen (exit once), frees every
// registered screen, the root screen and all their objects once, releases
// the bank, the camera and the lights.
void UI_shutdown();
void UI_setLightColour(float r, float g, float b);

// The new screen; the name is copied upper-cased. The table grows as needed.
UiScreen* UI_registerScreen(const char* name, UiScreenFn enter, UiScreenFn exit, UiUpdateFn update);
UiScreen* UI_findScreen(const char* name);
// Requests a change, done by the next frame pass: the screen, or null when
// no screen has the name (nothing changes). "NULL" or null: no screen.
UiScreen* UI_gotoScreen(const char* name);
void UI_gotoPreviousScreen();
UiScreen* UI_getCurrentScreen();
UiScreen* UI_getRootScreen();
// Frees the screen's temporary objects, calls its exit function and purges
// unreferenced materials and textures.
void UI_leaveScreen(UiScreen* screen);
// Makes the interface render context current.
void UI_selectContext();
// The pass, once per frame sync.
void UI_frameUpdate();

void UI_setInputFunc(UiInputFn fn);
// 1 when the menu action (0 confirm, 1 back, 2 up, 3 down, 4 left, 5 right,
// 6 single button, 7 back key, 8 any button) happened this frame.
int32_t UI_menuInput(int32_t action);
// Plays a cue of the interface bank as a 2-D sound; nothing without a bank.
void UI_playSound(const char* cue);
void UI_setEffectEngine(HxPeEngine* engine);
// Loads a particle effect file into the effect engine; null without one.
HxPeGroup* UI_loadEffects(const char* file);

// Internal to the interface area.
UiOverlaySlots* ui_overlaySlots();
struct InterpolatorTable* ui_pulseCurve();
HX_CAMERA* ui_camera();
int32_t ui_scene();
HxPeEngine* ui_effectEngine();
HX_LIGHT* ui_light(int32_t i);
int32_t ui_texturedShapes();
