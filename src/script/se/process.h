// Scripted-event processes: running events, each stepped once per frame by
// SE_update until it ends.
//
// Processes live in one table and are named by handles (byte offsets), which
// stay valid when the table grows. Active processes form a list whose head is
// the newest. While the update or SE_forEachProcess walks that list, killing a
// process only marks it ended: the walk reclaims it, so neither the running
// process nor the walk's next one is recycled under it. A second kill of the
// same process is ignored.
#pragma once
#include <cstdint>

struct LocationBlock;
struct SeParamBlock;

// Process flags.
enum : uint32_t {
  SE_PROC_ENDED = 1,           // deleted at the next update
  SE_PROC_GLOBAL = 4,          // runs whatever location is current
  SE_PROC_AWAITED_ENDED = 8,   // the process awaited by runEventWait has ended
  SE_PROC_KILLED = 0x100,      // killed during a walk; reclaimed by the walk
  SE_PROC_WAITED = 0x200,      // has waited into a later update at least once
  SE_PROC_HANDED_ON = 0x400,   // started by jumpToEvent: goes on for the process that started it
};

// Instructions one process may run in one update before it is ended.
enum { SE_MAX_INSTRUCTIONS = 10000 };

// Copies of one event that may run in one chain of starts (each copy started
// by a running process of the chain, directly or through other events)
// before the next start of it is refused.
enum { SE_MAX_CHAIN_COPIES = 32 };

// Events a run of starts without a wait remembers the copies of (see
// SeProcess::run).
enum { SE_RUN_EVENTS = 8 };

// The copies of one event in a run of starts.
struct SeRunCount {
  int32_t event;
  int32_t copies;
};

// A record of the process table; its handle is the record's byte offset. A
// free record has -1 as its event.
struct SeProcess {
  int32_t prev;      // handle, -1 for none
  int32_t next;      // handle, -1 for none (the free list's link while free)
  uint32_t flags;
  int32_t event;     // event handle
  SeParamBlock* params;  // owned by the process, null for none
  int32_t position;  // byte offset of the next instruction
  float timer;       // instruction timer, seconds
  int32_t jumpTarget;
  int32_t awaited;   // process awaited by runEventWait, -1 for none
  void* scene;       // cut-scene started by cutScene.playWait, null for none
  void* scratch;     // zero-filled block of the configured scratch size, owned by the process
  LocationBlock* location;  // current when the process started
  int32_t currentEnum;      // enumeration handle, -1 for none
  uint32_t serial;          // this start's number, never 0 for a live process
  int32_t starter;          // the process that was running when it started, -1 for none
  uint32_t starterSerial;   // that process's serial, so that a reused record is not taken for it
  // The run of starts that led to this process with no wait among them:
  // each process of it started the next before it had waited, whether it
  // still runs or has ended. A start from the game, or by a process that
  // has waited, begins a run of its own. `runLength` counts its processes,
  // `run` the copies of up to SE_RUN_EVENTS of its events (the most recent
  // ones), this process's own included.
  int32_t runLength;
  SeRunCount run[SE_RUN_EVENTS];
};

// Starts the table with `initialCount` records growing by `growth` (zero takes
// 8 and 8); every process gets a scratch block of `scratchBytes` (0 for none).
void SE_processInit(int32_t initialCount, int32_t growth, uint32_t scratchBytes);
// Ends every process and frees the table.
void SE_processShutdown();

// Starts a process of a loaded event with the block (owned by the process from
// here on, may be null); its handle, or -1 when the scripted-event pool has
// no room for the process (the block is freed, nothing is started).
int32_t SE_startProcess(int32_t event, SeParamBlock* block);
// Ends a process: processes awaiting it are told, its event runs one process
// less, its blocks are freed. During a walk it is only marked. Answers the
// number of active processes left; a handle that names no live process
// changes nothing.
int32_t SE_killProcess(int32_t handle);
void SE_killAllProcesses();
// Calls back (handle, user) for every active process, newest first, until the
// callback answers 1: then answers 1, else -1. The callback may kill any
// process.
int32_t SE_forEachProcess(int (*callback)(int32_t handle, void* user), void* user);
// The per-frame step: reclaims ended processes and runs the others, skipping a
// process bound to a location that is not current unless it is global.
void SE_update();

// The record of an active process, null for any other handle. The table moves
// when it grows: do not keep the pointer across starts.
SeProcess* SE_getProcess(int32_t handle);
// The running process's handle, -1 outside the update.
int32_t SE_getCurrentProcess();
// Active processes that are not killed.
int32_t SE_getProcessCount();
// Bytes of each process's scratch block.
uint32_t SE_getScratchSize();

// Brackets code that holds process handles across calls that may kill
// processes (the update and SE_runProcess do): kills inside only mark, and the
// outermost end reclaims the killed processes.
void se_beginWalk();
void se_endWalk();

// Whether the running process may start another copy of `event`: an event
// that starts itself, directly or through others, without end would fill the
// game with its copies. Walks the chain from the running process up through
// the processes that started it, as long as each still runs; when that chain
// holds SE_MAX_CHAIN_COPIES copies of the event, the start is refused (0):
// the running command's line is named once, and every process of the chain
// after its first copy of the event is ended, so that the first one goes on
// as if it had been started alone. A copy started by a process that has
// ended (jumpToEvent, or a start followed by stop) begins a new chain.
//
// A start is refused too when the run of starts without a wait that leads to
// it (SeProcess::run, through processes running or ended) already holds
// SE_MAX_CHAIN_COPIES copies of the event, or SE_RUN_EVENTS times as many
// processes: copies that each start the next and end, before any of them
// waits, would go on for ever, one a frame. The command's line is named
// once; nothing else is ended (the copies of the run have ended or go on
// with their own commands). An event that waits before it starts itself
// again (a frame, a time, another event) begins a new run each time, and
// plays as written.
//
// 1 when the start may go on, also outside a running process.
int SE_mayStartFromChain(int32_t event);

// Runs the current process until it waits or ends; its last result code
// (SE_RESULT_REPEAT, SE_RESULT_YIELD or SE_RESULT_END).
int32_t SE_runProcess();
