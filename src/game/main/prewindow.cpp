#include "game/main/prewindow.h"

#include <cstring>

#include "game/hooks/hooks.h"
#include "game/main/gamestate.h"
#include "game/main/keymouse.h"
#include "game/main/options.h"
#include "game/main/renderseam.h"
#include "game/main/settings.h"
#include "platform/system.h"
#include "platform/thread.h"
#include "script/lua4/lua4.h"
#include "script/lua4/luamem.h"
#include "shell/core/debug.h"
#include "shell/file/env.h"
#include "shell/file/file.h"
#include "shell/file/mfs.h"
#include "shell/input/pad.h"
#include "shell/msg/msg.h"
#include "shell/msg/sysmsg.h"
#include "shell/sys/appinfo.h"
#include "shell/sys/plat.h"
#include "shell/sys/settings.h"

MemSizeClass IV_rootBlockLists[IV_ROOT_BLOCK_LISTS] = {
    {"IVBLIST 1-16", 1, 16, 4000, 50, nullptr, {0, 0}},
    {"IVBLIST 17-32", 17, 32, 1000, 50, nullptr, {0, 0}},
    {"IVBLIST 33-64", 33, 64, 1000, 50, nullptr, {0, 0}},
    {"IVBLIST 65-96", 65, 96, 600, 50, nullptr, {0, 0}},
    {"IVBLIST 97-128", 97, 128, 500, 100, nullptr, {0, 0}},
    {"IVBLIST 129-160", 129, 160, 150, 50, nullptr, {0, 0}},
    {"IVBLIST 161-224", 161, 224, 200, 50, nullptr, {0, 0}},
};

MemSizeClass IV_renderBlockLists[IV_RENDER_BLOCK_LISTS] = {
    {"HXBLIST 1-8", 1, 8, 3000, 200, nullptr, {0, 0}},
    {"HXBLIST 9-16", 9, 16, 1000, 50, nullptr, {0, 0}},
    {"HXBLIST 17-32", 17, 32, 500, 50, nullptr, {0, 0}},
    {"HXBLIST 33-64", 33, 64, 1000, 50, nullptr, {0, 0}},
    {"HXBLIST 65-96", 65, 96, 1000, 50, nullptr, {0, 0}},
    {"HXBLIST 97-180", 97, 180, 1000, 20, nullptr, {0, 0}},
    {"HXBLIST 181-240", 181, 240, 500, 20, nullptr, {0, 0}},
    {"HXBLIST 241-384", 241, 384, 50, 20, nullptr, {0, 0}},
    {"HXBLIST 385-576", 385, 576, 500, 5, nullptr, {0, 0}},
};


