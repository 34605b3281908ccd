/*
 * Grows random branching lightning strikes and draws them as additive quads. Each frame message
 * runs LIGHTNING_update, which ends strikes or starts new ones by their timers, and then
 * LIGHTNING_draw. A strike builds a main arc, from whose nodes generate and maybeBranch grow
 * further arcs by calling each other. Arcs and nodes move between the bolt's current strike and
 * its spare lists, and g_l holds the bolt list, texture, quad budget and allocation modes they
 * share. A bolt needs its parameters and both end points set before a strike can produce anything.
 */
#include "fx/lightning/lightning.h"

#include <cstring>

#include "fx/particles/library.h"
#include "fx/particles/maths.h"
#include "fx/particles/memory.h"
#include "render/draw/imm.h"
#include "render/draw/renderstate.h"
#include "render/resources/texture.h"
#include "render/scene/camera.h"
#include "shell/core/memory.h"
#include "shell/core/str.h"
#include "shell/msg/msg.h"
#include "shell/msg/sysmsg.h"
#include "world/camera/camera.h"
#include "world/collision/vec.h"
#include "world/loc/location.h"

namespace {

constexpr int32_t kSortKey = 128;
constexpr int32_t kStageOp = 6;
constexpr int32_t kBlendAdd = 11;
constexpr int32_t kSizingStrikes = 5000;
constexpr float kThinBranch = 0.4f;
constexpr float kTurn = 6.2831855f;

struct LightningState {
  LightningBolt* list;
  uint32_t count;
  HX_TEXTURE* texture;
  // An exclusive limit on the quads of one frame, shared by all bolts: 300 lets 299 be written.
  int32_t budget;
  HX_IMM* reserve;
  HX_IMM* lastBatch;
  // Once set it stays until LIGHTNING_shutdown. LIGHTNING_newBolt reads it when a bolt is made,
  // and takeNode and takeArc read it again when the spares run out.
  int32_t allocate;
  int32_t handlerAdded;
  int32_t sizing;  // trial strikes take what they need from the general pool
  int32_t gateStarted;
  int32_t gateState;
  int32_t swapState;
};
LightningState g_l;

int frameHandler(MsgHandle, MsgHandlerHandle, MsgWord*) {
  // Updating first means that a strike begun in this frame is also drawn in it, with its time
  // still at 0.
  LIGHTNING_update();
  LIGHTNING_draw();
  return 0;
}

void addFrameHandler() {
  // LIGHTNING_init and LIGHTNING_tc08Gate both come here, and a second registration would update
  // and draw the bolts twice a frame.
  if (g_l.handlerAdded) return;
  MSG_addHandler(frameHandler, SYSMSG_FRAMESYNC, MSG_HANDLER_NO_ARGS);
  g_l.handlerAdded = 1;
}

void removeFrameHandler() {
  if (g_l.handlerAdded) MSG_removeHandler(frameHandler, SYSMSG_FRAMESYNC);
  g_l.handlerAdded = 0;
}

void registerHooks() {
  const intptr_t any = -1;
  MSG_send(BE_HOOK_DORMANT, reinterpret_cast<void*>(LIGHTNING_onDormant), any, any, any);
  MSG_send(BE_HOOK_FREE, reinterpret_cast<void*>(LIGHTNING_onFree), any, any, any);
}

void setTexture(const char* name) {
  // The old texture is released before the name is looked at, so a null name simply drops it;
  // LIGHTNING_shutdown relies on that.
  if (g_l.texture) HX_textureRelease(g_l.texture);
  g_l.texture = nullptr;
  if (!name || !*name) return;
  char path[PART_PATH_SIZE];
  PART_joinPath(path, PART_texturePath(), name);
  g_l.texture = HX_textureGet(path);
}

// A record from the general pool, zero-filled.
void* poolRecord(uint32_t bytes) { return MEM_alloc(bytes, MEM_ZERO_FILL | 3); }

LightningNode* newNode(int32_t pooled) {
  auto* n = static_cast<LightningNode*>(pooled ? poolRecord(sizeof(LightningNode)) : PART_memAlloc(sizeof(LightningNode)));
  // The origin is kept in each record because one spare list can hold both kinds:
  // LIGHTNING_reCalcMem gives general-pool records to bolts that live in particle memory.
  if (n) n->pooled = pooled ? 1 : 0;
  return n;
}

LightningArc* newArc(int32_t pooled) {
  auto* a = static_cast<LightningArc*>(pooled ? poolRecord(sizeof(LightningArc)) : PART_memAlloc(sizeof(LightningArc)));
  if (a) a->pooled = pooled ? 1 : 0;
  return a;
}

// A record that cannot be had is skipped, so the bolt may end up with fewer spares than asked for.
void addSpares(LightningBolt* b, uint32_t arcs, uint32_t nodes, int32_t pooled) {
  for (uint32_t k = 0; k < arcs; ++k)
    if (LightningArc* a = newArc(pooled)) {
      a->next = b->freeArcs;
      b->freeArcs = a;
    }
  for (uint32_t k = 0; k < nodes; ++k)
    if (LightningNode* n = newNode(pooled)) {
      n->next = b->freeNodes;
      b->freeNodes = n;
    }
}

// Spare records of the general pool are freed; those of particle memory
// return with it.
void dropSpares(LightningBolt* b) {
  for (LightningArc* a = b->freeArcs; a;) {
    // The link is read before the record is freed, as it lies inside it.
    LightningArc* next = a->next;
    if (a->pooled) MEM_free(a);
    a = next;
  }
  for (LightningNode* n = b->freeNodes; n;) {
    LightningNode* next = n->next;
    if (n->pooled) MEM_free(n);
    n = next;
  }
  b->freeArcs = nullptr;
  b->freeNodes = nullptr;
}

LightningNode* takeNode(LightningBolt* b) {
  LightningNode* n = b->freeNodes;
  // Spares are used first. When they run out, the general pool is tapped only in the allocation
  // mode or during sizing; otherwise the caller gets null and the strike stays shorter.
  if (n) {
    b->freeNodes = n->next;
  } else if (g_l.allocate || g_l.sizing) {
    n = newNode(1);
  }
  if (!n) return nullptr;
  // Only the links are cleared. The position still holds its earlier value, so the caller must set
  // it.
  n->next = n->prev = nullptr;
  b->nodesInUse++;
  return n;
}

LightningArc* takeArc(LightningBolt* b) {
  LightningArc* a = b->freeArcs;
  if (a) {
    b->freeArcs = a->next;
  } else if (g_l.allocate || g_l.sizing) {
    a = newArc(1);
  }
  if (!a) return nullptr;
  // The arc is wiped of its last strike's data, but its origin has to survive, since dropSpares
  // decides by it whether to free the record.
  const uint8_t pooled = a->pooled;
  *a = LightningArc();
  a->pooled = pooled;
  b->arcsInUse++;
  // Appended to the strike in creation order.
  a->prev = b->lastArc;
  if (b->lastArc)
    b->lastArc->next = a;
  else
    b->arcs = a;
  b->lastArc = a;
  return a;
}

void appendNode(LightningArc* a, LightningNode* n) {
  n->prev = a->last;
  n->next = nullptr;
  if (a->last)
    a->last->next = n;
  else
    a->nodes = n;
  a->last = n;
  a->nodeCount++;
}

bool insideKeepOut(const LightningBolt* b, const VEC3& p) {
  // The comparisons are strict: a point on a face counts as outside, and a box whose minimum
  // equals its maximum contains nothing.
  return p.x > b->keepOutMin.x && p.x < b->keepOutMax.x && p.y > b->keepOutMin.y && p.y < b->keepOutMax.y &&
         p.z > b->keepOutMin.z && p.z < b->keepOutMax.z;
}

void raiseMarks(LightningBolt* b) {
  if (b->arcsInUse > b->mostArcs) b->mostArcs = b->arcsInUse;
  if (b->nodesInUse > b->mostNodes) b->mostNodes = b->nodesInUse;
}

// Declared ahead because maybeBranch and generate call each other, one level deeper for each
// branch on a branch.
void generate(LightningBolt* b, LightningArc* arc);

// The end of a branch from `from` (the new node), R away from the arc's end:
// scattered about the arc's end across the direction, then pulled toward the
// new node.
VEC3 branchEnd(LightningBolt* b, const LightningArc* arc, const VEC3& from, float length, float remaining) {
  MTX identity, turn;
  MTX_identity(&identity);
  VEC3 end = arc->end;
  // When every try lands inside the keep-out box, the last one is used anyway.
  for (int32_t tries = 0; tries < LIGHTNING_BRANCH_TRIES; ++tries) {
    // The direction and side vectors are those generate has just set for the arc's current step,
    // so this is valid only when called from there.
    MTX_rotateAxis(&turn, &identity, &b->direction, PART_randomRange(0.0f, kTurn));
    const VEC3 across = coll::vector(b->side, &turn);
    // For an arc of length 10 and a spread of 0.5, the branch end is moved up to 5 units either
    // way from the arc's end.
    const float s = length * b->spread;
    end = coll::madd(arc->end, across, PART_randomRange(-s, s));
    VEC3 toward, unit;
    toward = coll::sub(from, end);
    VEC_normalize(&unit, &toward);
    // With 6 units remaining and branch lengths of 0.2 to 0.4, the end is pulled 1.2 to 2.4 units
    // toward the new node.
    end = coll::madd(end, unit, PART_randomRange(b->branchLenMin, b->branchLenMax) * remaining);
    if (!(b->flags & LIGHTNING_KEEP_OUT) || !insideKeepOut(b, end)) break;
  }
  return end;
}

void maybeBranch(LightningBolt* b, LightningArc* arc, const VEC3& node) {
  if (PART_randomRange(0.0f, 1.0f) > arc->branchProb) return;
  const float length = VEC_distance(&arc->end, &arc->start);
  const float remaining = VEC_distance(&arc->end, &node);
  // Near its end an arc no longer branches: with a length of 10 and a limit of 0.3, nodes within 3
  // units of the end are passed over.
  if (!(remaining > length * b->lowestBranch)) return;
  // The chance drops for the arc and, through the copy below, for its new branch too. Starting at
  // 0.05 and losing 0.02 each time, it is -0.01 after three branches and no draw can pass, which
  // bounds the recursion.
  arc->branchProb -= b->branchRed;
  LightningArc* k = takeArc(b);
  if (!k) return;
  k->branchProb = arc->branchProb;
  k->start = node;
  k->end = branchEnd(b, arc, node, length, remaining);
  generate(b, k);
}

// Grows the arc's nodes from its start until one lies within FinRad of its
// end, branching on the way; the last node is then put on the end. A node
// that cannot be had ends the arc where it is.
void generate(LightningBolt* b, LightningArc* arc) {
  LightningNode* n = takeNode(b);
  if (!n) return;
  n->pos = arc->start;
  appendNode(arc, n);
  // LIGHTNING_setParams keeps finRad at no less than majLength, so the arc can stop when the end
  // is about one step away instead of having to hit it closely.
  while (VEC_distance(&arc->end, &n->pos) > b->finRad) {
    const VEC3 from = n->pos;
    LightningNode* next = takeNode(b);
    if (!next) return;
    VEC3 toEnd = coll::sub(arc->end, from);
    VEC_normalize(&b->direction, &toEnd);
    const VEC3 helper = b->direction.x == 1.0f ? VEC3{0, 1, 0} : VEC3{1, 0, 0};
    VEC3 c = coll::cross(helper, b->direction);
    VEC_normalize(&b->up, &c);
    c = coll::cross(b->up, b->direction);
    VEC_normalize(&b->side, &c);
    // A majLength of 0.6 with a majVar of 0.3 gives steps between 0.45 and 0.75 along the
    // direction. The two sideways offsets reach half of minLength either way.
    const float step = PART_randomRange(0.0f, b->majVar) - b->majVar * 0.5f + b->majLength;
    const float across = PART_randomRange(-b->minLength, b->minLength) * 0.5f;
    const float upward = PART_randomRange(-b->minLength, b->minLength) * 0.5f;
    next->pos = coll::madd(coll::madd(coll::madd(from, b->direction, step), b->side, across), b->up, upward);
    // A branch is grown in full here and overwrites the bolt's direction, side and up vectors. The
    // new position is therefore worked out before this call, and the vectors are rebuilt at the
    // next turn of the loop.
    maybeBranch(b, arc, next->pos);
    appendNode(arc, next);
    n = next;
  }
  // If the start was already within finRad, the only node is moved from the start to the end, and
  // such an arc draws nothing.
  n->pos = arc->end;
  // During sizing LIGHTNING_reCalcMem raises the marks itself, once after each whole strike.
  if (!g_l.sizing) raiseMarks(b);
}

void strike(LightningBolt* b) {
  // The next pause is drawn even when the strike makes nothing, so a looping bolt without end
  // points keeps its rhythm.
  b->loopDelay = PART_randomInt(b->loopDelayMin, b->loopDelayMax);
  if (!b->start || !b->end) return;
  LightningArc* main = takeArc(b);
  if (!main) return;
  // The points are copied, so moving the bolt's ends affects the next strike and not the one in
  // progress.
  main->start = *b->start;
  main->end = *b->end;
  main->branchProb = b->branchiness;
  generate(b, main);
}

// The strike's records back to the spares, then the spares taken from the
// general pool (a sized bolt's) back to it whichever mode made the bolt, and
// the record itself.
void releaseBolt(LightningBolt* b) {
  // This must come first: dropSpares frees only what is on the spare lists, so records still in
  // the strike would be missed.
  LIGHTNING_clearStrike(b);
  dropSpares(b);
  if (b->pooled) MEM_free(b);
}

void forgetBolt(LightningBolt* b) {
  // The callback runs while the bolt is still intact, and clearing it afterwards keeps the owner
  // from being told twice.
  if (b->forget) b->forget(b, b->owner);
  b->forget = nullptr;
  b->owner = nullptr;
}

void vertex(const VEC3& p, uint32_t argb, float u, float v) {
  HX_immColourPacked(argb);
  HX_immTexCoord(0, u, v);
  HX_immVertex(p.x, p.y, p.z);
}

struct QuadWriter {
  int32_t written;  // quads counted over the frame
  uint32_t argb;
  // Quad number k is written only while k is below the budget.
  void quad(const VEC3& left0, const VEC3& right0, const VEC3& left1, const VEC3& right1) {
    // The count goes on past the budget. Since one writer serves the whole frame, the bolts
    // further down the list are the ones that lose quads.
    if (++written >= g_l.budget) return;
    vertex(left0, argb, 0, 0);
    vertex(right0, argb, 1, 0);
    vertex(left1, argb, 0, 1);
    vertex(left1, argb, 0, 1);
    vertex(right0, argb, 1, 0);
    vertex(right1, argb, 1, 1);
  }
};

// One arc as a strip of quads: each inner node's side vector is the view
// direction crossed with the chord through its neighbours; an arc of two
// nodes takes its side vector from its own direction.
void drawArc(const LightningArc* arc, const VEC3& view, float width, QuadWriter* out) {
  const LightningNode* first = arc->nodes;
  if (!first || !first->next) return;
  if (!first->next->next) {
    // The cross product is not normalised, so the strip widens with the chord: one of length 1.2
    // at right angles to a unit view direction, at width 0.2, reaches 0.24 to each side.
    const VEC3 side = coll::scale(coll::cross(view, coll::sub(first->next->pos, first->pos)), width);
    const VEC3& p = first->pos;
    const VEC3& q = first->next->pos;
    out->quad(coll::add(p, side), coll::sub(p, side), coll::add(q, side), coll::sub(q, side));
    return;
  }
  // The first node has no predecessor and borrows the chord of the second, from the first node to
  // the third.
  VEC3 side = coll::scale(coll::cross(view, coll::sub(first->next->next->pos, first->pos)), width);
  VEC3 left = coll::add(first->pos, side), right = coll::sub(first->pos, side);
  // Each quad starts on the edge where the previous one ended, which leaves no gaps at the bends.
  // Four nodes give two quads here and a third below.
  for (const LightningNode* m = first->next; m->next; m = m->next) {
    side = coll::scale(coll::cross(view, coll::sub(m->next->pos, m->prev->pos)), width);
    const VEC3 l = coll::add(m->pos, side), r = coll::sub(m->pos, side);
    out->quad(left, right, l, r);
    left = l;
    right = r;
  }
  const VEC3& last = arc->last->pos;
  // The last node has no successor, so it keeps the side vector of the node before it.
  out->quad(left, right, coll::add(last, side), coll::sub(last, side));
}

void setDrawState() {
  HX_stateReset();
  HX_stateSetAddressU(0, 1);
  HX_stateSetAddressV(0, 1);
  HX_stateSetStageOp(0, kStageOp);
  // Depth writes are off so that overlapping quads do not hide one another and their light adds
  // up.
  HX_stateZWriteOff();
  HX_stateSetBlendMode(kBlendAdd);
  HX_stateSetTexture(0, g_l.texture);
  HX_stateSetFog(1);
}

void setLook(LightningBolt* b, bool fast) {
  b->branchiness = fast ? 0.15f : 0.05f;
  b->spread = fast ? 0.7f : 0.49f;
}

struct GateBolt {
  const char* name;
  VEC3 start, end;
};
constexpr GateBolt kGate[] = {
    {"lightning1", {152.8f, 60, 20}, {151.2f, 57, 8.17f}},
    {"lightning2", {161.6184f, 60, 20}, {162.8934f, 57, 8.17f}},
};

}  // namespace

