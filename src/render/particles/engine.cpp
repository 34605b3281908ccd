/*
 * Runs particle effects as a tree of groups, where a group holds a list of systems and a system
 * holds a chain of operators plus up to nine per-particle arrays, the streams. HX_PE_update walks
 * the tree, and for an active system it obtains missing streams, runs the warm-up after a restart,
 * then calls the chain in order. Operators are created through a table indexed by kind, so
 * HX_PE_engineCreate registers the kinds before anything else. Streams come into being at the
 * first update, from the required mask, and a failed allocation postpones the system. Groups own
 * their systems and systems own their operators and streams, so freeing works from the top down.
 */
#include <cstring>

#include "render/core/pool.h"
#include "render/particles/opdata.h"
#include "render/scene/context.h"
#include "shell/core/memory.h"
#include "shell/core/str.h"

namespace {

struct StreamDesc {
  uint32_t bit;
  uint32_t size;
  const char* tag;
};
// The index is shared with streamSlot: entry i describes the pointer that streamSlot(s, i)
// returns, so a new or moved stream must change both, along with the loops that count to nine.
const StreamDesc kStreams[9] = {
    {HX_PE_LIFE, sizeof(float), "PE Stream"},         {HX_PE_AGE, sizeof(float), "PE Stream"},
    {HX_PE_POS, sizeof(VEC3), "PE Stream"},           {HX_PE_VEL, sizeof(VEC3), "PE Stream"},
    {HX_PE_S10, sizeof(HxPeSpare48), "PE stream"},    {HX_PE_COL, sizeof(HxPeColour), "PE Stream"},
    {HX_PE_S40, sizeof(VEC3), "PE Stream"},           {HX_PE_SCALE, sizeof(float), "PE Stream"},
    {HX_PE_UV, sizeof(HxPeUv), "PE Stream"},
};

void** streamSlot(HxPeSystem* s, int i) {
  switch (i) {
    case 0: return reinterpret_cast<void**>(&s->life);
    case 1: return reinterpret_cast<void**>(&s->age);
    case 2: return reinterpret_cast<void**>(&s->pos);
    case 3: return reinterpret_cast<void**>(&s->vel);
    case 4: return reinterpret_cast<void**>(&s->spare10);
    case 5: return reinterpret_cast<void**>(&s->col);
    case 6: return reinterpret_cast<void**>(&s->spare40);
    case 7: return reinterpret_cast<void**>(&s->scale);
    default: return reinterpret_cast<void**>(&s->uv);
  }
}

// Leaves the present mask as it was; HX_PE_systemFreeStreams resets that and the counters.
void freeStreamsOnly(HxPeSystem* s) {
  for (int i = 0; i < 9; i++) {
    void** p = streamSlot(s, i);
    if (*p) MEM_free(*p);
    *p = nullptr;
  }
}

// Every required stream exists (a failed allocation leaves one null).
bool streamsReady(HxPeSystem* s) {
  for (int i = 0; i < 9; i++)
    if ((s->required & kStreams[i].bit) && !*streamSlot(s, i)) return false;
  return true;
}

// The next pointer is read after the call, so an operator's function must not free its own
// operator.
void runChain(HxPeSystem* s) {
  for (HxPeOp* op = s->firstOp; op; op = op->next)
    if (op->enabled && op->fn) op->fn(s, op);
}

void freeOp(HxPeSystem* s, HxPeOp* op) {
  // The kind's callback goes first because it still needs op->data, for instance to release a
  // texture held there.
  if (HX_PE_OP_TABLE.free[op->kind]) HX_PE_OP_TABLE.free[op->kind](s, op);
  if (op->data) MEM_free(op->data);
  MEM_free(op);
}

// Copes with a system that has no group. s->group keeps its old value, which appendSystem
// overwrites on a move.
void unlinkSystem(HxPeSystem* s) {
  HxPeGroup* g = s->group;
  if (s->prev)
    s->prev->next = s->next;
  else if (g && g->firstSystem == s)
    g->firstSystem = s->next;
  if (s->next) s->next->prev = s->prev;
  s->prev = s->next = nullptr;
}

// Appending at the tail keeps the update order equal to the order of insertion.
void appendSystem(HxPeGroup* g, HxPeSystem* s) {
  s->group = g;
  s->next = nullptr;
  if (!g->firstSystem) {
    g->firstSystem = s;
    s->prev = nullptr;
    return;
  }
  HxPeSystem* last = g->firstSystem;
  while (last->next) last = last->next;
  last->next = s;
  s->prev = last;
}

// Ends because HX_PE_systemFree unlinks the head, which moves firstSystem on.
void freeSystems(HxPeEngine* e, HxPeGroup* g) {
  while (g->firstSystem) HX_PE_systemFree(e, g->firstSystem);
}

// Siblings are reached by recursion and children by the loop, so a group's later siblings run
// before its own children: with A (child A1) and B at the top, the order is A, B, A1. A disabled
// group skips only its own systems; its children and siblings are still visited.
void visit(HxPeEngine* e, HxPeGroup* g) {
  for (; g; g = g->firstChild) {
    if (g->enabled) {
      HxPeSystem* s = g->firstSystem;
      while (s) {
        // Read before the update, since the system may be freed below.
        HxPeSystem* next = s->next;
        s->step = e->step;
        HX_PE_systemUpdate(s);
        // Running out of time is not enough: the system stays until its last particle has died, so
        // nothing vanishes in mid-flight.
        if (s->selfDestruct && s->selfDestructTime <= 0.0f && s->live == 0) HX_PE_systemFree(e, s);
        s = next;
      }
    }
    if (g->next) visit(e, g->next);
  }
}

void copyName(char* field, uint32_t size, const char* name) {
  STR_copyN(field, name ? name : "", static_cast<int32_t>(size));
}

}  // namespace

