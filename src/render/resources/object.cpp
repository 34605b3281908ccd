#include "render/resources/object.h"

#include "shell/core/memory.h"

void hx_objectFree(HX_OBJECT* object) {
  if ((object->flags & HX_OBJECT_MASTER) && (object->flags & HX_OBJECT_NAMED)) MEM_free(object->name);
  MEM_free(object->levelTable);
  MEM_free(object);
}
