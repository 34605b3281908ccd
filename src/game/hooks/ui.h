// What the game reaches of the interface toolkit and media: the cut-scene
// manager, feedback sequences, fonts, string tables, text and screens.
#pragma once
#include <cstdint>

#include "shell/core/hookslots.h"
#include "script/se/command.h"
#include "shell/core/maths.h"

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
typedef Animator* (*CsmAnimPlayerFn)(EntityRec* entity);
typedef MTX* (*CsmMatrixFn)(EntityRec* entity);
typedef int (*CsmSwapModelFn)(const char* entity, const char* model, const char* anim);
typedef void* (*CsmEntityInfoFn)(EntityRec* entity, int32_t* out);
typedef void (*CsmAnimUpdateFn)(EntityRec* entity, const CsmPlacement* placement);
typedef void (*FeedbackRumbleFn)(int32_t pad, int32_t motor, float strength);
typedef float (*FeedbackRumbleQueryFn)(int32_t pad, int32_t motor);
typedef uint32_t (*UiInputFn)();

#define GAME_UI_SLOTS(X, ...)                                                             \
  X(void, CSM_init, (), __VA_ARGS__)                                                      \
  X(void, CSM_start, (), __VA_ARGS__)                                                     \
  X(void, CSM_stop, (), __VA_ARGS__)                                                      \
  X(int, CSM_skip, (int32_t force), __VA_ARGS__)                                          \
  X(int, CSM_isPassiveAnimationActive, (), __VA_ARGS__)                                   \
  X(void, CSM_setModelFunc, (CsmModelFn fn), __VA_ARGS__)                                 \
  X(void, CSM_setAnimPlayerFunc, (CsmAnimPlayerFn fn), __VA_ARGS__)                       \
  X(void, CSM_setAnimUpdateFunc, (CsmAnimUpdateFn fn), __VA_ARGS__)                       \
  X(void, CSM_setMatrixFunc, (CsmMatrixFn fn), __VA_ARGS__)                               \
  X(void, CSM_setSwapModelFunc, (CsmSwapModelFn fn), __VA_ARGS__)                         \
  X(void, CSM_setEntityInfoFunc, (CsmEntityInfoFn fn), __VA_ARGS__)                       \
  X(void, FEEDBACK_openScriptLib, (), __VA_ARGS__)                                        \
  X(void, FEEDBACK_start, (), __VA_ARGS__)                                                \
  X(void, FEEDBACK_shutdown, (), __VA_ARGS__)                                             \
  X(void, FEEDBACK_register, (const char* path, int32_t key), __VA_ARGS__)                \
  X(void*, FEEDBACK_run, (int32_t key, void* done, void* user), __VA_ARGS__)              \
  X(void*, FEEDBACK_runFile, (const char* name), __VA_ARGS__)                             \
  X(void, FEEDBACK_setRumbleFunc, (FeedbackRumbleFn fn), __VA_ARGS__)                     \
  X(void, FEEDBACK_setRumbleQueryFunc, (FeedbackRumbleQueryFn fn), __VA_ARGS__)           \
  X(void, FONT_init, (), __VA_ARGS__)                                                     \
  X(void, FONT_start, (), __VA_ARGS__)                                                    \
  X(void, FONT_shutdown, (), __VA_ARGS__)                                                 \
  X(void*, FONT_find, (int32_t id), __VA_ARGS__)                                          \
  X(void*, FONT_load, (const char* name, int32_t id, int32_t flags), __VA_ARGS__)         \
  X(void, FONT_unload, (int32_t id), __VA_ARGS__)                                         \
  X(void, LANG_start, (), __VA_ARGS__)                                                    \
  X(void, LANG_initFallback, (), __VA_ARGS__)                                             \
  X(void, LANG_shutdown, (), __VA_ARGS__)                                                 \
  X(void, LANG_unloadAll, (), __VA_ARGS__)                                                \
  X(void*, LANG_loadDatabase, (const char* file, int32_t makeCurrent), __VA_ARGS__)       \
  X(const char16_t*, LANG_getString, (int32_t id), __VA_ARGS__)                           \
  X(void, TEXT_init, (int32_t context), __VA_ARGS__)                                      \
  X(void, TEXT_start, (), __VA_ARGS__)                                                    \
  X(void, TEXT_shutdown, (), __VA_ARGS__)                                                 \
  X(void, TEXT_setFont, (void* font), __VA_ARGS__)                                        \
  X(void, UI_init, (int32_t context, void* soundBank), __VA_ARGS__)                       \
  X(void, UI_start, (), __VA_ARGS__)                                                      \
  X(void, UI_shutdown, (), __VA_ARGS__)                                                   \
  X(void*, UI_gotoScreen, (const char* name), __VA_ARGS__)                                \
  X(void*, UI_findScreen, (const char* name), __VA_ARGS__)                                \
  X(void*, UI_getCurrentScreen, (), __VA_ARGS__)                                          \
  X(void, UI_setInputFunc, (UiInputFn fn), __VA_ARGS__)                                   \
  X(void, UI_showOverlay, (const char* name, void* callback, int32_t value), __VA_ARGS__) \
  X(void, UI_expireOverlay, (), __VA_ARGS__)                                              \
  X(void, UI_unlockOverlays, (), __VA_ARGS__)                                             \
  X(void, TEXT_print, (float x, float y, const char16_t* format, ...), __VA_ARGS__)       \
  X(void, TEXT_setColour, (float r, float g, float b, float a), __VA_ARGS__)              \
  X(void, TEXT_setBorderColour, (float r, float g, float b, float a), __VA_ARGS__)        \
  X(void, TEXT_setBoxValues, (float x, float y, float width, float height), __VA_ARGS__)  \
  X(void, TEXT_cmdJustify, (const SeArg* args, int32_t count), __VA_ARGS__)               \
  X(void, TEXT_cmdFrames, (const SeArg* args, int32_t count), __VA_ARGS__)                \
  X(void, TEXT_cmdFade, (const SeArg* args, int32_t count), __VA_ARGS__)                  \
  X(void, TEXT_cmdScale, (const SeArg* args, int32_t count), __VA_ARGS__)                 \
  X(void, TEXT_cmdPurgeLast, (const SeArg* args, int32_t count), __VA_ARGS__)             \
  X(void, TEXT_cmdPurgeAll, (const SeArg* args, int32_t count), __VA_ARGS__)              \
  X(void, TEXT_cmdPurgeFirst, (const SeArg* args, int32_t count), __VA_ARGS__)            \
  X(void, TEXT_cmdSetBorderState, (const SeArg* args, int32_t count), __VA_ARGS__)        \
  X(void, TEXT_cmdSetBorderExtents, (const SeArg* args, int32_t count), __VA_ARGS__)      \
  X(void, TEXT_cmdInitStates, (const SeArg* args, int32_t count), __VA_ARGS__)            \
  X(void, TEXT_cmdWordWrap, (const SeArg* args, int32_t count), __VA_ARGS__)              \
  X(void, TEXT_cmdSetBox, (const SeArg* args, int32_t count), __VA_ARGS__)                \
  X(void, FEEDBACK_updateCamera, (), __VA_ARGS__)                                         \
  /* Feedback fades, read by the segment switches. */                                     \
  X(int32_t, FEEDBACK_isFading, (), __VA_ARGS__)                                          \
  X(int32_t, FEEDBACK_isFadeVisible, (), __VA_ARGS__)

struct GameUiHooks {
  GAME_UI_SLOTS(HOOK_SLOT_NEUTRAL)
};
