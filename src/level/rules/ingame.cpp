/*
 * Fills the location layer's callback table and does the game's share of each location change:
 * loading, showing, hiding, freeing, moving players and clearing an old level over several polls.
 * IV_rulesInit hands the table over, and from then on the layer drives the callbacks. The segment
 * callbacks look at block->state to choose the work left to do, so a dormant segment needs only to
 * be shown. They share g_rules, which names the current segment, the last one activated and the
 * progress of a level change. Other systems are reached through RULES_services and g_gameHooks.
 */
#include "level/rules/ingame.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "game/combat/fight.h"
#include "game/combat/worldcoll.h"
#include "game/hooks/hooks.h"
#include "game/main/gameentity.h"
#include "game/main/gamemain.h"
#include "game/main/gamestate.h"
#include "level/entities/gament.h"
#include "level/helpers/switches.h"
#include "level/rules/resources.h"
#include "level/rules/services.h"
#include "render/particles/particles.h"
#include "render/resources/model.h"
#include "render/scene/mtxlink.h"
#include "render/world/worldcontext.h"
#include "script/core/script.h"
#include "shell/core/debug.h"
#include "shell/core/memory.h"
#include "shell/file/file.h"
#include "shell/msg/msg.h"
#include "world/entity/entity.h"
#include "world/entity/entityclass.h"
#include "world/loc/location.h"
#include "world/path/network.h"

namespace {

// The block pointers here belong to the location layer. IV_rulesLocFree and toRoot take them back
// when their segment goes.
struct RulesState {
  LocationBlock* current;
  LocationGameData* currentData;
  EntityList* lists[2];
  LocationBlock* lastActivated;
  LocationBlock* decalOwner;  // a challenge segment whose decals wait
  int32_t decalPending;
  // Counts the polls of a level change in progress; 0 between changes.
  int32_t pollFrame;
};
RulesState g_rules;

LocationGameData* dataOf(void* userData) { return static_cast<LocationGameData*>(userData); }
const char* segmentOf(const LocationBlock* b) { return b->stepNames[BE_MAX_STEPS - 1]; }
bool isSegment(const LocationBlock* b, const char* name) { return strcasecmp(segmentOf(b), name) == 0; }
// Compares exactly, unlike isSegment, which ignores case. A null block has no type and answers
// false.
bool typeIs(const LocationBlock* b, const char* type) { return b && std::strcmp(b->segmentType, type) == 0; }

HxPeEngine* engine() { return static_cast<HxPeEngine*>(IV_mainState.particleEngine); }

void command(int32_t kind, void* data) { RULES_services().worldCommand(kind, data); }
void sceneCommand(int32_t kind, LocationBlock* b) { command(kind, b->map); }

// Taken again on entering and on each segment activation, because IV_forPlayers walks whatever
// list these globals hold and a level change swaps the lists.
void takeLists() {
  g_rules.lists[0] = IV_globals.helperList = BE_getEntityList(0);
  g_rules.lists[1] = IV_globals.entityList = BE_getEntityList(1);
}

// Falls back to the layer's root location, so that the current block is no longer the segment just
// hidden or freed.
void toRoot() {
  LocationBlock* root = nullptr;
  void* data = nullptr;
  BE_getGameLoc(&root, &data);
  g_rules.current = root;
  g_rules.currentData = dataOf(data);
}

void openCollision(LocationBlock* b, LocationGameData* d) { RULES_services().openCollision(b, d); }
void loadNetwork(LocationBlock* b, LocationGameData* d) { d->waypoints = RULES_services().loadNetwork(b->map); }
void newEnvironment(LocationGameData* d) { d->environments = g_gameHooks.front.GFX_envNew(); }

// The current collision level is withdrawn before its data is closed, so nothing walks on a mesh
// that is going. The caller clears data->waypoints afterwards.
void unload(LocationBlock* b, LocationGameData* d) {
  sceneCommand(HXW_UNLOAD_SCENE, b);
  if (ECOLL_currentLevel() == d) ECOLL_setCurrentLevel(nullptr);
  RULES_services().closeCollision(b, d);
  RULES_services().freeNetwork(static_cast<PathNetwork*>(d->waypoints));
}

// Resets the players of the chain and moves those of other locations to `to`.
void movePlayers(EntityRec* first, LocationBlock* to) {
  // Every player found is reset, but only those elsewhere are teleported. The walk reads the next
  // link before the call, since a teleport can take the entity out of this chain.
  IV_forPlayersOfChain(first, [to](EntityRec* e) {
    RULES_services().playerReset(e);
    if (e->location != to) BE_teleportEntity(e, to);
  });
}

// A location loaded without being shown: scene, waypoints, level collision,
// environment and its own effects.
void loadHidden(LocationBlock* b, LocationGameData* d) {
  // Hiding follows the load at once, and everything else a segment needs is set up here too. That
  // is why IV_rulesLocActivate only has to show a dormant segment.
  sceneCommand(HXW_LOAD_SCENE, b);
  sceneCommand(HXW_HIDE_SCENE, b);
  loadNetwork(b, d);
  openCollision(b, d);
  newEnvironment(d);
  IV_loadLocationFx(b, d);
}

}  // namespace

