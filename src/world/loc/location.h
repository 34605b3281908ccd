// The location layer: the hierarchy of game, world, level and segment
// locations that the game script describes.
//
// The first step of the hierarchy is always the root location "Game"; below
// it come up to three further steps whose type names the game script
// chooses. Each loaded location has a LocationBlock (its state, names,
// script folders and saved entity chains). Locations change state only
// through the command messages below: a checker copies each command into a
// deferred call queue, and BE_flushDeferred (once per frame, from the game
// main) carries the queue out.
//
// Names that commands carry enter script statements and global names
// (`be<name>SegmentInfo`), so they are checked before they are queued:
// location names must be identifiers of at most 31 characters, start
// teleports texts of at most 31 characters without quotes, backslashes or
// control characters. A command carrying another name is refused with a
// debug line.
//
// Main thread only.
#pragma once
#include <cstdint>

#include "shell/core/hookslots.h"

struct EntityClassDef;
struct EntityList;
struct EntityRec;
struct LocationBlock;

enum {
  BE_MAX_STEPS = 4,
  BE_MAX_LISTS = 8,
  BE_NAME_CHARS = 32,     // step names, info name, start teleport, type names
  BE_FOLDER_CHARS = 256,  // step folders, map, path macro values
  BE_SYNCMSG_CHARS = 64,
  BE_TYPE_CHARS = 64,
  BE_QUEUE_SIZE = 32,
  BE_TEXT_CHARS = 128,  // copied command texts (127 kept)
  BE_LEVEL_SLOTS = 8,
};

// Location states.
enum : uint32_t {
  BE_STATE_NOT_LOADED = 0,
  BE_STATE_ACTIVE = 1,
  BE_STATE_DORMANT = 2,
  BE_STATE_STREAMING = 3,
  BE_STATE_STREAM_DONE = 4,
};

// Location flags.
enum : uint32_t {
  BE_LOC_ROOT = 0x1,
  BE_LOC_LEAF = 0x2,
  BE_LOC_LOCKED = 0x4,
};

struct BeLevelRequest;

// The level-switch poll (BeConfig::levelSwitch) as the layer keeps it.
typedef int (*BeLevelSwitchCallback)(LocationBlock* current, void* userData, BeLevelRequest* request);

// One physical entity list the layer creates at enter.
struct BeListDesc {
  const char* name;  // also the name of its class
  int32_t physicalIndex;
  int32_t initialCount;
  int32_t growCount;
  int32_t recordSize;
  EntityList* list;      // filled in by the layer
  EntityClassDef* cls;   // filled in by the layer
};

// The configuration the game hands to BE_init (copied), its data fields and
// its callbacks (the slots) in one list, in their order. A
// callback the game leaves empty gets the layer's own answer at BE_init
// (see BE_fillCallbacks); only an empty level-switch poll stays empty.
#define BE_CONFIG_FIELDS(X, D)                                                                       \
  D(const char*, gameScript, )                                                                       \
  /* Nonzero for success; empty: success. */                                                         \
  X(int, enter, (LocationBlock* root, void* userData))                                               \
  /* Nonzero for success; empty: success. */                                                         \
  X(int, leave, ())                                                                                  \
  D(uintptr_t, unused4, )                                                                            \
  /* Hierarchy steps 1 and 2, when their state is not "Active" (a leaf has its own). */              \
  X(int, step1Activate, (LocationBlock* block, void* userData))                                      \
  X(int, step2Activate, (LocationBlock* block, void* userData))                                      \
  /* Answers the block's new state; empty: Active. */                                                \
  X(int, leafActivate, (LocationBlock* block, void* userData))                                       \
  D(uintptr_t, unused8, [3])                                                                         \
  /* Answers the block's new state; empty: Not Loaded. */                                            \
  X(int, leafFree, (LocationBlock* block, void* userData))                                           \
  D(uintptr_t, unused12, [2])                                                                        \
  /* Polled after a level switch until it answers 0 (done); it makes the switch. Empty: the layer */ \
  /* switches at once, so this slot is never filled with a default. */                               \
  X(int, levelSwitch, (LocationBlock* current, void* userData, BeLevelRequest* request))             \
  /* Answers the block's new state; empty: Dormant. */                                               \
  X(int, leafDormant, (LocationBlock* block, void* userData))                                        \
  X(int, entitySwitch, (LocationBlock* from, void* fromData, LocationBlock* to, void* toData))       \
  /* 0 unload, 1 not yet, 2 done; empty: unload. */                                                  \
  X(int, stream, (LocationBlock* block, void* userData))                                             \
  D(int32_t, userDataSize, )                                                                         \
  /* Nonzero: the layer manages the physical lists. */                                               \
  D(int32_t, entityLists, )                                                                          \
  D(int32_t, classCapacity, )                                                                        \
  D(int32_t, pushDataSize, )                                                                         \
  X(int, push, (LocationBlock* current, void* data))                                                 \
  X(int, pop, (LocationBlock* current, void* data))                                                  \
  /* At most 8. */                                                                                   \
  D(int32_t, listCount, )                                                                            \
  D(BeListDesc, lists, [BE_MAX_LISTS])                                                               \
  /* Told when an activation could not load its location (the location that was current has been */  \
  /* made dormant by then), so that the game can go back to where it was or leave the level: its */  \
  /* world, level and location names (empty for none). */                                            \
  X(void, notLoaded, (const char* world, const char* level, const char* location))

