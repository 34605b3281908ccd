// The game's part of the location rules: the configuration handed to the
// location layer (the game script, the two physical entity lists, the
// location user data) without location callbacks of its own (the level
// objects' rules add them), the layer's start-up and shut-down with the
// render clean-up message, the default restore of the game's save packets
// and the game entities' module start-up (the world collision). Main thread
// only.
#pragma once
#include <cstdint>

#include "game/combat/worldcoll.h"

struct BeConfig;
struct EntityList;
struct LocationBlock;
struct PathNetwork;

// The user data of every location: the world collision mesh, the
// entity-collision spatial list and the waypoint network first (the three
// words the world collision reads as a level), then the location's
// environment list, the id of its own effect group (0 none) and the mark a
// segment switch sets while it runs.
struct LocationGameData : EcollLevel {
  void* environments;
  int32_t effectGroup;
  int32_t switchMark;
};

#define IV_RENDER_CLEANUP "IV_RENDER_CLEANUP"

// The configuration the rules hand to BE_init.
BeConfig GAME_defaultRulesConfig();
// The default rules slots: BE_init with the configuration, IV_RENDER_CLEANUP
// declared with its handler; the shut-down leaves the layer (which frees its
// locations and lists) before it shuts it down.
void GAME_defaultRulesInit();
// The same start-up with another configuration (the level objects' rules).
void GAME_rulesInitWith(const BeConfig* config);
void GAME_defaultRulesShutdown();
void GAME_defaultGetEntityLists(EntityList** helpers, EntityList** gameEntities);

// Frees unreferenced models, animations and materials.
int GAME_defaultRenderCleanup();

// The user data of the current location, none before the layer is entered.
LocationGameData* IV_currentLocationData();

// The waypoint network of a location's data.
PathNetwork* IV_locationNetwork(const EcollLevel* data);

// While loaded packets wait, hands GAST and then PLAY back; once neither
// holds data any longer the loaded packets go.
void GAME_defaultCheckpointRestore();

// The game entities' module start-up and shut-down: the class
// "GameEntityClass" on "EntityClass", and the world collision with the
// location lists and the players it needs.
void GAME_defaultEntityInit();
void GAME_defaultEntityShutdown();
