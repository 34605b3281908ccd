// The challenge briefing "CHALINFO": the challenge's title, up to three
// objective lines and three modifiers, and turning 3-D models of the enemy
// types to kill (at most five) and of the breakable types to break (at most
// five), each above a glow. The challenge code fills it through its text
// function as the screen is entered. Main thread only.
#pragma once
#include <cstdint>

#include "shell/core/hookslots.h"

struct EntityRec;
struct UiScreen;

enum {
  CHALINFO_MAX_ENEMIES = 5,
  CHALINFO_MAX_GROUP_MODELS = 5,
  CHALINFO_MAX_LINES = 3,
  CHALINFO_MAX_MODIFIERS = 3,
  CHALINFO_ROWS = 8,
};

// The ids of the briefing's models: the n-th enemy and group model.
enum : uint32_t { CHALINFO_ENEMY_ID = 0x03000000u, CHALINFO_GROUP_ID = 0x0C000000u, CHALINFO_TEXT_ID = 0x0F000000u };

// The walk over a group's members and the breakable type of a member (-1
// for a member that is not a breakable); the tests replace them.
// SCREEN_setChalInfoOps(null) restores the real ones; an empty slot takes
// the real one.
#define CHALINFO_OPS_SLOTS(X)                                                                       \
  X(void, forEachMember, (EntityRec * group, int (*fn)(EntityRec* member, void* user), void* user)) \
  X(int32_t, breakableType, (EntityRec * member))

struct ChalInfoOps {
  CHALINFO_OPS_SLOTS(HOOK_SLOT)
};
HOOK_TABLE(ChalInfoOps, CHALINFO_OPS_SLOTS(HOOK_ROW))
void SCREEN_setChalInfoOps(const ChalInfoOps* ops);
// The calls in use.
const ChalInfoOps* SCREEN_chalInfoOps();

UiScreen* SCREEN_registerChalInfo();
void SCREEN_chalInfoEnter(UiScreen* screen);
void SCREEN_chalInfoUpdate(UiScreen* screen, int32_t modal);
void SCREEN_chalInfoExit(UiScreen* screen);

// The function the screen calls on entering to fill itself.
void SCREEN_setChalInfoTextFn(void (*fn)());
// 'NAME' becomes the string of the id formatted with the number (a string
// whose conversions are not one integer is shown as written).
void SCREEN_chalInfoSetTitle(int32_t stringId, int32_t number);
// A model of the enemy type in its look, playing its attack once and then
// idling; a type whose model or animations are missing adds nothing.
void SCREEN_chalInfoAddEnemy(int32_t type, int32_t look);
// A model of each breakable type among the group's members, each type once.
void SCREEN_chalInfoAddGroup(EntityRec* group);
// The next objective line, a copy of the text.
void SCREEN_chalInfoAddLine(const char16_t* text);
// A modifier: the first is the modifier text, each further one is appended
// after ", " (the text is never read as a format).
void SCREEN_chalInfoAddModifier(const char16_t* text);

// Calls visit with every string id of the info screen's rows, for the check
// that each language has them all.
void SCREEN_chalInfoStringIds(void (*visit)(int32_t id, void* user), void* user);
