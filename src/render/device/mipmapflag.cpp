/*
 * Both calls forward to the palette-variant option, so setting it reloads paletted textures at
 * once.
 */
#include "render/device/mipmapflag.h"

#include "render/device/options.h"

int32_t HX_getMipmapsEnabled() { return HX_getPaletteVariantsEnabled(); }
void HX_setMipmapsEnabled(int32_t on) { HX_setPaletteVariantsEnabled(on); }
