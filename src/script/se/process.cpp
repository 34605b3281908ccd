#include "script/se/process.h"

#include <cstring>

#include "script/se/command.h"
#include "script/se/event.h"
#include "script/se/hooks.h"
#include "script/se/params.h"
#include "script/se/pool.h"
#include "shell/core/debug.h"
#include "shell/file/file.h"

namespace {

const int32_t kDefaultCount = 8;
const int32_t kDefaultGrowth = 8;

struct ProcessState {
  uint32_t status;
  SeTable table;          // SeProcess records
  int32_t freeHead;       // first free record, -1 for none
  int32_t head;           // newest active process, -1 for none
  int32_t active;         // records in the active list
  int32_t killed;         // of those, the ones killed during a walk
  int32_t current;        // the running process, -1 for none
  int32_t walking;        // depth of the walks over the active list
  uint32_t scratchBytes;
  uint32_t serials;       // the last start's serial
} g_proc;

SeProcess* slotOf(int32_t handle) { return static_cast<SeProcess*>(se_tableRecord(&g_proc.table, handle)); }

SeProcess* recordOf(int32_t handle) {
  SeProcess* p = slotOf(handle);
  return p && p->event >= 0 ? p : nullptr;
}

// A free record, -1 when the pool has no room for a larger table.
int32_t takeRecord() {
  if (g_proc.freeHead >= 0) {
    int32_t handle = g_proc.freeHead;
    g_proc.freeHead = slotOf(handle)->next;
    return handle;
  }
  return se_tableTryAppend(&g_proc.table);
}

void notifyAwaiters(int32_t handle) {
  for (int32_t h = g_proc.head; h >= 0;) {
    SeProcess* p = slotOf(h);
    if (p->awaited == handle) p->flags |= SE_PROC_AWAITED_ENDED;
    h = p->next;
  }
}

// Unlinks and frees an active process.
void reclaim(int32_t handle) {
  notifyAwaiters(handle);
  SeProcess* p = slotOf(handle);
  if (p->prev >= 0) slotOf(p->prev)->next = p->next;
  else g_proc.head = p->next;
  if (p->next >= 0) slotOf(p->next)->prev = p->prev;
  if (SeEvent* event = SE_getEvent(p->event)) event->running--;
  SE_freeParamBlock(p->params);
  se_free(p->scratch);
  if (p->flags & SE_PROC_KILLED) g_proc.killed--;
  g_proc.active--;
  std::memset(p, 0, sizeof *p);
  p->event = -1;
  p->prev = -1;
  p->next = g_proc.freeHead;
  g_proc.freeHead = handle;
}

// Frees the processes killed during the walks that have ended.
void reclaimKilled() {
  for (int32_t h = g_proc.head; h >= 0 && g_proc.killed > 0;) {
    int32_t next = slotOf(h)->next;
    if (slotOf(h)->flags & SE_PROC_KILLED) reclaim(h);
    h = next;
  }
}

void endWalk() {
  if (--g_proc.walking == 0) reclaimKilled();
}

// Whether a start by `starter` goes on its run of starts without a wait: it
// is a running process that has not waited yet.
bool inRun(const SeProcess* starter) {
  return starter && !(starter->flags & (SE_PROC_WAITED | SE_PROC_ENDED | SE_PROC_KILLED)) &&
         starter->runLength > 0;
}

// The copies of `event` in the run `p` belongs to, its own included.
int32_t runCopies(const SeProcess* p, int32_t event) {
  for (const SeRunCount& c : p->run)
    if (c.copies > 0 && c.event == event) return c.copies;
  return 0;
}

// Makes `p` the next process of its starter's run (a run of its own when
// the starter has waited or there is none): the run's counts, one more
// copy of p's event. An event new to a full table takes the place of the
// one with the fewest copies.
void continueRun(SeProcess* p, const SeProcess* starter) {
  std::memset(p->run, 0, sizeof p->run);
  p->runLength = 1;
  if (inRun(starter)) {
    std::memcpy(p->run, starter->run, sizeof p->run);
    p->runLength = starter->runLength + 1;
  }
  SeRunCount* place = nullptr;
  for (SeRunCount& c : p->run) {
    if (c.copies > 0 && c.event == p->event) {
      place = &c;
      break;
    }
    if (!place || c.copies < place->copies) place = &c;
  }
  if (place->copies == 0 || place->event != p->event) *place = SeRunCount{p->event, 0};
  ++place->copies;
}

}  // namespace