void LIGHTNING_init(const char* texture, int32_t quadBudget, int32_t allocate) {
  addFrameHandler();
  setTexture(texture);
  g_l.budget = quadBudget;
  // Passing zero does not switch the mode off again; only LIGHTNING_shutdown does.
  if (allocate) g_l.allocate = 1;
  registerHooks();
}

LightningBolt* LIGHTNING_newBolt(uint32_t arcs, uint32_t nodes, const char* name) {
  const int32_t pooled = g_l.allocate;
  if (!pooled) {
    // The whole need is checked before anything is taken, because particle memory is not given
    // back record by record and a half-filled bolt would hold on to it. Sizes are rounded per
    // record, as each is allocated separately, and summed in 64 bits to avoid overflow.
    const uint64_t bytes = PART_memRound(sizeof(LightningBolt)) + uint64_t(arcs) * PART_memRound(sizeof(LightningArc)) +
                           uint64_t(nodes) * PART_memRound(sizeof(LightningNode));
    if (!PART_memFits(bytes)) return nullptr;
  }
  auto* b = static_cast<LightningBolt*>(pooled ? poolRecord(sizeof(LightningBolt))
                                               : PART_memAlloc(sizeof(LightningBolt)));
  if (!b) return nullptr;
  b->pooled = pooled ? 1 : 0;
  STR_copyN(b->name, name ? name : "", LIGHTNING_NAME);
  addSpares(b, arcs, nodes, pooled);
  // New bolts go to the head of the list, so of two with the same name LIGHTNING_findByName
  // returns the newer.
  b->next = g_l.list;
  if (b->next) b->next->prev = b;
  g_l.list = b;
  g_l.count++;
  return b;
}

