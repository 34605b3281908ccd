/*
 * Runs gates as two end positions, each with its own clip named after the model. Scripts, commands
 * and saved states end up in GATE_setState, which jumps to the end pose, or GATE_changeState,
 * which plays the clip with its sound or queues the request while another clip runs. The per-frame
 * gateUpdate carries out the queued request, stops a partly opened gate at its fraction and pauses
 * the animation at the end. Apart from this per-gate data, a shared pool keeps preloaded door
 * models and clips in memory until they are freed by name or flushed.
 */
#include "level/entities/gates.h"

#include <cstring>
#include <strings.h>

#include "game/combat/volumes.h"
#include "game/hooks/hooks.h"
#include "game/main/gameentity.h"
#include "game/main/setup.h"
#include "level/entities/gament.h"
#include "level/entities/models.h"
#include "render/resources/anim.h"
#include "render/resources/database.h"
#include "render/resources/model.h"
#include "render/scene/mtxlink.h"
#include "render/world/worldcontext.h"
#include "script/core/script.h"
#include "script/core/scriptargs.h"
#include "script/se/enumeration.h"
#include "shell/core/blocklist.h"
#include "shell/core/bytes.h"
#include "shell/core/memory.h"
#include "shell/core/str.h"
#include "shell/file/file.h"
#include "world/anim/animcache.h"
#include "world/anim/animeval.h"
#include "world/anim/animnode.h"
#include "world/anim/animator.h"
#include "world/entity/entity.h"
#include "world/entity/entityclass.h"

