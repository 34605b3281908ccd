#include "render/resources/material.h"

#include "shell/core/memory.h"

void HX_materialRelease(HX_MATERIAL* material) {
  MEM_free(material->name);
  MEM_free(material->parentName);
  MEM_free(material);
}
