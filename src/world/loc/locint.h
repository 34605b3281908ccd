// The location layer's shared state and the helpers its modules share
// (location.cpp, loccmd.cpp, locstack.cpp, lochook.cpp, loccopy.cpp).
#pragma once
#include <cstdarg>
#include <cstdint>

#include "shell/msg/msg.h"
#include "world/loc/location.h"

struct BLOCKLIST;

// A full name set: "Game" and the names at each further step; an empty text
// is an absent name.
struct BeNames {
  char n[BE_MAX_STEPS][BE_NAME_CHARS];
};

typedef int (*BeCommandFn)(const char* message, MsgWord* args);

// Where a queued command came from, for the line that names a location it
// asks for that cannot be found: the script file and line that sent it
// (line 0: the file alone; an empty path: unknown) and who sent it.
struct BeOrigin {
  char path[BE_FOLDER_CHARS];
  int32_t line;
  char who[BE_TEXT_CHARS];
};

// One queued command.
struct BeDeferredCall {
  const char* message;
  int32_t argCount;  // 0, 1, 3 or 4
  BeCommandFn handler;
  MsgWord args[4];
  char texts[4][BE_TEXT_CHARS];
  BeOrigin origin;  // who asked for it
};

struct BeLevelSlot {
  BeLevelSwitchCallback callback;
  BeLevelRequest* request;
  BeOrigin origin;  // of the command that asked for the level change
};

enum : uint32_t {
  BE_F_INITIALISED = 0x1,
  BE_F_ENTERED = 0x4,
  BE_F_FORCE_FLUSH = 0x8,
  BE_F_FORCE_RELOAD = 0x10,
};

enum { BE_PATH_MACROS = 6, BE_PATH_SETS = 4 };

struct BeState {
  uint32_t flags;
  uint32_t userDataSize;
  uint32_t blockSize;
  BLOCKLIST* blocks;
  BeConfig config;
  int32_t steps;
  char stepTypes[BE_MAX_STEPS][BE_NAME_CHARS];
  LocationBlock* current;
  void* currentData;
  LocationBlock* root;
  void* rootData;
  LocationBlock* lastLoaded;
  int32_t pathTop;  // saved sets in use minus one; deeper pushes are counted only
  char pathSaved[BE_PATH_SETS][BE_PATH_MACROS][BE_FOLDER_CHARS];
  char pathMacros[BE_PATH_MACROS][BE_NAME_CHARS];
  BeDeferredCall queue[BE_QUEUE_SIZE];
  int32_t queued;
  BeLevelSlot levelSlots[BE_LEVEL_SLOTS];
  int32_t switchToRoot;  // dormant handling makes the root current
  MsgHandlerHandle frameSync;
  BeOrigin nextOrigin;         // the origin of commands sent from native code until the flush ends
  const BeOrigin* origin;      // the origin of the command being carried out, or null
  BeOrigin startOrigin;        // where the current location's start point was given (empty: unknown)
  // The list look-up that found no location in the last load (its
  // expression and the name), for the line that names it.
  char unknownList[BE_NAME_CHARS * 2 + 16];
  char unknownName[BE_NAME_CHARS];
};

extern BeState g_be;

