/*
 * Gives slots of g_gameHooks working answers, which callers reach through the records once
 * GAME_installDefaultHooks has stored the pointers. Screen, save and feedback requests are
 * answered with small calls into the task, message and save systems. The per-frame entity update
 * sends three messages, and handlers added by GAME_entityPassesInit turn each into a walk of the
 * entity list, so that call must come before the first update. Model visibility rests on one mask
 * per entity, holding the contexts it belongs to and whether it is shown.
 */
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
#include "render/scene/context.h"
#include "render/resources/model.h"
#include "shell/core/set.h"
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

// The name must match exactly, case included. A null or other name adds no task and gives null.
void* GAME_defaultGotoScreen(const char* name) {
  if (!name) return nullptr;
  for (const char* const& screen : kPassingScreens) {
    if (std::strcmp(name, screen) == 0) {
      TASK_add(requestNext, 0, 0);
      // screen is a reference into the static table, so this address stays valid after the return;
      // with a copy as loop variable it would dangle.
      return const_cast<char**>(&screen);
    }
  }
  return nullptr;
}

void GAME_defaultWarpToLevel(int32_t level) {
  if (level == 0) MSG_send(BE_LOC_ACTIVATE, "Rome", "SoR", "CX00", "TP0");
}

int32_t GAME_defaultBeLoadingFaded() { return 1; }

// Fields of the config not set here stay zero. The packets are registered after SAVE_init has set
// the system up.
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

void* GAME_defaultFeedbackRun(int32_t, void* done, void* user) {
  // Only the address is used: every call answers the same non-null pointer, so it cannot tell two
  // sequences apart.
  static int32_t ended;
  // The slot carries the function as a plain pointer, so it must really take one void* and return
  // nothing. It runs before the caller receives the answer.
  if (done) reinterpret_cast<void (*)(void*)>(done)(user);
  return &ended;
}

void GAME_defaultAutoSave(int32_t) {
  SAVE_enable(1);
  SAVE_capture();
  SAVE_requestSave(0, 0, 1, 0);
}

void GAME_defaultAutoLoad() { SAVE_requestLoad(0, 0, 0); }

namespace {

// The game entities of list 1 that think: live and not dormant, in the
// chain's priority order.
template <typename Fn>
void forEachGameEntity(Fn fn) {
  EntityList* list = IV_globals.entityList;
  if (!list) return;
  // The link is read after fn returns, so the record given to fn must still be valid then.
  for (EntityRec* e = list->first; e; e = e->next) {
    // Tested anew in each pass: an entity that its action callback makes dormant gets no
    // interaction or brains call in that update.
    if (!(e->flags & ENTITY_LIVE) || (e->flags & ENTITY_DORMANT)) continue;
    fn(e, GAME_ext(e));
  }
}

}  // namespace

namespace {

// The first-pass handlers of the three pass messages: each walks list 1.
int actionPass(MsgHandle, MsgHandlerHandle, MsgWord*) {
  forEachGameEntity([](EntityRec* e, GameEntityExt* x) {
    if (x->action) x->action(e);
  });
  return 0;
}
int interactionPass(MsgHandle, MsgHandlerHandle, MsgWord*) {
  forEachGameEntity([](EntityRec* e, GameEntityExt* x) {
    if (x->interaction) x->interaction(e);
  });
  return 0;
}
int brainsPass(MsgHandle, MsgHandlerHandle, MsgWord*) {
  forEachGameEntity([](EntityRec* e, GameEntityExt* x) {
    if (x->brains) x->brains(e);
  });
  return 0;
}

struct PassMessage {
  const char* name;
  MsgHandlerFn pass;
};
// Shared by init and shut-down so that both treat the same pairs. The running order is set by the
// sends in GAME_defaultEntityUpdate, not by this table.
const PassMessage kPasses[] = {
    {GAMENT_ACTION, actionPass}, {GAMENT_INTERACTION, interactionPass}, {GAMENT_BRAINS, brainsPass}};

}  // namespace

void GAME_entityPassesInit() {
  for (const PassMessage& p : kPasses) {
    if (!MSG_find(p.name)) MSG_declare(p.name, nullptr, 0, MSG_IMMEDIATE);
    // Removing before adding leaves one registration when init runs twice; otherwise each callback
    // would run twice per update.
    MSG_removeHandler(p.pass, p.name);
    MSG_addHandler(p.pass, p.name, MSG_HANDLER_FIRST | MSG_HANDLER_NO_ARGS);
  }
}

