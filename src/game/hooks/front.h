// What the game reaches of the front end and presentation: game audio, the
// game camera, screen effects, the HUD, music and mood, the game's screens and
// overlays, the in-game utilities and voice-over.
#pragma once
#include <cstdint>

#include "shell/core/hookslots.h"
#include "script/se/command.h"
#include "shell/core/maths.h"

struct EntityRec;
struct GfxWallEffect;
struct HX_CAMERA;
struct LocationBlock;
struct LocationGameData;
struct SaveCommand;

// The sound of an entity or helper: a bank and a cue of it, with the voice
// that plays it. Owners keep the record; game audio fills it.
struct SoundSlot {
  void* bank;       // a reference held through AUDIO_bankGet, null for none
  int32_t cue;      // -1 none
  uint32_t voice;   // the current voice, 0 none
  char* bankName;   // own copy, null for none
  char* soundName;  // own copy, null for none
  int32_t key;      // the owner's word (an anim sound's frame)
  uint32_t previousVoice;
  // The bank's row in game audio's table and the row's load count when the
  // reference was taken: a bank unloaded or reloaded since is never played
  // through the old handle.
  int32_t bankRow;
  uint32_t bankGeneration;
};

// A game entity's sounds played at animation frames: a run of capacity slots.
struct AnimSoundList {
  SoundSlot* slots;
  uint32_t lastFrame;  // the last animation frame handled
  uint16_t count;
  uint16_t capacity;   // 1 to 255
};

// The fields of an environment that a scripted change of look sets.
struct GameEnvLook {
  float fogFar;
  float fogColour[3];
  float bloomColour[3];
  float ambient[3];
};

// What could not be loaded when a level is left for the title: a place of
// the level, which the title's notice names, or the player, which has a
// notice of its own.
enum GameNotLoaded : int32_t {
  GAME_NOT_LOADED_PLACE,
  GAME_NOT_LOADED_PLAYER,
};

// The front end's screens and overlays, in the order the game registers them.
enum GameScreen : int32_t {
  GAME_SCREEN_BOOT_OVERLAYS,
  GAME_SCREEN_CREDITS,
  GAME_SCREEN_OPTIONS,
  GAME_SCREEN_OPTIONS_GERMAN,  // the options screen's layout for Germany
  GAME_SCREEN_OVERLAY,
  GAME_SCREEN_LANGUAGE_SELECT,
  GAME_SCREEN_LOADING,
  GAME_SCREEN_LOGO,
  GAME_SCREEN_TITLE,
  GAME_SCREEN_PAUSE,
  GAME_SCREEN_HUD,
  GAME_SCREEN_CHALLENGES,
  GAME_SCREEN_LEVEL_SELECT,
  GAME_SCREEN_MEMCARD_CHECK,
  GAME_SCREEN_LOAD_GAME,
  GAME_SCREEN_END,
  GAME_SCREEN_LEGAL,
  GAME_SCREEN_PRELOADING,
  GAME_SCREEN_LOCATION_LOADING,
  GAME_SCREEN_QUICK_LOCATION_LOADING,
  GAME_SCREEN_DEATH,
  GAME_SCREEN_DEMO,
  GAME_SCREEN_CARD_LOGO,
  GAME_SCREEN_CONTROLS,
  GAME_SCREEN_CHALLENGE_INFO,
  GAME_SCREEN_CHALLENGE_SUCCESS,
  GAME_SCREEN_CHALLENGE_FAILED,
  GAME_SCREEN_DEBUG,
  GAME_SCREEN_DEBUG_WEAPON,
  GAME_SCREEN_DEBUG_LEVEL,
  GAME_SCREEN_DEBUG_PICKUP,
  GAME_SCREEN_DEBUG_COLLECTABLES,
  GAME_SCREEN_DEBUG_CHEATS,
  GAME_SCREEN_DOLBY,  // reached only through a script's screen change
};