void IV_rulesLocNotLoaded(const char* world, const char* level, const char* location) {
  // A segment switch goes back the way it came.
  if (TP_returnAfterFailure()) return;
  // Another activation goes back to the segment that was active, unless it
  // is that segment that failed.
  LocationBlock* last = g_rules.lastActivated;
  // Only a dormant leaf will do: it is still loaded, so returning to it needs no load that might
  // fail in turn. If A was active and B of the same level fails, the third name differs and A is
  // activated again; if A itself failed, all three names match and the title follows.
  if (last && (last->flags & BE_LOC_LEAF) && last->state == BE_STATE_DORMANT &&
      (strcasecmp(last->stepNames[1], world) != 0 || strcasecmp(last->stepNames[2], level) != 0 ||
       strcasecmp(last->stepNames[3], location) != 0)) {
    MSG_send(BE_LOC_ACTIVATE, static_cast<const char*>(last->stepNames[1]),
             static_cast<const char*>(last->stepNames[2]), static_cast<const char*>(last->stepNames[3]),
             static_cast<const char*>(last->startTP));
    return;
  }
  // Nowhere to go back to in the level: back to the title.
  char what[3 * BE_NAME_CHARS + 3];
  std::snprintf(what, sizeof what, "%s/%s/%s", world, level, location);
  g_gameHooks.front.SCREEN_leaveLevelNotLoaded(GAME_NOT_LOADED_PLACE, what);
}

// Starts from the game's defaults, so a field not set here keeps its default value.
BeConfig IV_rulesConfig() {
  BeConfig c = GAME_defaultRulesConfig();
  c.enter = IV_rulesLocEnter;
  c.leave = IV_rulesLocLeave;
  c.step1Activate = nullptr;  // a world step has nothing of the game to set up: its levels and segments do
  c.step2Activate = IV_rulesLevelActivate;
  c.leafActivate = IV_rulesLocActivate;
  c.leafFree = IV_rulesLocFree;
  c.levelSwitch = IV_rulesLevelChangePoll;
  c.leafDormant = IV_rulesLocDormant;
  c.entitySwitch = IV_rulesLocSwitch;
  c.stream = IV_rulesLocStream;
  // The callbacks cast their userData to LocationGameData and their push record to IvPushRecord
  // without a check, so these two sizes must match those types.
  c.userDataSize = sizeof(LocationGameData);
  c.pushDataSize = sizeof(IvPushRecord);
  c.push = IV_rulesPushPlayer;
  c.pop = IV_rulesPopPlayer;
  c.notLoaded = IV_rulesLocNotLoaded;
  return c;
}