void LIGHTNING_freeBolt(LightningBolt* b) {
  if (!b) return;
  // A bolt that has no predecessor and is not the head is not in the list, and the head is then
  // left as it is.
  if (b->prev)
    b->prev->next = b->next;
  else if (g_l.list == b)
    g_l.list = b->next;
  if (b->next) b->next->prev = b->prev;
  b->next = b->prev = nullptr;
  if (g_l.count) g_l.count--;
  releaseBolt(b);
}

void LIGHTNING_setParams(LightningBolt* b, float majLength, float majVar, float minLength, float finRad,
                         float branchiness, float branchRed, float spread, float branchLenMin, float branchLenMax,
                         float lowestBranch, int32_t duration, float renderWidth, int32_t loopDelayMax,
                         int32_t loopDelayMin, uint32_t flags) {
  if (!b) return;
  b->majLength = majLength;
  b->majVar = majVar;
  b->minLength = minLength;
  // The finish radius is raised to the step length if smaller: 0.5 with a majLength of 0.6 is
  // stored as 0.6. With a smaller radius the steps could keep jumping past the end.
  b->finRad = finRad < majLength ? majLength : finRad;
  b->branchiness = branchiness;
  b->branchRed = branchRed;
  b->spread = spread;
  b->branchLenMin = branchLenMin;
  b->branchLenMax = branchLenMax;
  b->lowestBranch = lowestBranch;
  b->duration = duration;
  b->renderWidth = renderWidth;
  b->loopDelayMax = loopDelayMax;
  b->loopDelayMin = loopDelayMin;
  b->time = 0;
  if (!(b->flags & flags)) b->flags |= flags;
}

