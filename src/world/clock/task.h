// Frame tasks: callbacks run once per frame in the order of their keys until
// they report that they are finished. Key 0 puts a task at the front, -1 at
// the end; other keys order the task among the keyed tasks, a newer task
// after older ones of the same key. Main thread only.
#pragma once
#include <cstdint>

// Answers nonzero to stay, 0 to be removed.
typedef int (*FrameTaskFn)(uintptr_t data);

struct FrameTask {
  FrameTask* next;
  FrameTaskFn callback;
  int32_t key;
  uintptr_t data;
};

enum : uint32_t {
  TASK_INITIALISED = 1,
  TASK_STARTED = 2,
};

void TASK_init();
void TASK_start();
// Clears the list (tasks left are not freed).
void TASK_shutdown();
// The task, allocated zero-filled from the current pool; null when memory is
// short.
FrameTask* TASK_add(FrameTaskFn callback, int32_t key, uintptr_t data);
// Unlinks and frees the task (also the one running).
void TASK_remove(FrameTask* task);
// Runs every task once; a task added during the walk behind the running one
// runs in the same walk.
void TASK_runAll();

// The first task of the list (tests).
FrameTask* TASK_first();
