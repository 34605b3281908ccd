#include "render/resources/texture.h"

#include "render/resources/database.h"
#include "shell/core/debug.h"
#include "shell/core/memory.h"

void HX_textureRelease(HX_TEXTURE* texture) {
  if (texture->refCount > 0) {
    texture->refCount--;
    return;
  }
  auto** at = reinterpret_cast<HX_TEXTURE**>(DB_getList(DB_KIND_TEXTURE));
  while (*at && *at != texture) at = &(*at)->next;
  if (!*at) DEBUG_ABORT("[HX] Could not delete the texture \"%s\" as it does not exist in the database!", texture->name);
  *at = texture->next;
  MEM_free(texture->name);
  MEM_free(texture);
}
