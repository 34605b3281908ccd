/*
 * Keeps a singly linked, ordered list of callbacks and walks it once per TASK_runAll. A callback
 * may add or remove tasks, itself included, so TASK_remove and the walk share the running fields
 * of g_tasks to agree on where to go on.
 */
#include "world/clock/task.h"

#include "shell/core/memory.h"

namespace {

struct TaskList {
  FrameTask* head;
  uint32_t flags;
  // The task whose callback runs, and, when it was removed meanwhile, where
  // the walk goes on.
  FrameTask* running;
  bool runningRemoved;
  FrameTask* afterRunning;
};

TaskList g_tasks = {};

// Unlinks the task; answers its successor.
FrameTask* unlinkTask(FrameTask* task) {
  // Walking the links rather than the tasks means the head needs no case of its own.
  FrameTask** at = &g_tasks.head;
  while (*at && *at != task) at = &(*at)->next;
  if (*at) *at = task->next;
  return task->next;
}

}  // namespace

void TASK_init() {
  g_tasks = TaskList{};
  g_tasks.flags = TASK_INITIALISED;
}

void TASK_start() { g_tasks.flags |= TASK_STARTED; }

void TASK_shutdown() { g_tasks = TaskList{}; }

FrameTask* TASK_add(FrameTaskFn callback, int32_t key, uintptr_t data) {
  FrameTask* task = static_cast<FrameTask*>(MEM_alloc(sizeof(FrameTask), MEM_ZERO_FILL));
  if (!task) return nullptr;
  task->callback = callback;
  task->key = key;
  task->data = data;
  FrameTask** at = &g_tasks.head;
  if (key == 0) {
    task->next = g_tasks.head;
    g_tasks.head = task;
    return task;
  }
  // Stops at the first larger key: adding 5 to 0, 5, 9 places it just before 9.
  if (key != -1) {
    while (*at && ((*at)->key <= key || (*at)->key == -1)) at = &(*at)->next;
  } else {
    while (*at) at = &(*at)->next;
  }
  task->next = *at;
  *at = task;
  return task;
}

void TASK_remove(FrameTask* task) {
  if (!task) return;
  FrameTask* next = unlinkTask(task);
  if (task == g_tasks.running) {
    g_tasks.runningRemoved = true;
    g_tasks.afterRunning = next;
  } else if (g_tasks.runningRemoved && task == g_tasks.afterRunning) {
    // The running task and then its successor were removed; without this step the walk would go on
    // in freed memory.
    g_tasks.afterRunning = next;
  }
  MEM_free(task);
}

void TASK_runAll() {
  FrameTask* task = g_tasks.head;
  while (task) {
    g_tasks.running = task;
    g_tasks.runningRemoved = false;
    // A task without a callback counts as finished and is removed.
    int stay = task->callback ? task->callback(task->data) : 0;
    FrameTask* next;
    if (g_tasks.runningRemoved) {
      next = g_tasks.afterRunning;
    } else {
      // Read only after the callback, which may have changed what follows.
      next = task->next;
      if (!stay) {
        unlinkTask(task);
        MEM_free(task);
      }
    }
    task = next;
  }
  g_tasks.running = nullptr;
}

FrameTask* TASK_first() { return g_tasks.head; }