// The zero fill is relied on throughout: creators set only non-zero fields and take null pointers,
// cleared masks and an unset op->initialised for granted.
uint32_t hx_PE_allocFlags() { return MEM_ZERO_FILL | 3; }

void hx_PE_groupSetName(HxPeGroup* group, const char* name) { copyName(group->name, HX_PE_GROUP_NAME, name); }
void hx_PE_systemSetName(HxPeSystem* system, const char* name) {
  copyName(system->name, HX_PE_SYSTEM_NAME, name);
}

// ---- engine ----

HxPeEngine* HX_PE_engineCreate() {
  HX_PE_registerOps();
  auto* e = static_cast<HxPeEngine*>(HX_alloc("HX Particle Engine", sizeof(HxPeEngine), hx_PE_allocFlags()));
  if (!e) return nullptr;
  // Noise is optional here; the engine is still returned when it cannot be had.
  e->noise = HX_PE_noiseCreate(256, 256);
  if (e->noise) HX_PE_noiseFill(e->noise, 7);
  e->step = 1.0f;
  MTX_identity(&e->matrix);
  MTX_identity(&e->prevMatrix);
  // Ids are incremented before use, so the first automatic system id is 101.
  e->lastSystemId = 100;
  e->groupCounter = 1;
  // With no parent this becomes firstGroup, the place where HX_PE_globalSystemCreate puts its
  // systems.
  HxPeGroup* root = HX_PE_groupCreate(e, nullptr);
  if (root) hx_PE_groupSetName(root, "Global Op Chains");
  return e;
}

void HX_PE_engineDestroy(HxPeEngine* engine) {
  if (!engine) return;
  if (engine->noise) HX_PE_noiseFree(engine->noise);
  engine->noise = nullptr;
  if (engine->firstGroup) hx_PE_groupFreeTree(engine, engine->firstGroup);
  engine->firstGroup = nullptr;
  MEM_free(engine);
}

void HX_PE_update(HxPeEngine* engine) {
  if (!engine || !engine->firstGroup) return;
  visit(engine, engine->firstGroup);
}

// The delta is the movement of the translation row between two calls: x going from 2 to 5 gives 3.
// The first call measures from the identity.
void HX_PE_setMatrix(HxPeEngine* engine, MTX matrix) {
  engine->prevMatrix = engine->matrix;
  engine->matrix = matrix;
  engine->delta = {matrix.m[3][0] - engine->prevMatrix.m[3][0], matrix.m[3][1] - engine->prevMatrix.m[3][1],
                   matrix.m[3][2] - engine->prevMatrix.m[3][2]};
}

void HX_PE_setCamera(HxPeEngine* engine, HX_CAMERA* camera) { engine->camera = camera; }

// ---- groups ----

