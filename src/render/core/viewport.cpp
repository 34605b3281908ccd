/*
 * Allocates viewport records from the renderer pool; the zero fill supplies the starting count,
 * and the other fields are set one by one.
 */
#include "render/core/viewport.h"

#include "render/core/pool.h"
#include "shell/core/memory.h"

HX_VIEWPORT* HX_viewportCreate(uint32_t flags, int16_t x, int16_t y, int16_t width, int16_t height) {
  auto* v = static_cast<HX_VIEWPORT*>(HX_alloc("HX_VIEWPORT", sizeof(HX_VIEWPORT), MEM_ZERO_FILL));
  if (!v) return nullptr;
  v->flags = flags;
  v->x = x;
  v->y = y;
  v->width = width;
  v->height = height;
  v->minZ = 0.0f;
  v->maxZ = 1.0f;
  return v;
}
