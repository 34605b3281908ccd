// The game's start-up hooks and its per-frame glue: the single-instance
// guard, the configuration hook (application description, display mode, root
// memory), the pre-window set-up (renderer library, path variables, settings,
// archives, language, controls), the frame handler that reads the options
// file and installs the keyboard-and-mouse input on the first frame, and the
// developer hook of segment enter.
#pragma once
#include <cstdint>

#include "shell/core/memory.h"
#include "shell/input/input.h"

struct AppInfo;

enum {
  IV_ROOT_BLOCK_LISTS = 7,
  IV_RENDER_BLOCK_LISTS = 9,
  IV_SCRIPT_BLOCK_LISTS = 11,
  IV_CONTROL_BINDINGS = 16,
  IV_RENDER_POOL_SIZE = 0x1400000,
};

// The size classes of the root pool and the renderer's pool.
extern MemSizeClass IV_rootBlockLists[IV_ROOT_BLOCK_LISTS];
extern MemSizeClass IV_renderBlockLists[IV_RENDER_BLOCK_LISTS];
// The script state's eleven size classes ("LUA_MEM  1-16" to "LUA_MEM
// 625-640"), fresh rows for SCRIPT_init.
MemSizeClass* IV_getScriptBlockLists();

// The game's default control bindings (sixteen rows and the terminator).
ControlBinding* IV_getDefaultBindings();

// Ends the process with code 0 when another copy of the game runs.
void IV_singleInstance();
// The task-switch keys, the execution state and sticky keys have no
// counterpart here: nothing to switch off.
void IV_disableTaskKeys();
// The configuration hook.
void IV_appInfo();
// The application description with the current territory, country and
// language: applied at once with 0, kept for the start-up otherwise.
void IV_setAppInfo(int applyNow);
void IV_preWindowInit();
void IV_pcInit();
// The frame handler: options and input on the first frame, the pump after.
int IV_pcFrame(MsgHandle message, MsgHandlerHandle handler, MsgWord* args);
// The flag word of the input callbacks: 1 while the player has a locked target.
void IV_setInputLockFlag(int32_t value);
int32_t* IV_getInputLockFlag();
// The developer hook of segment enter: shows pad 0's buttons and stick.
void USER_hookSegmentEnter();
int USER_padPrint(MsgHandle message, MsgHandlerHandle handler, MsgWord* args);
