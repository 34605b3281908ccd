// The effect helpers: the game's visual and sound reactions to the fight and
// the world (blood and block effects, splats, debris, water ripples and
// splashes, footsteps by surface, the cyclops's electric charge and strike,
// the bosses' conjuring, the clean-ups when enemies die or come back), the
// script class HelperFXClass (a particle group played at the helper's place,
// optionally following a bone of another entity) and the lightning helper
// class LightningFXClass. Main thread only.
#pragma once
#include <cstdint>

#include "shell/core/maths.h"

struct EntityRec;
struct CollShape;
struct LightningBolt;

// The killing moves' messages (entity, bone name), declared here.
#define ARM_CUT "ARM_CUT"
#define ARM_BLEED "ARM_BLEED"
#define GUT_STAB "GUT_STAB"
#define SWORD_SPURT "SWORD_SPURT"
#define EYE_STAB "EYE_STAB"
#define EYE_SPURT "EYE_SPURT"
// Sent by the second boss's level when its door closes (no arguments).
#define PHOBOS_DOORCLOSE "PHOBOS_DOORCLOSE"

enum : int32_t {
  FX_HELPER_TYPE_CODE = 7,
  FX_TABLE_ENTRIES = 16,  // the water and cyclops tables
  FX_SPLAT_THROTTLE_MS = 50,
  FX_DEBRIS_WINDOW_MS = 120,
};

// HelperFXClass link types.
enum : int32_t { FX_LINK_NONE = 0, FX_LINK_ATTACH = 1, FX_LINK_POINT = 2, FX_LINK_LINE = 3 };

// The sounds the effects play: a cue of a bank by name (or, with a null cue
// name, by index) at a position, following it while `follow` is set; the
// voice key or -1. Null slots, or a null record, use the sound engine.
struct FxSoundOps {
  int32_t (*play)(const char* bank, const char* cue, int32_t index, const float* position, int follow);
  void (*stop)(int32_t key);
  int (*playing)(int32_t key);
};
void HELPER_fxSetSounds(const FxSoundOps* ops);

// Registers the two classes once; adds the handlers, declares the six
// killing-move messages and registers the banner libraries unless they are
// in already (a second call adds nothing).
void HELPER_fxRegister();
// Removes the handlers and undeclares what the registration declared.
void HELPER_fxUnregister();
// Forgets the module state and the class registration (tests).
void HELPER_fxClear();

// A blood (or acid) splat projected along the matrix's z axis: nothing while
// the no-blood setting is on; unless forced, at most one per 50 ms.
void HELPER_fxSplat(const MTX* matrix, int32_t acid, int32_t forced, uint32_t lifetimeMs);
// The gibs' decal routine: a blood splat on the ground at the point, due
// after the delay.
void HELPER_fxGibDecal(const VEC3* at, uint32_t delayMs);

// The debris group of a breakable type.
const char* HELPER_fxDebrisGroup(int32_t type);

// The bosses' conjuring effects.
void HELPER_fxDiemosCreate(EntityRec* boss);
void HELPER_fxDiemosBlackSpawn(EntityRec* boss, const VEC3* position, int32_t skipSpawn);
void HELPER_fxPhobosSummon(EntityRec* boss);

// The collision shape of a player's first attacking hit volume, and of a
// breakable's first volume flagged 0x10 (types 1 to 9 only); null otherwise.
CollShape* HELPER_playerHitShape(EntityRec* player);
CollShape* HELPER_breakableHitShape(EntityRec* breakable);

// The frame step (on the frame sync): the positions the cyclops charge loops
// follow are written under the sound engine's lock.
void HELPER_fxFrame();

// State for tests and the benchmark: a cyclops's charge (-1 when it has no
// entry), the entries in use of the cyclops and enemy water tables.
int32_t HELPER_fxCyclopsCharge(EntityRec* cyclops);
int32_t HELPER_fxCyclopsEntries();
int32_t HELPER_fxWaterEntries();
// The position a cyclops's charge loop follows (null when it has none).
const float* HELPER_fxCyclopsLoopPosition(EntityRec* cyclops);

// Lightning helpers: the class (registered with the effect helpers) and a
// helper's bolt (null when it has none).
void HELPER_registerLightning();
void HELPER_clearLightning();
LightningBolt* HELPER_lightningBolt(EntityRec* helper);