int32_t LIGHTNING_setFlag(LightningBolt* b, uint32_t bit) {
  if (!b || (b->flags & bit)) return 0;
  b->flags |= bit;
  return 1;
}

int32_t LIGHTNING_clearFlag(LightningBolt* b, uint32_t bit) {
  if (!b || !(b->flags & bit)) return 0;
  b->flags &= ~bit;
  return 1;
}

// One matching bit is enough; this does not test that all of them are set.
int32_t LIGHTNING_testFlag(const LightningBolt* b, uint32_t bits) { return b && (b->flags & bits) ? 1 : 0; }

LightningBolt* LIGHTNING_findByName(const char* name) {
  if (!name) return nullptr;
  for (LightningBolt* b = g_l.list; b; b = b->next)
    if (std::strcmp(b->name, name) == 0) return b;
  return nullptr;
}

void LIGHTNING_setOwner(LightningBolt* b, LightningForgetFn forget, void* owner) {
  if (!b) return;
  b->forget = forget;
  b->owner = owner;
}

void LIGHTNING_strike(LightningBolt* b) {
  if (!b) return;
  // The old records go back to the spares first, so the new strike can use them.
  // LIGHTNING_STRIKING is not set here, and without it the strike is not drawn.
  LIGHTNING_clearStrike(b);
  strike(b);
}

