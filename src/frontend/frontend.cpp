/*
 * Connects the front end to the game by filling a record of function pointers, through which the
 * game calls audio, effects, screens, HUD, camera and utilities. Functions whose types fit go in
 * directly; small adapters cover those the record knows only with untyped pointers.
 * FRONT_installGameHooks works on copies of the hook records and hands them over whole, then lets
 * the camera and the utilities add their own entries. For a passing start it finally swaps the
 * utilities' start and stop for versions that also run a save slot check on each frame sync.
 */
#include "frontend/frontend.h"

#include "frontend/audio/audio.h"
#include "frontend/audio/banks.h"
#include "frontend/audio/mood.h"
#include "frontend/audio/music.h"
#include "frontend/audio/slots.h"
#include "frontend/audio/vo.h"
#include "frontend/camera/gamecamera.h"
#include "frontend/fx/effects.h"
#include "frontend/fx/environment.h"
#include "frontend/fx/envsettings.h"
#include "frontend/fx/gfxlib.h"
#include "frontend/fx/walleffect.h"
#include "frontend/hud/fightgauge.h"
#include "frontend/hud/hud.h"
#include "frontend/save/passingcheck.h"
#include "frontend/save/saveflow.h"
#include "frontend/screens/loadgame.h"
#include "frontend/screens/chalinfo.h"
#include "frontend/screens/die.h"
#include "frontend/screens/ingame.h"
#include "frontend/screens/overlays.h"
#include "frontend/screens/screentable.h"
#include "frontend/screens/title.h"
#include "frontend/util/util.h"
#include "game/hooks/hooks.h"
#include "shell/msg/msg.h"
#include "shell/msg/sysmsg.h"

namespace {

// The record's slots pass banks and slots untyped.
void* bankGet(const char* name) { return AUDIO_bankGet(name); }
// A row without a bank gives null, so callers can probe row numbers without reading through a
// missing bank.
const char* bankRowName(int32_t row) {
  const AudioBank* bank = AUDIO_bankRow(row);
  return bank ? bank->name : nullptr;
}
void* bankLoadByIndex(int32_t row) { return AUDIO_bankLoadByIndex(row); }
// The cast back is unchecked: the pointer has to be a SoundBank, such as bankGet or
// bankLoadByIndex returned.
void bankRelease(void* bank) { AUDIO_bankRelease(static_cast<SoundBank*>(bank)); }
void bankForceRelease(void* bank) { AUDIO_bankForceRelease(static_cast<SoundBank*>(bank)); }
// Expects a SoundSlot, not a bank, although both travel as plain void pointers.
void slotStop(void* slot) { AUDIO_slotStop(static_cast<SoundSlot*>(slot)); }
// The environment leaves here untyped and comes back through the three adapters below, which
// restore its type.
void* envNew() { return GFX_envNew(); }
void envFreeList(void* first) { GFX_envFreeList(static_cast<GfxEnvironment*>(first)); }
void envMoveTo(void* env, float seconds) { GFX_envMoveTo(static_cast<GfxEnvironment*>(env), seconds); }
void envStore(void* env) { GFX_envStore(static_cast<GfxEnvironment*>(env)); }
// The save flow runs the title's leaf layer behind its frozen screens.
void titleLayer(int32_t on) { on ? SCREEN_titleLeafStart() : SCREEN_titleLeafStop(); }
// The screen must be a UiScreen; nothing here can verify it.
void hudInitMessages(void* screen) { HUD_initMessages(static_cast<UiScreen*>(screen)); }

// The passing start's slot check runs on the frame sync from the moment the
// save system and the utilities are up until it ends or the game shuts down.
int passingCheckFrame(MsgHandle, MsgHandlerHandle, MsgWord*) {
  // A zero result means the check has ended, and the handler then takes itself off the frame sync.
  // SAVEUI_startPassingCheck and a new registration are needed to run it again.
  if (!SAVEUI_passingCheckStep()) MSG_removeHandler(passingCheckFrame, SYSMSG_FRAMESYNC);
  return 0;
}
// Stands in for UTIL_init in the hook record. The check is started before its handler is added, so
// the first frame sync finds it ready to step.
void utilInitWithSlotCheck() {
  UTIL_init();
  SAVEUI_startPassingCheck();
  MSG_addHandler(passingCheckFrame, SYSMSG_FRAMESYNC, MSG_HANDLER_NO_ARGS);
}
// Stops in the reverse order of the start: the handler goes first so that no further step can run,
// then the check, then the utilities. A check that ended by itself has already removed its
// handler, so that part is skipped.
void utilShutdownWithSlotCheck() {
  if (SAVEUI_passingCheckRunning()) {
    MSG_removeHandler(passingCheckFrame, SYSMSG_FRAMESYNC);
    SAVEUI_stopPassingCheck();
  }
  UTIL_shutdown();
}

}  // namespace

