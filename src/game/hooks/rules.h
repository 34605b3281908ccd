// The game's in-game location rules: the configuration handed to the
// location layer (the game script, the two physical entity lists, the
// location user data) and the location callbacks that load a segment's scene,
// its level collision and its waypoint network when it is activated (or made
// dormant, or streamed) and undo them when it is freed. Also the default
// restore of the game's save packets and the game entities' module start-up
// (the world collision). Main thread only.
#pragma once
#include <cstdint>

#include "game/combat/worldcoll.h"

struct BeConfig;
struct EntityList;
struct LocationBlock;
struct PathNetwork;

// The user data of every location: the world collision mesh, the
// entity-collision spatial list and the waypoint network (in the record's
// third word), in the layout the world collision reads as a level.
using LocationGameData = EcollLevel;
static_assert(sizeof(LocationGameData) == 24, "three words of location data");

#define IV_RENDER_CLEANUP "IV_RENDER_CLEANUP"

// The configuration the rules hand to BE_init.
BeConfig IV_rulesConfig();
// The default rules slots: BE_init with the configuration, IV_RENDER_CLEANUP
// declared with its handler; the shut-down leaves the layer (which frees its
// locations and lists) before it shuts it down.
void GAME_defaultRulesInit();
void GAME_defaultRulesShutdown();
void GAME_defaultGetEntityLists(EntityList** helpers, EntityList** gameEntities);

// The location callbacks.
int IV_rulesLocEnter(LocationBlock* root, void* userData);
int IV_rulesLocLeave();
int IV_rulesLocActivate(LocationBlock* block, void* userData);
int IV_rulesLocDormant(LocationBlock* block, void* userData);
int IV_rulesLocStream(LocationBlock* block, void* userData);
int IV_rulesLocFree(LocationBlock* block, void* userData);
// Frees unreferenced models, animations and materials.
int IV_rulesRenderCleanup();

// The waypoint network of a location's data.
PathNetwork* IV_locationNetwork(const LocationGameData* data);
// The last segment activated, none before the first.
LocationBlock* IV_rulesLastSegment();

// While loaded packets wait, hands GAST and then PLAY back; once neither
// holds data any longer the loaded packets go.
void GAME_defaultCheckpointRestore();

// The game entities' module start-up and shut-down: the class
// "GameEntityClass" on "EntityClass", and the world collision with the
// location lists and the players it needs.
void GAME_defaultEntityInit();
void GAME_defaultEntityShutdown();