struct BeConfig {
  BE_CONFIG_FIELDS(HOOK_SLOT, HOOK_FIELD)
};
HOOK_TABLE(BeConfig, BE_CONFIG_FIELDS(HOOK_ROW, HOOK_FIELD_SKIP))

struct LocationBlock {
  uint32_t state;
  uint32_t flags;
  char stepNames[BE_MAX_STEPS][BE_NAME_CHARS];
  char stepFolders[BE_MAX_STEPS][BE_FOLDER_CHARS];
  char infoName[BE_NAME_CHARS];
  char startTP[BE_NAME_CHARS];
  char map[BE_FOLDER_CHARS];
  char frameSyncMsg[BE_SYNCMSG_CHARS];
  EntityRec* chains[BE_MAX_LISTS];
  char segmentType[BE_TYPE_CHARS];
  // The user data follows.
};

// The request a level-switch callback receives; it frees it (MEM_free) when
// it is done.
struct BeLevelRequest {
  char target[BE_MAX_STEPS][BE_NAME_CHARS];    // "Game" and the three target names
  char previous[BE_MAX_STEPS][BE_NAME_CHARS];  // "Game" and the names that were current
  char startTP[BE_NAME_CHARS];
};

// The origin the next location command sent takes, for the line that names
// a location it asks for that cannot be found, when no script sends it (a
// segment switch asks for its destination from native code): the script
// file (`line` 0: the file alone) and who asks ("the segment switch
// \"TP1\""). A command a script sends takes the script's file and line.
void BE_setRequestOrigin(const char* path, int32_t line, const char* who);
// Where the start point of the last activation was given: the script file
// and line that sent the command (line 0: the file alone) and who asked; 0
// when unknown.
int BE_getStartOrigin(char* path, int32_t size, int32_t* line, char* who, int32_t whoSize);
// The script file of the location's deepest step, as its parent's list
// names it; empty when it has none.
void BE_getLocScriptPath(const LocationBlock* block, char* out, int32_t size);

