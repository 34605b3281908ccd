#include "render/resources/light.h"

#include "shell/core/memory.h"

void HX_lightFree(HX_LIGHT* light) {
  MEM_free(light->name);
  MEM_free(light->fileName);
  MEM_free(light);
}