HxPeGroup* HX_PE_groupCreate(HxPeEngine* engine, HxPeGroup* parent) {
  auto* g = static_cast<HxPeGroup*>(HX_alloc("Particle Sys Group", sizeof(HxPeGroup), hx_PE_allocFlags()));
  if (!g) return nullptr;
  // The counter starts at 1, so the first group gets id 2; the cast keeps the low 16 bits.
  g->id = static_cast<uint16_t>(engine->groupCounter + 1);
  engine->groupCounter++;
  hx_PE_groupSetName(g, "NoName");
  g->parent = parent;
  HxPeGroup** head = parent ? &parent->firstChild : &engine->firstGroup;
  if (!*head) {
    *head = g;
  } else {
    HxPeGroup* last = *head;
    while (last->next) last = last->next;
    last->next = g;
    g->prev = last;
  }
  return g;
}

// Frees the given group, its later siblings and their subtrees. No links are repaired, so the
// caller must already have detached the list or be about to drop it.
void hx_PE_groupFreeTree(HxPeEngine* engine, HxPeGroup* group) {
  while (group) {
    HxPeGroup* next = group->next;
    freeSystems(engine, group);
    if (group->firstChild) hx_PE_groupFreeTree(engine, group->firstChild);
    MEM_free(group);
    group = next;
  }
}

void HX_PE_groupFree(HxPeEngine* engine, HxPeGroup* group) {
  freeSystems(engine, group);
  if (group->prev)
    group->prev->next = group->next;
  else if (group->parent)
    group->parent->firstChild = group->next;
  else if (engine->firstGroup == group)
    engine->firstGroup = group->next;
  // The group has to leave its sibling list before it is freed; the subtree below needs no such
  // care.
  if (group->next) group->next->prev = group->prev;
  if (group->firstChild) hx_PE_groupFreeTree(engine, group->firstChild);
  MEM_free(group);
}

void hx_PE_groupResetTree(HxPeGroup* group) {
  for (; group; group = group->next) {
    for (HxPeSystem* s = group->firstSystem; s; s = s->next) HX_PE_systemFreeStreams(s);
    if (group->firstChild) hx_PE_groupResetTree(group->firstChild);
  }
}

// Handles its own systems here and hands over only the child list, because hx_PE_groupResetTree
// would also reset the siblings. The systems are left inactive.
void HX_PE_groupReset(HxPeEngine*, HxPeGroup* group) {
  for (HxPeSystem* s = group->firstSystem; s; s = s->next) HX_PE_systemFreeStreams(s);
  if (group->firstChild) hx_PE_groupResetTree(group->firstChild);
}

HxPeGroup* HX_PE_groupDuplicate(HxPeEngine* engine, HxPeGroup* group, HxPeGroup* parent) {
  HxPeGroup* copy = HX_PE_groupCreate(engine, parent);
  if (!copy) return nullptr;
  hx_PE_groupSetName(copy, group->name);
  copy->enabled = group->enabled;
  copy->duplicate = 1;
  for (HxPeSystem* s = group->firstSystem; s; s = s->next) {
    // The duplicate is first appended to the list being walked, and the move below takes it out
    // again before s->next is read. Otherwise the loop would meet its own copies.
    HxPeSystem* d = HX_PE_systemDuplicate(engine, s);
    if (d) hx_PE_systemMoveToGroup(engine, d, copy);
  }
  for (HxPeGroup* c = group->firstChild; c; c = c->next) HX_PE_groupDuplicate(engine, c, copy);
  return copy;
}

void hx_PE_systemMoveToGroup(HxPeEngine*, HxPeSystem* system, HxPeGroup* group) {
  unlinkSystem(system);
  appendSystem(group, system);
}

// ---- systems ----

HxPeSystem* HX_PE_systemCreate(HxPeEngine* engine, HxPeGroup* group, uint32_t capacity) {
  auto* s = static_cast<HxPeSystem*>(HX_alloc("HX Particle System", sizeof(HxPeSystem), hx_PE_allocFlags()));
  if (!s) return nullptr;
  s->engine = engine;
  // Makes the first update run the warm-up. The system itself starts inactive from the zero fill.
  s->restart = 1;
  hx_PE_systemSetName(s, "noName");
  s->step = 1.0f;
  HX_mtxLinkInit(&s->link);
  MTX_identity(&s->prevLocal);
  s->matrixUnset = 1;
  s->capacity = capacity;
  s->id = ++engine->lastSystemId;
  appendSystem(group, s);
  return s;
}