void IV_rulesInit() {
  // Cleared before the layer starts, so that nothing a callback stores during the start is wiped.
  g_rules = RulesState();
  const BeConfig config = IV_rulesConfig();
  GAME_rulesInitWith(&config);
}

void IV_rulesShutdown() {
  GAME_defaultRulesShutdown();
  // Cleared last, since leaving the layer can still run callbacks that use the state.
  g_rules = RulesState();
}

void IV_getEntityLists(EntityList** helpers, EntityList** gameEntities) {
  if (helpers) *helpers = BE_getEntityList(0);
  if (gameEntities) *gameEntities = BE_getEntityList(1);
}

// Answers -1 for a null entity or one without a class.
int32_t IV_getEntityListIndex(EntityRec* entity) {
  return entity && entity->cls ? entity->cls->physicalIndex : -1;
}

void IV_loadLocationFx(LocationBlock* location, LocationGameData* data) {
  if (!location || !data) return;
  char path[FILE_PATH_SIZE];
  const int n = std::snprintf(path, sizeof path, "$(HERE)/%s.pea", segmentOf(location));
  // A length of the buffer's size or more means the path was cut, and a cut path could name
  // another file. Here, as when the file is missing, the present effect group stays.
  if (n < 0 || n >= static_cast<int>(sizeof path) || !FILE_exists(path)) return;
  HxPeEngine* e = engine();
  if (!e) return;
  // The old group goes before the new one loads. If that load fails the id becomes 0, which the
  // other callbacks read as "no effects of its own".
  if (data->effectGroup) HX_PE_groupDestroyById(e, static_cast<uint16_t>(data->effectGroup));
  HxPeGroup* group = HX_PE_loadEffect(e, path);
  data->effectGroup = group ? group->id : 0;
}

int IV_rulesLocEnter(LocationBlock* root, void* userData) {
  g_rules.current = root;
  g_rules.currentData = dataOf(userData);
  // With no last activated segment, a failure of the first activation leads to the title instead
  // of to a segment of an earlier visit.
  g_rules.lastActivated = nullptr;
  g_rules.decalOwner = nullptr;
  g_rules.decalPending = 0;
  takeLists();
  // Hands the layer IV_rulesLocRestart by message; it is not one of the fields of the
  // configuration.
  MSG_send(BE_HOOK_RESTART, reinterpret_cast<void*>(IV_rulesLocRestart));
  return 1;
}

// Runs 16 short script lines, four for each of four players, such as "player2_axe = nil". Clearing
// the globals keeps scripts from reaching these entities after the layer is left.
int IV_rulesLocLeave() {
  static const char* const kNames[] = {"", "_sword", "_axe", "_gauntlets"};
  for (int player = 1; player <= 4; ++player) {
    for (const char* suffix : kNames) {
      char line[48];
      std::snprintf(line, sizeof line, "player%d%s = nil", player, suffix);
      SCRIPT_runString(line, "location leave");
    }
  }
  return 1;
}

// Runs the level's own resource list only; the list of a segment runs when IV_rulesLocActivate
// reaches that segment.
int IV_rulesLevelActivate(LocationBlock* block, void* userData) {
  RES_run(block, dataOf(userData), RES_KIND_LEVEL);
  return 1;
}

