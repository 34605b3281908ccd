// What the effect helpers' source files share beside fx.h (fx.cpp: the
// reactions to the fight and the world, their message handlers and the
// bosses' conjuring; fx_class.cpp: the script class HelperFXClass): the
// module's record and the helpers both use. Nothing but those files
// includes this.
#pragma once
#include <cstdint>

#include "fx/particles/system.h"
#include "level/helpers/fx.h"
#include "shell/msg/msg.h"
#include "shell/sound/soundengine.h"

struct EntityClassDef;
struct EntityRec;
struct HX_MTXLINK;

namespace fx_local {

const float kPi = 3.1415927f;
const float kTwoPi = 6.2831855f;
const uint32_t kAltColour = PART_FL_BLACK;  // the other blood colour
const uint32_t kNoBlood = PART_FL_WHITE;    // blood systems while the no-blood setting is on
const int32_t kTextureStrike = 9;

enum : int32_t { kKindContextModel = 11 };

enum : int32_t { kContactLeave = 3 };

struct WaterEnemy {
  EntityRec* entity;  // null: free
  uint32_t serial;
  MTX ripple;
  VEC3 previous;
  int32_t statOn;
  int32_t dynOn;
};

// A charged cyclops. The effects on its head and weapon and the position its
// charge loop follows are this module's own copies, refreshed every frame:
// nothing outside reads the cyclops's model, and the loop's position stays
// valid until the voice is stopped.
struct CyclopsEntry {
  EntityRec* entity;  // null: free
  uint32_t serial;
  int32_t charge;
  int32_t loopVoice;  // 0 none
  MTX head;
  MTX weapon;
  float loopPosition[3];  // written under the sound engine's lock
};

struct FxState {
  bool classesRegistered;
  bool handlersAdded;
  uint32_t splatAfter;  // system ms
  MTX acidRing[5];
  int32_t acidNext;
  EntityRec* broken[4];
  int32_t brokenNext;
  uint32_t lastBroken;  // game ms
  WaterEnemy water[FX_TABLE_ENTRIES];
  // The player in water.
  int32_t statOn, dynOn;
  MTX headRipple;
  VEC3 headPrevious;
  VEC3 footPrevious[2];
  MTX footprints[6];
  int32_t footprintNext;
  int32_t footprintLast;
  uint32_t wadeAfter;  // system ms
  // Footfalls.
  int32_t landingPending;
  VEC3 stepPrevious[2];
  int32_t stepVoices[4];
  int32_t stepNext;
  CyclopsEntry cyclops[FX_TABLE_ENTRIES];
  MTX strikeWeapon;  // the weapon link of a cyclops striking without an entry
  MTX resurrect[3];
  int32_t resurrectNext;
  // The bosses' conjuring.
  PartGroup* conjureLast;
  MTX blackSpawn[3];
  MTX phobosHands[2];
  FxSoundOps sounds;
  bool declared[6];  // the killing-move messages declared here
};
extern FxState g_fx;
// The script class HelperFXClass once registered.
extern EntityClassDef* g_fxClass;

HX_MTXLINK* bone(EntityRec* e, const char* name);
// The entity leaves every table of this module.
void forget(EntityRec* e);

int onKill(MsgHandle, MsgHandlerHandle, MsgWord* args);
void registerClasses();

}  // namespace fx_local
