#include "render/resources/shader.h"

#include "render/resources/database.h"
#include "shell/core/memory.h"

void HX_vshaderRelease(HX_VSHADER* shader) {
  if (shader->refCount > 1) {
    shader->refCount--;
    return;
  }
  auto** at = reinterpret_cast<HX_VSHADER**>(DB_getList(DB_KIND_VSHADER));
  while (*at && *at != shader) at = &(*at)->next;
  if (*at) *at = shader->next;
  if (shader->owner)
    HX_vshaderRelease(shader->owner);
  else
    MEM_free(shader->byteCode);
  MEM_free(shader->name);
  MEM_free(shader);
}