// Operators and the required mask survive, so a system made active again gets fresh streams and a
// new warm-up.
void HX_PE_systemFreeStreams(HxPeSystem* system) {
  freeStreamsOnly(system);
  system->present = 0;
  system->active = 0;
  system->live = 0;
  system->cursor = 0;
  system->restart = 1;
}

void HX_PE_systemAllocStreams(HxPeSystem* s) {
  uint32_t present = s->present & s->required;
  for (int i = 0; i < 9; i++) {
    const StreamDesc& d = kStreams[i];
    void** p = streamSlot(s, i);
    if (!(s->required & d.bit) || *p) continue;
    // At least one element, so that a system of capacity 0 has its streams.
    const uint32_t n = s->capacity ? s->capacity : 1;
    // Computed in 64 bits because 1073741824 four-byte elements would wrap to 0 in 32 bits and
    // pass as a tiny block.
    const uint64_t bytes = static_cast<uint64_t>(n) * d.size;
    if (bytes > UINT32_MAX) continue;  // no such block: the system waits as for a failed one
    *p = HX_alloc(d.tag, static_cast<uint32_t>(bytes), hx_PE_allocFlags());
    if (!*p) continue;  // retried at the next step; the system is not stepped meanwhile
    // Zero-filled memory would mean black, fully transparent and of no size, so these two streams
    // start at neutral values.
    if (d.bit == HX_PE_COL) {
      auto* c = static_cast<HxPeColour*>(*p);
      for (uint32_t k = 0; k < n; k++) c[k] = {255.0f, 255.0f, 255.0f, 255.0f};
    } else if (d.bit == HX_PE_SCALE) {
      auto* f = static_cast<float*>(*p);
      for (uint32_t k = 0; k < n; k++) f[k] = 1.0f;
    }
    present |= d.bit;
  }
  s->present = present;
}

void HX_PE_systemUpdate(HxPeSystem* s) {
  // Operators may select another render context; the caller's is put back at the end. The early
  // returns come before any operator has run.
  const int32_t context = HX_contextGetCurrentId();
  if (!s->active) return;
  if (s->present != s->required || s->present == 0) HX_PE_systemAllocStreams(s);
  // A stream that could not be had: the system waits, restart still pending.
  if (!streamsReady(s)) return;
  if (!s->link.parent) HX_mtxLinkUpdate(&s->link);
  if (s->restart) {
    s->step = 1.0f;
    // A warmup of 2.5 gives three runs (i = 0, 1, 2) at step 1. Restart is still set meanwhile,
    // which keeps the outputs from drawing.
    for (int32_t i = 0; static_cast<float>(i) < s->warmup; i++) runChain(s);
    s->restart = 0;
    s->step = s->engine->step;
  }
  // A preStep that returns zero holds everything back, including the self-destruct clock and a
  // pending end.
  if (!s->preStep || s->preStep(s)) {
    runChain(s);
    if (s->selfDestruct) {
      s->selfDestructTime -= s->step;
      if (s->selfDestructTime <= 0.0f) HX_PE_systemEnd(s);
    }
    // An end waits for the last particle, then switches the system off with restart set, ready for
    // another activation.
    if (s->endRequested && s->live == 0) {
      s->restart = 1;
      s->active = 0;
      s->endRequested = 0;
    }
  }
  HX_contextSelect(context);
}

void HX_PE_systemFree(HxPeEngine*, HxPeSystem* s) {
  // Operator callbacks below therefore see a system whose stream pointers are already null.
  HX_PE_systemFreeStreams(s);
  s->active = 0;
  HxPeOp* op = s->firstOp;
  while (op) {
    HxPeOp* next = op->next;
    freeOp(s, op);
    op = next;
  }
  s->firstOp = nullptr;
  unlinkSystem(s);
  if (s->link.parent) HX_mtxLinkUnlink(&s->link);
  MEM_free(s);
}