// Nothing is freed: arcs and nodes only move to the bolt's spare lists, whichever memory they came
// from. On a bolt without a strike this has no effect.
void LIGHTNING_clearStrike(LightningBolt* b) {
  if (!b) return;
  for (LightningArc* a = b->arcs; a;) {
    LightningArc* next = a->next;
    for (LightningNode* n = a->nodes; n;) {
      LightningNode* nn = n->next;
      n->next = b->freeNodes;
      b->freeNodes = n;
      n = nn;
    }
    a->nodes = a->last = nullptr;
    a->next = b->freeArcs;
    b->freeArcs = a;
    a = next;
  }
  b->arcs = b->lastArc = nullptr;
  b->arcsInUse = b->nodesInUse = 0;
}

void LIGHTNING_reCalcMem(LightningBolt* b) {
  if (!b) return;
  LIGHTNING_clearStrike(b);
  // The marks start from zero so that the result reflects the bolt's present parameters and end
  // points, not earlier strikes.
  b->mostArcs = b->mostNodes = 0;
  // While this is set, takeArc and takeNode may fetch records beyond the spares, so the trials
  // show the full need instead of being cut off.
  g_l.sizing = 1;
  for (int32_t k = 0; k < kSizingStrikes; ++k) {
    strike(b);
    // The marks have to be raised before the clearing below, which sets the counts in use back to
    // zero.
    raiseMarks(b);
    LIGHTNING_clearStrike(b);
  }
  g_l.sizing = 0;
  // Strikes are random, so the marks are the largest need seen and not a proven limit. If no trial
  // made anything, for example because an end point is missing, the existing spares are kept.
  if (b->mostArcs || b->mostNodes) {
    dropSpares(b);
    addSpares(b, b->mostArcs, b->mostNodes, 1);
  }
  if (g_l.reserve) HX_immFree(g_l.reserve);
  g_l.reserve = nullptr;
  uint32_t nodes = 0;
  // Bolts that have not struck or been sized add nothing to this sum, so the budget grows as each
  // one is sized.
  for (LightningBolt* o = g_l.list; o; o = o->next) nodes += o->mostNodes;
  setDrawState();
  // An arc of n nodes has at most n - 1 quads, so six vertices per node are enough: 130 nodes
  // reserve 780 vertices. The batch is ended at once with nothing written to it.
  g_l.reserve = HX_immBeginOneShot(HX_IMM_TRIANGLES, 0, 6 * nodes, 1, nullptr, kSortKey, 0, 0, __FILE__, __LINE__);
  if (g_l.reserve) HX_immEnd();
  // This replaces the budget given to LIGHTNING_init. The limit being exclusive costs nothing, as
  // even a single arc has one quad fewer than nodes.
  g_l.budget = static_cast<int32_t>(nodes);
}

