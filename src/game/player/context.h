// Context actions: what the player does with the action control at a place.
// Jumps across gaps and down ledges are marked by the "jump" and "drop"
// surfaces of the world collision mesh; levers, doors, keys, save points and
// the like are context models placed in the level, which ask the player the
// tests below and offer themselves with PLAYER_claimContext. The prompt on
// the HUD goes two frames after the player's last contact with a surface.
// Main thread only.
#pragma once
#include <cstdint>

struct EntityRec;
struct PlayerAnimSound;
struct WcollSurface;

enum : int32_t {
  CONTEXT_ACTION_COUNT = 19,
  CONTEXT_HELD_MASK = 0x100,  // the action control's logical pad button
};

struct ContextActionRow {
  const char* name;
  int32_t id;
  int32_t state;      // -1 none
  int32_t animation;  // 0 none
  const PlayerAnimSound* sounds;  // null: none
  // Carried by the table; no code reads them.
  float angle;
  int32_t facing;
  int32_t itemKind;
  int32_t flag;
  const char* eventName;
};

extern const ContextActionRow g_contextActions[CONTEXT_ACTION_COUNT];

int32_t PLAYER_contextActionCount();
// The row by id (null out of range) and by name (null when none).
const ContextActionRow* PLAYER_contextActionById(int32_t id);
const ContextActionRow* PLAYER_contextActionByName(const char* name);

void PLAYER_contextInit();
void PLAYER_contextShutdown();

// The context models' tests.
int PLAYER_canUseContext(EntityRec* player);
int PLAYER_contextWeaponOk(EntityRec* player, int32_t itemKind);
int PLAYER_contextLevelOk(EntityRec* player, int32_t itemKind, int32_t level);
int PLAYER_contextMagicOk(EntityRec* player, int32_t magicKind);
int PLAYER_contextItemOk(EntityRec* player, int32_t actionId);
int PLAYER_claimContext(EntityRec* player, EntityRec* model);

void PLAYER_doContext(EntityRec* player, int32_t actionId);
void PLAYER_playContextSounds(EntityRec* player);

// The surface handlers of ECOLL_JUMP and ECOLL_DROP (entity, surface, code):
// code 3 (leave) switches the surface back on for the entity, code 4
// (contact) offers or starts the jump.
void PLAYER_jumpSurface(EntityRec* entity, WcollSurface* surface, int32_t code);
void PLAYER_dropSurface(EntityRec* entity, WcollSurface* surface, int32_t code);
// Players listed for the prompt upkeep (tests).
int32_t PLAYER_contextListedCount();
// Where the held pad buttons are read (null: the pads).
void PLAYER_setContextPadReader(uint32_t (*read)(int32_t pad));
// The cue of a context sound code: the landing sounds 39 to 41, else the
// state sounds' names.
const char* PLAYER_contextCueName(int32_t code);