// An active block is left untouched. A leaf is loaded or shown according to its state, then gets
// its environment, effects and collision; a block that is not a leaf goes straight to its resource
// list.
int IV_rulesLocActivate(LocationBlock* block, void* userData) {
  if (block->state == BE_STATE_ACTIVE) return 1;
  LocationGameData* data = dataOf(userData);
  GameFrontHooks& front = g_gameHooks.front;
  if (block->flags & BE_LOC_LEAF) {
    g_rules.current = block;
    g_rules.currentData = data;
    if (block->state == BE_STATE_NOT_LOADED) {
      sceneCommand(HXW_LOAD_SCENE, block);
      openCollision(block, data);
      loadNetwork(block, data);
      newEnvironment(data);
      IV_loadLocationFx(block, data);
    } else if (block->state == BE_STATE_DORMANT) {
      // Collision, waypoints, environment and effects were kept while the segment slept, so
      // loading them here would make a second set.
      sceneCommand(HXW_SHOW_SCENE, block);
    } else {
      return 0;
    }
    // The location becomes the current one only once this has answered:
    // its environment is loaded and applied as its own.
    front.GFX_envUseLocation(block, data);
    front.GFX_envLoadSettings(RES_KIND_LEVEL);
    front.GFX_envLoadSettings(RES_KIND_SEGMENT);
    front.GFX_envApply();
    // Ends the explicit choice of location made above, as the layer makes this block the current
    // one itself once the callback returns.
    front.GFX_envUseLocation(nullptr, nullptr);
    // Plays the effects from their start; they were reset by IV_rulesLocDormant or disabled by
    // IV_rulesLocStream if the segment was loaded earlier.
    if (data->effectGroup && engine()) HX_PE_groupRestartById(engine(), static_cast<uint16_t>(data->effectGroup));
    takeLists();
    // The characters walk on the mesh of the segment that is active.
    ECOLL_setCurrentLevel(data);
    // Going from CHAL1 to DEATH1 and back keeps the decals of CHAL1. Activating a segment of
    // another name removes them and ends the wait.
    if (!isSegment(block, "DEATH1") && !isSegment(block, "CHAL1") && g_rules.decalPending) {
      command(HXW_REMOVE_OWNER, g_rules.decalOwner);
      g_rules.decalPending = 0;
      g_rules.decalOwner = nullptr;
    }
  }
  front.HUD_setFightGaugeHidden(0);
  RES_run(block, data, RES_KIND_SEGMENT);
  if (IV_mainState.loadingScreen) g_gameHooks.ui.UI_gotoScreen(IV_nextScreen(0));
  // Set after the work is done, for IV_rulesLocNotLoaded to return to. A block that is not a leaf
  // can be stored too, hence the leaf test there.
  g_rules.lastActivated = block;
  return 1;
}

// A block not yet loaded is loaded hidden, an active one is taken off the screen, and one already
// dormant only has its effects reset.
int IV_rulesLocDormant(LocationBlock* block, void* userData) {
  LocationGameData* data = dataOf(userData);
  const bool wasActive = block->state == BE_STATE_ACTIVE;
  if (block->state == BE_STATE_NOT_LOADED) {
    loadHidden(block, data);
  } else if (wasActive) {
    g_gameHooks.front.GFX_stopInterpolators();
    command(HXW_CLEAR_LIGHTSETS, nullptr);
    sceneCommand(HXW_HIDE_SCENE, block);
    // Withdrawn only if it is still this segment's, so that a level set by another segment stays
    // in force.
    if (ECOLL_currentLevel() == data) ECOLL_setCurrentLevel(nullptr);
    toRoot();
    RULES_services().purge();
  }
  if (data->effectGroup && engine()) HX_PE_groupResetById(engine(), static_cast<uint16_t>(data->effectGroup));
  // DEATH1 drops its decals at once. CHAL1 keeps them waiting, but only if it was active: one
  // merely loaded in advance has none worth waiting for.
  if (isSegment(block, "DEATH1")) {
    command(HXW_REMOVE_OWNER, block);
  } else if (isSegment(block, "CHAL1") && wasActive) {
    g_rules.decalOwner = block;
    g_rules.decalPending = 1;
  }
  return BE_STATE_DORMANT;
}

// Loads without looking at the state, so the block must not be loaded yet.
int IV_rulesLocStream(LocationBlock* block, void* userData) {
  LocationGameData* data = dataOf(userData);
  loadHidden(block, data);
  if (data->effectGroup && engine()) HX_PE_groupDisableById(engine(), static_cast<uint16_t>(data->effectGroup));
  return BE_STATE_DORMANT;
}

