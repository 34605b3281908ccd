/*
 * Keeps the list of particle groups with a shared clock and pause state, and controls groups by
 * name, id or pointer. Starting and stopping work through flags on each system, so a looping
 * effect can wind down instead of vanishing. Groups are placed by matrices, either several in one
 * group or one for each copy, and losing the last matrix resets the group. Copies hang off their
 * original rather than the main list, so lookups by name or id do not find them.
 */
#include "fx/particles/groups.h"

#include <cstring>
#include <strings.h>

#include "fx/particles/memory.h"
#include "fx/particles/system.h"
#include "shell/core/debug.h"
#include "shell/core/str.h"

namespace {

struct PartGroups {
  PartGroup* list;
  uint32_t listSerial;
  uint32_t clock;
  int32_t paused;
} g_groups;

bool isRestartGroup(const PartGroup* g) {
  for (const PartSystem* s = g->systems; s; s = s->next)
    if (s->restart > 0) return true;
  return false;
}

// Counts up to the first null, so the slots have to stay packed from the front.
int32_t filledSlots(const PartGroup* g) {
  int32_t n = 0;
  while (n < PART_MAX_MATRICES && g->matrices[n]) ++n;
  return n;
}

// Dies with the copy's text when particle memory has not `bytes` left.
void copyRoom(uint64_t bytes, const char* what) {
  // Rounds up to the alignment before asking: with an alignment of 16, 100 bytes count as 112. The
  // sum is 64-bit so a large particle count cannot wrap to a small size.
  if (!PART_memFits((bytes + PART_MEM_ALIGN - 1) & ~uint64_t(PART_MEM_ALIGN - 1))) {
    DEBUG_abortFile = __FILE__;
    DEBUG_abortLine = __LINE__;
    DEBUG_abortPrintf("Couldn't allocate memory for %s", what);
  }
}

void* copyAlloc(uint32_t size, const char* what) {
  copyRoom(size, what);
  return PART_memAlloc(size);
}

}  // namespace

// Callers get the list head itself and can relink it; the serial moves only when
// PART_groupListEdited is called.
PartGroup** PART_groupList() { return &g_groups.list; }
uint32_t PART_groupListSerial() { return g_groups.listSerial; }
void PART_groupListEdited() { ++g_groups.listSerial; }
uint32_t* PART_particleClock() { return &g_groups.clock; }
int32_t PART_isPaused() { return g_groups.paused; }

PartGroup* PART_findGroup(const char* name) {
  if (!name) return nullptr;
  for (PartGroup* g = g_groups.list; g; g = g->next)
    if (strcasecmp(g->name, name) == 0) return g;
  return nullptr;
}

PartGroup* PART_findGroupById(int32_t id) {
  for (PartGroup* g = g_groups.list; g; g = g->next)
    if (g->id == id) return g;
  return nullptr;
}

int32_t PART_findGroupIdByName(const char* name) {
  const PartGroup* g = PART_findGroup(name);
  return g ? g->id : -1;
}

int32_t PART_getGroupStatusById(int32_t id, int32_t* status) {
  const PartGroup* g = PART_findGroupById(id);
  if (!g) return 0;
  if (status) *status = g->status;
  return 1;
}

int32_t PART_setGroupStatus(PartGroup* g, int32_t request) {
  if (!g) return 0;
  // An idle group asked for -1 is locked out, and its systems are left untouched.
  if (request == -1 && g->status == 0) {
    g->status = -1;
    return -1;
  }
  // Any request to a locked group counts as 0. Without restart systems, a start therefore only
  // unlocks the group, and a second one is needed to run it.
  if (g->status == -1) request = 0;
  // A group with a restart system keeps its status on a stop, as its systems may still be
  // finishing.
  if (!isRestartGroup(g) || request == 1) g->status = request;
  if (request == 1) g->startTime = g_groups.clock;
  for (PartSystem* s = g->systems; s; s = s->next) {
    if (request == 1) {
      s->flags |= PART_FL_ACTIVE | PART_FL_STARTED;
      // A start that arrives while the system is winding down gives it back the loop flag the stop
      // took away.
      if (s->flags & PART_FL_FINISHING) s->flags = (s->flags & ~PART_FL_FINISHING) | PART_FL_LOOP;
    } else if (s->restart > 0 && (s->flags & PART_FL_LOOP)) {
      // An active restart system stays active and only trades looping for finishing; an inactive
      // one has nothing to wind down and is reset.
      if (s->flags & PART_FL_ACTIVE)
        s->flags = (s->flags & ~PART_FL_LOOP) | PART_FL_FINISHING;
      else
        PART_systemReset(s);
    } else if (s->flags & PART_FL_LOOP) {
      // Other looping systems are only switched off, without a reset.
      s->flags &= ~PART_FL_ACTIVE;
    } else {
      PART_systemReset(s);
    }
  }
  return 1;
}

void PART_groupStop(PartGroup* g) {
  if (!g) return;
  // The first system decides for the whole group: if it loops, the matrices stay for the next
  // start.
  if (!g->systems || !(g->systems->flags & PART_FL_LOOP))
    for (const MTX*& m : g->matrices) m = nullptr;
  g->radius = 0.0f;
  for (PartSystem* s = g->systems; s; s = s->next) {
    s->flags &= ~PART_FL_FINISHING;
    if (s->colliders) s->colliders->hit = 0;
  }
}