namespace {

// Size of the name buffers with the terminator, so a model name can have at most 259 characters.
const int kNameSize = 260;
// Used as the rate for loading the clips and, with either sign, as the speed of a gate moving to a
// fraction.
const float kFrameRate = 30.0f;
const uint32_t kPreloadCount = 10;
const uint32_t kPreloadGrowth = 5;

// One named pair of sounds: open goes to the entity's default sound slot, close to the gate's own
// closeSound, both from the same bank.
struct GateSound {
  const char* name;
  const char* bank;
  const char* open;
  const char* close;
};

// Gates keep pointers to these rows, and getSound answers the name as spelt here, whatever case
// the script used.
const GateSound kSounds[] = {
    {"stone01", "Misc", "StoneGateOpen", "StoneGateClose"},
    {"LevCage", "Misc", "LeverCage_Down", "LeverCage_Up"},
    {"chain01", "miscRome", "ExitGate", "ExitGate"},
    {"draw01", "miscRome", "DrawbridgeDown", "DrawbridgeDown"},
    {"draw02", "miscRome", "DrawbridgeDown", "DrawbridgeDown"},
    {"wood01", "miscRome", "SpawnWoodenGateOpenClose", "SpawnWoodenGateOpenClose"},
    {"exit01", "miscRome", "ExitGate", "ExitGate"},
    {"spawn01", "miscRome", "SpawnGate", "SpawnGate"},
    {"metal01", "miscRome", "SmallMetalGate", "SmallMetalGate"},
    {"metal02", "miscRome", "BigMetalGrillGate2", "ExitGate"},
    {"metal03", "miscRome", "BigMetalGrillGate", "BigMetalGrillGate"},
    {"crate01", "miscRome", "SpawnChimney", "SpawnChimney"},
    {"draw03", "miscOrvel2", "HellBridgeDown", "HellBridgeUp"},
    {"A51", "miscOrvel2", "A5_DoorOpen", "A5_DoorOpen"},
    {"A5Small", "miscOrvel2", "A5SmallDoorOpen", "A5SmallDoorOpen"},
    {"Doggy", "miscOrvel2", "Dogdoor", "Dogdoor"},
    {"FBladeG2", "miscOrvel2", "Floorblades", "Floorblades"},
    {"Orvel2G2", "miscOrvel2", "G2SegGateOpen", "G2SegGateClose"},
    {"CityCD3", "miscCity", "CD3_Gate_Up", "CD3_Gate_Down"},
    {"CityChamp", "miscCity", "Champ_Sliding_Door_Up", "Champ_Sliding_Door_Up"},
    {"City02", "miscCity", "Gate02_Down", "Gate02_Down"},
    {"CityTC06", "miscCity", "TC06Doors_Open", "TC06Doors_Close"},
    {"CitySpear", "miscCity", "Spearfence_Open", "Spearfence_Open"},
    {"CitySlide", "miscCity", "sliding_doorUp", "sliding_doorUp"},
    {"CityArms", "miscCity", "Arms", "Arms"},
    {"CityWalk", "miscCity", "Retractapath", "Retractapath"},
    {"SwpFlrBld", "miscSwamp", "FloorBlades", "FloorBlades"},
    {"SwpG08", "miscSwamp", "G08_gate_Open", "G08_gate_Open"},
    {"SwpJaws", "miscSwamp", "JawsDoor_Open", "JawsDoor_Open"},
    {"SwpSA2D", "miscSwamp", "SA2d_bone_gate_Open", "SA2d_bone_gate_Open"},
    {"SwpSA5", "miscSwamp", "SA5_exit_Open", "SA5_exit_Open"},
    {"SwpTeeth", "miscSwamp", "teethDoorS_Open", "teethDoorS_Close"},
    {"SwpPad", "miscSwamp", "PressurePad", "PressurePad"},
    {"CvBeach", "miscCave", "BeachGate", "BeachGate"},
    {"CvCA1A", "miscCave", "CA1A_gate_Close", "CA1A_gate_Close"},
    {"CvCB2", "miscCave", "CB2_door_Open", "CB2_door_Close"},
    {"CvCD1", "miscCave", "CD1_Octodoor_Open", "CD1_Octodoor_Open"},
    {"CvBld", "miscCave", "Edgeblades", "Edgeblades"},
    {"CvSpk", "miscCave", "Floorspikes", "Floorspikes"},
    {"CvCnt", "miscCave", "Counter_gate_Open", "Counter_gate_Open"},
    {"GrBld", "miscGrotto", "Edgeblades", "Edgeblades"},
    {"GrG08", "miscGrotto", "G08_gate", "G08_gate"},
    {"GrSwBrd", "miscGrotto", "SwingBridge", "SwingBridge"},
    {"GrTeeth", "miscGrotto", "teethDoor", "teethDoor"},
    {"GrSpk", "miscGrotto", "Floorspikes", "Floorspikes"},
};
static_assert(sizeof kSounds / sizeof kSounds[0] == 45, "the gate sound table has 45 rows");

struct GateData {
  // Set when a clip starts, not when it ends: a gate that is still swinging open already counts as
  // GATE_OPEN.
  int32_t state;
  // The state asked for while a clip was running; 0 when nothing waits. There is room for one
  // request, so a later one replaces it.
  int32_t pending;
  SoundSlot closeSound;
  const GateSound* soundSet;
  // Where to stop, as a part of the clip's length.
  float targetFraction;
  // 1 while the clip runs forwards to the target, 0 while it runs backwards.
  int32_t direction;
  // Model file without its extension, the stem to which endName adds the clip suffix.
  char model[kNameSize];
};

struct PreloadEntry {
  char model[kNameSize];
  HX_MODEL* instance;
  HX_ANIM* open;
  HX_ANIM* close;
};

struct GateState {
  bool registered;
  BLOCKLIST* pool;
  // Goes up and down with the entries in the pool.
  int32_t preloads;
};
GateState g_gate = {};

// The gatekeeper of this code: null for a null entity, for another kind and for a gate whose data
// could not be allocated. The functions below then do nothing or answer a default.
GateData* dataOf(EntityRec* e) {
  return e && GAMENT_kind(e) == GAMENT_KIND_GATE ? static_cast<GateData*>(GAME_ext(e)->classData) : nullptr;
}

AnimNode* rootNode(EntityRec* e) {
  HX_MODEL* m = GAME_ext(e)->model;
  return m && m->animator ? m->animator->root : nullptr;
}

// The node's next advance reaches its end; a node of no length counts as at
// its end (and so does a gate without an animation).
bool willEnd(AnimNode* node) {
  if (!node || !node->header || node->header->length <= 0.0f) return true;
  return ANM_nodeWillEnd(node) != 0;
}

// A model "iron" gives "iron_open" for GATE_OPEN and "iron_close" for any other state.
void endName(char* out, const GateData* d, int32_t state) {
  STR_printfN(out, kNameSize, "%s%s", d->model, state == GATE_OPEN ? "_open" : "_close");
}

void registerLight(EntityRec* e) {
  GameEntityExt* x = GAME_ext(e);
  // The flag keeps a model from being added twice, as gateInit and gateActivate both come here.
  if (!x->model || (x->gameFlags & GAMEFLAG_LIT)) return;
  GAMENT_worldCommand(HXW_ADD_LIGHT_OBJECT, x->model);
  x->gameFlags |= GAMEFLAG_LIT;
}

void withdrawLight(EntityRec* e) {
  GameEntityExt* x = GAME_ext(e);
  if (!(x->gameFlags & GAMEFLAG_LIT)) return;
  // The command names the model the entity has now, so this has to run while the model that was
  // added is still set.
  GAMENT_worldCommand(HXW_REMOVE_LIGHT_OBJECT, x->model);
  x->gameFlags &= ~GAMEFLAG_LIT;
}

void gateUpdate(EntityRec* e) {
  GateData* d = dataOf(e);
  GameEntityExt* x = GAME_ext(e);
  if (!d) return;
  GAMENT_testVisible(e);
  // While the animation runs, last frame's pose no longer holds.
  if (!(x->gameFlags & GAMEFLAG_ANIM_PAUSED)) x->gameFlags &= ~GAMEFLAG_POSE_VALID;
  AnimNode* node = rootNode(e);
  bool stopped = false;
  if (d->pending) {
    if (willEnd(node)) {
      const int32_t pending = d->pending;
      // Cleared before the call, because GATE_changeState may write the field itself.
      d->pending = 0;
      GATE_changeState(e, pending);
      // The change may have put another clip in place, so the old node pointer must not be used
      // further.
      node = rootNode(e);
    }
  } else if (!(x->gameFlags & GAMEFLAG_ANIM_PAUSED) && node) {
    if (d->state == GATE_OPENING_TO && node->header && node->header->length > 0.0f) {
      // With a fraction of 0.5 and a length of 60 the stop is at 30. Running forwards, a next time
      // of 31 would pass it, so the node is set to exactly 30.
      const float stop = d->targetFraction * node->header->length;
      const float next = ANM_nodeNextTime(node);
      if (d->direction == 1 ? next > stop : next < stop) {
        ANM_nodeSetTime(node, stop);
        // Keeps the model update below from advancing past the stop.
        ANM_nodePause(node);
        stopped = true;
      }
    }
    if (!stopped && willEnd(node)) stopped = true;
  }
  // Runs before the pause flag is set, so the last step of the movement still reaches the model.
  GAMENT_animModelUpdate(e);
  if (stopped) {
    // The node pause was for this one update. From now on the entity's flag holds the gate, and
    // that flag is the only one cleared when the gate is to move again.
    if (node && (node->flags & ANM_NF_PAUSED)) ANM_nodeResume(node);
    x->gameFlags |= GAMEFLAG_ANIM_PAUSED;
  }
}

void gateInit(EntityRec* e) {
  GameEntityExt* x = GAME_ext(e);
  // Zero filled, so a new gate has no pending request, no sound set and an empty model name.
  GateData* d = static_cast<GateData*>(MEM_alloc(sizeof(GateData), MEM_ZERO_FILL));
  if (!d) return;
  x->classData = d;
  d->closeSound.cue = -1;
  g_gameHooks.front.AUDIO_slotInit(&d->closeSound);
  x->action = gateUpdate;
  if (const char* file = SCRIPT_getStringField(e->script, "modelFile")) {
    STR_copyN(d->model, file, sizeof d->model);
    // The clip suffix is added straight to the stem, so the extension has to go first.
    FILE_stripExtension(d->model);
    char name[kNameSize];
    endName(name, d, GATE_OPEN);
    DB_loadNeededAni("door clip", name, 0, kFrameRate, 0);
    endName(name, d, GATE_CLOSED);
    DB_loadNeededAni("door clip", name, 0, kFrameRate, 0);
  }
  const char* initial = SCRIPT_getStringField(e->script, "initialState");
  // Comes after the model name and clips are there, since the end pose is built from them. The
  // script's word is "closed", unlike the "close" of the enumeration; other words leave the state
  // at 0.
  if (initial && std::strcmp(initial, "open") == 0) GATE_setState(e, GATE_OPEN);
  if (initial && std::strcmp(initial, "closed") == 0) GATE_setState(e, GATE_CLOSED);
  // The test door model is left out of the lit objects.
  if (x->model != MODELS_testDoor()) registerLight(e);
}

void gateFree(EntityRec* e) {
  GateData* d = dataOf(e);
  GameEntityExt* x = GAME_ext(e);
  if (d) {
    // The slot is part of the data block, so it is released before the memory.
    g_gameHooks.front.AUDIO_slotFree(&d->closeSound);
    MEM_free(d);
  }
  // From here on dataOf answers null for this entity.
  x->classData = nullptr;
  withdrawLight(e);
}

// A dormant gate gives up its place among the lit objects; gateActivate adds it again.
void gateDormant(EntityRec* e) { withdrawLight(e); }

void gateActivate(EntityRec* e) {
  GAME_ext(e)->action = gateUpdate;
  if (GAME_ext(e)->model != MODELS_testDoor()) registerLight(e);
}

int luaOpen(lua_State* L) {
  EntityRec* e = nullptr;
  SCRIPT_getArgs(L, "E", &e);
  // Goes the animated way: the clip and sound start now, or the request waits for the running
  // clip. An entity that is no gate is ignored by dataOf.
  GATE_changeState(e, GATE_OPEN);
  return 0;
}

int luaClose(lua_State* L) {
  EntityRec* e = nullptr;
  SCRIPT_getArgs(L, "E", &e);
  GATE_changeState(e, GATE_CLOSED);
  return 0;
}

void setSlot(SoundSlot* slot, const char* bank, const char* sound) {
  // The entity may have no default sound; the gate's closeSound is then still set.
  if (!slot) return;
  // A null bank means leave the bank alone, while a null sound is passed on and silences the slot.
  if (bank) g_gameHooks.front.AUDIO_slotSetBank(slot, bank);
  g_gameHooks.front.AUDIO_slotSetSound(slot, sound);
}

int luaSetSound(lua_State* L) {
  EntityRec* e = nullptr;
  const char* name = nullptr;
  SCRIPT_getArgs(L, "ES", &e, &name);
  GateData* d = dataOf(e);
  if (!d || !name) return 0;
  SoundSlot* open = GAME_ext(e)->defaultSound;
  d->soundSet = nullptr;
  // An empty name is a request of its own, not an unknown set, and is answered before the search
  // so that it is not reported.
  if (!name[0]) {
    // Silent: the banks stay.
    setSlot(open, nullptr, nullptr);
    setSlot(&d->closeSound, nullptr, nullptr);
    return 0;
  }
  for (const GateSound& row : kSounds) {
    if (strcasecmp(row.name, name) != 0) continue;
    d->soundSet = &row;
    setSlot(open, row.bank, row.open);
    setSlot(&d->closeSound, row.bank, row.close);
    return 0;
  }
  // A set spelt otherwise: named with the script's line; the gate keeps
  // the sounds it had.
  SCRIPT_reportOnceAtCaller(L, name, "gate", "setSound: \"%s\" is no gate sound; \"%s\" keeps the sounds it had", name,
                            ENTITY_getName(e));
  return 0;
}

int luaGetSound(lua_State* L) {
  EntityRec* e = nullptr;
  SCRIPT_getArgs(L, "E", &e);
  // GATE_soundName never answers null, so there is always a string to push; it is empty when no
  // set is chosen.
  lua_pushstring(L, GATE_soundName(e));
  return 1;
}

const ScriptLibEntry kMethods[] = {
    {"open", luaOpen}, {"close", luaClose}, {"setSound", luaSetSound}, {"getSound", luaGetSound}};

const SeCommandDef kCommands[] = {
    {"setState", "EI", GATE_cmdSetState, 0},
    {"changeState", "EI", GATE_cmdChangeState, 0},
};

EntityRec* cmdEntity(const SeArg* args, int32_t count) {
  return count > 0 ? static_cast<EntityRec*>(args[0].v.p) : nullptr;
}

// Creates the pool on first use, so a preload also works before the class is registered.
BLOCKLIST* pool() {
  if (!g_gate.pool)
    g_gate.pool = BLOCKLIST_createNamed(nullptr, kPreloadCount, sizeof(PreloadEntry), 0, kPreloadGrowth, 0,
                                        "GATE PRELOAD");
  return g_gate.pool;
}

int sameName(BLOCKLIST*, void* elem, void* user) {
  // Case is ignored, so "Iron" and "iron" share one preload.
  return strcasecmp(static_cast<PreloadEntry*>(elem)->model, static_cast<const char*>(user)) == 0;
}

PreloadEntry* findPreload(const char* model) {
  // Reads the field rather than calling pool(), so a mere search does not create one.
  if (!g_gate.pool || !model) return nullptr;
  return static_cast<PreloadEntry*>(BLOCKLIST_find(g_gate.pool, sameName, const_cast<char*>(model)));
}

void freeEntry(PreloadEntry* p) {
  if (p->instance) {
    // Read before the instance is released, as the pointer cannot be relied on afterwards.
    HX_MODEL* master = p->instance->masterModel;
    DB_releaseModel(p->instance);
    MODELS_releaseModelFully(master);
  }
  // The clip that bears the model's own name was asked for together with the instance, so it is
  // released with it.
  MODELS_releaseAnimFully(DB_findAni(p->model));
  MODELS_releaseAnimFully(p->open);
  MODELS_releaseAnimFully(p->close);
  std::memset(p, 0, sizeof *p);
  BLOCKLIST_free(g_gate.pool, p);
  g_gate.preloads--;
}

}  // namespace