void LIGHTNING_pauseAll(int32_t paused) {
  // Values other than 0 and 1 change nothing.
  for (LightningBolt* b = g_l.list; b; b = b->next) {
    if (paused == 1) b->flags |= LIGHTNING_PAUSED;
    if (paused == 0) b->flags &= ~LIGHTNING_PAUSED;
  }
}

void LIGHTNING_swapEnds(LightningBolt* a, LightningBolt* b) {
  if (!a || !b || !a->start || !b->start) return;
  // The points are exchanged through the bolts' pointers, so whoever shares those points sees the
  // change as well.
  const VEC3 t = *a->start;
  *a->start = *b->start;
  *b->start = t;
}

void LIGHTNING_setSpeed(LightningBolt* b, float speed) {
  if (!b) return;
  setLook(b, speed >= 0.15f);
  // Must follow setLook, which sets a branch chance of its own. A speed of 0.1 ends with a spread
  // of 0.49 and a chance of 0.1.
  b->branchiness = speed;
}

void LIGHTNING_tc08Gate() {
  addFrameHandler();
  setTexture("lit008");
  g_l.budget = 300;
  registerHooks();
  if (!g_l.gateStarted) {
    g_l.gateStarted = 1;
    g_l.gateState = 0;
  }
  LightningBolt* bolts[2] = {};
  for (int32_t k = 0; k < 2; ++k) {
    LightningBolt* b = LIGHTNING_newBolt(15, 130, kGate[k].name);
    if (!b) return;
    // The bolt starts out flagged as striking but has no arcs yet. The first updates only run out
    // its duration, and the loop then makes its first real strike.
    LIGHTNING_setParams(b, 0.6f, 0.3f, 0.3f, 0.5f, 0.05f, 0.02f, 0.4922f, 0.2f, 0.4066f, 0.3f, 1, 0.2f, 0, 0,
                        LIGHTNING_STRIKING | LIGHTNING_WARM_DOWN | LIGHTNING_LOOP | LIGHTNING_THIN_BRANCHES);
    // Room for both points is checked together, so a bolt never gets a start without an end. If it
    // fails, the bolt stays in the list without points, which strike tolerates.
    if (!PART_memFits(2 * PART_memRound(sizeof(VEC3)))) return;
    b->start = static_cast<VEC3*>(PART_memAlloc(sizeof(VEC3)));
    b->end = static_cast<VEC3*>(PART_memAlloc(sizeof(VEC3)));
    *b->start = kGate[k].start;
    *b->end = kGate[k].end;
    bolts[k] = b;
  }
  if (g_l.gateState == 1) {
    const float x = bolts[0]->start->x;
    bolts[0]->start->x = bolts[1]->start->x;
    bolts[1]->start->x = x;
    setLook(bolts[0], true);
    setLook(bolts[1], true);
  }
}

