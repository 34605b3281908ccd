// What the game reaches of the interface toolkit and media: the cut-scene
// manager, feedback sequences, fonts, string tables, text and screens.
#pragma once
#include <cstdint>

#include "shell/core/hookslots.h"
#include "script/se/command.h"
#include "shell/core/maths.h"

// Declares the interface and media functions that game code calls through g_gameHooks.ui. One
// macro list names each function with its return type and parameters, and it is expanded twice:
// into the members of a struct and into the rows of that struct's hook table. The function types
// above the list go the other way: the game passes them in through the set...Func entries, and the
// toolkit uses them to reach entities, rumble and input. Struct and table share one list, so a
// function has to be added or changed in one place only.
struct EntityRec;
struct Animator;

// Where a cut-scene places its entities: with `relative` 0 the root bone's
// own transform is used as it is; otherwise it is taken relative to this
// origin, rotation and scale, and placed by `matrix`.
struct CsmPlacement {
  int32_t relative;
  VEC3 origin;
  QUAT rotation;
  VEC3 scale;
  MTX matrix;
};

// The entity functions the game hands to the cut-scene manager.
typedef void* (*CsmModelFn)(EntityRec* entity);
// Animator is only forward declared here, so this header needs no animation headers; code that
// looks inside the result has to include the full type itself.
typedef Animator* (*CsmAnimPlayerFn)(EntityRec* entity);
// The matrix is handed back by address, so it must live in storage that outlasts the call and not
// in a local of the callback.
typedef MTX* (*CsmMatrixFn)(EntityRec* entity);
// Identifies the entity by name, where the other entity callbacks here take the EntityRec itself.
typedef int (*CsmSwapModelFn)(const char* entity, const char* model, const char* anim);
// Has two ways to answer: the returned pointer and the integer that `out` points at.
typedef void* (*CsmEntityInfoFn)(EntityRec* entity, int32_t* out);
// The placement is read-only for the callback, which has to test `relative` first to know which of
// the other fields apply.
typedef void (*CsmAnimUpdateFn)(EntityRec* entity, const CsmPlacement* placement);
typedef void (*FeedbackRumbleFn)(int32_t pad, int32_t motor, float strength);
typedef float (*FeedbackRumbleQueryFn)(int32_t pad, int32_t motor);
// Takes no argument, so whatever the answer depends on must be kept in state that the function can
// reach by itself.
typedef uint32_t (*UiInputFn)();