void GATE_registerClass(EntityClassDef* cls) {
  if (!cls) return;
  cls->init = gateInit;
  cls->free = gateFree;
  cls->dormant = gateDormant;
  cls->activate = gateActivate;
  ENTITY_addMethods(cls, kMethods, static_cast<int>(sizeof kMethods / sizeof kMethods[0]));
  // The class callbacks are set on each call, but the enumeration and the commands are added only
  // once.
  if (g_gate.registered) return;
  g_gate.registered = true;
  const int32_t handle = SE_createEnum("gate", 3);
  SE_addEnumEntry(handle, "none", GATE_NONE);
  SE_addEnumEntry(handle, "open", GATE_OPEN);
  SE_addEnumEntry(handle, "close", GATE_CLOSED);
  SE_addCommands("gate.", static_cast<int32_t>(sizeof kCommands / sizeof kCommands[0]), kCommands);
  pool();
}

void GATE_shutdown() {
  // The entries go first, because freeEntry gives their blocks back to the pool that is destroyed
  // next.
  GAMENT_gateFlushPreloads();
  if (g_gate.pool) BLOCKLIST_destroy(g_gate.pool);
  g_gate = GateState();
}

// Forgets the state without releasing the pool or its entries; giving them back is the work of
// GATE_shutdown.
void GATE_clear() { g_gate = GateState(); }

