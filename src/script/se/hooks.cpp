#include "script/se/hooks.h"

namespace {

LocationBlock* noLocation() { return nullptr; }
EntityRec* noEntity(const char*) { return nullptr; }
const char* noName(EntityRec*) { return nullptr; }
int noState(EntityRec*, const char*) { return 0; }
void noSetState(EntityRec*, const char*, int) {}
int32_t noScriptRef(EntityRec*) { return 0; }
MTX* noMatrix(EntityRec*) { return nullptr; }
float noStep() { return 0.0f; }
void* noScene(const char*, void (*)(void*), void*, int) { return nullptr; }
int noSceneRunning(void*) { return 0; }
void noSceneEntity(int32_t, const char*) {}
void noDisable(int) {}

const SeHooks kDefaults = {noLocation, noEntity,    noName,  noState,        noSetState,    noScriptRef,
                           noMatrix,   noStep,      noScene, noSceneRunning, noSceneEntity, noDisable};

SeHooks g_hooks = kDefaults;

template <class F>
void fill(F* slot, F given, F fallback) {
  *slot = given ? given : fallback;
}

}  // namespace

void SE_setHooks(const SeHooks* hooks) {
  const SeHooks& h = hooks ? *hooks : kDefaults;
  fill(&g_hooks.currentLocation, h.currentLocation, kDefaults.currentLocation);
  fill(&g_hooks.findEntity, h.findEntity, kDefaults.findEntity);
  fill(&g_hooks.entityName, h.entityName, kDefaults.entityName);
  fill(&g_hooks.getEntityState, h.getEntityState, kDefaults.getEntityState);
  fill(&g_hooks.setEntityState, h.setEntityState, kDefaults.setEntityState);
  fill(&g_hooks.entityScriptRef, h.entityScriptRef, kDefaults.entityScriptRef);
  fill(&g_hooks.entityMatrix, h.entityMatrix, kDefaults.entityMatrix);
  fill(&g_hooks.clockStep, h.clockStep, kDefaults.clockStep);
  fill(&g_hooks.runScene, h.runScene, kDefaults.runScene);
  fill(&g_hooks.isSceneRunning, h.isSceneRunning, kDefaults.isSceneRunning);
  fill(&g_hooks.setSceneEntityName, h.setSceneEntityName, kDefaults.setSceneEntityName);
  fill(&g_hooks.setScenesDisabled, h.setScenesDisabled, kDefaults.setScenesDisabled);
}

const SeHooks* SE_getHooks() { return &g_hooks; }
