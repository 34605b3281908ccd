// What the breakables' source files share beside breakables.h
// (breakables.cpp: the types, the effects and the entities' states;
// breakables_script.cpp: the class's registration, its Lua methods, the BRK
// library and the script commands): the entity's record, the module's
// record and the helpers. Nothing but those files includes this.
#pragma once
#include <cstdint>

#include "game/hooks/front.h"
#include "level/entities/breakables.h"
#include "shell/msg/msg.h"
#include "shell/sound/sound.h"

struct EntityRec;

namespace brk_local {

const int kNameSize = 260;
const float kFrameRate = 30.0f;
const char* const kSuffix[BRK_VARIANTS] = {"_pre_idle", "", "_wobble", "_breaking", "_broken"};
const int32_t kModelOrder[] = {0, 1, 3, 4};
const int32_t kAnimOrder[] = {0, 1, 3, 2, 4};
const int32_t kBreakingVariant = 3;
const int32_t kOwnVariant = 1;  // the breakable's own clip and model (no suffix)
const char* const kSystemNames[4] = {"preIdle", "idle", "wobble", "break"};

// Hook slots.
enum { H_INIT, H_PRE_IDLE, H_IDLE, H_WOBBLE, H_BREAK, H_DORMANT, H_ACTIVATE, H_FREE };

struct BreakableData {
  BreakableType* type;
  int32_t state;
  SoundSlot breakSound;
  int32_t wobbleDisabled;
  int32_t invincible;
  int32_t unbreakable;
  char* wobbleEvent;
  char* brokenEvent;
  int16_t waypointNode;
  uint16_t effects[4];  // running copies: idle, pre-idle, wobble, break
  // The last attacker is kept with its serial: one gone counts as none.
  uint32_t lastAttackerSerial;
};

struct BrkState {
  bool registered;
  BrkEffectOps ops;
  int32_t (*bossHurtKind)(EntityRec*);
  uint32_t created;
};
extern BrkState g_brk;

BreakableData* dataOf(EntityRec* e);
BreakableType* types();
// The FMESS_DAMAGED handler of breakables: the hit and its attacker are
// kept, then the damage callback runs.
int damagedHandler(MsgHandle, MsgHandlerHandle, MsgWord* args);
void bindType(EntityRec* e, BreakableType* t, bool preIdle);
void breakableInit(EntityRec* e);
void breakableFree(EntityRec* e);
void breakableDormant(EntityRec* e);
void breakableActivate(EntityRec* e);
int32_t stateOr(EntityRec* e, int32_t none);

}  // namespace brk_local
