/*
 * Gathers small services that the rest of the game calls through one front-end record, with their
 * shared state in g_util. Calls into other modules mostly go through the function table kept
 * there, so a replaced table changes them all at once. Start-up adds handlers that close the pause
 * gate when an activation begins, and a location hook opens it again; the pause test reads both
 * flags of that gate. The script readers share one helper that leaves values on the Lua stack, and
 * each reader restores the stack itself.
 */
#include "frontend/util/util.h"

#include <algorithm>
#include <cstring>

#include "frontend/audio/audio.h"
#include "frontend/save/saveflow.h"
#include "frontend/util/activepad.h"
#include "frontend/util/autosave.h"
#include "frontend/util/contexts.h"
#include "frontend/util/timers.h"
#include "frontend/util/warp.h"
#include "game/hooks/hooks.h"
#include "game/main/gamestate.h"
#include "game/main/secommands.h"
#include "game/main/settings.h"
#include "game/player/player.h"
#include "game/player/update.h"
#include "level/rules/flags.h"
#include "level/rules/pickups.h"
#include "level/rules/save.h"
#include "script/se/globals.h"
#include "shell/core/debug.h"
#include "shell/core/memory.h"
#include "shell/input/keyboard.h"
#include "shell/msg/sysmsg.h"
#include "ui/core/uiobject.h"
#include "ui/core/uisystem.h"
#include "ui/layout/layout.h"
#include "ui/media/video.h"
#include "world/loc/location.h"
#include "world/save/save.h"