int32_t GATE_state(EntityRec* gate) {
  GateData* d = dataOf(gate);
  // -1 marks an entity that is no gate, as 0 is the state of a gate that was never set.
  return d ? d->state : -1;
}
int32_t GATE_pending(EntityRec* gate) {
  GateData* d = dataOf(gate);
  return d ? d->pending : 0;
}
float GATE_targetFraction(EntityRec* gate) {
  GateData* d = dataOf(gate);
  return d ? d->targetFraction : 0.0f;
}
const char* GATE_soundName(EntityRec* gate) {
  GateData* d = dataOf(gate);
  return d && d->soundSet ? d->soundSet->name : "";
}

int32_t GATE_stateFunction(int32_t mode, EntityRec* e, int32_t pass, uint8_t* data, int32_t size) {
  GateData* d = dataOf(e);
  if (!d || !data) return 0;
  if (mode == GAMENT_STATE_SAVE) {
    // The size is answered in either pass, but the four bytes are written only in pass 1 and only
    // if they fit.
    if (pass == 1 && size >= 4) BYTES_putU32(data, static_cast<uint32_t>(d->state));
    return 4;
  }
  if (mode != GAMENT_STATE_RESTORE || size < 4) return 0;
  // Restored without clip or sound. GATE_setState accepts only open and closed; another saved
  // value leaves the gate as it is, and its 4 bytes still count as read.
  GATE_setState(e, static_cast<int32_t>(BYTES_getU32(data)));
  return 4;
}