void LIGHTNING_specialSwap(const char* a, const char* b) {
  LightningBolt* one = LIGHTNING_findByName(a);
  LightningBolt* two = LIGHTNING_findByName(b);
  if (!one || !two) return;
  LIGHTNING_swapEnds(one, two);
  g_l.swapState = g_l.swapState == 1 ? 0 : 1;
  setLook(one, g_l.swapState == 0);
  setLook(two, g_l.swapState == 0);
}

void LIGHTNING_update() {
  for (LightningBolt* b = g_l.list; b; b = b->next) {
    if (b->flags & LIGHTNING_FROZEN) continue;
    if (b->flags & LIGHTNING_STRIKING) {
      // A paused strike keeps its time and is still drawn as it is, whereas a frozen bolt is
      // neither updated nor drawn.
      if (b->flags & LIGHTNING_PAUSED) continue;
      // A duration of 3 shows the strike in four frames, with times 0 to 3, and the next update
      // ends it. With the warm-down flag the alpha goes 1, 2/3, 1/3, 0.
      if (b->time < b->duration) {
        ++b->time;
      } else {
        b->flags &= ~LIGHTNING_STRIKING;
        LIGHTNING_clearStrike(b);
        b->time = 0;
      }
    } else if (b->flags & LIGHTNING_LOOP) {
      // With a delay of 2 the third update strikes. LIGHTNING_strike also draws the delay that
      // will follow this strike.
      if (++b->time > b->loopDelay) {
        b->flags |= LIGHTNING_STRIKING;
        LIGHTNING_strike(b);
        // The same counter times the pause and the strike, so it is set back here for the fade to
        // begin at full alpha.
        b->time = 0;
      }
    }
  }
}

