// Scripted-event names kept by level objects (a breakable's wobble and
// broken events, a trigger's activation and deactivation events): each is an
// own copy whose event stays loaded while the name is kept.
#pragma once

// Releases the old name (its event unloaded), then keeps a copy of the new
// one and loads its event; a null or empty name leaves the slot empty.
void LEVEL_setEventName(char** slot, const char* name);
// Releases the name and unloads its event.
void LEVEL_dropEventName(char** slot);
// An own copy of a non-empty name (MEM_free), else null.
char* LEVEL_copyName(const char* name);
