// Model objects: an animated model instance drawn by the interface render
// context (menus' characters and items). Its animation advances in real
// frame time, whatever the game clock does; the object's matrix places the
// instance's root link. A model file that does not load gives an object
// without an instance, whose operations do nothing.
#pragma once
#include <cstdint>

#include "shell/core/maths.h"

struct HX_MODEL;
struct UiObject;

enum { UI_MODEL_ANIM_NAME = 256 };

// One entry of a model's animation table, owned by the caller.
struct UiModelAnim {
  int32_t id;
  char name[UI_MODEL_ANIM_NAME];
};

struct UiModelData {
  HX_MODEL* instance;  // null when the model file did not load
  MTX matrix;          // copied into the instance's root link
  UiObject* owner;
  int32_t animCount;
  const UiModelAnim** anims;  // the table (owned) of the caller's entries
};

// Loads the model file and makes an instance bound to the animation (its
// name, else the model's) at 30 frames per second, evaluated, added to the
// interface context and placed by the matrix (null: identity). Null when
// out of memory.
UiModelData* UI_createModel(UiObject* object, const char* model, const char* anim, const MTX* matrix);
// Only when the object has no table yet: the table of the entries, each
// animation loaded at 30 frames per second.
void UI_setModelAnims(UiObject* object, const UiModelAnim* entries, int32_t count);
// Plays the entry of the id as the animator's only node, from its start or,
// with the flag, from its end. An id not in the table changes nothing.
void UI_playModelAnim(UiModelData* model, int32_t id, int32_t startAtEnd);
// 1 when the next advance takes the root node to or past its end.
int32_t UI_isModelAnimEnding(const UiModelData* model);
void UI_setModelMatrix(UiModelData* model, const MTX* matrix);
MTX* UI_getModelMatrix(UiModelData* model);
