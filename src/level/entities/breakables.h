// Breakables: props bound to one of 49 fixed types (models, animations,
// sounds, effects) that wobble when brushed or struck and break when the
// right attacker hits them. Which attackers wobble or break a type is set by
// "$(GLOBAL)/scripts/breakable_script.lua" through the script library BRK.
// Type resources load on first use (or from resource lists, at once or in
// the background) and are released when no breakable uses them.
#pragma once
#include <cstdint>

#include "script/se/command.h"
#include "shell/core/hookslots.h"

struct EntityRec;
struct EntityClassDef;
struct HX_MODEL;
struct HX_ANIM;
struct HX_MTXLINK;
struct HxPeEngine;
struct HxPeGroup;
struct MTX;

#define BREAKABLES_BROKEN "BREAKABLES_BROKEN"
#define BRK_SCRIPT "$(GLOBAL)/scripts/breakable_script.lua"

enum : int32_t {
  BRK_TYPE_COUNT = 49,
  BRK_VARIANTS = 5,  // 0 pre-idle, 1 base, 2 wobble, 3 breaking, 4 broken
};

// Breakable states.
enum : int32_t {
  BRK_PRE_IDLE = 0,
  BRK_IDLE = 1,
  BRK_WOBBLE = 2,
  BRK_BREAK = 3,
  BRK_BROKEN = 4,
};

// Attacker bits of the break and wobble flags (the script table BRK.flags).
enum : int32_t {
  BRK_PLAYER_ANY_WEAPON = 1,
  BRK_PLAYER_AXE_ONLY = 2,
  BRK_PLAYER_AXE_HERC_ONLY = 4,
  BRK_PLAYER_HERCULEAN = 8,
  BRK_PLAYER_PLUTONIAN = 16,
  BRK_PLAYER_JOVIAN = 32,
  BRK_PLAYER_BRUSH = 64,
  BRK_ENEMY_DAMAGE = 128,
  BRK_ENEMY_KNOCKBACK = 256,
  BRK_ENEMY_HERCULEAN_KNOCKBACK = 512,
  BRK_BOSS_KNOCKBACKHERC = 1024,
  BRK_BOSS_KNOCKBACK = 2048,
  BRK_ANY_BOSS = 4096,  // added for one test: see BRK_effectiveBreakFlags
};

typedef void (*BrkHookFn)(EntityRec* entity, int32_t phase);

struct BreakableType {
  int32_t index;
  const char* displayName;
  const char* modelPath;
  int32_t singleModel;
  int32_t noBrokenModel;
  int32_t hasPreIdle;
  int32_t backToIdle;
  int32_t keepLoaded;
  int32_t soundBank;
  const char* wobbleSound;
  const char* breakSound;
  BrkHookFn hooks[8];  // init, pre-idle, idle, wobble, break, dormant, activate, free
  const char* effectFile;
  HxPeGroup* effectGroup;
  uint16_t effectSystems[4];  // "preIdle", "idle", "wobble", "break"
  int32_t breakFlags;
  int32_t wobbleFlags;
  int32_t loaded;
  int32_t loadingInBackground;
  int32_t resident;
  int32_t releasePending;
  int32_t users;
  struct {
    HX_MODEL* model;
    int32_t request;  // asynchronous load id, -1 none
  } models[BRK_VARIANTS];
  HX_ANIM* anims[BRK_VARIANTS];
};

// The particle engine calls of the type effects (the game's engine by
// default; tests record them). Null slots, or a null record, put the
// defaults back.
#define BRK_EFFECT_SLOTS(X)                                      \
  X(HxPeGroup*, load, (const char* path))                        \
  X(uint16_t, findSystem, (HxPeGroup * group, const char* name)) \
  X(void, destroyGroup, (HxPeGroup * group))                     \
  X(uint16_t, duplicate, (uint16_t id))                          \
  X(void, attach, (uint16_t id, HX_MTXLINK * link))              \
  X(void, setMatrix, (uint16_t id, const MTX* matrix))           \
  X(void, start, (uint16_t id))                                  \
  X(void, stop, (uint16_t id))                                   \
  X(void, selfDestruct, (uint16_t id))                           \
  X(void, destroy, (uint16_t id))

