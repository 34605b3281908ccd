/*
 * Ties an interface object to its own copy of a particle system. Creation attaches the data block,
 * installs the object's callbacks, duplicates the named system in the interface engine and points
 * the copy's render-state step at the interface scene and camera. Later operations go from the
 * object to the copy's id and do nothing when that id is 0 or the engine is absent.
 */
#include "ui/objects/effectobj.h"

#include "render/particles/opdata.h"
#include "render/particles/particles.h"
#include "shell/core/debug.h"
#include "ui/core/uiobject.h"
#include "ui/core/uisystem.h"
#include "ui/objects/objdraw.h"

namespace {

UiEffectData* effectOf(const UiObject* o) {
  return o && o->type == UI_TYPE_EFFECT ? static_cast<UiEffectData*>(o->data) : nullptr;
}

// The engine and id of a live copy, or 0.
uint16_t copyId(const UiEffectData* e) { return e && e->id && ui_effectEngine() ? e->id : 0; }

// Empty because the copy is drawn through the scene and camera written into its render-state step,
// not through the object.
void drawEffect(void*) {}

void destroyEffect(void* data) {
  auto* e = static_cast<UiEffectData*>(data);
  if (const uint16_t id = copyId(e)) HX_PE_systemDestroyById(ui_effectEngine(), id);
  e->id = 0;
  e->system = nullptr;
}

void showEffect(void* data) {
  if (const uint16_t id = copyId(static_cast<UiEffectData*>(data))) HX_PE_systemStartById(ui_effectEngine(), id);
}

void hideEffect(void* data) {
  if (const uint16_t id = copyId(static_cast<UiEffectData*>(data))) HX_PE_systemStopById(ui_effectEngine(), id);
}

}  // namespace

UiEffectData* UI_createEffect(UiObject* object, HxPeGroup* effect, const char* system, uint16_t opKey) {
  auto* e = static_cast<UiEffectData*>(ui_objectAttach(object, UI_TYPE_EFFECT, sizeof(UiEffectData)));
  if (!e) return nullptr;
  e->owner = object;
  e->effect = effect;
  object->draw = drawEffect;
  object->destroy = destroyEffect;
  object->show = showEffect;
  object->hide = hideEffect;
  HxPeEngine* engine = ui_effectEngine();
  const uint16_t source = engine && effect && system ? HX_PE_systemFindIdByName(effect, system) : 0;
  // The callbacks are already installed, so the object can be returned without a copy. No id is
  // written on this path: the attached block has to start zeroed for them to do nothing.
  if (!source) return e;
  e->id = HX_PE_systemDuplicateById(engine, source);
  e->system = e->id ? HX_PE_systemFind(engine, e->id) : nullptr;
  HxPeOp* op = e->id ? HX_PE_systemFindOp(engine, e->id, opKey) : nullptr;
  if (op && op->kind == HX_PE_SETRENDERSTATES && op->data) {
    auto* states = static_cast<HxPeRenderStates*>(op->data);
    states->contextId = ui_scene();
    states->camera = ui_camera();
  } else if (e->id) {
    // Without those states the copy would be drawn into the world's scene,
    // facing the game camera, in world units: over the play. It is named
    // and not made.
    DEBUG_output("interface effect \"%s\" of group \"%s\": no render-state step with key %u; it is not drawn", system,
                 effect->name, static_cast<unsigned>(opKey));
    HX_PE_systemDestroyById(engine, e->id);
    e->id = 0;
    e->system = nullptr;
  }
  return e;
}

void UI_endEffect(UiObject* object) {
  if (const uint16_t id = copyId(effectOf(object))) HX_PE_systemEndById(ui_effectEngine(), id);
}

void UI_setEffectPos(UiObject* object, float x, float y, float z) {
  const uint16_t id = copyId(effectOf(object));
  // The system is looked up again by id instead of using the stored pointer, so a failed lookup
  // ends the call before any matrix is set.
  HxPeSystem* s = id ? HX_PE_systemFind(ui_effectEngine(), id) : nullptr;
  if (!s) return;
  MTX m;
  MTX_translation(x, y, z, &m);
  HX_PE_systemSetMatrix(s, &m);
}
