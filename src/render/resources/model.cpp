#include "render/resources/model.h"

#include <cstring>

#include "render/core/hooks.h"
#include "render/core/pool.h"
#include "render/resources/database.h"
#include "shell/core/memory.h"

HX_MODEL* MODEL_create(const char* name) {
  auto* m = static_cast<HX_MODEL*>(HX_alloc("HX_MODEL", sizeof(HX_MODEL), MEM_ZERO_FILL));
  if (!m) return nullptr;
  m->name = HX_strdup("HX_MODEL:name", name, 0);
  m->master = 1;
  m->size = static_cast<uint32_t>(sizeof(HX_MODEL) + std::strlen(name) + 1);
  HX_mtxLinkInit(&m->root);
  return m;
}

HX_MODEL* MODEL_createInstance(HX_MODEL* master) {
  auto* m = static_cast<HX_MODEL*>(HX_alloc("HX_MODEL", sizeof(HX_MODEL), 0));
  if (!m) return nullptr;
  master->refCount++;
  *m = *master;
  m->master = 0;
  m->next = nullptr;
  m->refCount = 0;
  m->masterModel = master;
  m->objectCount = 0;
  m->objects = nullptr;
  m->boneLinks = nullptr;
  m->extraLinkCount = 0;
  m->extraLinkNames = nullptr;
  m->extraLinks = nullptr;
  m->animator = nullptr;
  m->linkNames = nullptr;
  HX_mtxLinkInit(&m->root);
  return m;
}

void MODEL_free(HX_MODEL* model) {
  for (uint32_t i = 0; i < model->objectCount; ++i)
    if (model->objects[i]) DB_releaseObject(model->objects[i]);
  MEM_free(model->objects);
  if (model->animator) HX_getHooks()->freeAnimator(model->animator);
  if (model->master) {
    MEM_free(model->frame0Bones);
    MEM_free(model->name);
  }
  MEM_free(model);
}
