// The in-game location rules: the configuration the game hands to the
// location layer (the game script, the two physical entity lists, the
// location user data and the location-stack record) and the callbacks that
// load a segment's scene, level collision, waypoint network, environment and
// own effect file when it is activated (or made dormant, or streamed), run
// its resource lists, keep or remove its decals, move the players between
// locations, save and restore them across a location push, and clear the old
// segment over several frames behind the loading screen when the level
// changes. Main thread only.
#pragma once
#include <cstdint>

#include "game/hooks/rules.h"
#include "game/main/gamestate.h"
#include "level/entities/gament.h"
#include "shell/core/maths.h"
#include "world/collision/wcoll.h"

struct BeLevelRequest;
struct EntityList;
struct EntityRec;

// The player's record of a location push: world matrix, facing angle and
// world-collision state (zeros without one).
struct IvPushRecord {
  MTX matrix;
  float facing;
  WorldCollideState collide;
};

enum {
  // Polls after which a level change goes on without the loading screen's
  // fade: every wait of the level objects on a slot of the interface or the
  // front end gives up after this many frames (10 s), with a debug line.
  IV_SLOT_WAIT_FRAMES = 600,
  // The frames a level change spends before it may activate the new segment.
  IV_LEVEL_CHANGE_MIN_FRAMES = 10,
};

// Calls fn for each player of the chain from `first`, or of the game-entity
// list; fn may remove the player it is given.
template <typename Fn>
void IV_forPlayersOfChain(EntityRec* first, Fn fn) {
  for (EntityRec* e = first; e;) {
    EntityRec* next = e->next;
    if (GAMENT_kind(e) == GAMENT_KIND_PLAYER) fn(e);
    e = next;
  }
}
template <typename Fn>
void IV_forPlayers(Fn fn) {
  if (IV_globals.entityList) IV_forPlayersOfChain(IV_globals.entityList->first, fn);
}

// The configuration handed to BE_init.
BeConfig IV_rulesConfig();
// BE_init with the configuration, IV_RENDER_CLEANUP declared with its
// handler; the shut-down leaves the layer, removes the handler and shuts the
// layer down.
void IV_rulesInit();
void IV_rulesShutdown();
// The two physical entity lists (0 helpers, 1 game entities).
void IV_getEntityLists(EntityList** helpers, EntityList** gameEntities);
// The physical list index of the entity's class.
int32_t IV_getEntityListIndex(EntityRec* entity);
// Loads "$(HERE)/<segment>.pea" as the location's own effect group when the
// file exists (the old group destroyed); GFX.reloadLevelPEA uses it.
void IV_loadLocationFx(LocationBlock* location, LocationGameData* data);

// The location callbacks.
int IV_rulesLocEnter(LocationBlock* root, void* userData);
// Leaving the layer: the player globals of the four players and their
// weapons become nil.
int IV_rulesLocLeave();
int IV_rulesLevelActivate(LocationBlock* block, void* userData);
int IV_rulesLocActivate(LocationBlock* block, void* userData);
int IV_rulesLocDormant(LocationBlock* block, void* userData);
int IV_rulesLocStream(LocationBlock* block, void* userData);
// An activation whose location could not be loaded: a segment switch goes
// back to the segment it left, another activation to the segment that was
// active; with none to go back to the level is left for the title, which
// says which location could not be loaded.
void IV_rulesLocNotLoaded(const char* world, const char* level, const char* location);
int IV_rulesLocFree(LocationBlock* block, void* userData);
int IV_rulesLocSwitch(LocationBlock* from, void* fromData, LocationBlock* to, void* toData);
int IV_rulesPushPlayer(LocationBlock* current, void* record);
int IV_rulesPopPlayer(LocationBlock* current, void* record);
int IV_rulesLevelChangePoll(LocationBlock* current, void* userData, BeLevelRequest* request);
// The restart hook: decals, players and their pending hits.
void IV_rulesLocRestart(LocationBlock* block, void* userData);

// The rules' state read by the resource lists and the tests.
LocationBlock* IV_rulesLastActivated();
LocationBlock* IV_rulesCurrent();
// The level-change poll's frame counter.
int32_t IV_rulesPollFrame();
// Clears the state between tests.
void IV_rulesClear();