namespace {

// --- The calls out ---------------------------------------------------------------

void helmet(EntityRec* player, int32_t on) {
  if (on)
    PLAYER_helmetOn(player);
  else
    PLAYER_helmetOff(player);
}

// The save flow: entered without a screen, its silent autosave started with
// the icon handed over (the flow hides it when it must show a message).
void flowEnter() { SAVEUI_enter(nullptr); }
// The icon is set before the start, so the flow already has it when the autosave begins.
void flowStartAutoSave(UiObject* icon) {
  SAVEUI_setIcon(icon);
  SAVEUI_startAutoSave(1);
}
void flowExit() { SAVEUI_exit(nullptr); }

// The value starts zeroed, so a lookup that writes nothing leaves no letter and gives null. The
// pointer is read as an entity only under the letter 'E'; a global of another type also gives
// null.
EntityRec* playerGlobal() {
  SeArg value = {};
  SE_getGlobal("player", &value);
  return value.letter == 'E' ? static_cast<EntityRec*>(value.v.p) : nullptr;
}

// Designated initialisers must follow the member order, so a new slot goes at the same place here
// as in UTIL_OPS_SLOTS. A slot left out here is null until UTIL_setOps fills it.
const UtilOps kRealOps = {
    .playMovie = VIDEO_playMovie,
    .pauseAudio = AUDIO_pauseAll,
    .resumeAudio = AUDIO_resumeAll,
    .setWeaponOwned = PLAYER_setWeaponOwned,
    .setMagicOwned = PLAYER_setMagicOwned,
    .helmet = helmet,
    .give = PUP_give,
    .setFlag = FLAG_setBool,
    .flagValue = FLAG_getValue,
    .isAttackablePlayer = PLAYER_isAttackablePlayer,
    .playerGlobal = playerGlobal,
    .measurePackets = SAVE_measurePackets,
    .releaseMeasure = SAVE_releaseMeasure,
    .loadUnderWay = IV_isLoadUnderWay,
    .playerDead = IV_isPlayerDead,
    .saveEnable = SAVE_enable,
    .requestLoad = SAVE_requestLoad,
    .saveFlowEnter = flowEnter,
    .saveFlowStartAutoSave = flowStartAutoSave,
    .saveFlowUpdate = SAVEUI_update,
    .saveFlowExit = flowExit,
    .saveFlowSkipWait = SAVEUI_skipWait,
    .serveSaveQueue = SAVE_update,
    .stopSound = AUDIO_stopAll,
    .stopRunning = IV_stopRunning,
};

// --- State -------------------------------------------------------------------------

struct UtilState {
  int32_t started;
  int32_t levelActive;  // a location has activated since the last level or location change began
  // Non-zero once the level hook was asked for, so that the shut-down knows it has one to remove.
  int32_t levelHook;
  int32_t debugMode;
  int32_t hudOff;       // the debug HUD switch's last state
  UtilOps ops;
};
// Before UTIL_init runs, the level already counts as active and the real calls are in place.
UtilState g_util = {0, 1, 0, 0, 0, kRealOps};

// "Priority 8" of the activation handlers: they run in the first pass.
const uint32_t kActivationHandlerFlags = MSG_HANDLER_FIRST;

// A level or location activation begins: no pausing until it has ended.
int onActivation(MsgHandle, MsgHandlerHandle, MsgWord*) {
  // Both flags drop together, and UTIL_checkPauseButton needs both. levelHook is their counterpart
  // and sets both again.
  g_util.levelActive = 0;
  IV_mainState.pauseAllowed = 0;
  return 0;
}

// The address of this function identifies the hook: UTIL_shutdown must pass the same one that
// UTIL_registerLevelHook sent.
void levelHook(LocationBlock*, void*) {
  g_util.levelActive = 1;
  IV_mainState.pauseAllowed = 1;
}

// The interface takes no input once the game is quitting.
uint32_t noInput() { return 0; }

// Movies play full screen (2) and can be skipped.
const uint32_t kMovieFlags = 0x2 | VIDEO_SKIPPABLE;

const uint32_t kStartButton = 0x10;
const uint32_t kSkipButton = 0x200;

// Indexed by the kind given to UTIL_playMovie, which takes its upper bound from the array's size;
// a new movie is added at the end.
const char* const kMovies[] = {"intro", "attract", "cred", "dorrannvidia"};
// Indexed by message-box kind; kinds 2 and 3 share one layout.
const char* const kBarLayouts[] = {"$(UI)/newUI/layouts/pcBitsOK.slf", "$(UI)/newUI/layouts/pcBitsOKCANCEL.slf",
                                   "$(UI)/newUI/layouts/pcBitsLoadSave.slf", "$(UI)/newUI/layouts/pcBitsLoadSave.slf"};
const UiObjectId kBarObjects[] = {UI_objectId("OKOK"), UI_objectId("BORD"), UI_objectId("BOR2"),
                                  UI_objectId("BOR6"), UI_objectId("BUTX"), UI_objectId("BUTT"),
                                  UI_objectId("BUTB"), UI_objectId("BUTA"), UI_objectId("CANC")};

// Pushes the referenced table and its field (or item); false and nothing
// pushed when the reference is dead or names no table.
bool pushField(lua_State* L, ScriptRef table, const char* field, int32_t item) {
  // On success two values stay on the stack, the table and above it the field. Callers save the
  // stack top first and drop both with lua_settop.
  if (!L || !lua_getref(L, table)) return false;
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    return false;
  }
  // A null field selects the numeric key, so item counts only then.
  if (field)
    lua_pushstring(L, field);
  else
    lua_pushnumber(L, item);
  // Replaces the key on top with its value; the table now lies at -2.
  lua_gettable(L, -2);
  return true;
}

}  // namespace

void UTIL_setOps(const UtilOps* ops) {
  // The table is copied, so the caller need not keep its own alive. The neutral fill then makes
  // empty slots callable.
  g_util.ops = ops ? *ops : kRealOps;
  HOOK_fillNeutral(g_util.ops);
}
const UtilOps& util_ops() { return g_util.ops; }

// --- Start-up ----------------------------------------------------------------------

void UTIL_init() {
  // A second start first undoes the earlier one, so the activation handlers are not added twice.
  if (g_util.started) UTIL_shutdown();
  // The function table is carried over the reset, so one set before start-up stays in force. Debug
  // mode is not carried over: UTIL_setDebugMode has to be called after this.
  const UtilOps ops = g_util.ops;
  g_util = UtilState{};
  g_util.ops = ops;
  // The reset left this at 0, which would block pausing until a location hook ran.
  g_util.levelActive = 1;
  g_util.started = 1;
  UTIL_resetActivePad();
  UTIL_resetRenderStack();
  util_autoSaveInit();
  MSG_addHandler(onActivation, BE_LEVEL_ACTIVATE, kActivationHandlerFlags);
  MSG_addHandler(onActivation, BE_LOC_ACTIVATE, kActivationHandlerFlags);
}