// Puts the gate into an end position at once: the clip is set to its last moment and the pose is
// worked out here instead of in the next update. No sound is played.
void GATE_setState(EntityRec* e, int32_t state) {
  GateData* d = dataOf(e);
  if (!d || state == d->state || (state != GATE_OPEN && state != GATE_CLOSED)) return;
  GameEntityExt* x = GAME_ext(e);
  char name[kNameSize];
  endName(name, d, state);
  GAMENT_setAnim(e, name, 0);
  AnimNode* node = rootNode(e);
  if (node && node->header) ANM_nodeSetTime(node, node->header->length);
  x->gameFlags |= GAMEFLAG_POSE_CURRENT;
  if (x->model) {
    // Each step needs the one before: evaluate the tree, apply the result to the model, update the
    // links, and only then move the hit volumes.
    if (x->model->animator) ANM_evaluate(x->model->animator);
    MODEL_applyAnimation(x->model);
    HX_mtxLinkUpdate(MODEL_getRootLink(x->model));
  }
  if (x->hitVolumes) ECOLL_updateVolumes(e);
  x->gameFlags |= GAMEFLAG_POSE_VALID;
  d->state = state;
  x->gameFlags &= ~GAMEFLAG_ANIM_PAUSED;
}

// Starts the clip and sound for a new state if the running clip is at its end, otherwise stores
// the request for gateUpdate.
void GATE_changeState(EntityRec* e, int32_t state) {
  GateData* d = dataOf(e);
  if (!d) return;
  GameEntityExt* x = GAME_ext(e);
  if (state == d->state) {
    // Asking for the present state cancels what waits: on a gate that is opening, close and then
    // open leaves it opening.
    d->pending = 0;
  } else if (willEnd(rootNode(e))) {
    char name[kNameSize];
    if (state == GATE_OPEN) {
      endName(name, d, GATE_OPEN);
      GAMENT_setAnim(e, name, 0);
      GAMENT_playDefaultSound(e);
    } else if (state == GATE_CLOSED) {
      endName(name, d, GATE_CLOSED);
      GAMENT_setAnim(e, name, 0);
      // Played at the root matrix, so a gate without a model closes silently.
      if (MTX* at = GAMENT_matrix(e)) g_gameHooks.front.AUDIO_slotPlay3D(at, &d->closeSound);
    }
    d->state = state;
  } else {
    d->pending = state;
  }
  // Also needed for a stored request: a gate held part way has to move on to its end before
  // gateUpdate can carry the request out.
  x->gameFlags &= ~GAMEFLAG_ANIM_PAUSED;
}