// The messages stay declared, which is why init looks each one up before declaring it.
void GAME_entityPassesShutdown() {
  for (const PassMessage& p : kPasses) MSG_removeHandler(p.pass, p.name);
}

void GAME_defaultEntityUpdate() {
  MSG_send(GAMENT_ACTION);
  MSG_send(GAMENT_INTERACTION);
  MSG_send(GAMENT_BRAINS);
}

namespace {

// Lies above the context bits 0 to 2 in the same mask: 0x13 means contexts 0 and 1, shown.
const int32_t kShown = 0x10;  // contextMask: the model is in its contexts

// Whether the model's objects are in the current context (asked of the set,
// without reading the objects it holds).
bool inCurrentContext(HX_MODEL* model) {
  HX_CONTEXT* context = HX_contextGetCurrent();
  // The first non-null object answers for the whole model, as models are added and removed whole
  // here. Without a current context or any object the answer is false.
  for (uint32_t i = 0; context && i < model->objectCount; ++i)
    if (model->objects[i]) return SET_contains(&context->objects, model->objects[i]) != 0;
  return false;
}

// Puts the model into (or takes it out of) the render contexts of the bits;
// the contexts' ids are the bit numbers.
void placeModel(GameEntityExt* x, int32_t bits, bool in) {
  if (!x->model) return;
  // Selecting a context changes the current one for everybody, so it is put back at the end.
  const int32_t previous = HX_contextGetCurrentId();
  for (int32_t bit = 0; bit < 3; ++bit) {
    // With bits 5 this visits contexts 0 and 2; a context that cannot be selected is skipped.
    if (!(bits & (1 << bit)) || !HX_contextSelect(bit)) continue;
    // Makes repeated calls harmless: a model already in the context is not added twice, and an
    // absent one is not removed.
    const bool has = inCurrentContext(x->model);
    if (in && !has) HX_contextAddModel(x->model);
    if (!in && has) HX_contextRemoveModel(x->model);
  }
  HX_contextSelect(previous);
}

}  // namespace

void GAME_defaultEntityAddContext(EntityRec* entity, int32_t bit) {
  // The range check also protects the shown flag, which is bit 4 of the same mask.
  if (!entity || bit < 0 || bit > 2) return;
  GameEntityExt* x = GAME_ext(entity);
  x->contextMask |= 1 << bit;
  // A hidden entity only records the bit; its model enters the context at the next show.
  if (x->contextMask & kShown) placeModel(x, 1 << bit, true);
}

void GAME_defaultEntityToggleContext(EntityRec* entity, int32_t bit) {
  if (!entity || bit < 0 || bit > 2) return;
  GameEntityExt* x = GAME_ext(entity);
  if (!(x->contextMask & (1 << bit))) {
    GAME_defaultEntityAddContext(entity, bit);
    return;
  }
  placeModel(x, 1 << bit, false);
  x->contextMask &= ~(1 << bit);
}

// Hiding keeps the context bits, so a later show restores the same contexts: 0x13 becomes 0x03
// when hidden and 0x13 again when shown.
void GAME_defaultEntityShow(EntityRec* entity, int32_t show) {
  if (!entity) return;
  GameEntityExt* x = GAME_ext(entity);
  placeModel(x, x->contextMask & 7, show != 0);
  if (show)
    x->contextMask |= kShown;
  else
    x->contextMask &= ~kShown;
}

// Only stores pointers, so it may run before the systems behind them are set up. It replaces
// whatever these slots held, and does not add the entity pass handlers.
void GAME_installDefaultHooks() {
  g_gameHooks.front.UTIL_entityAddContext = GAME_defaultEntityAddContext;
  g_gameHooks.front.UTIL_entityShow = GAME_defaultEntityShow;
  g_gameHooks.front.UTIL_entityToggleContext = GAME_defaultEntityToggleContext;
  g_gameHooks.level.GAMENT_update = GAME_defaultEntityUpdate;
  g_gameHooks.ui.UI_gotoScreen = GAME_defaultGotoScreen;
  g_gameHooks.front.UTIL_warpToLevel = GAME_defaultWarpToLevel;
  g_gameHooks.front.SCREEN_isBeLoadingFaded = GAME_defaultBeLoadingFaded;
  g_gameHooks.ui.FEEDBACK_run = GAME_defaultFeedbackRun;
  g_gameHooks.front.UTIL_autoSave = GAME_defaultAutoSave;
  g_gameHooks.front.UTIL_autoLoad = GAME_defaultAutoLoad;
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
  g_gameHooks.front.GCAM_getRenderCamera = GAME_defaultRenderCamera;
}