void UTIL_shutdown() {
  if (!g_util.started) return;
  MSG_removeHandler(onActivation, BE_LEVEL_ACTIVATE);
  MSG_removeHandler(onActivation, BE_LOC_ACTIVATE);
  // The removal is sent only when the hook was registered and the message can still be found.
  if (g_util.levelHook && MSG_find(BE_HOOK_REMOVE)) {
    const intptr_t any = -1;
    MSG_send(BE_HOOK_REMOVE, reinterpret_cast<void*>(levelHook), any, any, any);
  }
  g_util.levelHook = 0;
  util_autoSaveShutdown();
  util_timersShutdown();
  g_util.started = 0;
}

void UTIL_registerLevelHook() {
  const intptr_t any = -1;
  MSG_send(BE_HOOK_ACTIVATE, reinterpret_cast<void*>(levelHook), any, any, any);
  g_util.levelHook = 1;
}

// Changes one of the two pause flags only; pauseAllowed keeps its value, so setting 1 here does
// not by itself permit pausing.
void UTIL_setLevelActive(int32_t active) { g_util.levelActive = active; }
int32_t UTIL_isLevelActive() { return g_util.levelActive; }
void UTIL_clearPauseState() { IV_mainState.pauseAllowed = 0; }

// --- Strings and script tables -----------------------------------------------------

char* UTIL_strDup(const char* text) {
  if (!text) return nullptr;
  // Counts the terminator too: "ab" needs 3 bytes. A failed allocation gives null, just like a
  // null text.
  const size_t n = std::strlen(text) + 1;
  char* copy = static_cast<char*>(MEM_alloc(static_cast<uint32_t>(n), 0));
  if (copy) std::memcpy(copy, text, n);
  return copy;
}

char16_t* UTIL_strDupW(const char16_t* text) {
  if (!text) return nullptr;
  size_t n = 0;
  while (text[n]) ++n;
  // Includes the terminator, so two characters make n 3 and the copy 6 bytes.
  ++n;
  char16_t* copy = static_cast<char16_t*>(MEM_alloc(static_cast<uint32_t>(n * sizeof(char16_t)), 0));
  if (copy) std::memcpy(copy, text, n * sizeof(char16_t));
  return copy;
}

bool UTIL_luaGetNumber(lua_State* L, ScriptRef table, const char* field, float* out, int32_t asFloat) {
  if (!field) return false;
  // Taken before anything is pushed, so restoring it drops the table and the field together. With
  // a null state pushField fails before it touches the stack.
  const int top = L ? lua_gettop(L) : 0;
  if (!pushField(L, table, field, 0)) return false;
  // Tests the exact type because lua_isnumber would also accept a string such as "12".
  const bool number = lua_type(L, -1) == LUA_TNUMBER;
  if (number && out) {
    // With asFloat 0 the cast cuts towards zero: 2.9 becomes 2 and -2.9 becomes -2. A null out
    // still gets the type test, and out is left alone when the field is no number.
    const double v = lua_tonumber(L, -1);
    *out = asFloat ? static_cast<float>(v) : static_cast<float>(static_cast<int32_t>(v));
  }
  lua_settop(L, top);
  return number;
}

const char* UTIL_luaGetString(lua_State* L, ScriptRef table, const char* field) {
  if (!field) return nullptr;
  const int top = L ? lua_gettop(L) : 0;
  if (!pushField(L, table, field, 0)) return nullptr;
  const char* text = nullptr;
  if (lua_type(L, -1) == LUA_TSTRING) {
    text = lua_tostring(L, -1);
    // Must come before the stack is restored: once popped, the string may have nothing else that
    // keeps it from the garbage collector.
    script_keepValue(L, -1);
  }
  lua_settop(L, top);
  return text;
}

UtilArrayItem UTIL_luaGetArrayItem(lua_State* L, ScriptRef table, int32_t i) {
  UtilArrayItem item = {};
  const int top = L ? lua_gettop(L) : 0;
  // Callers count from 0 and script arrays from 1, so i 0 reads item 1. A failed lookup returns
  // the zeroed item, whose kind is UTIL_ITEM_NONE.
  if (!pushField(L, table, nullptr, i + 1)) return item;
  const int type = lua_type(L, -1);
  if (type == LUA_TNUMBER) {
    item.kind = UTIL_ITEM_INTEGER;
    item.integer = static_cast<int32_t>(lua_tonumber(L, -1));
  } else if (type == LUA_TSTRING) {
    item.kind = UTIL_ITEM_STRING;
    const char* text = lua_tostring(L, -1);
    // Leaves room for the terminator: a text of 200 characters is cut to 127, with the zero at
    // index 127.
    const size_t n = std::min(lua_strlen(L, -1), sizeof item.text - 1);
    std::memcpy(item.text, text, n);
    item.text[n] = 0;
  }
  lua_settop(L, top);
  return item;
}

