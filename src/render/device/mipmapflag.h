// The game's names for the texture loader's palette-variant flag, which its
// options call the mip-map flag.
#pragma once
#include <cstdint>

int32_t HX_getMipmapsEnabled();
void HX_setMipmapsEnabled(int32_t on);
