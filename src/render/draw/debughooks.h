// The renderer's debug hooks in the shell: debug text (draws nothing), debug
// boxes (filled rectangles in immediate mode, buffer set 1) and debug pages.
// Coordinates are pixels of a 640 x 480 reference screen.
#pragma once
#include <cstdint>

enum { HX_DEBUGPAGE_FIELDS = 32 };

// Field kinds of a debug page.
enum : int32_t {
  HX_DEBUGFIELD_ONOFF = 1,
  HX_DEBUGFIELD_INT = 2,    // 2, 3 and 4 print the int at the value
  HX_DEBUGFIELD_NAMED = 5,  // the name table's entry at the int at the value
  HX_DEBUGFIELD_FLOAT = 6,  // 6 and 7 print the float at the value
  HX_DEBUGFIELD_DRAW = 8,   // the field's draw callback
};

struct HX_DEBUGFIELD {
  int32_t kind;
  const char* name;
  void* value;
  const char* const* names;  // kind 5
  void (*draw)(void* value, int32_t one, int32_t x, int32_t y);  // kind 8
  uintptr_t spare[3];
};

struct HX_DEBUGPAGE {
  const char* title;
  float x, y;
  uint32_t background;
  int32_t selected, rows;
  HX_DEBUGFIELD fields[HX_DEBUGPAGE_FIELDS];
};

// Reference-screen pixels to clip space: (0, 0) top left, (640, 480) bottom
// right.
float hx_debugClipX(float x);
float hx_debugClipY(float y);

// Hook 3: the DebugTextHook record; draws nothing.
int hx_debugTextHook(void* record);
// Hook 4: the DebugBoxHook record.
int HX_debugBox(void* record);
// Hook 6: the DebugPanelHook record whose panel is an HX_DEBUGPAGE; 1 also
// for a null page.
int HX_debugPageDraw(void* record);
