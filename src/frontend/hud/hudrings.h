// The HUD's rings and icons: the health ring with its overflow marks and
// effects, the three magic rings, the context action icon, the magic kind
// icon and the key-item slots.
#pragma once
#include <cstdint>


// The context bit of a context kind (0x10000 for an unknown kind).
uint32_t HUD_contextBit(int32_t kind);
// The icon id of the lowest set context bit, 0 when it shows none.
uint32_t HUD_contextIcon(uint32_t bits);
// Finds the context and key-slot icons of the screen record's screen.
void HUD_findIcons();
// Makes the six rings on the screen (temporary objects).
void HUD_makeRings();
void HUD_updateRings();
void HUD_updateContextIcon();
void HUD_updateMagicIcon();
void HUD_updateKeySlots();
void HUD_hideContextIcons();
void HUD_hideKeySlots();
