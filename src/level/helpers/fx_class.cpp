// The script class HelperFXClass: a particle group played at the helper's
// place, optionally following a bone of another entity, with its Lua
// methods; and the helpers' links dropped when the linked entity goes.
#include "level/helpers/fx.h"

#include <cstring>

#include "fx/layers/layers.h"
#include "fx/particles/forces.h"
#include "fx/particles/groups.h"
#include "game/main/gamestate.h"
#include "level/helpers/fx_local.h"
#include "level/helpers/helper.h"
#include "script/core/script.h"
#include "script/core/scriptargs.h"
#include "world/entity/entity.h"
#include "world/entity/entityclass.h"

using namespace fx_local;

namespace fx_local {

// --- HelperFXClass -------------------------------------------------------------------------

struct FxHelperData {
  PartGroup* group;
  EntityRec* linked;
  uint32_t linkedSerial;
  HX_MTXLINK* link;  // a bone of the linked entity's model
  int32_t linkType;
  const VEC3* attractor;  // the position the group's systems follow, null none
};

EntityClassDef* g_fxClass = nullptr;

FxHelperData* fxOf(EntityRec* e) { return HELPER_classData<FxHelperData>(e); }
const MTX* placeOf(EntityRec* e) { return &HELPER_base(e)->link.world; }

// The group's systems stop following the linked bone.
void dropAttractor(FxHelperData* h) {
  if (h->attractor && h->group)
    for (PartSystem* s = h->group->systems; s; s = s->next) PART_clearEntityLink(s, h->attractor);
  h->attractor = nullptr;
}

void dropLink(FxHelperData* h) {
  dropAttractor(h);
  h->linked = nullptr;
  h->linkedSerial = 0;
  h->link = nullptr;
}

EntityRec* linkedOf(FxHelperData* h) {
  if (h->linked && !ENTITY_isSameEntity(h->linked, h->linkedSerial)) dropLink(h);
  return h->linked;
}

void attach(EntityRec* e) {
  FxHelperData* h = fxOf(e);
  if (!h->group) return;
  PART_addRefMatrix(h->group, placeOf(e));
  PART_setGroupStatus(h->group, 1);
}

void detach(EntityRec* e) {
  FxHelperData* h = fxOf(e);
  dropAttractor(h);
  if (h->group) PART_removeRefMatrix(placeOf(e));
}

void fxInit(EntityRec* e) {
  FxHelperData* h = fxOf(e);
  *h = FxHelperData();
  if (*PART_groupList()) {
    h->group = PART_findGroupById(0);
    attach(e);
  }
}

void fxFree(EntityRec* e) {
  detach(e);
  *fxOf(e) = FxHelperData();
}

void fxDormant(EntityRec* e) { detach(e); }

void fxActivate(EntityRec* e) { attach(e); }

void setGroup(EntityRec* e, PartGroup* g) {
  FxHelperData* h = fxOf(e);
  if (h->group) detach(e);
  h->group = g;
  attach(e);
}

int luaSetIndex(lua_State* L) {
  EntityRec* e = nullptr;
  int32_t id = 0;
  SCRIPT_getArgs(L, "EI", &e, &id);
  setGroup(e, PART_findGroupById(id));
  return 0;
}

int luaGetIndex(lua_State* L) {
  EntityRec* e = nullptr;
  SCRIPT_getArgs(L, "E", &e);
  if (PartGroup* g = fxOf(e)->group)
    lua_pushnumber(L, g->id);
  else
    lua_pushnil(L);
  return 1;
}

// A name no group of the loaded effects has leaves the helper without an
// effect: named with the script's line. Without effects, or with a library
// missing, the name may be one of the missing ones: none is named.
int luaSetName(lua_State* L) {
  EntityRec* e = nullptr;
  const char* name = nullptr;
  SCRIPT_getArgs(L, "ES", &e, &name);
  PartGroup* g = PART_findGroup(name);
  if (!g && *PART_groupList() && PART_HX_librariesWhole())
    SCRIPT_reportOnceAtCaller(L, name, "effect helper",
                              "setName: no particle effect loaded is named \"%s\"; \"%s\" shows no effect",
                              name ? name : "", e->name);
  setGroup(e, g);
  return 0;
}

int luaGetName(lua_State* L) {
  EntityRec* e = nullptr;
  SCRIPT_getArgs(L, "E", &e);
  PartGroup* g = fxOf(e)->group;
  HELPER_pushName(L, g ? g->name : nullptr);
  return 1;
}

int luaSetEntityLink(lua_State* L) {
  EntityRec* e = nullptr;
  EntityRec* other = nullptr;
  SCRIPT_getArgs(L, "Ee", &e, &other);
  if (!other) return 0;
  FxHelperData* h = fxOf(e);
  dropLink(h);
  h->linked = other;
  h->linkedSerial = other->serial;
  return 0;
}

int luaSetEntityLinkBone(lua_State* L) {
  EntityRec* e = nullptr;
  const char* name = nullptr;
  SCRIPT_getArgs(L, "ES", &e, &name);
  FxHelperData* h = fxOf(e);
  EntityRec* linked = linkedOf(h);
  if (HX_MTXLINK* b = linked && name ? bone(linked, name) : nullptr) {
    dropAttractor(h);
    h->link = b;
  }
  return 0;
}

int luaSetEntityLinkType(lua_State* L) {
  EntityRec* e = nullptr;
  const char* name = nullptr;
  SCRIPT_getArgs(L, "ES", &e, &name);
  FxHelperData* h = fxOf(e);
  static const char* const kTypes[] = {"Attach", "Point Att", "Line Att"};
  for (int32_t k = 0; k < 3; ++k)
    if (name && std::strcmp(name, kTypes[k]) == 0) h->linkType = k + 1;
  // Without a found bone there is nothing to follow.
  const VEC3* target = h->link ? reinterpret_cast<const VEC3*>(&h->link->world.m[3][0]) : nullptr;
  if (h->group && linkedOf(h) && target && h->attractor != target && h->linkType == FX_LINK_POINT) {
    dropAttractor(h);
    h->attractor = target;
    for (PartSystem* s = h->group->systems; s; s = s->next)
      PART_setEntityLink(s, h->attractor, -0.06f, 0.7f, 0.0f, 1, 0, 0.0f);
  }
  return 0;
}

const ScriptLibEntry kFxMethods[] = {
    {"setIndex", luaSetIndex},
    {"getIndex", luaGetIndex},
    {"setName", luaSetName},
    {"getName", luaGetName},
    {"setEntityLink", luaSetEntityLink},
    {"setEntityLinkBone", luaSetEntityLinkBone},
    {"setEntityLinkType", luaSetEntityLinkType},
};

// Every effect helper linked to the entity lets it go.
void dropHelperLinks(EntityRec* e) {
  if (!g_fxClass || !IV_globals.helperList) return;
  for (EntityRec* h = IV_globals.helperList->first; h; h = h->next)
    if (h->cls == g_fxClass && fxOf(h)->linked == e) dropLink(fxOf(h));
}

int onKill(MsgHandle, MsgHandlerHandle, MsgWord* args) {
  EntityRec* e = reinterpret_cast<EntityRec*>(args[0]);
  if (!e) return 0;
  forget(e);
  dropHelperLinks(e);
  return 0;
}

void registerClasses() {
  EntityClassDef* cls = ENTITY_findClass("HelperFXClass");
  if (!cls) cls = ENTITY_registerClass("HelperFXClass", "HelperClass");
  if (!cls) return;
  g_fxClass = cls;
  cls->typeCode = FX_HELPER_TYPE_CODE;
  cls->init = fxInit;
  cls->free = fxFree;
  cls->dormant = fxDormant;
  cls->activate = fxActivate;
  ENTITY_addMethods(cls, kFxMethods, static_cast<int>(sizeof kFxMethods / sizeof kFxMethods[0]));
  HELPER_registerLightning();
  g_fx.classesRegistered = true;
}

}  // namespace fx_local
