// The program's start-up and shut-down: the base start-up in two passes, the
// entry point that makes the window and runs the game main, and the system
// handler that tears the shell down.
#pragma once
#include <cstdint>

#include "shell/core/hookslots.h"

// The game's start-up hooks. The game fills this record before the start-up;
// the shell never includes the game's headers. An empty slot does nothing.
#define SYS_GAME_SLOTS(X)                                                            \
  /* Keeps the task-switch keys from leaving the game; first of all. */              \
  X(void, disableTaskKeys, ())                                                       \
  /* Ends the process when another copy runs; first step of SYS_init. */             \
  X(void, singleInstance, ())                                                        \
  /* The configuration hook: memory sizes, display mode, application info. */        \
  X(void, appInfo, ())                                                               \
  /* The pre-window set-up: renderer library, path variables, settings, archives. */ \
  X(void, preWindowInit, ())                                                         \
  /* Runs the game; returns when it ends. */                                         \
  X(void, gameMain, ())                                                              \
  /* Lets the game main's loops end in order. */                                     \
  X(void, stopRunning, ())

struct SysGameHooks {
  SYS_GAME_SLOTS(HOOK_SLOT_NEUTRAL)
};
HOOK_TABLE(SysGameHooks, SYS_GAME_SLOTS(HOOK_ROW))
// Copies the record (null empties it).
void SYS_setGameHooks(const SysGameHooks* hooks);
// The record copied.
const SysGameHooks* SYS_getGameHooks();
// Calls the game's stop hook (the window procedure does on a close request).
void sys_stopRunning();

// The base start-up. It runs once; later calls return at once (until the
// shell has been shut down).
void SYS_init();

// The entry point. The command line is kept but not read: the working folder
// comes from the program's real path. Answers 0 after an orderly end and 1
// when the window or the video device cannot be made.
int WinMain(void* instance, void* prevInstance, const char* commandLine, int showCommand);

// Sends SYSMSG_SHUTDOWN with `arg` and, once its delivery has returned, takes
// down the message registry, debug output, memory and the locks, which the
// handlers of that very message still use while it is delivered.
void SYS_shutdownShell(void* arg);

// Sends a system message with one pointer argument (or none); answers the OR
// of the handlers' results.
int sys_sendMessage(const char* name, void* arg);

// A function that sees the name of every start-up and shut-down step as it
// runs (null: none). Tests record the order with it.
typedef void (*SysTraceFn)(const char* step);
void SYS_setTrace(SysTraceFn fn);