void SE_processInit(int32_t initialCount, int32_t growth, uint32_t scratchBytes) {
  if (g_proc.status) SE_processShutdown();
  std::memset(&g_proc, 0, sizeof g_proc);
  se_tableInit(&g_proc.table, sizeof(SeProcess), initialCount > 0 ? initialCount : kDefaultCount,
               growth > 0 ? growth : kDefaultGrowth);
  g_proc.freeHead = -1;
  g_proc.head = -1;
  g_proc.current = -1;
  g_proc.scratchBytes = scratchBytes;
  g_proc.status = 1;
}

void SE_processShutdown() {
  if (g_proc.status) {
    g_proc.walking = 0;
    while (g_proc.head >= 0) reclaim(g_proc.head);
  }
  se_tableFree(&g_proc.table);
  std::memset(&g_proc, 0, sizeof g_proc);
}

int32_t SE_startProcess(int32_t event, SeParamBlock* block) {
  SeEvent* e = SE_getEvent(event);
  if (!e) DEBUG_ABORT("SE ERROR: Cannot start a process of unknown event %d\n", static_cast<int>(event));
  void* scratch = g_proc.scratchBytes > 0 ? se_tryAlloc(g_proc.scratchBytes) : nullptr;
  int32_t handle = g_proc.scratchBytes > 0 && !scratch ? -1 : takeRecord();
  if (handle < 0) {
    se_free(scratch);
    SE_freeParamBlock(block);
    return -1;
  }
  e->running++;
  SeProcess* p = slotOf(handle);
  std::memset(p, 0, sizeof *p);
  p->prev = -1;
  p->next = g_proc.head;
  if (g_proc.head >= 0) slotOf(g_proc.head)->prev = handle;
  g_proc.head = handle;
  p->event = event;
  p->params = block;
  p->awaited = -1;
  p->currentEnum = -1;
  p->location = SE_getHooks()->currentLocation();
  if (++g_proc.serials == 0) ++g_proc.serials;
  p->serial = g_proc.serials;
  p->starter = -1;
  const SeProcess* starter = recordOf(g_proc.current);
  if (starter) {
    p->starter = g_proc.current;
    p->starterSerial = starter->serial;
  }
  continueRun(p, starter);
  p->scratch = scratch;
  g_proc.active++;
  return handle;
}

int32_t SE_killProcess(int32_t handle) {
  SeProcess* p = recordOf(handle);
  if (p && !(p->flags & SE_PROC_KILLED)) {
    if (g_proc.walking > 0) {
      // The walk that runs now may hold this record as its current or next
      // process: it is only marked here and reclaimed by the walk.
      p->flags |= SE_PROC_ENDED | SE_PROC_KILLED;
      g_proc.killed++;
      notifyAwaiters(handle);
    } else {
      reclaim(handle);
    }
  }
  return SE_getProcessCount();
}

void SE_killAllProcesses() {
  if (!g_proc.status) return;
  if (g_proc.walking > 0) {
    for (int32_t h = g_proc.head; h >= 0; h = slotOf(h)->next) SE_killProcess(h);
    return;
  }
  while (g_proc.head >= 0) reclaim(g_proc.head);
}

int32_t SE_forEachProcess(int (*callback)(int32_t handle, void* user), void* user) {
  int32_t result = -1;
  if (!g_proc.status) return result;
  g_proc.walking++;
  for (int32_t h = g_proc.head; h >= 0;) {
    int32_t next = slotOf(h)->next;
    if (!(slotOf(h)->flags & SE_PROC_KILLED) && callback(h, user) == 1) {
      result = 1;
      break;
    }
    h = next;
  }
  endWalk();
  return result;
}