// Takes a block that is active or dormant; another state aborts. Only an active one can be the
// current block, so only then does the current block fall back to the root.
int IV_rulesLocFree(LocationBlock* block, void* userData) {
  LocationGameData* data = dataOf(userData);
  command(HXW_REMOVE_OWNER, block);
  if (block->state == BE_STATE_ACTIVE) {
    unload(block, data);
    toRoot();
  } else if (block->state == BE_STATE_DORMANT) {
    unload(block, data);
  } else {
    DEBUG_ABORT("Invalid status for location free function\n");
  }
  // The pointers are cleared because unload has released what they led to, and the user data can
  // serve a later load of the same block.
  data->list = nullptr;
  data->waypoints = nullptr;
  g_gameHooks.front.GFX_envFreeList(data->environments);
  data->environments = nullptr;
  if (data->effectGroup && engine()) HX_PE_groupDestroyById(engine(), static_cast<uint16_t>(data->effectGroup));
  data->effectGroup = 0;
  // Otherwise IV_rulesLocNotLoaded could try to go back to a segment that is no longer loaded.
  if (g_rules.lastActivated == block) g_rules.lastActivated = nullptr;
  RULES_services().purge();
  MSG_send(IV_RENDER_CLEANUP);
  return BE_STATE_NOT_LOADED;
}

int IV_rulesLocSwitch(LocationBlock* from, void*, LocationBlock* to, void*) {
  // A killing move leaves the players in the location they came from.
  if (!to || typeIs(to, "Killing Move")) return 1;
  if (from) movePlayers(from->chains[1], to);
  LocationBlock* root = nullptr;
  BE_getGameLoc(&root, nullptr);
  // Players can also stand in the root's chain. When the root is the location being left, its
  // players were moved just above and must not be reset twice.
  if (root && root != from) movePlayers(root->chains[1], to);
  return 1;
}

void IV_rulesLocRestart(LocationBlock* block, void*) {
  // A challenge or killing move restarts with its decals kept; other restarts wipe them.
  if (!typeIs(block, "Challenge") && !typeIs(block, "Killing Move")) command(HXW_CLEAR_DECALS, nullptr);
  LocationBlock* root = nullptr;
  BE_getGameLoc(&root, nullptr);
  IV_forPlayers([block, root](EntityRec* e) {
    // Players in the restarted segment or in the root restart; those in another location are left
    // alone.
    if (e->location == block || e->location == root) RULES_services().playerRestart(e);
  });
  MSG_makeImmediate(FMESS_DAMAGED);
  MSG_makeImmediate(FMESS_DAMAGED_INFO);
}

int IV_rulesPushPlayer(LocationBlock*, void* record) {
  IvPushRecord* r = static_cast<IvPushRecord*>(record);
  IV_forPlayers([r](EntityRec* e) {
    GameEntityExt* x = GAME_ext(e);
    if (const MTX* m = GAMENT_matrix(e)) r->matrix = *m;
    r->facing = x->facing;
    // A player without world collision gets a zeroed state, so the record holds no leftover bytes.
    if (x->worldCollide)
      r->collide = *x->worldCollide;
    else
      r->collide = WorldCollideState();
  });
  return 1;
}

int IV_rulesPopPlayer(LocationBlock*, void* record) {
  const IvPushRecord* r = static_cast<const IvPushRecord*>(record);
  IV_forPlayers([r](EntityRec* e) {
    GameEntityExt* x = GAME_ext(e);
    // The model's root: its world matrix is its placement.
    if (x->model) {
      HX_MTXLINK* root = MODEL_getRootLink(x->model);
      // Both matrices are written, so the model stands in its old place even before the links are
      // next updated.
      root->local = r->matrix;
      root->world = r->matrix;
    }
    // The reset comes before the collision state and the facing are put back, so it cannot undo
    // them.
    MSG_send(GAMENT_RESET, e);
    if (x->worldCollide) *x->worldCollide = r->collide;
    x->facing = r->facing;
  });
  return 1;
}

