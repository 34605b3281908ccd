// Segment switches: helpers with a player-only box of their own ("%sBox");
// a player walking in runs the switch's exit event, then the current segment
// is left and the destination (another segment, or another level) activated
// over eight frames behind the quick-loading screen. The same switch is the
// arrival point: its script fields give each player's start offset and
// facing, which beSetPlayerStart applies. IV_locActivate starts a switch
// without a box.
#pragma once
#include <cstdint>

#include "shell/core/maths.h"

struct EntityRec;

enum : int32_t {
  TP_TYPE_CODE = 14,
  TP_STEPS = 8,         // frames a switch takes
  TP_NAME_CHARS = 32,   // each name of the request, its end included
};

#define IV_LOC_ACTIVATE "IV_locActivate"
#define IV_CHANGING_SEG "IV_CHANGING_SEG"
#define TP_QUICK_LOADING "BEQuickLoading"

// The module-wide request, for tests: steps (0 idle, 8 running), frames
// done, the level-change word and the destination and current names.
struct TpRequestView {
  int32_t steps;
  int32_t frame;
  int32_t levelChange;
  const char* message;
  const char* dest[4];     // world, level, segment, start point
  const char* current[3];  // world, level, segment
  const char* exitPoint;
  int32_t screenShown;
};
TpRequestView TP_request();

// The facing angle (radians) of player index 0..3 on the switch: faceAngle
// with the player's suffix, falling back to faceAngle for 1..3; 0 when missing.
float TP_getFaceAngle(EntityRec* segmentSwitch, int32_t player);
// The box entry (what the box's message runs), with the entering entity.
void TP_boxEntry(EntityRec* segmentSwitch, EntityRec* entity);
// The switch's event-stopped word (entity.eventStopped); its matrix is its own.
void TP_setEventStopped(EntityRec* segmentSwitch, int32_t value);
MTX* TP_attachedMatrix(EntityRec* segmentSwitch);
// A switch under way whose destination could not be loaded goes back to the
// segment it left, the players arriving at the switch they went through:
// true when that return was sent. False without a switch under way, or when
// the return itself could not be loaded (the request is then dropped).
bool TP_returnAfterFailure();

void HELPER_registerSwitches();
void HELPER_shutdownSwitches();
void HELPER_clearSwitches();
