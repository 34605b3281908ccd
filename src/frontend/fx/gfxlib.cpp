#include "frontend/fx/gfxlib.h"

#include <strings.h>

#include <cmath>

#include "frontend/fx/environment.h"
#include "game/hooks/rules.h"
#include "game/main/gameentity.h"
#include "game/main/gamestate.h"
#include "render/particles/particles.h"
#include "render/resources/model.h"
#include "script/se/command.h"

namespace {

HxPeEngine* engine() { return static_cast<HxPeEngine*>(IV_mainState.particleEngine); }

// The location's own effect group, 0 without one.
uint16_t locationGroup() {
  LocationGameData* d = gfx_envLocation();
  return d ? static_cast<uint16_t>(d->effectGroup) : 0;
}

// A group or system of the location's effect file by name; 0 when unknown.
uint16_t groupId(const char* name) {
  HxPeEngine* e = engine();
  return e && name ? HX_PE_groupFindIdByName(e, name, locationGroup()) : 0;
}

uint16_t systemId(const char* name) {
  HxPeEngine* e = engine();
  if (!e || !name) return 0;
  HxPeGroup* g = HX_PE_groupFind(e, locationGroup());
  return g ? HX_PE_systemFindIdByName(g, name) : 0;
}

HX_MTXLINK* rootLink(void* entity) {
  EntityRec* e = static_cast<EntityRec*>(entity);
  HX_MODEL* m = e ? GAME_ext(e)->model : nullptr;
  return m ? &m->root : nullptr;
}

void done() { SE_setResult(0); }

void cmdEnableGroup(const SeArg* a, int32_t) {
  if (uint16_t id = groupId(a[0].v.s)) {
    HX_PE_groupEnableById(engine(), id);
    HX_PE_groupRestartById(engine(), id);
  }
  done();
}
void cmdDisableGroup(const SeArg* a, int32_t) {
  if (uint16_t id = groupId(a[0].v.s)) HX_PE_groupDisableById(engine(), id);
  done();
}
void cmdRunDownGroup(const SeArg* a, int32_t) {
  if (uint16_t id = groupId(a[0].v.s)) HX_PE_groupEndById(engine(), id);
  done();
}
void cmdEnableSystem(const SeArg* a, int32_t) {
  if (uint16_t id = systemId(a[0].v.s)) HX_PE_systemStartById(engine(), id);
  done();
}
void cmdDisableSystem(const SeArg* a, int32_t) {
  if (uint16_t id = systemId(a[0].v.s)) HX_PE_systemStopById(engine(), id);
  done();
}
void cmdRunDownSystem(const SeArg* a, int32_t) {
  if (uint16_t id = systemId(a[0].v.s)) HX_PE_systemEndById(engine(), id);
  done();
}
void cmdAttachGroup(const SeArg* a, int32_t) {
  HX_MTXLINK* link = rootLink(a[0].v.p);
  if (uint16_t id = groupId(a[1].v.s); id && link) HX_PE_groupAttachById(engine(), id, link);
  done();
}
void cmdAttachSystem(const SeArg* a, int32_t) {
  HX_MTXLINK* link = rootLink(a[0].v.p);
  if (uint16_t id = systemId(a[1].v.s); id && link) HX_PE_systemAttachById(engine(), id, link);
  done();
}

HxPeSystem* systemByName(const char* name) {
  const uint16_t id = systemId(name);
  return id ? HX_PE_systemFind(engine(), id) : nullptr;
}

void cmdSetTransform(const SeArg* a, int32_t) {
  HxPeSystem* s = systemByName(a[1].v.s);
  if (s && a[2].v.p) HX_PE_systemSetMatrix(s, static_cast<const MTX*>(a[2].v.p));
  done();
}
void cmdSetPosition(const SeArg* a, int32_t) {
  HxPeSystem* s = systemByName(a[0].v.s);
  if (s && a[1].v.p) {
    MTX m = s->link.local;
    const VEC3* p = static_cast<const VEC3*>(a[1].v.p);
    m.m[3][0] = p->x, m.m[3][1] = p->y, m.m[3][2] = p->z;
    HX_PE_systemSetMatrix(s, &m);
  }
  done();
}
// Row 1 the direction, row 0 perpendicular to it in the ground plane, row 2
// their cross product; the position stays.
void cmdSetDirection(const SeArg* a, int32_t) {
  HxPeSystem* s = systemByName(a[0].v.s);
  if (s && a[1].v.p) {
    const VEC3 d = *static_cast<const VEC3*>(a[1].v.p);
    MTX m = s->link.local;
    const float l = std::sqrt(d.x * d.x + d.y * d.y);
    const VEC3 x = l > 0.0f ? VEC3{d.y / l, -d.x / l, 0.0f} : VEC3{1.0f, 0.0f, 0.0f};
    const VEC3 z = {x.y * d.z - x.z * d.y, x.z * d.x - x.x * d.z, x.x * d.y - x.y * d.x};
    const VEC3 rows[3] = {x, d, z};
    for (int i = 0; i < 3; i++) m.m[i][0] = rows[i].x, m.m[i][1] = rows[i].y, m.m[i][2] = rows[i].z;
    HX_PE_systemSetMatrix(s, &m);
  }
  done();
}

// "return" blends to the base environment; any other name to every
// environment of the location's list with that whole name.
void cmdMoveToEnvironment(const SeArg* a, int32_t) {
  const char* name = a[0].v.s ? a[0].v.s : "";
  const float seconds = a[1].v.f;
  if (strcasecmp(name, "return") == 0) {
    GFX_envMoveTo(nullptr, seconds);
  } else {
    for (GfxEnvironment* e = GFX_envBase(); e; e = e->next)
      if (strcasecmp(e->name.c_str(), name) == 0) GFX_envMoveTo(e, seconds);
  }
  done();
}
void cmdStoreEnvironment(const SeArg*, int32_t) {
  GFX_envStore(gfx_envState()->store);
  done();
}
void cmdRestoreEnvironment(const SeArg*, int32_t) {
  if (gfx_envState()->store) GFX_envCut(gfx_envState()->store);
  done();
}

const SeCommandDef kGfxCommands[] = {
    {"enablePEgroup", "S", cmdEnableGroup, 0},
    {"disablePEgroup", "S", cmdDisableGroup, 0},
    {"rundownPEgroup", "S", cmdRunDownGroup, 0},
    {"enablePESystem", "S", cmdEnableSystem, 0},
    {"disablePESystem", "S", cmdDisableSystem, 0},
    {"runDownPESystem", "S", cmdRunDownSystem, 0},
    {"attachPEGroup", "ES", cmdAttachGroup, 0},
    {"attachPESystem", "ES", cmdAttachSystem, 0},
    {"setPESystemTransform", "ESM", cmdSetTransform, 0},
    {"setPESystemPosition", "SV", cmdSetPosition, 0},
    {"setPESystemDirection", "SV", cmdSetDirection, 0},
    {"moveToEnvironment", "SF", cmdMoveToEnvironment, 0},
    {"storeEnvironment", "", cmdStoreEnvironment, 0},
    {"restoreEnvironment", "", cmdRestoreEnvironment, 0},
};

}  // namespace

void GFX_registerCommands() {
  SE_addCommands("gfx.", static_cast<int32_t>(sizeof kGfxCommands / sizeof kGfxCommands[0]), kGfxCommands);
}