// --- Pause, autosave permission, controller ------------------------------------------

void UTIL_checkPauseButton() {
  const GameMainState& s = IV_mainState;
  if (s.pictureHeld || s.segmentChanging || s.frozen || s.hubReturnRequested || s.inGameMenuUp) return;
  // levelActive follows activations, while pauseAllowed can also be cleared alone through
  // UTIL_clearPauseState; either one at 0 blocks the buttons.
  if (!g_util.levelActive || !s.pauseAllowed) return;
  GameUiHooks& ui = g_gameHooks.ui;
  const uint32_t pressed = UTIL_activePadPressed();
  if (pressed & kStartButton) {
    // During a passive animation the start button skips it and does not open the pause screen.
    if (ui.CSM_isPassiveAnimationActive()) {
      ui.CSM_skip(0);
    } else {
      // Freezing also stops the utilities' timers, and makes the next call return early, so a held
      // or repeated press does not open the screen again.
      IV_mainState.frozen = 1;
      ui.UI_gotoScreen("Pause");
    }
  }
  // This button never pauses; outside a passive animation it does nothing.
  if ((pressed & kSkipButton) && ui.CSM_isPassiveAnimationActive()) ui.CSM_skip(0);
}

int32_t UTIL_canAutoSave() {
  const GameMainState& s = IV_mainState;
  if (s.pictureHeld || s.segmentChanging || s.hubReturnRequested) return 0;
  LocationBlock* block = BE_getCurrentLoc();
  // Without a current location, or with a dormant one, there is no place to save.
  if (!block || block->state == BE_STATE_DORMANT) return 0;
  // Where the second step name is "Deroriz", saving is barred unless the fourth is "CHAL2".
  if (std::strcmp(block->stepNames[1], "Deroriz") == 0 && std::strcmp(block->stepNames[3], "CHAL2") != 0) return 0;
  if (std::strcmp(block->segmentType, "Challenge") == 0 || std::strcmp(block->segmentType, "Killing Move") == 0)
    return 0;
  const UtilOps& ops = g_util.ops;
  EntityRec* player = ops.playerGlobal();
  // A missing player does not bar saving; only one that exists and fails the attackable test does.
  if (player && !ops.isAttackablePlayer(player)) return 0;
  // Nothing can be autosaved before this flag is set; any non-zero value becomes 1.
  return ops.flagValue("doneSoR") ? 1 : 0;
}

void UTIL_checkController(int32_t, int32_t) {}
void UTIL_updatePause() {}
void UTIL_closeControllerMessage() {}

// --- Quit, movies, button bars -------------------------------------------------------

void UTIL_quitGame() {
  if (g_util.ops.stopSound) g_util.ops.stopSound();
  g_gameHooks.ui.UI_setInputFunc(noInput);
  if (g_util.ops.stopRunning) g_util.ops.stopRunning();
}

void UTIL_playMovie(int32_t kind) {
  if (!IV_settings.showFMV) return;
  // Tested before the audio is paused, so an unknown kind such as -1 or 4 leaves the sound
  // untouched.
  if (kind < 0 || kind >= static_cast<int32_t>(sizeof kMovies / sizeof kMovies[0])) return;
  if (g_util.ops.pauseAudio) g_util.ops.pauseAudio();
  if (g_util.ops.playMovie) g_util.ops.playMovie(kMovies[kind], kMovieFlags);
  if (g_util.ops.resumeAudio) g_util.ops.resumeAudio();
}