// Returns 1 to be polled again and 0 when the change is done. The old segment is cleared in stages
// at counts 0, 2, 4 and 6, which spreads the work over frames. If the previous location cannot be
// found, clearing and waiting are skipped and the target is activated at once.
int IV_rulesLevelChangePoll(LocationBlock*, void* userData, BeLevelRequest* request) {
  LocationBlock* old = nullptr;
  void* oldData = nullptr;
  const RulesServices& s = RULES_services();
  if (BE_findLocBlock(&old, &oldData, request->previous[1], request->previous[2], request->previous[3])) {
    const int32_t n = g_rules.pollFrame;
    if (old->flags & BE_LOC_LEAF) {
      // Each stage runs once because the count rises by one per poll. Enemies and breakables are
      // killed first, and their groups are flushed only at count 6, after the segment's entities
      // have gone.
      if (n == 0) {
        g_gameHooks.ui.UI_gotoScreen("BELoading");
        for (int32_t t = 0; t < RULES_ENEMY_TYPES; ++t)
          if (s.enemyGroupLoaded(t, 0)) s.enemyKillType(t);
        for (int32_t t = 0; t < RULES_BREAKABLE_TYPES; ++t)
          if (s.breakableLoaded(t)) s.breakableKill(t);
      } else if (n == 2) {
        RES_killLocationEntities(old);
      } else if (n == 4) {
        BE_swapEntityLists(old);
        RES_resetSegmentTable(segmentOf(old));
        SCRIPT_collectGarbage();
      } else if (n == 6) {
        for (int32_t t = 0; t < RULES_ENEMY_TYPES; ++t)
          if (s.enemyGroupLoaded(t, 0)) s.enemyFlushGroup(t, 0);
        for (int32_t t = 0; t < RULES_BREAKABLE_TYPES; ++t) {
          if (!s.breakableLoaded(t)) continue;
          s.breakableClearResident(t);
          s.breakableRelease(t);
        }
        SCRIPT_collectGarbage();
        g_gameHooks.level.GAMENT_gateFlushPreloads();
        // Freed last, when its entities and resource groups have been dealt with.
        MSG_send(BE_LOC_FREE, old->stepNames[1], old->stepNames[2], old->stepNames[3]);
      }
    }
    bool ready = false;
    // Count 10, the eleventh poll, is the earliest that can go on, and only once the loading
    // screen has faded in. Without the fade, count 599 (599 + 1 >= 600) ends the wait.
    if (n >= IV_LEVEL_CHANGE_MIN_FRAMES) {
      ready = g_gameHooks.front.SCREEN_isBeLoadingFaded() != 0;
      if (!ready && n + 1 >= IV_SLOT_WAIT_FRAMES) {
        // No data is at fault here: a screen lost to damaged data is named where its
        // layout is read.
        DEBUG_developerNotice("Level change: \"BELoading\" has not faded in after %d frames; going on\n", n + 1);
        ready = true;
      }
    }
    if (!ready) {
      g_rules.pollFrame = n + 1;
      return 1;
    }
    RES_purgeTextures();
    RULES_services().purge();
  }
  // The names lie inside the request, so it is freed only after the send.
  MSG_send(BE_LOC_ACTIVATE, request->target[1], request->target[2], request->target[3], request->startTP);
  MEM_free(request);
  // The next level change must begin with the stage of count 0.
  g_rules.pollFrame = 0;
  if (LocationGameData* data = dataOf(userData)) data->switchMark = 0;
  return 0;
}

LocationBlock* IV_rulesLastActivated() { return g_rules.lastActivated; }
LocationBlock* IV_rulesCurrent() { return g_rules.current; }
int32_t IV_rulesPollFrame() { return g_rules.pollFrame; }
void IV_rulesClear() { g_rules = RulesState(); }
