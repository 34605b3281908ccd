// Lightning bolts: jagged, branching strips of camera-facing quads between
// two points, struck anew at random intervals and drawn every frame with
// additive blending. A strike is a main arc from the bolt's start to its end
// and branch arcs grown from its nodes, each a chain of nodes; arcs and nodes
// come from the bolt's own spare lists, sized by LIGHTNING_reCalcMem, so
// nothing is allocated while the game runs in the normal mode.
#pragma once
#include <cstdint>

#include "shell/core/maths.h"

struct HX_TEXTURE;
struct HX_IMM;
struct LocationBlock;

enum : uint32_t {
  LIGHTNING_STRIKING = 2,
  LIGHTNING_WARM_DOWN = 4,
  LIGHTNING_PAUSED = 8,
  LIGHTNING_KEEP_OUT = 0x10,
  LIGHTNING_LOOP = 0x20,
  LIGHTNING_THIN_BRANCHES = 0x40,
  LIGHTNING_FROZEN = 0x80,
};

enum : int32_t { LIGHTNING_NAME = 36, LIGHTNING_BRANCH_TRIES = 50 };

struct LightningNode {
  VEC3 pos;
  LightningNode* next;
  LightningNode* prev;
  uint8_t pooled;  // from the general pool (else particle memory)
};

struct LightningArc {
  VEC3 start, end;
  LightningNode* nodes;  // first node
  LightningNode* last;   // last node
  LightningArc* next;
  LightningArc* prev;
  float branchProb;
  uint32_t nodeCount;
  uint8_t pooled;
};

struct LightningBolt;
// Called for each bolt the module forgets or frees, so that its owner lets
// go of it.
typedef void (*LightningForgetFn)(LightningBolt* bolt, void* owner);

struct LightningBolt {
  LightningBolt* next;
  LightningBolt* prev;
  LightningArc* arcs;  // the current strike: main arc first, then branches
  LightningArc* lastArc;
  LightningArc* freeArcs;
  LightningNode* freeNodes;
  uint32_t arcsInUse, nodesInUse;
  uint32_t mostArcs, mostNodes;
  VEC3* start;  // the caller's
  VEC3* end;
  VEC3 direction, side, up;  // working vectors of the generator
  float majLength, majVar, minLength, finRad;
  float branchiness, branchRed, spread;
  float branchLenMin, branchLenMax, lowestBranch;
  int32_t duration;
  float renderWidth;
  int32_t loopDelayMax, loopDelayMin;
  uint32_t flags;
  int32_t time;
  int32_t loopDelay;
  // Branch ends are kept out of this box with flag 0x10; empty (nothing
  // inside) unless its owner sets it.
  VEC3 keepOutMin, keepOutMax;
  LightningForgetFn forget;
  void* owner;
  uint8_t pooled;  // the record itself from the general pool
  char name[LIGHTNING_NAME];
};

// Starts the module: the frame handler (when it is not there), the texture
// from the particle library's texture folder, the quad budget, the allocation
// mode (non-zero: bolts, arcs and nodes from the general pool, and more taken
// while striking), and the dormant and free location hooks.
void LIGHTNING_init(const char* texture, int32_t quadBudget, int32_t allocate);
// A bolt with that many spare arcs and nodes, linked at the head of the list;
// null when there is no memory for it.
LightningBolt* LIGHTNING_newBolt(uint32_t arcs, uint32_t nodes, const char* name);
// Unlinks the bolt from the list and frees it (its owner's forget callback
// is not called: the owner is the one letting go); nothing for null.
void LIGHTNING_freeBolt(LightningBolt* bolt);
void LIGHTNING_setParams(LightningBolt* bolt, float majLength, float majVar, float minLength, float finRad,
                         float branchiness, float branchRed, float spread, float branchLenMin, float branchLenMax,
                         float lowestBranch, int32_t duration, float renderWidth, int32_t loopDelayMax,
                         int32_t loopDelayMin, uint32_t flags);
// 1 when the bit changed, else 0 (also for no bolt).
int32_t LIGHTNING_setFlag(LightningBolt* bolt, uint32_t bit);
int32_t LIGHTNING_clearFlag(LightningBolt* bolt, uint32_t bit);
int32_t LIGHTNING_testFlag(const LightningBolt* bolt, uint32_t bits);
LightningBolt* LIGHTNING_findByName(const char* name);
// Its owner and the callback the module calls when it forgets the bolt.
void LIGHTNING_setOwner(LightningBolt* bolt, LightningForgetFn forget, void* owner);
// Measures the bolt's needs over 5000 trial strikes, gives it exactly that
// many spare records and reserves the frame's vertices for every bolt.
void LIGHTNING_reCalcMem(LightningBolt* bolt);
void LIGHTNING_pauseAll(int32_t paused);
// Exchanges the coordinates of the two bolts' start points.
void LIGHTNING_swapEnds(LightningBolt* a, LightningBolt* b);
// The branching look of a bolt: its branch probability, with the wide
// spread of the fast look (0.15 and above) or the narrow one.
void LIGHTNING_setSpeed(LightningBolt* bolt, float speed);
// The special gate's two bolts, "lightning1" and "lightning2".
void LIGHTNING_tc08Gate();
// The gate's start swap by bolt names: nothing when one is missing; else the
// starts are exchanged and the swap state toggles, the bolts taking the
// narrow look when it turns 1 and the wide one when it turns 0.
void LIGHTNING_specialSwap(const char* a, const char* b);
// Forgets every bolt (freeing them in the allocation mode), the reserving
// batch and the texture, and removes the frame handler: the dormant hook's
// work when an active location turns dormant.
void LIGHTNING_shutdown();

// A new strike of the bolt (its old one cleared first); the generator's
// failure modes leave what was made.
void LIGHTNING_strike(LightningBolt* bolt);
void LIGHTNING_clearStrike(LightningBolt* bolt);
// The frame handler's two steps.
void LIGHTNING_update();
void LIGHTNING_draw();

// The location hooks.
void LIGHTNING_onDormant(LocationBlock* block, void* userData);
void LIGHTNING_onFree(LocationBlock* block, void* userData);

// For tests and benchmarks: the list, the budget, whether the frame handler
// is in, the texture, the reserving batch and the last batch drawn.
LightningBolt* LIGHTNING_list();
int32_t LIGHTNING_quadBudget();
int32_t lightning_frameHandlerAdded();
HX_TEXTURE* lightning_texture();
HX_IMM* lightning_reserveBatch();
HX_IMM* lightning_lastBatch();
