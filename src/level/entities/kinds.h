// The small game kinds: emitters (anchors on which cut-scenes start
// killing-move effects through EMITTER_START), pickup entities (floating,
// spinning, scaling models of dropped items), script entities (per-frame
// callbacks in script, movement by root motion) and the sky box, which
// follows the camera. The classes of breakables, gates and gibs take their
// place in the class order here.
#pragma once
#include <cstdint>

#include "shell/core/hookslots.h"

struct EntityRec;
struct PartGroup;
struct HX_MTXLINK;
struct MTX;

#define EMITTER_START "EMITTER_START"
#define GAMENT_EMITTER_MODEL "$(GLOBAL)/chars/common/emitter"

void KINDS_registerSkyBox();
void KINDS_registerScriptEntity();
void KINDS_registerBreakable();
void KINDS_registerEmitter();
void KINDS_registerGate();
void KINDS_registerPickup();
void KINDS_registerGib();
void KINDS_shutdownGibs();
void KINDS_shutdownEmitters();
// Breakables, then the gates and their preload pool.
void KINDS_shutdownBreakables();
void KINDS_shutdownSkyBox();
void KINDS_clear();
// Sets a text field of a class's script table (nothing without the table).
void KINDS_setClassField(const char* cls, const char* field, const char* value);

// What emitters ask of the particle layers (the layers' own functions by
// default; tests record them). Null slots, or a null record, put the
// defaults back.
#define EMITTER_FX_SLOTS(X)                                                 \
  X(PartGroup*, start, (HX_MTXLINK * link, const char* name, int32_t dark)) \
  X(PartGroup*, findGroup, (const char* name))                              \
  X(int32_t, setGroupStatus, (PartGroup * group, int32_t request))          \
  X(int32_t, removeRefMatrix, (const MTX* matrix))

struct EmitterFx {
  EMITTER_FX_SLOTS(HOOK_SLOT)
};
HOOK_TABLE(EmitterFx, EMITTER_FX_SLOTS(HOOK_ROW))
void EMITTER_setFx(const EmitterFx* fx);
// The calls in use.
const EmitterFx* EMITTER_fx();

// An emitter's started effects, in order; the count answered.
int32_t EMITTER_effects(EntityRec* emitter, PartGroup** out, int32_t capacity);

// A pickup entity of the model living `lifetime` seconds; null when it
// could not be made.
EntityRec* PICKUP_spawnEntity(const char* model, float lifetime);
// The pickup follows the owner's root position (or the owner's model link
// of that name) at the offset, spinning.
void PICKUP_attachToEntity(EntityRec* pickup, EntityRec* owner, float x, float y, float z);
void PICKUP_attachToLink(EntityRec* pickup, EntityRec* owner, const char* link, float x, float y, float z);

// The sky box that follows the camera now, null for none.
EntityRec* SKYBOX_current();
