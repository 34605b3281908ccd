// The render-context stack (kinds 0 the game context, 1 "FX", 2
// "uiScreens") and the render contexts of a game entity's model: bits 0 to 2
// of the entity's context mask are the kinds whose context holds its model,
// bit 0x10 means shown (the model is in those contexts).
#pragma once
#include <cstdint>

struct EntityRec;

enum : int32_t {
  UTIL_CONTEXT_GAME = 0,
  UTIL_CONTEXT_FX = 1,
  UTIL_CONTEXT_UI = 2,
  UTIL_CONTEXT_DEPTH = 3,  // deepest nesting of pushes
  UTIL_CONTEXT_SHOWN = 0x10,
};

// Selects the game context; depth 0, current kind 0.
void UTIL_resetRenderStack();
// Saves the current kind and selects the kind's context (other kinds select
// nothing). A push at the deepest level changes nothing.
void UTIL_pushRenderContext(int32_t kind);
// Back to the kind saved by the matching push; at depth 0 nothing changes.
void UTIL_popRenderContext();
int32_t UTIL_renderDepth();
int32_t UTIL_renderKind();

// Sets (add) or flips (toggle) bit `kind` of the mask, moving a shown
// model out of its old contexts and into its new ones.
void UTIL_entityAddContext(EntityRec* entity, int32_t kind);
void UTIL_entityToggleContext(EntityRec* entity, int32_t kind);
// Shows (1) or hides (0) the model in every context of the mask.
void UTIL_entityShow(EntityRec* entity, int32_t show);
