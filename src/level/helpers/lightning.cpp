// Lightning helpers: a script-placed helper owning one bolt of the lightning
// module, struck from a start point the script sets to the helper's own
// position; the script tunes the bolt through one method per parameter or
// flag. The helper keeps the bolt's parameters: when its location's dormancy
// makes the module forget the bolt the helper lets go of it, and when the
// location is active again it makes a new bolt from what it kept.
#include <cstdlib>
#include <type_traits>

#include "fx/lightning/lightning.h"
#include "level/helpers/fx.h"
#include "level/helpers/helper.h"
#include "script/core/script.h"
#include "script/core/scriptargs.h"
#include "script/core/scriptvector.h"
#include "world/entity/entity.h"
#include "world/entity/entityclass.h"

namespace {

const uint32_t kFlags = LIGHTNING_STRIKING | LIGHTNING_WARM_DOWN | LIGHTNING_LOOP | LIGHTNING_THIN_BRANCHES;

struct LightningHelper {
  LightningBolt* bolt;  // null while the module has none for it
  uint32_t arcs, nodes;
  VEC3 start;  // the bolt's start point
  // The parameters, kept from the bolt when the module forgets it.
  LightningBolt kept;
};

bool g_registered = false;

LightningHelper* dataOf(EntityRec* e) { return HELPER_classData<LightningHelper>(e); }

// The module forgets the bolt (its location went dormant): the parameters
// stay with the helper.
void forgotten(LightningBolt* bolt, void* owner) {
  LightningHelper* h = static_cast<LightningHelper*>(owner);
  if (!h || h->bolt != bolt) return;
  h->kept = *bolt;
  h->bolt = nullptr;
}

void makeBolt(EntityRec* e, const LightningBolt& p) {
  LightningHelper* h = dataOf(e);
  LightningBolt* b = LIGHTNING_newBolt(h->arcs, h->nodes, e->name);
  if (!b) return;
  LIGHTNING_setParams(b, p.majLength, p.majVar, p.minLength, p.finRad, p.branchiness, p.branchRed, p.spread,
                      p.branchLenMin, p.branchLenMax, p.lowestBranch, p.duration, p.renderWidth, p.loopDelayMax,
                      p.loopDelayMin, p.flags);
  b->finRad = p.finRad;
  b->flags = p.flags;
  b->start = &h->start;
  // The end is the helper's world position: moving the helper moves it.
  b->end = reinterpret_cast<VEC3*>(&HELPER_base(e)->link.world.m[3][0]);
  LIGHTNING_setOwner(b, forgotten, h);
  h->bolt = b;
}

int32_t fieldNumber(EntityRec* e, const char* field) {
  const char* text = SCRIPT_getStringField(e->script, field);
  return text ? std::atoi(text) : 0;
}

void lightningInit(EntityRec* e) {
  LightningHelper* h = dataOf(e);
  *h = LightningHelper();
  int32_t arcs = fieldNumber(e, "arcs"), nodes = fieldNumber(e, "nodes");
  if (arcs < 1 || arcs > 99 || nodes < 1 || nodes > 499) {
    arcs = 15;
    nodes = 130;
  }
  h->arcs = static_cast<uint32_t>(arcs);
  h->nodes = static_cast<uint32_t>(nodes);
  LightningBolt& p = h->kept;
  p.majLength = 0.5f;
  p.majVar = 0.3f;
  p.minLength = 0.3f;
  p.finRad = 0.5f;
  p.branchiness = 0.0f;
  p.branchRed = 0.02f;
  p.spread = 0.7f;
  p.branchLenMin = 0.2f;
  p.branchLenMax = 0.5f;
  p.lowestBranch = 0.3f;
  p.duration = 20;
  p.renderWidth = 0.15f;
  p.loopDelayMax = 100;
  p.loopDelayMin = 1;
  p.flags = kFlags;
  HELPER_base(e)->kind = HELPER_KIND_LIGHTNING;
  makeBolt(e, p);
}

// Freed, the helper takes its bolt out of the module's list.
void lightningFree(EntityRec* e) {
  LightningHelper* h = dataOf(e);
  if (!h) return;
  LIGHTNING_freeBolt(h->bolt);
  h->bolt = nullptr;
}

void lightningActivate(EntityRec* e) {
  LightningHelper* h = dataOf(e);
  if (h && !h->bolt) makeBolt(e, h->kept);
}

// The helper argument (optional: nil gives null) and its bolt.
LightningBolt* boltArg(lua_State* L, EntityRec** e) {
  *e = nullptr;
  SCRIPT_getArgs(L, "e", e);
  return *e ? dataOf(*e)->bolt : nullptr;
}

int luaReCalcMem(lua_State* L) {
  EntityRec* e = nullptr;
  if (LightningBolt* b = boltArg(L, &e)) LIGHTNING_reCalcMem(b);
  return 0;
}

int luaSetStart(lua_State* L) {
  EntityRec* e = nullptr;
  float* v = nullptr;
  SCRIPT_getArgs(L, "eV", &e, &v);
  if (!e || !v || !dataOf(e)->bolt) return 0;
  dataOf(e)->start = {v[0], v[1], v[2]};
  return 0;
}

int luaGetStart(lua_State* L) {
  EntityRec* e = nullptr;
  LightningBolt* b = boltArg(L, &e);
  if (!e) {
    lua_pushnil(L);
    return 1;
  }
  const VEC3 s = b ? dataOf(e)->start : VEC3{0, 0, 0};
  SCRIPT_pushVectorXYZ(L, s.x, s.y, s.z);
  return 1;
}

// Getters push nil for a nil helper and 0 for a helper without a bolt.
template <typename T>
int pushValue(lua_State* L, EntityRec* e, LightningBolt* b, T LightningBolt::*field) {
  if (!e)
    lua_pushnil(L);
  else
    lua_pushnumber(L, b ? static_cast<double>(b->*field) : 0.0);
  return 1;
}

// A number parameter: F for the floats, I for the frame counts.
template <typename T, T LightningBolt::*Field>
int luaSet(lua_State* L) {
  EntityRec* e = nullptr;
  T value = T();
  SCRIPT_getArgs(L, std::is_same_v<T, float> ? "eF" : "eI", &e, &value);
  if (LightningBolt* b = e ? dataOf(e)->bolt : nullptr) b->*Field = value;
  return 0;
}

template <typename T, T LightningBolt::*Field>
int luaGet(lua_State* L) {
  EntityRec* e = nullptr;
  LightningBolt* b = boltArg(L, &e);
  return pushValue(L, e, b, Field);
}

// A flag setter; `alsoCleared` goes with the flag when it is cleared.
template <uint32_t Bit, uint32_t AlsoCleared = 0>
int luaSetFlag(lua_State* L) {
  EntityRec* e = nullptr;
  int32_t on = 0;
  SCRIPT_getArgs(L, "eB", &e, &on);
  LightningBolt* b = e ? dataOf(e)->bolt : nullptr;
  if (!b) return 0;
  if (on)
    LIGHTNING_setFlag(b, Bit);
  else
    b->flags &= ~(Bit | AlsoCleared);
  return 0;
}

template <uint32_t Bit>
int luaGetFlag(lua_State* L) {
  EntityRec* e = nullptr;
  LightningBolt* b = boltArg(L, &e);
  if (!e)
    lua_pushnil(L);
  else
    lua_pushnumber(L, LIGHTNING_testFlag(b, Bit));
  return 1;
}

using B = LightningBolt;
const ScriptLibEntry kMethods[] = {
    {"reCalcMem", luaReCalcMem},
    {"setStart", luaSetStart},
    {"getStart", luaGetStart},
    {"setMajLength", luaSet<float, &B::majLength>},
    {"getMajLength", luaGet<float, &B::majLength>},
    {"setMinLength", luaSet<float, &B::minLength>},
    {"getMinLength", luaGet<float, &B::minLength>},
    {"setMajVar", luaSet<float, &B::majVar>},
    {"getMajVar", luaGet<float, &B::majVar>},
    {"setActive", luaSetFlag<LIGHTNING_STRIKING, LIGHTNING_LOOP>},
    {"getActive", luaGetFlag<LIGHTNING_STRIKING>},
    {"setLoop", luaSetFlag<LIGHTNING_LOOP>},
    {"getLoop", luaGetFlag<LIGHTNING_LOOP>},
    {"setLoopDelayMax", luaSet<int32_t, &B::loopDelayMax>},
    {"getLoopDelayMax", luaGet<int32_t, &B::loopDelayMax>},
    {"setLoopDelayMin", luaSet<int32_t, &B::loopDelayMin>},
    {"getLoopDelayMin", luaGet<int32_t, &B::loopDelayMin>},
    {"setWarmdown", luaSetFlag<LIGHTNING_WARM_DOWN>},
    {"getWarmdown", luaGetFlag<LIGHTNING_WARM_DOWN>},
    {"setThinBranches", luaSetFlag<LIGHTNING_THIN_BRANCHES>},
    {"getThinBranches", luaGetFlag<LIGHTNING_THIN_BRANCHES>},
    {"setFinRad", luaSet<float, &B::finRad>},
    {"getFinRad", luaGet<float, &B::finRad>},
    {"setDuration", luaSet<int32_t, &B::duration>},
    {"getDuration", luaGet<int32_t, &B::duration>},
    {"setRenderWidth", luaSet<float, &B::renderWidth>},
    {"getRenderWidth", luaGet<float, &B::renderWidth>},
    {"setBranchiness", luaSet<float, &B::branchiness>},
    {"getBranchiness", luaGet<float, &B::branchiness>},
    {"setBranchLenMax", luaSet<float, &B::branchLenMax>},
    {"getBranchLenMax", luaGet<float, &B::branchLenMax>},
    {"setBranchLenMin", luaSet<float, &B::branchLenMin>},
    {"getBranchLenMin", luaGet<float, &B::branchLenMin>},
    {"setBranchRed", luaSet<float, &B::branchRed>},
    {"getBranchRed", luaGet<float, &B::branchRed>},
    {"setLowestBranch", luaSet<float, &B::lowestBranch>},
    {"getLowestBranch", luaGet<float, &B::lowestBranch>},
    {"setSpread", luaSet<float, &B::spread>},
    {"getSpread", luaGet<float, &B::spread>},
};

}  // namespace

void HELPER_registerLightning() {
  if (g_registered) return;
  EntityClassDef* cls = ENTITY_findClass("LightningFXClass");
  if (!cls) cls = ENTITY_registerClass("LightningFXClass", "HelperClass");
  if (!cls) return;
  g_registered = true;
  cls->init = lightningInit;
  cls->free = lightningFree;
  cls->activate = lightningActivate;
  ENTITY_addMethods(cls, kMethods, static_cast<int>(sizeof kMethods / sizeof kMethods[0]));
}

void HELPER_clearLightning() { g_registered = false; }

LightningBolt* HELPER_lightningBolt(EntityRec* helper) {
  LightningHelper* h = helper ? dataOf(helper) : nullptr;
  return h ? h->bolt : nullptr;
}