void GATE_cmdSetState(const SeArg* args, int32_t count) {
  if (count >= 2) GATE_setState(cmdEntity(args, count), args[1].v.i);
}
void GATE_cmdChangeState(const SeArg* args, int32_t count) {
  if (count >= 2) GATE_changeState(cmdEntity(args, count), args[1].v.i);
}

void GAMENT_gateSetFraction(EntityRec* e, float fraction) {
  GateData* d = dataOf(e);
  if (!d) return;
  // A request left from before would otherwise take the gate away from its target.
  d->pending = 0;
  d->targetFraction = fraction;
  switch (d->state) {
    case GATE_OPEN:
      d->direction = 1;
      GATE_changeState(e, GATE_CLOSED);
      // Written after the call, which puts GATE_CLOSED there when it starts the clip.
      d->state = GATE_CLOSING_TO;
      break;
    case GATE_CLOSED:
      d->direction = 1;
      GATE_changeState(e, GATE_OPEN);
      d->state = GATE_OPENING_TO;
      break;
    case GATE_OPENING_TO:
    case GATE_CLOSING_TO: {
      GAME_ext(e)->gameFlags &= ~GAMEFLAG_ANIM_PAUSED;
      AnimNode* node = rootNode(e);
      if (!node) break;
      // An animation of no length stands at its end.
      const float length = node->header ? node->header->length : 0.0f;
      // Time 45 of 60 is 0.75. With a target of 0.5 the gate has gone too far and runs backwards
      // at -30; with a target of 0.9 it goes on forwards.
      const float at = length > 0.0f ? node->time / length : 1.0f;
      if (at < fraction) {
        ANM_nodeSetSpeed(node, kFrameRate);
        d->direction = 1;
      } else {
        ANM_nodeSetSpeed(node, -kFrameRate);
        d->direction = 0;
      }
      break;
    }
    default:
      break;
  }
}