// Call order matters inside: the bulk record is set first, the camera and utility installers then
// write on top of it, and the passing start's two replacements come last. A non-zero passingStart
// selects that start.
void FRONT_installGameHooks(int32_t passingStart) {
  // Starting from a copy of the current record keeps entries that are not assigned below, where an
  // empty record would clear them.
  GameFrontHooks front = g_gameHooks.front;
  front.AUDIO_init = AUDIO_init;
  front.AUDIO_shutdown = AUDIO_shutdown;
  front.AUDIO_loadStreamBanks = AUDIO_loadStreamBanks;
  front.AUDIO_loadVoBanks = AUDIO_loadVoBanks;
  front.AUDIO_loadCutsceneBank = AUDIO_loadCutsceneBank;
  front.AUDIO_freeStreamBanks = AUDIO_freeStreamBanks;
  front.AUDIO_stopAll = AUDIO_stopAll;
  front.AUDIO_playBankSound = AUDIO_playBankSound;
  // The adapter is needed because the underlying function returns a bank record and the hook wants
  // its name.
  front.AUDIO_bankRowName = bankRowName;
  front.AUDIO_bankRowOf = AUDIO_bankRowOf;
  front.AUDIO_createSlotPools = AUDIO_createSlotPools;
  front.AUDIO_releaseLevelBank = AUDIO_releaseLevelBank;
  front.AUDIO_slotStop = slotStop;
  front.AUDIO_bankGet = bankGet;
  front.AUDIO_bankLoadByIndex = bankLoadByIndex;
  front.AUDIO_bankRelease = bankRelease;
  front.AUDIO_bankForceRelease = bankForceRelease;
  front.AUDIO_slotInit = AUDIO_slotInit;
  front.AUDIO_slotFree = AUDIO_slotFree;
  front.AUDIO_slotSetBank = AUDIO_slotSetBank;
  front.AUDIO_slotSetSound = AUDIO_slotSetSound;
  front.AUDIO_slotPlay3D = AUDIO_slotPlay3D;
  front.AUDIO_slotPlayAt = AUDIO_slotPlayAt;
  front.AUDIO_newSoundList = AUDIO_newSoundList;
  front.AUDIO_freeSoundList = AUDIO_freeSoundList;
  // The names differ here: the hook called AUDIO_bankName is served by the slot's bank getter.
  front.AUDIO_bankName = AUDIO_slotGetBank;
  front.VO_init = VO_init;
  front.VO_shutdown = VO_shutdown;
  front.VO_playEntityLine = VO_playEntityLine;
  front.VO_playByType = VO_playByType;
  front.MUSIC_init = MUSIC_init;
  front.MUSIC_shutdown = MUSIC_shutdown;
  front.MUSIC_registerCommands = MUSIC_registerCommands;
  front.MUSIC_resetStack = MUSIC_resetStack;
  front.MUSIC_freeLocations = MUSIC_freeLocations;
  front.MOOD_init = MOOD_init;
  // The environment entries mix adapters and direct functions; an adapter appears where the hook
  // carries a GfxEnvironment as a void pointer.
  front.GFX_envNew = envNew;
  front.GFX_envFreeList = envFreeList;
  front.GFX_envUseLocation = GFX_envUseLocation;
  front.GFX_envLoadSettings = GFX_envLoadSettings;
  front.GFX_envApply = GFX_envApply;
  front.GFX_envMoveTo = envMoveTo;
  front.GFX_envStore = envStore;
  front.GFX_envChangeLook = GFX_envChangeLook;
  front.GFX_envResetToLevel = GFX_envResetToLevel;
  front.GFX_init = GFX_init;
  front.GFX_registerCommands = GFX_registerCommands;
  front.GFX_shutdown = GFX_shutdown;
  front.GFX_stopInterpolators = GFX_stopInterpolators;
  front.GFX_getFrameTime = GFX_getFrameTime;
  front.GFX_wallEffectNew = GFX_wallEffectNew;
  front.GFX_wallEffectSetMatrix = GFX_wallEffectSetMatrix;
  front.GFX_wallEffectFadeOut = GFX_wallEffectFadeOut;
  front.MOOD_shutdown = MOOD_shutdown;
  front.SAVEUI_commandDone = SAVEUI_commandDone;
  // Another crossing of modules: this UTIL entry is answered by the save flow.
  front.UTIL_cmdIfNotAutoSaveGoto = SAVEUI_cmdIfNotAutoSaveGoto;
  front.SCREEN_registerOverlays = SCREEN_registerOverlays;
  front.SCREEN_register = SCREEN_register;
  front.SCREEN_isBeLoadingFaded = SCREEN_isBeLoadingFaded;
  front.SCREEN_getDieResult = SCREEN_getDieResult;
  front.SCREEN_setChalInfoTextFn = SCREEN_setChalInfoTextFn;
  front.SCREEN_chalInfoSetTitle = SCREEN_chalInfoSetTitle;
  front.SCREEN_chalInfoAddEnemy = SCREEN_chalInfoAddEnemy;
  front.SCREEN_chalInfoAddGroup = SCREEN_chalInfoAddGroup;
  front.SCREEN_chalInfoAddLine = SCREEN_chalInfoAddLine;
  front.SCREEN_chalInfoAddModifier = SCREEN_chalInfoAddModifier;
  // The general screen shut-down and the entry below it are both served by the title screen's
  // functions.
  front.SCREEN_shutdown = SCREEN_titleShutdown;
  front.SCREEN_leaveLevelNotLoaded = SCREEN_titleLeaveLevelNotLoaded;
  front.HUD_initMessages = hudInitMessages;
  front.HUD_shutdown = HUD_shutdown;
  front.HUD_setFightGaugeHidden = HUD_setFightGaugeHidden;
  front.HUD_updateHoldTimer = HUD_updateHoldTimer;
  front.HUD_fightGaugeFlash = HUD_fightGaugeFlash;
  front.HUD_refreshPlayerLevel = HUD_refreshPlayerLevel;
  front.HUD_showGaugeStage = HUD_showGaugeStage;
  front.HUD_showChalTimer = HUD_showChalTimer;
  front.HUD_setChalTime = HUD_setChalTime;
  SCREEN_setPassingStart(passingStart);
  // The passing start stands in for the title's new game, whose slot choice
  // names the slot that autosaves and checkpoints write: with no load-game
  // screen to ask, the game plays in device 0's first slot, which the slot
  // check prepares once the save system is up.
  if (passingStart) SAVEUI_setOperation(0, 0);
  // Must precede the two installers further down. GCAM_installFrontHooks writes to the live
  // record, and handing over this earlier copy afterwards would put the old camera entries back.
  GAME_setFrontHooks(&front);
  // Same pattern as the front record: copy, change three entries, hand back, so the remaining save
  // hooks keep their values.
  SaveUiHooks saveHooks = saveui_hooks();
  saveHooks.titleLayer = titleLayer;
  saveHooks.loadGameSetState = SCREEN_loadGameSetState;
  saveHooks.loadGameSetDevice = SCREEN_loadGameSetDevice;
  SAVEUI_setHooks(&saveHooks);
  GCAM_installFrontHooks();
  UTIL_installFrontHooks();
  if (passingStart) {
    // A new copy is taken because the first one lacks what the camera and utility installers have
    // added since.
    GameFrontHooks withCheck = g_gameHooks.front;
    // Only the passing start gets these wrappers; a normal start keeps the entries as they stand
    // and no slot check is put on the frame sync.
    withCheck.UTIL_init = utilInitWithSlotCheck;
    withCheck.UTIL_shutdown = utilShutdownWithSlotCheck;
    // Start and stop are replaced together, so a check begun by the one is ended by the other.
    GAME_setFrontHooks(&withCheck);
  }
}