void SE_update() {
  if (!g_proc.status) return;
  int32_t outer = g_proc.current;
  g_proc.walking++;
  for (int32_t h = g_proc.head; h >= 0;) {
    SeProcess* p = slotOf(h);
    int32_t next = p->next;
    if (p->flags & SE_PROC_ENDED) {
      // Only the outermost walk unlinks: an enclosing walk may hold this
      // record as its next one.
      if (g_proc.walking == 1) reclaim(h);
    } else if ((p->flags & SE_PROC_GLOBAL) || p->location == SE_getHooks()->currentLocation()) {
      g_proc.current = h;
      int32_t result = SE_runProcess();
      // A process that waits into a later update ends the run of starts
      // it belongs to: what it starts from now on begins a run of its own.
      slotOf(h)->flags |= result == SE_RESULT_END ? SE_PROC_ENDED : SE_PROC_WAITED;
    }
    h = next;
  }
  g_proc.current = outer;
  endWalk();
}

namespace {

// The process of the chain above `p` (the one that started it) while it
// still runs, else -1.
int32_t starterOf(const SeProcess* p) {
  const SeProcess* starter = recordOf(p->starter);
  if (!starter || starter->serial != p->starterSerial || (starter->flags & (SE_PROC_ENDED | SE_PROC_KILLED)))
    return -1;
  return p->starter;
}

}  // namespace

int SE_mayStartFromChain(int32_t event) {
  const SeProcess* running = recordOf(g_proc.current);
  if (!running || (running->flags & (SE_PROC_ENDED | SE_PROC_KILLED))) return 1;
  int32_t copies = 0;
  int32_t first = -1;
  // The chain cannot be longer than the active list; the bound keeps the
  // walk finite whatever the links say.
  int32_t links = g_proc.active;
  for (int32_t h = g_proc.current; h >= 0 && links-- > 0;) {
    const SeProcess* p = recordOf(h);
    if (p->event == event) {
      ++copies;
      first = h;
    }
    h = starterOf(p);
  }
  const bool run = inRun(running);
  const int32_t inTheRun = run ? runCopies(running, event) : 0;
  const bool runTooLong = run && running->runLength >= int32_t{SE_MAX_CHAIN_COPIES} * SE_RUN_EVENTS;
  if (copies < SE_MAX_CHAIN_COPIES && inTheRun < SE_MAX_CHAIN_COPIES && !runTooLong) return 1;

  char file[FILE_PATH_SIZE];
  SE_eventUserPath(event, file);
  if (copies < SE_MAX_CHAIN_COPIES) {
    if (inTheRun >= SE_MAX_CHAIN_COPIES)
      SE_reportAtCommand("the scripted event \"%s\" starts itself without end: %d copies of it were started, each "
                         "by the one before or by an event it started, with no wait among them; it is not started "
                         "again",
                         file, inTheRun);
    else
      SE_reportAtCommand("the scripted event \"%s\" is not started: %d events were started, each by the one "
                         "before, with no wait among them, and the events among them start one another without end",
                         file, running->runLength);
    return 0;
  }
  SE_reportAtCommand("the scripted event \"%s\" starts itself without end: %d copies of it run, each started "
                     "by the one before; it is not started again, and the copies after the first are ended",
                     file, copies);
  links = g_proc.active;
  for (int32_t h = g_proc.current; h >= 0 && h != first && links-- > 0;) {
    const int32_t next = starterOf(recordOf(h));
    SE_killProcess(h);
    h = next;
  }
  return 0;
}

SeProcess* SE_getProcess(int32_t handle) { return recordOf(handle); }

int32_t SE_getCurrentProcess() { return g_proc.current; }

void se_beginWalk() { g_proc.walking++; }

void se_endWalk() { endWalk(); }

int32_t SE_getProcessCount() { return g_proc.active - g_proc.killed; }

uint32_t SE_getScratchSize() { return g_proc.scratchBytes; }