void UTIL_setupMessageBox(UiScreen* screen, int32_t kind) {
  if (!screen) return;
  // Hiding comes before the load, so this loop cannot hide objects that the new layout brings in.
  // Objects the screen lacks are passed over.
  for (UiObjectId id : kBarObjects)
    if (UiObject* o = UI_findObject(id, screen)) UI_hideObject(o);
  // The raised base is meant for the layout loaded next; it goes back to 0 below, also when the
  // kind is out of range and nothing loads.
  if (IV_mainState.screenPhase == 2) UI_setPriorityBase(600);
  if (kind >= 0 && kind < static_cast<int32_t>(sizeof kBarLayouts / sizeof kBarLayouts[0]))
    UI_loadLayout(screen, kBarLayouts[kind], 1);
  UI_setPriorityBase(0);
}

// The range test comes first because shifting by a negative or too large count is undefined. Index
// 3 with mask 0x8 gives 1; index 13 gives 0 even when bit 13 is set.
int32_t UTIL_maskHasIndex(int32_t i, uint32_t mask) { return i >= 0 && i <= 12 && (mask >> i) & 1u ? 1 : 0; }

// --- The debug HUD switch --------------------------------------------------------------

void UTIL_setDebugMode(int32_t on) { g_util.debugMode = on; }

void UTIL_debugHudToggle() {
  if (!g_util.debugMode) return;
  if (!KEYB_wasPressed(KEY_F1)) return;
  // Flipped before sending, so both messages carry the new state: from 0 the first press sends
  // "HUD_DISABLE" and "off", the second "HUD_ENABLE" and "on".
  g_util.hudOff = !g_util.hudOff;
  MSG_send(g_util.hudOff ? "HUD_DISABLE" : "HUD_ENABLE");
  MSG_send("helper", "draw", g_util.hudOff ? "off" : "on");
}

// --- The front-end record ----------------------------------------------------------------

namespace {

// The record's slot takes the mask first.
int maskHasIndexSlot(int32_t mask, int32_t index) { return UTIL_maskHasIndex(index, static_cast<uint32_t>(mask)); }

}  // namespace

void UTIL_installFrontHooks() {
  // Starts from a copy of the current record, so slots not assigned below keep their present
  // values when the whole record is handed back.
  GameFrontHooks front = g_gameHooks.front;
  front.UTIL_init = UTIL_init;
  front.UTIL_shutdown = UTIL_shutdown;
  front.UTIL_registerLevelHook = UTIL_registerLevelHook;
  front.UTIL_setLevelActive = UTIL_setLevelActive;
  front.UTIL_clearPauseState = UTIL_clearPauseState;
  front.UTIL_updatePause = UTIL_updatePause;
  front.UTIL_checkPauseButton = UTIL_checkPauseButton;
  front.UTIL_debugHudToggle = UTIL_debugHudToggle;
  front.UTIL_maskHasIndex = maskHasIndexSlot;
  front.UTIL_resetActivePad = UTIL_resetActivePad;
  front.UTIL_activePadPressed = UTIL_activePadPressed;
  front.UTIL_activePadButtonValue = UTIL_activePadButtonValue;
  front.UTIL_activePadStick = UTIL_activePadStick;
  front.UTIL_activePadRumble = UTIL_activePadRumble;
  front.UTIL_activePadGetRumble = UTIL_activePadGetRumble;
  front.UTIL_getPreferredPlayerSlot = UTIL_getPreferredPlayerSlot;
  front.UTIL_pushRenderContext = UTIL_pushRenderContext;
  front.UTIL_popRenderContext = UTIL_popRenderContext;
  front.UTIL_entityAddContext = UTIL_entityAddContext;
  front.UTIL_entityToggleContext = UTIL_entityToggleContext;
  front.UTIL_entityShow = UTIL_entityShow;
  front.UTIL_timerCreate = UTIL_timerCreate;
  front.UTIL_timerFire = UTIL_timerFire;
  front.UTIL_timerFree = UTIL_timerFree;
  front.UTIL_timerGetUser = UTIL_timerGetUser;
  front.UTIL_timerPause = UTIL_timerPause;
  front.UTIL_timerResume = UTIL_timerResume;
  front.UTIL_warpToLevel = UTIL_warpToLevel;
  front.UTIL_autoSave = UTIL_autoSave;
  front.UTIL_autoLoad = UTIL_autoLoad;
  front.UTIL_hideAutoSaveIcon = UTIL_hideAutoSaveIcon;
  front.UTIL_finishAutoSave = UTIL_finishAutoSave;
  GAME_setFrontHooks(&front);
}
