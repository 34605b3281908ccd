/*
 * Gives an interface object one animated model instance and fills in its draw, show, hide and
 * destroy callbacks. Creation loads the instance, evaluates a first pose, adds it to the interface
 * context and copies the object's matrix to the root link. From then on the draw callback moves
 * the animation and updates the links, while show and hide add the instance to that context or
 * take it out. Playing by id needs the animation table, which must be set first.
 */
#include "ui/objects/modelobj.h"

#include "game/main/setup.h"
#include "render/resources/anim.h"
#include "render/resources/database.h"
#include "render/resources/model.h"
#include "render/scene/context.h"
#include "render/scene/mtxlink.h"
#include "shell/core/memory.h"
#include "shell/msg/sysmsg.h"
#include "ui/core/uiobject.h"
#include "ui/core/uisystem.h"
#include "ui/objects/objdraw.h"
#include "world/anim/animator.h"
#include "world/anim/animcache.h"
#include "world/anim/animeval.h"
#include "world/anim/animfile.h"
#include "world/anim/animnode.h"
#include "world/anim/animtree.h"
#include "world/clock/gameclock.h"

namespace {

constexpr float kAnimRate = 30.0f;

UiModelData* modelOf(const UiObject* o) {
  return o && o->type == UI_TYPE_MODEL ? static_cast<UiModelData*>(o->data) : nullptr;
}

// Needs an instance. The object's matrix is the master copy and overwrites the root's local
// matrix.
void placeRoot(UiModelData* m) {
  HX_MTXLINK* root = MODEL_getRootLink(m->instance);
  root->local = m->matrix;
  HX_mtxLinkUpdate(root);
}

// Adds the instance to the interface context, or takes it out, with that
// context selected for the call.
void inContext(HX_MODEL* instance, bool add) {
  // The selected context is shared state, so the caller's choice is saved here and selected again
  // at the end.
  const int32_t previous = HX_contextGetCurrentId();
  UI_selectContext();
  // The membership test lets show and hide be called repeatedly: showing a model that creation
  // already added does nothing.
  const bool there = HX_contextHasModel(instance) != 0;
  if (add && !there) HX_contextAddModel(instance);
  if (!add && there) HX_contextRemoveModel(instance);
  HX_contextSelect(previous);
}

void drawModel(void* data) {
  auto* m = static_cast<UiModelData*>(data);
  if (!m->instance) return;
  // Menus animate in real time, also while the game is paused.
  ANM_setFrameTime(SYS_frameTiming.frameTime);
  if (Animator* a = m->instance->animator) {
    // The order matters: time moves first, the pose is evaluated at the new time, and that pose is
    // then applied to the instance.
    ANM_advance(a);
    ANM_evaluate(a);
    MODEL_applyAnimation(m->instance);
  }
  HX_mtxLinkUpdate(MODEL_getRootLink(m->instance));
  // The frame time is shared by all animators, so it goes back to the game clock's step; otherwise
  // later game animations would advance in real time.
  ANM_setFrameTime(g_clockTiming.step);
}

void destroyModel(void* data) {
  auto* m = static_cast<UiModelData*>(data);
  if (m->instance) {
    // Taken out before the release, so that the context does not keep a pointer to a released
    // instance.
    inContext(m->instance, false);
    DB_releaseModel(m->instance);
    m->instance = nullptr;
  }
  // Frees the array of pointers; the entries themselves stay with the caller.
  if (m->anims) MEM_free(m->anims);
  m->anims = nullptr;
  m->animCount = 0;
}

void showModel(void* data) {
  auto* m = static_cast<UiModelData*>(data);
  if (m->instance) inContext(m->instance, true);
}

void hideModel(void* data) {
  auto* m = static_cast<UiModelData*>(data);
  if (m->instance) inContext(m->instance, false);
}

// Linear search; when two entries share an id, the first one wins.
const char* animName(const UiModelData* m, int32_t id) {
  for (int32_t i = 0; i < m->animCount; ++i)
    if (m->anims[i]->id == id) return m->anims[i]->name;
  return nullptr;
}

AnimNode* rootNode(const UiModelData* m) {
  const Animator* a = m && m->instance ? m->instance->animator : nullptr;
  return a ? a->root : nullptr;
}

}  // namespace

UiModelData* UI_createModel(UiObject* object, const char* model, const char* anim, const MTX* matrix) {
  auto* m = static_cast<UiModelData*>(ui_objectAttach(object, UI_TYPE_MODEL, sizeof(UiModelData)));
  if (!m) return nullptr;
  m->owner = object;
  if (matrix)
    m->matrix = *matrix;
  else
    MTX_identity(&m->matrix);
  object->draw = drawModel;
  object->destroy = destroyModel;
  object->onState1 = ui_objectNoState;
  object->show = showModel;
  object->hide = hideModel;
  m->instance = IV_loadModelInstance(model, 1, anim);
  // A failed load still returns the data: the callbacks are in place and test for the null
  // instance.
  if (!m->instance) return m;
  if (m->instance->animator) ANM_evaluate(m->instance->animator);
  inContext(m->instance, true);
  placeRoot(m);
  return m;
}

void UI_setModelAnims(UiObject* object, const UiModelAnim* entries, int32_t count) {
  UiModelData* m = modelOf(object);
  // The first table stays for the object's life; a later call is ignored.
  if (!m || m->anims || !entries || count <= 0) return;
  m->anims = static_cast<const UiModelAnim**>(MEM_alloc(static_cast<uint32_t>(count) * sizeof(UiModelAnim*), 0));
  if (!m->anims) return;
  m->animCount = count;
  for (int32_t i = 0; i < count; ++i) {
    // Points into the caller's array, which must therefore stay in place as long as the object
    // uses it.
    m->anims[i] = &entries[i];
    // The result is not kept, since playing asks for the animation again by name.
    DB_loadAniEx(entries[i].name, 0, kAnimRate, 0);
  }
}

void UI_playModelAnim(UiModelData* model, int32_t id, int32_t startAtEnd) {
  Animator* a = model && model->instance ? model->instance->animator : nullptr;
  const char* name = a ? animName(model, id) : nullptr;
  HX_ANIM* instance = name ? DB_instanceAni(name, 0) : nullptr;
  if (!instance) return;
  AnimNode* node = instance->node;
  if (!node) {
    DB_releaseAni(instance);
    return;
  }
  // The old tree is cleared once the new node is in hand, so a failed lookup leaves the current
  // animation playing.
  ANM_clearTree(a);
  ANM_setRootNode(a, node);
  if (startAtEnd && node->header) ANM_nodeSetTime(node, node->header->length);
}

int32_t UI_isModelAnimEnding(const UiModelData* model) {
  const AnimNode* node = rootNode(model);
  return node && node->header ? ANM_nodeWillEnd(node) : 0;
}

void UI_setModelMatrix(UiModelData* model, const MTX* matrix) {
  if (!model || !matrix) return;
  model->matrix = *matrix;
  // Without an instance the matrix is just stored.
  if (model->instance) placeRoot(model);
}

// Writing through this pointer does not move the model, because drawing never copies the matrix;
// UI_setModelMatrix does.
MTX* UI_getModelMatrix(UiModelData* model) { return model ? &model->matrix : nullptr; }