// --- location.cpp -------------------------------------------------------------
// Runs a formatted statement; 0 on success. A statement that would not fit
// runs nothing and fails.
int be_run(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Evaluates a formatted expression as a text and copies it; 0 on success, 2
// when it does not fit `size` (out then empty).
int be_evalText(char* out, int32_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
// 1 when the formatted expression is true.
int be_evalTrue(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Sets `path`.field (a dotted path) to the text, or to nil for null.
int be_setField(const char* path, const char* field, const char* text);
// Sets beGameInfo.currSeg.startTP to the text (nil for an empty one).
void be_setStartTP(const char* text);
void be_clearCurrSeg();

// Checks of names that enter statements.
int be_isIdentifier(const char* text);
int be_isPlainText(const char* text);
// An absent location name: null, "", "nil" or "0" in any case.
int be_isAbsentName(const char* name);

int be_resolveLocNames(BeNames* out, const char* name1, const char* name2, const char* name3);
int be_matchLocBlock(const BeNames* names, LocationBlock** block, void** userData, int includeNotLoaded);
int be_newLocBlock(LocationBlock** block, void** userData);
int be_loadLocation(const BeNames* names, LocationBlock* block);
int be_loadLocationMap(const BeNames* names, LocationBlock* block);
void be_blockNames(const LocationBlock* block, BeNames* out);
// The script file of a location's step, as its parent's list names it (the
// game script for step 0); the step's name when it has none.
void be_scriptPath(const BeNames* names, int32_t step, char* path, int32_t size);
// The script of a step whose activate function is missing or failed: one
// line naming it and the function (the location has not started).
void be_reportNotStarted(const BeNames* names, int32_t step, int result);
// Names a location script (`location script "<file>" not loaded: ...`, or
// `not loaded whole` with `inPart`); the debug output says each line once.
void be_reportScript(int inPart, const char* path, const char* format, ...) __attribute__((format(printf, 3, 4)));
// Calls `table`.`function`() of a location script: BE_FN_RAN, BE_FN_MISSING
// when it is not a function (nothing is called: a call to nil would say
// only "BE:1"), BE_FN_FAILED when it raised an error (the script core names
// it with its line).
enum { BE_FN_RAN = 0, BE_FN_MISSING = 1, BE_FN_FAILED = 2 };
int be_callFunction(const char* table, const char* function);
// The step (1 to 3) of the deepest given name, 0 with none.
int32_t be_deepestStep(const BeNames* names);

// The physical lists' heads shown in / saved from the global lists.
void be_showChains(LocationBlock* block);
void be_saveChains(LocationBlock* block);
void be_sendDormantChains(LocationBlock* block);
void be_sendActivateChains(LocationBlock* block);

// The frame-sync message of a leaf: declared when no message of that name
// exists; undeclared only by the block whose text the declaration holds, and
// only when no other block names it.
void be_declareSyncMsg(LocationBlock* block);
void be_releaseSyncMsg(LocationBlock* block);

// --- loccmd.cpp ---------------------------------------------------------------
void be_commandInit();
void be_commandShutdown();
void be_frameSyncInit();
void be_frameSyncShutdown();
// One queued message: declared with its flags and the signature of its
// kind; its checker queues the handler.
struct BeCommandRow {
  const char* name;
  uint32_t flags;
  int32_t kind;  // BE_ARGS_*
  BeCommandFn handler;
};
enum {
  BE_ARGS_NONE,
  BE_ARGS_NAMES,     // the step names
  BE_ARGS_NAMES_TP,  // the step names and a start teleport
  BE_ARGS_INT,
  BE_ARGS_TEXT,  // one text (modifier path or name)
  BE_ARGS_TEXT_OR_ALL,  // one text, or -1 for all
  BE_ARGS_TP,    // one start teleport
  BE_ARGS_HOOK_TEXT,  // a script text and the step names (null, -1 or "-1": any)
  BE_ARGS_HOOK_CODE,  // a callback and the step names (null or -1: any)
  BE_ARGS_CODE,       // one pointer passed unchanged
};
// `checkerPass`: MSG_HANDLER_FIRST, or 0 for the normal pass.
void be_declareRows(const BeCommandRow* rows, int count, uint32_t checkerPass);
void be_undeclareRows(const BeCommandRow* rows, int count);
// Carries out an activation at once (stack, level switch).
void be_activate(const char* name1, const char* name2, const char* name3, const char* startTP);
void be_dormantHandling(const BeNames* names);
void be_freeDormantLeaves();

// --- locstack.cpp -------------------------------------------------------------
void be_locStackInit(int32_t pushDataSize);
void be_locStackShutdown();
void be_modifierInit();
void be_modifierShutdown();
int be_locStreamDefault(const char* message, MsgWord* args);
void be_streamService();
void be_streamClear();

// --- lochook.cpp --------------------------------------------------------------
enum : uint32_t {
  BE_HOOK_EV_ACTIVATE = 1,
  BE_HOOK_EV_FREE = 2,
  BE_HOOK_EV_DORMANT = 4,
  BE_HOOK_EV_RESTART = 8,
  BE_HOOK_EV_RESTART_PRE = 16,
};
void be_hookInit();
void be_hookShutdown();
void be_fireHooks(uint32_t event, const BeNames* names, LocationBlock* block, void* userData, int match);
void be_openLibrary();

// --- loccopy.cpp --------------------------------------------------------------
void be_copyInit();
void be_copyShutdown();
void be_checkEntityCopyList(LocationBlock* from, LocationBlock* to);
