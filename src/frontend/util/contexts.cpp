/*
 * Switches the selected render context through a small stack, and keeps an entity's model in the
 * contexts its contextMask names. A push saves the current kind and selects another; a pop selects
 * the saved one again, so the two must be paired. The entity functions edit the mask and, for a
 * shown entity, move its model by way of placeModel, which uses the same stack.
 */
#include "frontend/util/contexts.h"

#include "game/main/gameentity.h"
#include "game/main/gamestate.h"
#include "render/scene/context.h"
#include "shell/core/debug.h"

namespace {

const int32_t kKinds = 3;  // mask bits 0..2

struct RenderStack {
  int32_t current;
  int32_t entries[UTIL_CONTEXT_DEPTH + 1];
  int32_t depth;  // 0 to UTIL_CONTEXT_DEPTH; entries[depth] is the current kind
};
RenderStack g_stack;

void selectKind(int32_t kind) {
  switch (kind) {
    case UTIL_CONTEXT_GAME:
      HX_contextSelect(IV_mainState.gameContext);
      break;
    case UTIL_CONTEXT_FX:
      HX_contextSelect(IV_mainState.fxContext);
      break;
    case UTIL_CONTEXT_UI:
      HX_contextSelect(IV_mainState.uiContext);
      break;
    // An unknown kind leaves the selected context as it was.
    default:
      break;
  }
}

// Puts the model into (or takes it out of) the context of each kind of the
// mask, each through a push and a pop.
void placeModel(HX_MODEL* model, int32_t mask, bool in) {
  if (!model) return;
  for (int32_t kind = 0; kind < kKinds; ++kind) {
    if (!(mask & (1 << kind))) continue;
    UTIL_pushRenderContext(kind);
    if (in)
      HX_contextAddModel(model);
    else
      HX_contextRemoveModel(model);
    UTIL_popRenderContext();
  }
}

// Add (set) or toggle bit `kind`, moving a shown model with its mask.
void changeContext(EntityRec* entity, int32_t kind, bool toggle) {
  if (!entity || kind < 0 || kind >= kKinds) return;
  GameEntityExt* x = GAME_ext(entity);
  const bool shown = (x->contextMask & UTIL_CONTEXT_SHOWN) != 0;
  // The model must leave under the old mask before the bit changes, or it would stay behind in a
  // context that a toggle drops. With kinds 0 and 2 set (mask bits 5), toggling 0 removes it from
  // both and adds it back to 2 only. A hidden entity just has its mask changed.
  if (shown) {
    x->contextMask &= ~UTIL_CONTEXT_SHOWN;
    placeModel(x->model, x->contextMask, false);
  }
  if (toggle)
    x->contextMask ^= 1 << kind;
  else
    x->contextMask |= 1 << kind;
  if (shown && !(x->contextMask & UTIL_CONTEXT_SHOWN)) {
    x->contextMask |= UTIL_CONTEXT_SHOWN;
    placeModel(x->model, x->contextMask, true);
  }
}

}  // namespace

void UTIL_resetRenderStack() {
  selectKind(UTIL_CONTEXT_GAME);
  g_stack = RenderStack{};
}

void UTIL_pushRenderContext(int32_t kind) {
  // The stack holds three nested pushes; a deeper one would write past it.
  if (g_stack.depth >= UTIL_CONTEXT_DEPTH) {
    DEBUG_output("UTIL_pushRenderContext: the render-context stack is full (kind %d ignored)\n", kind);
    return;
  }
  // From depth 0 with kind 0 current, pushing 2 leaves entries 0, 2 and depth 1; the pop then
  // reads entries[0] and selects 0 again.
  g_stack.entries[g_stack.depth] = g_stack.current;
  ++g_stack.depth;
  selectKind(kind);
  g_stack.current = kind;
  g_stack.entries[g_stack.depth] = kind;
}

void UTIL_popRenderContext() {
  if (g_stack.depth <= 0) {
    DEBUG_output("UTIL_popRenderContext: the render-context stack is empty\n");
    return;
  }
  --g_stack.depth;
  const int32_t kind = g_stack.entries[g_stack.depth];
  selectKind(kind);
  g_stack.current = kind;
  g_stack.entries[g_stack.depth] = kind;
}

int32_t UTIL_renderDepth() { return g_stack.depth; }
int32_t UTIL_renderKind() { return g_stack.current; }

void UTIL_entityAddContext(EntityRec* entity, int32_t kind) { changeContext(entity, kind, false); }

void UTIL_entityToggleContext(EntityRec* entity, int32_t kind) { changeContext(entity, kind, true); }

// Acts only on a change, so showing twice does not add the model twice. A value of show other than
// 0 or 1 does nothing.
void UTIL_entityShow(EntityRec* entity, int32_t show) {
  if (!entity) return;
  GameEntityExt* x = GAME_ext(entity);
  const bool shown = (x->contextMask & UTIL_CONTEXT_SHOWN) != 0;
  if (shown && show == 0) {
    x->contextMask &= ~UTIL_CONTEXT_SHOWN;
    placeModel(x->model, x->contextMask, false);
  } else if (!shown && show == 1) {
    x->contextMask |= UTIL_CONTEXT_SHOWN;
    placeModel(x->model, x->contextMask, true);
  }
}
