// The front end's tests run on the shell and the headless renderer (manual
// clock) with the render contexts up, a game context, the entity core with
// the game entity list, and every game hook back to its neutral answer.
// Platform hooks record the debug texts and the debug panel's calls.
// Entities of the game list stand at chosen matrices: their model is a bare
// record whose root link the test places.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/hooks/hooks.h"
#include "game/main/gameentity.h"
#include "game/main/gamestate.h"
#include "game/main/settings.h"
#include "render/render_fixture.h"
#include "render/resources/model.h"
#include "render/scene/context.h"
#include "shell/core/debug.h"
#include "shell/msg/sysmsg.h"
#include "shell/sys/plat.h"
#include "world/entity/entity.h"
#include "world/entity/entityclass.h"

namespace fronttest {

inline std::vector<std::string> g_texts;
inline int recordText(void* data) {
  g_texts.push_back(static_cast<DebugTextHook*>(data)->text);
  return 1;
}
inline int (*g_panel)(void* data) = nullptr;
inline int callPanel(void* data) { return g_panel ? g_panel(data) : 0; }

}  // namespace fronttest

class FrontUp : public RenderUp {
 protected:
  void SetUp() override {
    RenderUp::SetUp();
    if (HasFatalFailure()) return;
    GAME_clearHooks();
    fronttest::g_texts.clear();
    fronttest::g_panel = nullptr;
    PlatHookFn table[PLAT_HOOK_COUNT] = {};
    table[PLAT_HOOK_DEBUG_TEXT] = fronttest::recordText;
    table[PLAT_HOOK_DEBUG_PANEL] = fronttest::callPanel;
    PLAT_installHooks("FRONT", table);
    HX_contextInit();
    gameContext_ = HX_contextCreate("GAME");
    savedState_ = IV_mainState;
    savedSettings_ = IV_settings;
    IV_mainState.gameContext = gameContext_;
    IV_mainState.frozen = 0;
    IV_settings.camButtons = -1;
    savedTiming_ = SYS_frameTiming;
    SYS_frameTiming.frameTime = 1.0f / 60.0f;
    SYS_frameTiming.frameTime60 = 1.0f;
    ASSERT_EQ(1, ENTITY_init(16));
    list_ = ENTITY_newList(4, 4, GAME_ENTITY_RECORD_SIZE, "GameEntityClass", 1);
    ASSERT_NE(list_, nullptr);
  }

  void TearDown() override {
    for (EntityRec* e = list_ ? list_->first : nullptr; e; e = e->next) GAME_ext(e)->model = nullptr;
    if (list_) ENTITY_destroyList(list_);
    ENTITY_shutdown();
    ENTITY_shutdownClasses();
    entity_clear();
    models_.clear();
    HX_contextShutdown();
    SYS_frameTiming = savedTiming_;
    IV_mainState = savedState_;
    IV_settings = savedSettings_;
    PLAT_installHooks(nullptr, nullptr);
    GAME_clearHooks();
    RenderUp::TearDown();
  }

  // An entity of the game list whose root stands at `m`.
  EntityRec* entityAt(const MTX& m) {
    EntityRec* e = ENTITY_create(ENTITY_findClass("GameEntityClass"));
    EXPECT_NE(e, nullptr);
    if (!e) return nullptr;
    models_.push_back(std::make_unique<HX_MODEL>());
    HX_MODEL* model = models_.back().get();
    model->root.local = m;
    model->root.world = m;
    GAME_ext(e)->model = model;
    return e;
  }
  static MTX placedAt(float x, float y, float z) {
    MTX m;
    MTX_translation(x, y, z, &m);
    return m;
  }
  // Moves an entity made by entityAt.
  static void moveTo(EntityRec* e, const MTX& m) {
    GAME_ext(e)->model->root.local = m;
    GAME_ext(e)->model->root.world = m;
  }
  // Kills the entity and lets the upkeep release its record.
  void release(EntityRec* e) {
    GAME_ext(e)->model = nullptr;
    MSG_send(ET_KILL, e);
    ENTITY_updateList(list_);
  }

  int32_t gameContext_ = 0;
  EntityList* list_ = nullptr;
  std::vector<std::unique_ptr<HX_MODEL>> models_;
  GameMainState savedState_ = {};
  GameSettings savedSettings_ = {};
  FrameTiming savedTiming_ = {};
};