void GAMENT_gatePreload(const char* model) {
  // Names that would not fit are refused, not cut, and a model already in the pool is not loaded
  // twice.
  if (!model || std::strlen(model) >= static_cast<size_t>(kNameSize) || findPreload(model) || !pool()) return;
  PreloadEntry* p = static_cast<PreloadEntry*>(BLOCKLIST_alloc(g_gate.pool));
  if (!p) return;
  std::memset(p, 0, sizeof *p);
  g_gate.preloads++;
  STR_copyN(p->model, model, sizeof p->model);
  // A failed load leaves null here, and freeEntry then skips the instance; the entry itself stays
  // in the pool and is counted.
  p->instance = IV_loadModelInstance(model, 1, model);
  char name[kNameSize];
  STR_printfN(name, sizeof name, "%s_open", model);
  if (DB_loadNeededAni("door clip", name, 0, kFrameRate, 1)) p->open = DB_getAni(name);
  STR_printfN(name, sizeof name, "%s_close", model);
  if (DB_loadNeededAni("door clip", name, 0, kFrameRate, 1)) p->close = DB_getAni(name);
}

void GAMENT_gateFreePreload(const char* model) {
  if (PreloadEntry* p = findPreload(model)) freeEntry(p);
}

void GAMENT_gateFlushPreloads() {
  while (g_gate.pool) {
    // Takes the first used entry each time; freeEntry gives it back to the pool, so the next one
    // moves up until none is left.
    PreloadEntry* p = static_cast<PreloadEntry*>(BLOCKLIST_getUsed(g_gate.pool, 0));
    if (!p) break;
    freeEntry(p);
  }
}

BLOCKLIST* GATE_preloadPool() { return g_gate.pool; }
int32_t GATE_preloadCount() { return g_gate.preloads; }