struct BrkEffectOps {
  BRK_EFFECT_SLOTS(HOOK_SLOT)
};
HOOK_TABLE(BrkEffectOps, BRK_EFFECT_SLOTS(HOOK_ROW))
void BRK_setEffectOps(const BrkEffectOps* ops);
// The calls in use.
const BrkEffectOps* BRK_effectOps();

// A boss's hurt-kind word (read by the boss attacker bit); none answers 0.
void BRK_setBossHurtKind(int32_t (*fn)(EntityRec* boss));

// Class set-up on the registered "BreakableClass" and its shut-down.
void BRK_registerClass(EntityClassDef* cls);
void BRK_shutdown();
void BRK_clear();

// The type table.
BreakableType* BRK_type(int32_t index);
// The type index of that display name (any case), -1 for none.
int32_t BRK_findType(const char* name);

// Type management.
void BRK_loadType(int32_t index, int32_t background, int32_t resident);
int32_t BRK_isTypeLoaded(int32_t index);
void BRK_clearResident(int32_t index);
void BRK_releaseType(int32_t index);
void BRK_flushTypes();
void BRK_freeType(int32_t index);
// Frees the type's resources whatever its resident mark (the level change
// clears every type); the breakables still bound to it keep their binding.
void BRK_clearTypeLoaded(int32_t index);
void BRK_killType(int32_t index);
// The type's model path without extension into out (size bytes).
void BRK_getTypeLabel(char* out, int32_t size, int32_t index);

// A breakable of the type at the matrix, created with the fields of a
// resource entry (name unique, type by display name); null when it could not
// be made.
EntityRec* BRK_create(const char* name, const char* type, const MTX* matrix);

// Per entity.
int32_t BRK_state(EntityRec* breakable);
// The breakable's state function (GamentStateFn): 8 bytes, the data size 8
// and the state, little-endian words. Only a saved broken state is restored
// (broken at once); a breakable in any other saved state is left as it is.
int32_t BRK_stateFunction(int32_t mode, EntityRec* breakable, int32_t pass, uint8_t* data, int32_t size);
BreakableType* BRK_boundType(EntityRec* breakable);
void BRK_setState(EntityRec* breakable, int32_t state);
void BRK_setUnbreakable(EntityRec* breakable, int32_t flag);
void BRK_setInvincible(EntityRec* breakable, int32_t flag);
// The waypoint node the breakable blocks (-1 none).
int32_t BRK_waypointNode(EntityRec* breakable);
// Blocks the node of the location's waypoint network nearest the breakable
// (freeing the one it blocked); called when a breakable is placed.
void BRK_placed(EntityRec* breakable);
// The break flags of one hit test with the bit for any boss added when the
// breakable carries no pickup and its flags hold player_any_weapon but not
// boss_knockbackherc.
int32_t BRK_effectiveBreakFlags(EntityRec* breakable);
// The bits of an attacker that hits (touch 0) or touches (touch 1) the
// breakable, masked by flags.
int32_t BRK_attackerBits(EntityRec* breakable, EntityRec* attacker, int32_t touch, int32_t flags);

// The scripted-event commands.
void BRK_cmdState(const SeArg* args, int32_t count);
void BRK_cmdIfBrokenGoto(const SeArg* args, int32_t count);
void BRK_cmdIfNotBrokenGoto(const SeArg* args, int32_t count);
void BRK_cmdIfIdleGoto(const SeArg* args, int32_t count);
void BRK_cmdIfNotIdleGoto(const SeArg* args, int32_t count);
void BRK_cmdInvincible(const SeArg* args, int32_t count);
void BRK_cmdUnbreakable(const SeArg* args, int32_t count);
