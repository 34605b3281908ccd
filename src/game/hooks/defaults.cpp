#include "game/hooks/defaults.h"

#include <cstring>

#include "game/hooks/camera.h"
#include "game/hooks/hooks.h"
#include "game/hooks/rules.h"
#include "game/combat/contact.h"
#include "game/main/gameentity.h"
#include "game/main/gamemain.h"
#include "game/main/gamestate.h"
#include "game/player/player.h"
#include "shell/msg/msg.h"
#include "world/clock/task.h"
#include "world/entity/entity.h"
#include "world/loc/location.h"
#include "world/save/save.h"

namespace {

// The screens that have nothing to show yet: each asks for the next screen
// as soon as it is shown.
const char* const kPassingScreens[] = {"LangSelect", "Logo", "Title"};

// A frame task that asks for the next screen once: the request comes in the
// screen's first frame, after the game main has taken the screen on.
int requestNext(uintptr_t) {
  IV_mainState.nextScreenRequested = 1;
  return 0;
}

}  // namespace

void* GAME_defaultGotoScreen(const char* name) {
  if (!name) return nullptr;
  for (const char* const& screen : kPassingScreens) {
    if (std::strcmp(name, screen) == 0) {
      TASK_add(requestNext, 0, 0);
      return const_cast<char**>(&screen);
    }
  }
  return nullptr;
}

void GAME_defaultWarpToLevel(int32_t level) {
  if (level == 0) MSG_send(BE_LOC_ACTIVATE, "Rome", "SoR", "CX00", "TP0");
}

void GAME_defaultSaveInit() {
  SaveConfig config = {};
  config.slotFolder = "$(GLOBAL)/save";
  config.slotDataSize = 8192;
  config.slotCount = 3;
  config.userBlockSize = 36;
  SAVE_init(&config);
  SAVE_registerPacket(SAVE_tag("GAST"), "IV GameState", IV_gameStateWrite, IV_gameStateRead);
  SAVE_registerPacket(SAVE_tag("PLAY"), "IV Player", PLAYER_packetWrite, PLAYER_packetRead);
}

void GAME_defaultSaveShutdown() { SAVE_shutdown(); }

namespace {

// The game entities of list 1 that think: live and not dormant, in the
// chain's priority order.
template <typename Fn>
void forEachGameEntity(Fn fn) {
  EntityList* list = IV_globals.entityList;
  if (!list) return;
  for (EntityRec* e = list->first; e; e = e->next) {
    if (!(e->flags & ENTITY_LIVE) || (e->flags & ENTITY_DORMANT)) continue;
    fn(e, GAME_ext(e));
  }
}

}  // namespace

void GAME_defaultEntityUpdate() {
  forEachGameEntity([](EntityRec* e, GameEntityExt* x) {
    if (x->action) x->action(e);
  });
  forEachGameEntity([](EntityRec* e, GameEntityExt* x) {
    if (x->interaction) x->interaction(e);
  });
  MSG_send(GAMENT_INTERACTION);
  forEachGameEntity([](EntityRec* e, GameEntityExt* x) {
    if (x->brains) x->brains(e);
  });
}

void GAME_installDefaultHooks() {
  g_gameHooks.level.GAMENT_update = GAME_defaultEntityUpdate;
  g_gameHooks.ui.UI_gotoScreen = GAME_defaultGotoScreen;
  g_gameHooks.front.UTIL_warpToLevel = GAME_defaultWarpToLevel;
  g_gameHooks.level.IV_saveInit = GAME_defaultSaveInit;
  g_gameHooks.level.IV_saveShutdown = GAME_defaultSaveShutdown;
  g_gameHooks.level.IV_rulesInit = GAME_defaultRulesInit;
  g_gameHooks.level.IV_rulesShutdown = GAME_defaultRulesShutdown;
  g_gameHooks.level.IV_checkpointRestore = GAME_defaultCheckpointRestore;
  g_gameHooks.level.IV_getEntityLists = GAME_defaultGetEntityLists;
  g_gameHooks.level.GAMENT_init = GAME_defaultEntityInit;
  g_gameHooks.level.GAMENT_shutdown = GAME_defaultEntityShutdown;
  g_gameHooks.front.GCAM_init = GAME_defaultCameraInit;
  g_gameHooks.front.GCAM_shutdown = GAME_defaultCameraShutdown;
  g_gameHooks.front.GCAM_update = GAME_defaultCameraUpdate;
  g_gameHooks.front.GCAM_getForward = GAME_defaultCameraForward;
}
