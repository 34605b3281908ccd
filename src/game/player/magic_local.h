// What the player's magic's source files share beside magic.h (magic.cpp:
// the module, its services and records, the kinds' start and end, the frame
// task and the scripted magic; magic_hits.cpp: the damage rings and the hit
// and death effects; magic_wraiths.cpp: Pluto's wraiths; magic_powerups.cpp:
// the power-up effects): the constants, the system slots, the module's
// record and the helpers. Nothing but those files includes this.
#pragma once
#include <cstdint>

#include "game/player/magic.h"
#include "game/player/player.h"

struct EntityList;

namespace magic_local {

constexpr float kPi = 3.14159265358979f;
constexpr float kTwoPi = 2.0f * kPi;
constexpr float kJoveScatter = 1.2566371f;
constexpr float kShockStep = 0.6f;
constexpr float kShockReach = 15.0f;
constexpr float kShockDamage = 2.0f;
// The frames a one-off system emits for before it is ended: the shockwave's
// while its ring runs out to its reach, the others' half a second.
constexpr int32_t kShockFrames = static_cast<int32_t>(kShockReach / kShockStep);
constexpr int32_t kBurstFrames = 15;
constexpr uint32_t kLoopDelayMs = 200;
constexpr float kWraithDistance = 2.0f;  // formation points from the player
constexpr float kWraithRise = 3.0f;      // a returning wraith restarts this far up
constexpr int32_t kEnemyKind = 2;
// The render-context bits of an entity: the game context and "FX".
constexpr int32_t kGameContextBit = 0;
constexpr int32_t kFxContextBit = 1;

const char kBank[] = "Dorran";
const char kEffectFile[] = "$(GLOBAL)/FX/dorranMagic.pea";
const char kUnknownKind[] = "Unknown magic type!\n";

// The systems looked up by name per player, in this order: each slot of the
// record with the name of its system in the player's effects.
#define MAGIC_SYSTEM_LIST(X)                                                    \
  X(SYS_HERC_BOOM, "HercBoom1")                                                 \
  X(SYS_PLUTO_SPEARS, "PlutoDrainSpears")                                       \
  X(SYS_PLUTO_TRACERS, "PlutoHealthTracers")                                    \
  X(SYS_PLUTO_BANISH, "PlutoBanish")                                            \
  X(SYS_PLUTO_BANISH2, "PlutoBanish2")                                          \
  X(SYS_JOVE_HIT1, "JoveHit1")                                                  \
  X(SYS_JOVE_HIT2, "JoveHit2")                                                  \
  X(SYS_JOVE_DEATH1, "JoveDeath1")                                              \
  X(SYS_JOVE_DEATH2, "JoveDeath2")                                              \
  X(SYS_JOVE_SHROUD, "JoveShroud")                                              \
  X(SYS_HOR_SHROUD, "HORSHROUD")                                                \
  X(SYS_DAMAGE, "DAMAGEMULTIPLIER")                                             \
  X(SYS_DAMAGE_POP, "DAMAGEPOP")                                                \
  X(SYS_LIMITER, "DAMAGELIMITER")                                               \
  X(SYS_LIMITER_POP, "DAMAGELIMITERPOP")                                        \
  X(SYS_ANGEL, "ANGEL")                                                         \
  X(SYS_TELEPORT, "TELEPORT")                                                   \
  /* the effect file's systems 0 to 3 */                                        \
  X(SYS_FILE0, "0")                                                             \
  X(SYS_FILE1, "1")                                                             \
  X(SYS_FILE2, "2")                                                             \
  X(SYS_FILE3, "3")                                                             \
  X(SYS_HERC_GROUP, "DorranHerc")

#define MAGIC_SYSTEM_ENUM(id, name) id,
enum Sys : int32_t {
  MAGIC_SYSTEM_LIST(MAGIC_SYSTEM_ENUM)
  SYS_COUNT,
};
#undef MAGIC_SYSTEM_ENUM
static_assert(SYS_COUNT <= static_cast<int32_t>(sizeof(PlayerMagicFx::systems) / sizeof(void*)),
              "the record holds every system");

// Wraith animations and their lengths in milliseconds: the length of a
// missing animation file is one second, so that the wraiths still pass
// through their states.
enum WraithAnim : int32_t {
  WANIM_SPAWN,
  WANIM_IDLE,
  WANIM_TO_ENEMY,
  WANIM_ON_ENEMY,
  WANIM_KILL,
  WANIM_TO_READY,
  WANIM_READY,
  WANIM_COUNT,
};

// The wraith animation files, in WraithAnim order, under "$(GLOBAL)/FX/WRAITHS".
const char* const kWraithAnimFiles[WANIM_COUNT] = {"spawn",   "idle",    "toEnemy", "onEnemy",
                                                   "kill",    "toReady", "ready"};
constexpr float kWraithRate = 30.0f;
// The wraith's model, its skeleton animation, the bone its animation is
// bound at and the hand the health tracers leave from.
const char kWraithModel[] = "$(GLOBAL)/fx/wraiths/wraith";
const char kWraithSkeleton[] = "$(GLOBAL)/FX/WRAITHS/wraith";
const char kWraithPivot[] = "wraithPivot";
const char kWraithHand[] = "wraith L Hand";

struct Module {
  MagicServices fx;
  PlayerMagicFx* records[4];
  int32_t plutoUsers;
  int32_t killHandler;
  float wraithAnimMs[WANIM_COUNT];
  int32_t wraithModel;  // the wraith's model file is loaded
  uint32_t random;
  // The particle engine in use, the effect file's group loaded into it and
  // the id of its magic group (the one each player copies).
  HxPeEngine* engine;
  HxPeEngine* loadedIn;
  HxPeGroup* effect;
  uint16_t hercGroup;
};
extern Module g_magic;

MagicServices& fx();
PlayerDataBlock* dataOf(EntityRec* player);
VEC3 positionOf(EntityRec* e);
MTX matrixOf(EntityRec* e);
VEC3 sub(const VEC3& a, const VEC3& b);
float dot(const VEC3& a, const VEC3& b);
float length(const VEC3& v);
float randomUnit();
int32_t playAt(PlayerMagicFx* m, const char* cue, const VEC3& at);
// Systems.
void* sys(PlayerMagicFx* m, int32_t which);
void startSys(PlayerMagicFx* m, int32_t which, const MTX* at = nullptr, float scale = 1.0f);
// Starts a one-off system, which the magic's task ends after `frames`
// frames.
void startBurst(PlayerMagicFx* m, int32_t which, int32_t frames, const MTX* at = nullptr, float scale = 1.0f);
void stopSys(PlayerMagicFx* m, int32_t which);
void lightTo(PlayerMagicFx* m, int32_t on, float r, float g, float b, float ms);
void checkKind(int32_t kind);
void setBit(EntityRec* player, int32_t bit, int on);
// Enemies.
bool enemyTakesRings(EntityRec* e);
EntityList* gameList();
// The wraith's model put into the effects context, or taken out of it, with
// that context selected for the call.
void wraithShow(MagicWraith& w, bool show);
// The clip played on the wraith's model from its start; a missing clip
// leaves the one playing.
void wraithPlay(MagicWraith& w, int32_t clip);
// The wraith's model at its matrix, its animation advanced and evaluated.
void wraithPose(MagicWraith& w);
// Enters a wraith state.
void wraithTo(MagicWraith& w, int32_t state);

// The entity drawn in one render context instead of the other.
void drawIn(EntityRec* e, int32_t from, int32_t to);
// Leaves Pluto's death mode: the wraiths that were killing return.
void deathModeEnd(EntityRec* player, PlayerMagicFx* m);

}  // namespace magic_local