namespace {

const char kTitle[] = "Vextarion: Cinder Oath";
const char kShortName[] = "VextarionCdo";
const char kBuildDate[] = "Jul 14 2004";
const char kInstanceName[] = "Vextarion";

// id; pad on, mask, button; key on, mask, scan code; mouse on, mask, button.
// A control that is off keeps its mask and button; the mouse masks of the
// controls without a mouse button are their key masks.
const ControlBinding kDefaultBindings[IV_CONTROL_BINDINGS + 1] = {
    {1, {1, 0x200, 2, 1, 0x80, 0x2c, 1, 0x80, 0}},
    {2, {1, 0x400, 3, 1, 0x200, 0x2e, 1, 0x200, 1}},
    {3, {1, 0x4, 12, 1, 0x4, 0xc8, 0, 0x4, 0}},
    {4, {1, 0x1, 15, 1, 0x1, 0xcb, 0, 0x1, 0}},
    {5, {1, 0x2, 13, 1, 0x2, 0xcd, 0, 0x2, 0}},
    {6, {1, 0x8, 14, 1, 0x8, 0xd0, 0, 0x8, 0}},
    {7, {1, 0x2000, 5, 1, 0x4000, 0x1d, 0, 0x4000, 0}},
    {8, {1, 0x1000, 4, 1, 0x1000, 0x2a, 0, 0x1000, 0}},
    {9, {1, 0x100, 1, 1, 0x100, 0x2d, 0, 0x100, 0}},
    {10, {1, 0x800, 0, 1, 0x400, 0x2f, 0, 0x400, 0}},
    {11, {1, 0x20, 8, 1, 0x8000, 0x34, 0, 0x8000, 0}},
    {12, {1, 0x10, 9, 1, 0x10000, 0x35, 0, 0x10000, 0}},
    {13, {0, 0, 0, 1, 0x80000, 0x4f, 0, 0x80000, 0}},
    {14, {0, 0, 0, 1, 0x100000, 0x47, 0, 0x100000, 0}},
    {17, {1, 0x8000, 11, 1, 0x40000, 0x35, 0, 0x40000, 0}},
    {18, {1, 0x4000, 10, 1, 0x20000, 0x35, 0, 0x20000, 0}},
    {0, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
};

// The path variables, in the order they are set.
const char* const kPathVariables[][2] = {
    {"ROOT", "."},
    {"GLOBAL", "data/global"},
    {"RENDER", "."},
    {"AUDIO", "data/audio"},
    {"MUSIC", "data/music"},
    {"HX", "$(GLOBAL)/HX"},
    {"SCRIPTS", "$(GLOBAL)/scripts"},
    {"EDITOR", "$(GLOBAL)/editor"},
    {"FX", "$(GLOBAL)/FX"},
    {"SE", "$(GLOBAL)/ScriptedEvents"},
    {"CUTSCENES", "$(GLOBAL)/cutscenesEng"},
    {"UI", "$(GLOBAL)/UI"},
    {"TEXT", "$(GLOBAL)/TEXT"},
};

struct {
  int32_t pumpState;  // 0 before the first frame, 1 afterwards
  MsgHandlerHandle pumpHandler;
  ControlBinding bindings[IV_CONTROL_BINDINGS + 1];
} g_pc;

void fillAppInfo(AppInfo* info) {
  info->title = kTitle;
  info->shortName = kShortName;
  info->territory = SYS_getTerritory();
  info->country = SYS_getCountry();
  info->language = SYS_getLanguage();
  info->videoStandard = APPINFO_KEEP;
  info->buildDate = kBuildDate;
}

}  // namespace

MemSizeClass* IV_getScriptBlockLists() {
  static MemSizeClass rows[IV_SCRIPT_BLOCK_LISTS];
  std::memcpy(rows, LUAMEM_gameClasses, sizeof rows);
  return rows;
}

ControlBinding* IV_getDefaultBindings() {
  std::memcpy(g_pc.bindings, kDefaultBindings, sizeof g_pc.bindings);
  return g_pc.bindings;
}

void IV_singleInstance() {
  // Another copy holds the guard: leave at once, saying why, with a status
  // that a terminal or a script does not take for success.
  if (PF_singleInstance(kInstanceName) == 0) {
    DEBUG_output("another copy of the game is running: this one ends");
    PF_exit(1);
  }
}

void IV_disableTaskKeys() {}

void IV_appInfo() {
  SYS_checkVersion("v0.80");
  AppInfo info;
  fillAppInfo(&info);
  SYS_presetAppInfo(&info);
  PLAT_requestDisplayMode(640, 480, 32, 0);
  // The root pool holds the game's own 128 MiB and all the scripts may
  // take: the state's bound and the reserve of one call's bound above it.
  constexpr uint32_t kCallMemory = lua4::LUA_CALL_MEMORY;
  constexpr uint32_t kScriptMemory = lua4::LUA_SCRIPT_MEMORY;
  SYS_setScriptMemory(kCallMemory, kScriptMemory);
  SYS_setScriptCallTime(lua4::LUA_CALL_TIME_MS);
  SYS_setMemoryConfig(0, 0x8000000 + kScriptMemory + kCallMemory, 0x10400000);
  SYS_setRootBlockLists(IV_rootBlockLists, IV_ROOT_BLOCK_LISTS);
}

void IV_setAppInfo(int applyNow) {
  AppInfo info;
  fillAppInfo(&info);
  if (applyNow == 0) {
    SYS_setAppInfo(&info);
  } else {
    SYS_presetAppInfo(&info);
  }
}

void IV_preWindowInit() {
  IV_renderSeam.HXLib_register(IV_RENDER_POOL_SIZE, IV_renderBlockLists, IV_RENDER_BLOCK_LISTS);
  MEM_setHeaderListSize(1500, 512);

  IV_mainState.running = 1;
  const GameShadowDefaults shadow = {1.0f, 7.0f, 0.6f, 0.0f};
  g_gameHooks.level.GAMENT_setShadowDefaults(&shadow);

  for (const auto& v : kPathVariables) ENV_set(v[0], v[1]);

  IV_readSettings();
  IV_pcInit();

  const GameSettings& s = IV_settings;
  if (s.territory != -1) SYS_setTerritory(s.territory);
  if (s.country != -1) SYS_setCountry(s.country);
  if (s.language != -1) {
    if (s.languageMask != -1) {
      // The system's language stays when the mask allows it.
      if (!g_gameHooks.front.UTIL_maskHasIndex(s.languageMask, SYS_getLanguage())) SYS_setLanguage(s.language);
    } else {
      SYS_setLanguage(s.language);
    }
    if (s.language == 2) SYS_setLanguage(2);
  }
  IV_setAppInfo(0);

  for (int32_t& done : IV_mainState.initStageDone) done = 0;
  IV_mainState.selectedLevel = 0;
}

void IV_pcInit() {
  g_pc.pumpState = 0;
  // Sticky keys have no counterpart here.
  MFS_mount("data\\CD-1.mfs");
  MFS_mount("data\\CD-2.mfs");
  // A voice bank of a language makes it the game's, German over French.
  if (FILE_exists("$(AUDIO)/VOfre_a.wsb")) {
    IV_settings.country = IV_settings.language = 1;
    IV_settings.territory = 0;
  }
  if (FILE_exists("$(AUDIO)/VOger_a.wsb")) {
    IV_settings.country = IV_settings.language = 2;
    IV_settings.territory = 0;
  }
  // Killing moves stay allowed in the countries whose content flag would
  // otherwise hold them back.
  IV_globals.killingMovesAllowed = 1;
  INPUT_setBindings(IV_getDefaultBindings());
  PLAT_setIconName("101");
  g_pc.pumpHandler = MSG_addHandler(IV_pcFrame, SYSMSG_FRAMESYNC, MSG_HANDLER_NO_ARGS);
}

int IV_pcFrame(MsgHandle, MsgHandlerHandle, MsgWord*) {
  if (g_pc.pumpState == 0) {
    IV_loadConfig();
    IV_keyMouseDefaults();
    KeyMouseState* km = IV_getKeyMouseState();
    km->lockFlag = 0;
    INPUT_setCallbackState(&km->lockFlag);
    INPUT_addCallback(0, IV_keyMouseInput, nullptr);
    INPUT_addCallback(1, IV_keyMouseInput, nullptr);
    g_pc.pumpState = 1;
    return 0;
  }
  plat_pumpMessages();
  return 0;
}

void IV_setInputLockFlag(int32_t value) { IV_getKeyMouseState()->lockFlag = value ? 1 : 0; }
int32_t* IV_getInputLockFlag() { return &IV_getKeyMouseState()->lockFlag; }

void USER_hookSegmentEnter() {
  // Every segment enter calls this: the handler of an earlier enter goes
  // first, so that one handler runs, not one per segment.
  MSG_removeHandler(USER_padPrint, SYSMSG_FRAMESYNC);
  MSG_addHandler(USER_padPrint, SYSMSG_FRAMESYNC, MSG_HANDLER_NO_ARGS);
}

int USER_padPrint(MsgHandle, MsgHandlerHandle, MsgWord*) {
  float x = 0.0f, y = 0.0f;
  PAD_getStick(0, PAD_STICK_LEFT, &x, &y);
  DEBUG_printAt(0, 32, "padGetButtons(0)=%x", PAD_getHeld(0));
  DEBUG_printAt(0, 48, "Stick 0: xpos=%f ypos=%f", static_cast<double>(x), static_cast<double>(y));
  return static_cast<int>(PAD_getPressed(0));
}