PartGroup* PART_addRefMatrix(PartGroup* g, const MTX* matrix) {
  if (!g) return nullptr;
  // Without copies the group collects matrices in its own slots; with copies, the original and
  // each copy hold one. The returned group is the one that now carries the matrix.
  if (!g->copies) {
    const int32_t n = filledSlots(g);
    for (int32_t k = 0; k < n; ++k)
      if (g->matrices[k] == matrix) return nullptr;
    if (n == PART_MAX_MATRICES) return nullptr;
    g->matrices[n] = matrix;
    return g;
  }
  if (g->matrices[0] == matrix) return nullptr;
  if (!g->matrices[0]) {
    g->matrices[0] = matrix;
    return g;
  }
  for (PartGroup* c = g->copies; c; c = c->next)
    if (!c->matrices[0] || c->matrices[0] == matrix) {
      c->matrices[0] = matrix;
      return c;
    }
  return nullptr;
}

int32_t PART_removeRefMatrix(const MTX* matrix) {
  int32_t any = 0;
  for (PartGroup* g = g_groups.list; g; g = g->next) {
    const int32_t n = filledSlots(g);
    int32_t at = 0;
    while (at < n && g->matrices[at] != matrix) ++at;
    if (at == n) continue;
    any = 1;
    // Closes the gap, since a null in the middle would hide the matrices behind it: A, B, C
    // without A becomes B, C, null.
    for (int32_t k = at; k + 1 < n; ++k) g->matrices[k] = g->matrices[k + 1];
    g->matrices[n - 1] = nullptr;
    if (!g->matrices[0]) {
      for (PartSystem* s = g->systems; s; s = s->next) PART_systemReset(s);
      PART_groupStop(g);
      g->status = 0;
    }
  }
  return any;
}

PartGroup* PART_findGroupCopy(PartGroup* g, const MTX* matrix) {
  if (!g) return nullptr;
  if (g->matrices[0] == matrix) return g;
  for (PartGroup* c = g->copies; c; c = c->next)
    if (c->matrices[0] == matrix) return c;
  return nullptr;
}

int32_t PART_makeGroupCopy(PartGroup* g) {
  if (!g) return 1;
  auto* c = static_cast<PartGroup*>(copyAlloc(sizeof(PartGroup), "COPY PARTSYSTEMGROUP"));
  *c = *g;
  STR_printfN(c->name, PART_NAME_SIZE, "copy Of %s", g->name);
  // The plain struct copy brought the original's links along; left in place, they would tie the
  // copy into the original's lists.
  c->next = c->prev = c->copies = nullptr;
  c->systems = nullptr;
  for (const MTX*& m : c->matrices) m = nullptr;
  c->startTime = 0;
  c->status = 0;
  PartSystem* last = nullptr;
  for (const PartSystem* s = g->systems; s; s = s->next) {
    // Particles and table are made anew or cleared, but the force and collider pointers remain
    // shared with the original system.
    auto* t = static_cast<PartSystem*>(copyAlloc(sizeof(PartSystem), "COPY PARTSYSTEM"));
    *t = *s;
    t->next = t->prev = nullptr;
    t->live = t->free = nullptr;
    t->liveCount = t->freeCount = 0;
    t->table = nullptr;
    t->remainder = 0.0f;
    t->flags &= ~(PART_FL_ACTIVE | PART_FL_STARTED);
    // Live and free together give the pool size, so the copy can hold as many particles as the
    // original.
    const int32_t n = s->liveCount + s->freeCount;
    if (n > 0) {
      copyRoom(static_cast<uint64_t>(n) * sizeof(PartParticle), "COPY PARTICLE list");
      part_systemAddParticles(t, n, 0);
    }
    part_listAppend(&c->systems, &last, t);
  }
  PartGroup* tail = g->copies;
  while (tail && tail->next) tail = tail->next;
  part_listAppend(&g->copies, &tail, c);
  return 1;
}

int32_t PART_combineGroups(const char* first, const char* second) {
  PartGroup* a = PART_findGroup(first);
  PartGroup* b = PART_findGroup(second);
  // Joining a group to itself would link its system list into a ring.
  if (!a || !b || a == b || !a->systems || !b->systems) return 0;
  PartSystem* tail = a->systems;
  while (tail->next) tail = tail->next;
  // The systems are moved, not copied; the second group stays in the list, empty.
  tail->next = b->systems;
  b->systems->prev = tail;
  a->systemCount += b->systemCount;
  b->systems = nullptr;
  b->systemCount = 0;
  return 1;
}

PartSystem* PART_findSystem(const char* systemName, const char* groupName) {
  const PartGroup* g = PART_findGroup(groupName);
  if (!g || !systemName) return nullptr;
  for (PartSystem* s = g->systems; s; s = s->next)
    if (strcasecmp(s->name, systemName) == 0) return s;
  return nullptr;
}

void PART_pause(int32_t paused) {
  g_groups.paused = paused;
  for (PartGroup* g = g_groups.list; g; g = g->next)
    for (PartSystem* s = g->systems; s; s = s->next) {
      // The paused flag remembers which systems were running, so resuming does not wake those that
      // were already inactive. A repeated pause finds nothing active and changes no flags.
      if (paused && (s->flags & PART_FL_ACTIVE))
        s->flags = (s->flags & ~PART_FL_ACTIVE) | PART_FL_PAUSED;
      else if (!paused && (s->flags & PART_FL_PAUSED))
        s->flags = (s->flags & ~PART_FL_PAUSED) | PART_FL_ACTIVE;
    }
}