// UTIL_activePadButtonValue answers the active pad's analogue value of a
// button (0 without an active pad); UTIL_activePadStick writes a stick's
// x and y (0 left, 1 right): the active pad's, else the first off-centre
// pad's, else (0, 0); the do-nothing default leaves them untouched.
// GCAM_getForward writes the current game camera's forward direction and
// answers 1, or answers 0 when there is no game camera. GCAM_getRenderCamera
// answers the game camera's renderer camera, none when there is none.
// SCREEN_isBeLoadingFaded answers 1 once the loading screen "BELoading" has
// faded in (the game's default answers 1 at once). GFX_envNew makes a
// location's environment list, which GFX_envFreeList frees.
// GFX_wallEffectNew starts a wall effect on the matrix (its colours at once
// when instant, else fading in) and answers it, none when there is none;
// GFX_wallEffectSetMatrix places and sizes it again; GFX_wallEffectFadeOut
// fades it out, after which its owner forgets it.
#define GAME_FRONT_SLOTS(X)                                                                                \
  X(void, AUDIO_init, ())                                                                                  \
  X(void, AUDIO_shutdown, ())                                                                              \
  X(void, AUDIO_createSlotPools, ())                                                                       \
  X(void, AUDIO_loadStreamBanks, ())                                                                       \
  X(void, AUDIO_freeStreamBanks, ())                                                                       \
  X(void, AUDIO_loadVoBanks, ())                                                                           \
  X(void, AUDIO_loadCutsceneBank, ())                                                                      \
  X(void, AUDIO_releaseLevelBank, ())                                                                      \
  X(void, AUDIO_stopAll, ())                                                                               \
  X(void, AUDIO_slotStop, (void* slot))                                                                    \
  X(void, GCAM_init, (float nearPlane, float farPlane))                                                    \
  X(void, GCAM_reset, ())                                                                                  \
  X(void, GCAM_shutdown, ())                                                                               \
  X(void, GCAM_update, ())                                                                                 \
  X(void, GCAM_publishSnapshot, ())                                                                        \
  X(void, GFX_init, ())                                                                                    \
  X(void, GFX_shutdown, ())                                                                                \
  X(void, GFX_registerCommands, ())                                                                        \
  X(void, GFX_envResetToLevel, ())                                                                         \
  X(void*, GFX_envNew, ())                                                                                 \
  /* The location whose environments the settings load into and the                                        \
     apply reads, while it activates (null: the current location). */                                      \
  X(void, GFX_envUseLocation, (LocationBlock * at, LocationGameData * data))                               \
  X(void, GFX_envLoadSettings, (int32_t kind))                                                             \
  X(void, GFX_envApply, ())                                                                                \
  X(void, GFX_envFreeList, (void* first))                                                                  \
  X(void, GFX_stopInterpolators, ())                                                                       \
  X(int32_t, SCREEN_isBeLoadingFaded, ())                                                                  \
  X(void, HUD_initMessages, (void* screen))                                                                \
  X(void, HUD_shutdown, ())                                                                                \
  X(void, HUD_setFightGaugeHidden, (int32_t hidden))                                                       \
  X(void, HUD_updateHoldTimer, ())                                                                         \
  X(void, MOOD_init, ())                                                                                   \
  X(void, MOOD_shutdown, ())                                                                               \
  X(void, MUSIC_init, ())                                                                                  \
  X(void, MUSIC_shutdown, ())                                                                              \
  X(void, MUSIC_registerCommands, ())                                                                      \
  X(void, MUSIC_resetStack, ())                                                                            \
  X(void, MUSIC_freeLocations, ())                                                                         \
  X(void, SCREEN_register, (int32_t screen))                                                               \
  X(void, SCREEN_registerOverlays, ())                                                                     \
  X(int32_t, SCREEN_getDieResult, ())                                                                      \
  X(float, UTIL_activePadGetRumble, (int32_t pad, int32_t motor))                                          \
  X(uint32_t, UTIL_activePadPressed, ())                                                                   \
  X(void, UTIL_activePadRumble, (int32_t pad, int32_t motor, float strength))                              \
  X(void, UTIL_autoLoad, ())                                                                               \
  X(void, UTIL_autoSave, (int32_t pause))                                                                  \
  X(void, UTIL_checkPauseButton, ())                                                                       \
  X(void, UTIL_debugHudToggle, ())                                                                         \
  X(void, UTIL_entityAddContext, (EntityRec * entity, int32_t bit))                                        \
  X(void, UTIL_entityShow, (EntityRec * entity, int32_t show))                                             \
  X(int32_t, UTIL_getPreferredPlayerSlot, ())                                                              \
  X(void, UTIL_init, ())                                                                                   \
  X(void, UTIL_shutdown, ())                                                                               \
  X(int, UTIL_maskHasIndex, (int32_t mask, int32_t index))                                                 \
  X(void, UTIL_registerLevelHook, ())                                                                      \
  X(void, UTIL_resetActivePad, ())                                                                         \
  X(void, UTIL_setLevelActive, (int32_t active))                                                           \
  X(void, UTIL_updatePause, ())                                                                            \
  X(void, UTIL_clearPauseState, ())                                                                        \
  X(void, UTIL_warpToLevel, (int32_t level))                                                               \
  X(void, VO_init, ())                                                                                     \
  X(void, VO_shutdown, ())                                                                                 \
  X(void*, AUDIO_bankGet, (const char* name))                                                              \
  X(void*, AUDIO_bankLoadByIndex, (int32_t index))                                                         \
  X(void, AUDIO_bankRelease, (void* bank))                                                                 \
  X(void, AUDIO_bankForceRelease, (void* bank))                                                            \
  X(void, GCAM_addSpecialCamera, (const char* name, void (*update)()))                                     \
  X(void, GCAM_removeSpecialCamera, (const char* name))                                                    \
  X(void, GFX_envMoveTo, (void* environment, float seconds))                                               \
  X(void, GFX_envStore, (void* environment))                                                               \
  X(float, GFX_getFrameTime, ())                                                                           \
  X(void, HUD_fightGaugeFlash, ())                                                                         \
  X(void, HUD_refreshPlayerLevel, (EntityRec * player))                                                    \
  X(void, HUD_showGaugeStage, (int32_t stage))                                                             \
  X(void, UTIL_entityToggleContext, (EntityRec * entity, int32_t bit))                                     \
  X(void, UTIL_pushRenderContext, (int32_t context))                                                       \
  X(void, UTIL_popRenderContext, ())                                                                       \
  X(void*, UTIL_timerCreate, (float duration, void (*callback)(void* user), void* user))                   \
  X(void, UTIL_timerFire, (void* timer))                                                                   \
  X(void, UTIL_timerFree, (void* timer))                                                                   \
  X(void*, UTIL_timerGetUser, (void* timer))                                                               \
  X(void, UTIL_timerPause, (void* timer))                                                                  \
  X(void, UTIL_timerResume, (void* timer))                                                                 \
  X(void, VO_playEntityLine, (EntityRec * entity, int32_t line))                                           \
  X(void, VO_playByType, (int32_t kind))                                                                   \
  X(int32_t, GCAM_getForward, (VEC3 * out))                                                                \
  X(HX_CAMERA*, GCAM_getRenderCamera, ())                                                                  \
  X(void, UTIL_cmdIfNotAutoSaveGoto, (const SeArg* args, int32_t count))                                   \
  X(void, AUDIO_slotInit, (SoundSlot * slot))                                                              \
  X(void, AUDIO_slotFree, (SoundSlot * slot))                                                              \
  X(void, AUDIO_slotSetBank, (SoundSlot * slot, const char* name))                                         \
  X(void, AUDIO_slotSetSound, (SoundSlot * slot, const char* name))                                        \
  X(void, AUDIO_slotPlay3D, (const MTX* matrix, SoundSlot* slot))                                          \
  X(void, AUDIO_slotPlayAt, (const MTX* matrix, SoundSlot* slot))                                          \
  X(AnimSoundList*, AUDIO_newSoundList, (int32_t capacity))                                                \
  X(void, AUDIO_freeSoundList, (AnimSoundList * list))                                                     \
  X(const char*, AUDIO_bankName, (const SoundSlot* slot))                                                  \
  X(float, UTIL_activePadButtonValue, (uint32_t button))                                                   \
  X(void, UTIL_activePadStick, (int32_t stick, float* x, float* y))                                        \
  /* Wall effects of the screen effects (the level's magic gates). */                                      \
  X(GfxWallEffect*, GFX_wallEffectNew, (const MTX* matrix, float width, float height, int32_t instant))    \
  X(void, GFX_wallEffectSetMatrix, (GfxWallEffect * effect, const MTX* matrix, float width, float height)) \
  X(void, GFX_wallEffectFadeOut, (GfxWallEffect * effect))                                                 \
  /* The challenges' HUD timer and info screen. */                                                         \
  X(void, HUD_showChalTimer, (int32_t show))                                                               \
  X(void, HUD_setChalTime, (float seconds))                                                                \
  X(void, SCREEN_setChalInfoTextFn, (void (*fn)()))                                                        \
  X(void, SCREEN_chalInfoSetTitle, (int32_t number, int32_t second))                                       \
  X(void, SCREEN_chalInfoAddEnemy, (int32_t type, int32_t look))                                           \
  X(void, SCREEN_chalInfoAddGroup, (EntityRec * group))                                                    \
  X(void, SCREEN_chalInfoAddLine, (const char16_t* text))                                                  \
  X(void, SCREEN_chalInfoAddModifier, (const char16_t* text))                                              \
  /* Bank sounds: a sound of a numbered bank row, played once; the name */                                 \
  /* by which a sound slot takes that row's bank (null out of range); the */                               \
  /* row a bank name gives, -1 for a name no row holds. */                                                 \
  X(int32_t, AUDIO_playBankSound, (int32_t row, const char* sound))                                        \
  X(const char*, AUDIO_bankRowName, (int32_t row))                                                         \
  X(int32_t, AUDIO_bankRowOf, (const char* name))                                                          \
  /* The save flow: told of every finished save command. */                                                \
  X(void, SAVEUI_commandDone, (const SaveCommand* command))                                                \
  /* The autosave icon: hidden while a checkpoint is loaded. */                                            \
  X(void, UTIL_hideAutoSaveIcon, ())                                                                       \
  /* An orderly end finishes an autosave that has started. */                                              \
  X(void, UTIL_finishAutoSave, ())                                                                         \
  /* A scripted change of look: the current environment with the fog far,                                  \
     fog, bloom and ambient colours of the look, blended to over seconds. */                               \
  X(void, GFX_envChangeLook, (const GameEnvLook* look, float seconds))                                     \
  /* The screens' own shut-down, just before the interface's. */                                           \
  X(void, SCREEN_shutdown, ())                                                                             \
  /* Leaves the level for the title, which then tells the player what                                      \
     could not be loaded: `what` (GAME_NOT_LOADED_*), the place named by                                   \
     `place` (world/level/location) for GAME_NOT_LOADED_PLACE. */                                          \
  X(void, SCREEN_leaveLevelNotLoaded, (int32_t what, const char* place))

struct GameFrontHooks {
  GAME_FRONT_SLOTS(HOOK_SLOT_NEUTRAL)
};
HOOK_TABLE(GameFrontHooks, GAME_FRONT_SLOTS(HOOK_ROW))