// Commands.
#define BE_ENTER "BE_enter"
#define BE_LEAVE "BE_leave"
#define BE_LOC_ACTIVATE "BE_locActivate"
#define BE_LOC_FREE "BE_locFree"
#define BE_LOC_DORMANT "BE_locDormant"
#define BE_LOC_STREAM "BE_locStream"
#define BE_LEVEL_ACTIVATE "BE_levelActivate"
#define BE_LOCK "BE_lock"
#define BE_UNLOCK "BE_unlock"
#define BE_LOC_FLUSH "BE_locFlush"
#define BE_LOC_FLUSH_SYNC "BE_locFlushSync"
#define BE_FORCE_FLUSH "BE_forceFlush"
#define BE_FORCE_RELOAD "BE_forceReload"
#define BE_LOC_RESTART "BE_locRestart"
#define BE_LOC_RESTART_TP "BE_locRestartTP"
#define BE_LOC_RESET_ENTITIES "BE_locResetEntities"
#define BE_LOC_PUSH "BE_locPush"
#define BE_LOC_POP "BE_locPop"
#define BE_MOD_LOAD "BE_modLoad"
#define BE_MOD_SET "BE_modSet"
// Hooks.
#define BE_HOOK_ACTIVATE_LUA "BE_HOOK_ACTIVATE_LUA"
#define BE_HOOK_FREE_LUA "BE_HOOK_FREE_LUA"
#define BE_HOOK_DORMANT_LUA "BE_HOOK_DORMANT_LUA"
#define BE_HOOK_REMOVE_LUA "BE_HOOK_REMOVE_LUA"
#define BE_HOOK_ACTIVATE "BE_HOOK_ACTIVATE"
#define BE_HOOK_FREE "BE_HOOK_FREE"
#define BE_HOOK_DORMANT "BE_HOOK_DORMANT"
#define BE_HOOK_REMOVE "BE_HOOK_REMOVE"
#define BE_HOOK_RESTART "BE_HOOK_RESTART"
#define BE_HOOK_RESTART_PRE_UPDATE "BE_HOOK_RESTART_PRE_UPDATE"
// Entity copies.
#define BE_COPY_ENT "BE_copyEnt"
#define BE_COPY_ENT_BY_NAME "BE_copyEntByName"
#define BE_COPY_ENT_LIST "BE_copyEntList"
#define BE_COPY_ENT_LIST_BY_NAME "BE_copyEntListByName"
#define BE_COPY_ENT_CALLBACK "BE_copyEntCallback"

// A code hook's callback; a copy callback.
typedef void (*BeHookCallback)(LocationBlock* block, void* userData);
typedef void (*BeCopyCallback)(LocationBlock* to, void* unused, EntityRec** copied, uintptr_t data);

// Life cycle.
void BE_init(const BeConfig* config);
void BE_shutdown();
// Puts the layer's own answer into each empty callback of `config` (BE_init
// does so on its copy): success for enter and leave, Active, Not Loaded and
// Dormant for the leaf's activate, free and dormant, nothing done for the
// rest; the level-switch poll stays empty.
void BE_fillCallbacks(BeConfig* config);
// The configuration BE_init copied, its empty callbacks filled.
const BeConfig* BE_getConfig();

// The current location; none until the layer has been entered.
LocationBlock* BE_getCurrentLoc();
void* BE_locUserData(LocationBlock* block);
void BE_getGameLoc(LocationBlock** block, void** userData);
// Step name i of the current location, null without one.
const char* BE_getLocStepName(int32_t i);
// From *index on, the next block whose names are "Game" and the given ones
// (exact; null matches anything); advances the index. 0 at the end.
int BE_iterLocBlocks(const char* name1, const char* name2, const char* name3, int32_t* index,
                     LocationBlock** block, void** userData);
// The block of exactly these names, Not Loaded ones included.
int BE_findLocBlock(LocationBlock** block, void** userData, const char* name1, const char* name2,
                    const char* name3);
// "be<leaf><info>Info" for a leaf, "be<info>Info" otherwise (BE_NAME_CHARS * 3).
void BE_getLocInfoName(const LocationBlock* block, char* out);
void BE_runGlobalScripts();
void BE_debugListLocs();
void BE_pushPathEnv();
void BE_popPathEnv();

// Runs the queued commands (and those queued meanwhile), then polls the
// level-switch slots.
void BE_flushDeferred();
// Whether a change of location is asked or under way: an activation or a
// restart queued for the next flush, or a level switch still polled.
int BE_isLocationChanging();
// The entity upkeep of a location.
void BE_swapEntityLists(LocationBlock* block);
// Empties the location stack.
void BE_resetLocStack();

EntityList* BE_getEntityList(int32_t physicalIndex);
// Moves the entity into the location's saved chain and sends ET_TELEPORT; 0
// when it was not in its source chain.
int BE_teleportEntity(EntityRec* e, LocationBlock* to);

// 1 when the text may be a location name: an identifier of at most 31
// characters (names enter statements and global names).
int BE_isLocationName(const char* text);

// Fills the current-location slot of the scripted events' hook record.
void BE_installSeHooks();
