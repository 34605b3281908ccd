// Interface objects: what a screen draws. An object has an id of four packed
// characters, a position on the 640 x 480 virtual screen, a state (0 normal,
// 1 highlighted, 2 selected) with a colour set of four corners for each
// state plus the shown colours that are drawn, a priority (the sort key of
// its batches) and up to seven operations of its type, each called with the
// type's data. Main thread only.
#pragma once
#include <cstdint>

struct UiScreen;

// Four characters, the first in the most significant byte ('menu', 'FADE').
typedef uint32_t UiObjectId;
constexpr UiObjectId UI_objectId(const char (&id)[5]) {
  return static_cast<UiObjectId>(static_cast<uint8_t>(id[0])) << 24 |
         static_cast<UiObjectId>(static_cast<uint8_t>(id[1])) << 16 |
         static_cast<UiObjectId>(static_cast<uint8_t>(id[2])) << 8 | static_cast<uint8_t>(id[3]);
}

enum : int32_t {
  UI_STATE_NORMAL = 0,
  UI_STATE_HIGHLIGHTED = 1,
  UI_STATE_SELECTED = 2,
  UI_STATE_CURRENT = 3,    // UI_setObjectColour: the current state
  UI_COLOURS_SHOWN = 3,    // colour set of the shown colours
  UI_CORNERS_ALL = 4,      // UI_setObjectColour: every corner
  UI_DEFAULT_PRIORITY = 200,
};

// Corners in the order top-left, top-right, bottom-left, bottom-right.
typedef float UiCornerColours[4][4];

struct UiObject {
  UiObject* next;  // in its screen's (or group's) list
  int32_t type;    // 0 shape, 1 text, 5 list, 9 model, 10 radial gauge, 12 bar, 13 effect, 14 group
  UiObjectId id;
  void* data;      // the type's record, owned by the object (MEM_free)
  int32_t visible;
  int32_t temporary;  // freed as its screen is left
  int32_t state;
  float x, y;
  UiCornerColours colours[4];  // states 0 to 2, then the shown colours
  int32_t depthTest;
  int32_t priority;
  UiScreen* owner;
  void (*draw)(void* data);
  void (*destroy)(void* data);  // before the data is freed
  void (*onState1)(void* data, int32_t entering);
  void (*onState0)(void* data, int32_t entering);
  void (*onState2)(void* data, int32_t entering);
  void (*show)(void* data);
  void (*hide)(void* data);
  UiObject* freeNext;  // temporary objects removed during a frame pass, freed after it
};

// A new invisible object of type 0 without data: depth test 1, priority 200,
// every colour 0. Null when out of memory.
UiObject* UI_createObject(UiObjectId id);
// Appends to the screen's list with its owner and temporary flag.
void UI_addObject(UiScreen* screen, UiObject* object, int32_t temporary);
// Unlinks the object and clears its owner. A temporary object also has its
// shown-colour blends stopped, destroy called and its data and itself freed
// (after the frame pass when the pass is running); a permanent one stays.
void UI_removeObject(UiScreen* screen, UiObject* object);
// The first object of the screen with the id, null when none.
UiObject* UI_findObject(UiObjectId id, UiScreen* screen);

void UI_showObject(UiObject* object);
void UI_hideObject(UiObject* object);
void UI_setObjectVisible(UiObject* object, int32_t visible);
int32_t UI_isObjectVisible(const UiObject* object);
void UI_showScreenObjects(UiScreen* screen);
void UI_hideScreenObjects(UiScreen* screen);

// 3 or the current state does nothing. The current state's callback gets
// (data, 0), the new one's (data, 1); each shown corner then blends on the
// millisecond clock toward the new state's colour: 200 ms once for states 0
// and 2, 1000 ms repeating through the pulse curve (1, 0, 1) for state 1.
void UI_setObjectState(UiObject* object, int32_t state);
// Back to state 0 at once: the state callbacks as UI_setObjectState when the
// state changes, then the shown colours' blend (or pulse) stopped and the
// state-0 colours shown.
void UI_resetObjectState(UiObject* object);
void UI_setObjectPos(UiObject* object, float x, float y);
void UI_getObjectPos(const UiObject* object, float* x, float* y);
// State 0 to 2, or 3 for the current state; corner 0 to 3, or 4 for all.
// When the state is the current one the shown colours take the state's
// corners at once.
void UI_setObjectColour(UiObject* object, float r, float g, float b, float a, int32_t state, int32_t corner);
// The same, but the shown colours follow only for state 0 while the current
// state is 0.
void UI_setObjectBaseColour(UiObject* object, float r, float g, float b, float a, int32_t state, int32_t corner);
void UI_setObjectDepthTest(UiObject* object, int32_t flag);
// Stores priority + the priority base.
void UI_setObjectPriority(UiObject* object, int32_t priority);
void UI_setPriorityBase(int32_t base);

// Module state: priority base 0, no pass running, nothing waiting.
void ui_objectsClear();
// The frame pass brackets its walks with these: objects removed meanwhile
// are freed at the end.
void ui_passBegin();
void ui_passEnd();
// 1 while a frame pass runs.
int32_t ui_passRunning();
// Stops the shown-colour blends, calls destroy and frees data and object.
void ui_freeObject(UiObject* object);
// Calls the draw operation of every visible object of a list, in order; an
// object removed by a draw is skipped and the walk keeps its place.
void ui_drawObjects(UiScreen* screen);