// Copies settings and operators, not particles or matrices: the copy starts with restart set and
// allocates its own streams.
HxPeSystem* HX_PE_systemDuplicate(HxPeEngine* engine, HxPeSystem* src) {
  HxPeSystem* s = HX_PE_systemCreate(engine, src->group, src->capacity);
  if (!s) return nullptr;
  s->preStep = src->preStep;
  s->user = src->user;
  std::memcpy(s->name, src->name, sizeof s->name);
  s->active = src->active;
  s->selfDestruct = src->selfDestruct;
  s->selfDestructTime = src->selfDestructTime;
  s->warmup = src->warmup;
  s->duplicate = 1;
  HxPeOp* last = nullptr;
  for (HxPeOp* op = src->firstOp; op; op = op->next) {
    HxPeOp* c = HX_PE_opCreate(s, op->kind);
    if (!c) continue;
    if (last)
      last->next = c;
    else
      s->firstOp = c;
    last = c;
    c->enabled = op->enabled;
    c->key = op->key;
    // Overwrites the defaults that HX_PE_opCreate has just set. Both blocks have the same size as
    // the kind is the same.
    if (c->data && op->data) std::memcpy(c->data, op->data, c->dataSize);
    if (HX_PE_OP_TABLE.free[op->kind] == hx_PE_opUnlinkData && c->data) {
      // The copied link must not share the source's tree.
      auto* head = static_cast<HxPeLinked*>(c->data);
      head->link.parent = head->link.firstChild = head->link.prevSibling = head->link.nextSibling = nullptr;
    }
    // Runs after the copy so that it can adjust the copied values, such as taking another
    // reference on a texture.
    if (HX_PE_OP_TABLE.duplicate[op->kind]) HX_PE_OP_TABLE.duplicate[op->kind](s, c);
  }
  return s;
}

void HX_PE_systemEnd(HxPeSystem* system) {
  if (system->active) system->endRequested = 1;
}

void HX_PE_systemSetMatrix(HxPeSystem* s, const MTX* matrix) {
  s->prevLocal = s->link.local;
  s->link.local = *matrix;
  s->matrixUnset = 0;
  s->matrixFlag = 1;
  s->delta = {matrix->m[3][0] - s->prevLocal.m[3][0], matrix->m[3][1] - s->prevLocal.m[3][1],
              matrix->m[3][2] - s->prevLocal.m[3][2]};
}

HxPeSystem* HX_PE_globalSystemCreate(HxPeEngine* engine, uint32_t id) {
  if (!engine->firstGroup) return nullptr;
  // Lookups compare 16-bit ids: a larger id names no system that can be found.
  HxPeSystem* old = id <= 0xffff ? HX_PE_systemFind(engine, static_cast<uint16_t>(id)) : nullptr;
  // The old holder of the id is gone even if the creation below fails.
  if (old) HX_PE_systemFree(engine, old);
  HxPeSystem* s = HX_PE_systemCreate(engine, engine->firstGroup, 0);
  if (s) s->id = id;
  return s;
}

// ---- operators ----

HxPeOp* HX_PE_opCreate(HxPeSystem* system, int32_t kind) {
  if (kind < 0 || kind >= HX_PE_KINDS) return nullptr;
  auto* op = static_cast<HxPeOp*>(HX_alloc("PE pop", sizeof(HxPeOp), hx_PE_allocFlags()));
  if (!op) return nullptr;
  op->dataSize = HX_PE_OP_TABLE.size[kind];
  if (op->dataSize) {
    op->data = HX_alloc("PE pop data", op->dataSize, hx_PE_allocFlags());
    if (!op->data) {
      MEM_free(op);
      return nullptr;
    }
  }
  op->kind = kind;
  op->enabled = 1;
  op->frameComp = 1;
  op->fn = HX_PE_OP_TABLE.fn[kind];
  // This first call finds op->initialised unset, so the function fills in its defaults and
  // declares its streams instead of acting.
  if (op->fn) op->fn(system, op);
  return op;
}

HxPeOp* HX_PE_systemAddOp(HxPeSystem* system, int32_t kind) {
  HxPeOp* op = HX_PE_opCreate(system, kind);
  if (!op) return nullptr;
  if (!system->firstOp) {
    system->firstOp = op;
    return op;
  }
  HxPeOp* last = system->firstOp;
  while (last->next) last = last->next;
  last->next = op;
  // Keys count up along the chain from the zero-filled first one: 0, 1, 2.
  op->key = static_cast<uint16_t>(last->key + 1);
  return op;
}
