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

}  // namespace

void SE_setHooks(const SeHooks* hooks) {
  SeHooks rec = hooks ? *hooks : kDefaults;
  HOOK_fill(rec, kDefaults);
  g_hooks = rec;
}

const SeHooks* SE_getHooks() { return &g_hooks; }