// Each row hands X a return type, a name and a parameter list; the parentheses round the list keep
// its commas within one macro argument. Every row but the last must end in a backslash, and a
// remark between rows has to be a block comment, because a line comment would swallow all the rows
// joined after it.
#define GAME_UI_SLOTS(X)                                                     \
  X(void, CSM_init, ())                                                      \
  X(void, CSM_start, ())                                                     \
  X(void, CSM_stop, ())                                                      \
  X(int, CSM_skip, (int32_t force))                                          \
  X(int, CSM_isPassiveAnimationActive, ())                                   \
  X(void, CSM_setModelFunc, (CsmModelFn fn))                                 \
  X(void, CSM_setAnimPlayerFunc, (CsmAnimPlayerFn fn))                       \
  X(void, CSM_setAnimUpdateFunc, (CsmAnimUpdateFn fn))                       \
  X(void, CSM_setMatrixFunc, (CsmMatrixFn fn))                               \
  X(void, CSM_setSwapModelFunc, (CsmSwapModelFn fn))                         \
  X(void, CSM_setEntityInfoFunc, (CsmEntityInfoFn fn))                       \
  X(void, FEEDBACK_openScriptLib, ())                                        \
  X(void, FEEDBACK_start, ())                                                \
  X(void, FEEDBACK_shutdown, ())                                             \
  X(void, FEEDBACK_register, (const char* path, int32_t key))                \
  X(void*, FEEDBACK_run, (int32_t key, void* done, void* user))              \
  X(void*, FEEDBACK_runFile, (const char* name))                             \
  X(void, FEEDBACK_setRumbleFunc, (FeedbackRumbleFn fn))                     \
  X(void, FEEDBACK_setRumbleQueryFunc, (FeedbackRumbleQueryFn fn))           \
  X(void, FONT_init, ())                                                     \
  X(void, FONT_start, ())                                                    \
  X(void, FONT_shutdown, ())                                                 \
  X(void*, FONT_find, (int32_t id))                                          \
  X(void*, FONT_load, (const char* name, int32_t id, int32_t flags))         \
  X(void, FONT_unload, (int32_t id))                                         \
  X(void, LANG_start, ())                                                    \
  X(void, LANG_initFallback, ())                                             \
  X(void, LANG_shutdown, ())                                                 \
  X(void, LANG_unloadAll, ())                                                \
  X(void*, LANG_loadDatabase, (const char* file, int32_t makeCurrent))       \
  X(const char16_t*, LANG_getString, (int32_t id))                           \
  X(void, TEXT_init, (int32_t context))                                      \
  X(void, TEXT_start, ())                                                    \
  X(void, TEXT_shutdown, ())                                                 \
  X(void, TEXT_setFont, (void* font))                                        \
  X(void, UI_init, (int32_t context, void* soundBank))                       \
  X(void, UI_start, ())                                                      \
  X(void, UI_shutdown, ())                                                   \
  X(void*, UI_gotoScreen, (const char* name))                                \
  X(void*, UI_findScreen, (const char* name))                                \
  X(void*, UI_getCurrentScreen, ())                                          \
  X(void, UI_setInputFunc, (UiInputFn fn))                                   \
  X(void, UI_showOverlay, (const char* name, void* callback, int32_t value)) \
  X(void, UI_expireOverlay, ())                                              \
  X(void, UI_unlockOverlays, ())                                             \
  X(void, TEXT_print, (float x, float y, const char16_t* format, ...))       \
  X(void, TEXT_setColour, (float r, float g, float b, float a))              \
  X(void, TEXT_setBorderColour, (float r, float g, float b, float a))        \
  X(void, TEXT_setBoxValues, (float x, float y, float width, float height))  \
  X(void, TEXT_cmdJustify, (const SeArg* args, int32_t count))               \
  X(void, TEXT_cmdFrames, (const SeArg* args, int32_t count))                \
  X(void, TEXT_cmdFade, (const SeArg* args, int32_t count))                  \
  X(void, TEXT_cmdScale, (const SeArg* args, int32_t count))                 \
  X(void, TEXT_cmdPurgeLast, (const SeArg* args, int32_t count))             \
  X(void, TEXT_cmdPurgeAll, (const SeArg* args, int32_t count))              \
  X(void, TEXT_cmdPurgeFirst, (const SeArg* args, int32_t count))            \
  X(void, TEXT_cmdSetBorderState, (const SeArg* args, int32_t count))        \
  X(void, TEXT_cmdSetBorderExtents, (const SeArg* args, int32_t count))      \
  X(void, TEXT_cmdInitStates, (const SeArg* args, int32_t count))            \
  X(void, TEXT_cmdWordWrap, (const SeArg* args, int32_t count))              \
  X(void, TEXT_cmdSetBox, (const SeArg* args, int32_t count))                \
  X(void, FEEDBACK_updateCamera, ())                                         \
  /* Feedback fades, read by the segment switches. */                        \
  X(int32_t, FEEDBACK_isFading, ())                                          \
  X(int32_t, FEEDBACK_isFadeVisible, ())

// Members follow the order of the list, so inserting a row moves the slots after it, and all code
// that includes this header must be rebuilt together.
struct GameUiHooks {
  GAME_UI_SLOTS(HOOK_SLOT_NEUTRAL)
};
// Passes the same list with a different row macro, so the table has a row for each member above,
// in the same order.
HOOK_TABLE(GameUiHooks, GAME_UI_SLOTS(HOOK_ROW))