void LIGHTNING_draw() {
  Camera* current = CAM_getList();
  HX_CAMERA* camera = current && current->renderCamera ? current->renderCamera() : nullptr;
  if (!camera) return;
  // The third column of the view matrix is the camera's depth axis in world space; drawArc crosses
  // it with the chords to turn the strips toward the viewer.
  const VEC3 view = {camera->view.m[0][2], camera->view.m[1][2], camera->view.m[2][2]};
  QuadWriter out = {};
  for (LightningBolt* b = g_l.list; b; b = b->next) {
    // A strike of one node (a start within FinRad of the end) has no quad.
    if (!(b->flags & LIGHTNING_STRIKING) || (b->flags & LIGHTNING_FROZEN) || b->nodesInUse < 2) continue;
    setDrawState();
    HX_IMM* batch =
        HX_immBegin(HX_IMM_TRIANGLES, 0, 6 * b->nodesInUse, 1, nullptr, kSortKey, 0, 0, __FILE__, __LINE__);
    if (!batch) continue;
    g_l.lastBatch = batch;
    float alpha = 1.0f;
    // A zero duration would divide by zero in the fade, so such a bolt is drawn at full alpha.
    if ((b->flags & LIGHTNING_WARM_DOWN) && b->duration != 0)
      alpha = 1.0f - static_cast<float>(b->time) / static_cast<float>(b->duration);
    out.argb = hx_channelByte(alpha) << 24 | 0xffffffu;
    for (const LightningArc* a = b->arcs; a; a = a->next) {
      // takeArc appends, so the head of the list is the main arc, which keeps its full width.
      // Branches of a bolt 0.2 wide are drawn at 0.08.
      const bool thin = a != b->arcs && (b->flags & LIGHTNING_THIN_BRANCHES);
      drawArc(a, view, thin ? b->renderWidth * kThinBranch : b->renderWidth, &out);
    }
    HX_immEnd();
  }
}

void LIGHTNING_onDormant(LocationBlock* block, void*) {
  // Other block states are ignored, so a block in another state does not take the bolts away.
  if (!block || block->state != 1) return;
  LIGHTNING_shutdown();
}

// Does nothing, as the cleaning up is done from LIGHTNING_onDormant.
void LIGHTNING_onFree(LocationBlock*, void*) {}

void LIGHTNING_shutdown() {
  for (LightningBolt* b = g_l.list; b;) {
    LightningBolt* next = b->next;
    // The owner is told before the record is released, and the next link was read earlier because
    // a pooled bolt is gone after releaseBolt.
    forgetBolt(b);
    releaseBolt(b);
    b = next;
  }
  // releaseBolt does not unlink bolts, so the head and count are reset here for the list as a
  // whole.
  g_l.list = nullptr;
  g_l.count = 0;
  if (g_l.reserve) HX_immFree(g_l.reserve);
  g_l.reserve = nullptr;
  g_l.lastBatch = nullptr;
  g_l.budget = 0;
  g_l.allocate = 0;
  g_l.gateStarted = g_l.gateState = g_l.swapState = 0;
  setTexture(nullptr);
  removeFrameHandler();
}

LightningBolt* LIGHTNING_list() { return g_l.list; }
int32_t LIGHTNING_quadBudget() { return g_l.budget; }
int32_t lightning_frameHandlerAdded() { return g_l.handlerAdded; }
HX_TEXTURE* lightning_texture() { return g_l.texture; }
HX_IMM* lightning_reserveBatch() { return g_l.reserve; }
HX_IMM* lightning_lastBatch() { return g_l.lastBatch; }
