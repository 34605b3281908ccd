/*
 * Gives animated models in the level a context action that the player can take. Registration
 * installs the class callbacks and script methods, and the methods fill a ContextData block per
 * entity with requirements, animation names and events. A touch is checked against those
 * requirements in CONTEXT_contact, which claims the model for the player;
 * HELPER_contextModelActivate then runs its script event. The flags word ties these steps
 * together: the in-use bit goes on when the event starts and off when the finished message
 * arrives, and touches in between are ignored. The block is looked up through dataOf, which yields
 * null for other entities.
 */
#include "level/helpers/contextmodels.h"

#include <cstdio>
#include <cstring>

#include "game/combat/contact.h"
#include "game/combat/volumes.h"
#include "game/hooks/hooks.h"
#include "game/main/gameentity.h"
#include "game/player/context.h"
#include "game/player/player.h"
#include "level/entities/eventname.h"
#include "level/entities/gament.h"
#include "level/entities/models.h"
#include "level/helpers/cameras.h"
#include "level/helpers/helper.h"
#include "render/resources/model.h"
#include "script/core/script.h"
#include "script/core/scriptargs.h"
#include "script/se/event.h"
#include "script/se/params.h"
#include "shell/core/debug.h"
#include "shell/core/memory.h"
#include "shell/core/rand.h"
#include "shell/msg/msg.h"
#include "world/anim/animator.h"
#include "world/anim/animeval.h"
#include "world/anim/animtree.h"
#include "world/collision/shapeset.h"
#include "world/anim/animnode.h"
#include "world/anim/animnotes.h"
#include "world/entity/entity.h"
#include "world/entity/entityclass.h"

namespace {

const float kDegrees = 0.017453292f;
const float kToDegrees = 57.295776f;
const int32_t kListPriority = 500;
const int32_t kCameraVars[] = {2, 1};  // a bone with either carries a camera
const uint32_t kAnimatorRootMotion = 0x10;

// The block hangs on the entity's classData slot and is released in contextFree together with its
// texts; the entity pointers are borrowed. It starts zero filled, so contextInit sets just the
// fields whose empty value is not 0: cameraBones and weaponLevel to -1, item to 11.
struct ContextData {
  uint32_t flags;
  int32_t action;
  float angle;
  char* entityAnim;
  char* entityReturnAnim;
  EntityRec* cameras[CONTEXT_CAMERAS];
  int32_t cameraBones[CONTEXT_CAMERAS];
  int32_t item;
  int32_t magic;
  int32_t weaponLevel;
  char* scriptEvent;
  char* activationEvent;
  EntityRec* activationEntity;
  uint32_t activationSerial;  // the activation entity is passed only while it is this one
  // Bone of the hit volume touched in the last accepted contact, or -1 when the touched shape maps
  // to no volume. Activation compares it with cameraBones to choose the camera.
  int32_t contactBone;
};

struct NamedValue {
  const char* name;
  int32_t value;
};
// Names and values must both stay unique, as the lookups return the first match. The row with
// value 11 must stay, because luaGetItem falls back to it and reads its name without a test.
const NamedValue kItems[] = {
    {"Nothing", 11},  {"Any weapon", 12},     {"Sword", 13},         {"Axe", 14},    {"Gauntlets", 15},
    {"Enhanced Sword", 16}, {"Enhanced Axe", 17}, {"Enhanced Gauntlets", 18}, {"Lever", 0}, {"Key1", 1},
    {"Key2", 2},      {"Key3", 3},            {"Special1", 4},       {"Special2", 5}, {"Special3", 6},
    {"Idol1", 7},     {"Idol2", 8},           {"Idol3", 9},
};
const NamedValue kMagic[] = {{"None", 0}, {"Herculean", 1}, {"Plutonian", 2}, {"Jovian", 3}};

// The comparison is exact, so "sword" does not find "Sword". A null or unknown name gives null,
// which the setters turn into their "nothing" value.
template <size_t N>
const NamedValue* byName(const NamedValue (&table)[N], const char* name) {
  for (const NamedValue& v : table)
    if (name && std::strcmp(v.name, name) == 0) return &v;
  return nullptr;
}
template <size_t N>
const NamedValue* byValue(const NamedValue (&table)[N], int32_t value) {
  for (const NamedValue& v : table)
    if (v.value == value) return &v;
  return nullptr;
}

// The class and the message have separate flags because shutdown takes back just the message: a
// later registration then declares the message again without setting up the class twice.
struct ContextState {
  bool registered;
  bool declared;
  int32_t lastHint;
};
ContextState g_ctx = {};

// The classData test also excludes a model whose block could not be allocated or is already freed,
// so a caller of dataOf needs one null check for all these cases.
bool isContext(EntityRec* e) { return e && e->cls && e->cls->typeCode == CONTEXT_TYPE_CODE && GAME_ext(e)->classData; }
ContextData* dataOf(EntityRec* e) { return isContext(e) ? static_cast<ContextData*>(GAME_ext(e)->classData) : nullptr; }

Animator* animatorOf(EntityRec* e) {
  HX_MODEL* m = GAME_ext(e)->model;
  return m ? m->animator : nullptr;
}

// The name without its extension, own copy.
char* withoutExtension(const char* name) {
  // The cut is at the last dot, so "door.open.anm" becomes "door.open", and a name without a dot
  // is copied whole. The caller owns the copy and frees it with MEM_free.
  char* copy = LEVEL_copyName(name);
  if (copy)
    if (char* dot = std::strrchr(copy, '.')) *dot = 0;
  return copy;
}

// --- The update -------------------------------------------------------------------------

void contextUpdate(EntityRec* e) {
  GameEntityExt* x = GAME_ext(e);
  Animator* animator = animatorOf(e);
  const bool absolute = (x->gameFlags & GAMEFLAG_MOVE_ABSOLUTE) != 0;
  // Without an animator, a root node, a model or either form of root motion, the common animated
  // model update does the whole job and the root link is left alone here.
  if (!animator || !animator->root || !x->model || (!absolute && !(animator->flags & kAnimatorRootMotion))) {
    GAMENT_animModelUpdate(e);
    return;
  }
  // Root motion: evaluated every frame, seen or not, and the root placed.
  GAMENT_testVisible(e);
  // Pausing stops the clock but not the evaluation, so a paused model still gets a valid pose for
  // the steps below.
  if (!(x->gameFlags & GAMEFLAG_ANIM_PAUSED)) ANM_advance(animator);
  ANM_evaluate(animator);
  x->gameFlags |= GAMEFLAG_POSE_VALID | GAMEFLAG_POSE_CURRENT;
  HX_MTXLINK* root = MODEL_getRootLink(x->model);
  const AnimBoneControl& c = animator->controls[0];
  MTX motion;
  ANM_composeMatrix(&motion, &c.position, &c.rotation, &c.scale);
  // An absolute animation gives the root's place outright. Otherwise the motion is combined with
  // the present local matrix, so the steps of successive frames add up; the product goes to a
  // temporary because root->local is one of its inputs.
  if (absolute) {
    root->local = motion;
  } else {
    MTX moved;
    MTX_multiply(&motion, &root->local, &moved);
    root->local = moved;
  }
  // The order matters: the pose is applied, then the links are updated from the root down, and
  // last the hit volumes, which would otherwise lag behind the bones.
  MODEL_applyAnimation(x->model);
  HX_mtxLinkUpdate(root);
  if (x->hitVolumes) ECOLL_updateVolumes(e);
}

// --- Class callbacks ------------------------------------------------------------------------

void findCameras(EntityRec* e, ContextData* d) {
  Animator* animator = animatorOf(e);
  AnimNode* node = animator ? animator->root : nullptr;
  if (!node || !node->header) return;
  const AnimHeader* h = node->header;
  int32_t tracks = 0, found = 0;
  // The walk ends at the second camera bone, which keeps both arrays inside their CONTEXT_CAMERAS
  // slots.
  for (int32_t bone = 0; bone < h->boneCount && tracks < CONTEXT_CAMERAS; ++bone) {
    bool camera = false;
    for (int32_t id : kCameraVars) camera = camera || ANM_nodeFindVar(node, bone, id) >= 0;
    if (!camera) continue;
    char name[ENTITY_NAME_CHARS * 2];
    // A camera helper is found by the model's name and the bone's name joined: model "Lever1" with
    // bone "Cam" looks for "Lever1_Cam". The search is made here, at init, so the helper must
    // exist by then.
    std::snprintf(name, sizeof name, "%s_%s", e->name, h->names[bone]);
    EntityRec* helper = ENTITY_findGlobal(name);
    d->cameraBones[tracks++] = bone;
    if (helper) d->cameras[found++] = helper;
  }
  if (found < tracks) DEBUG_abortPrintf("Could not find camera for context model '%s'\n", e->name);
}

void contextInit(EntityRec* e) {
  GameEntityExt* x = GAME_ext(e);
  auto* d = static_cast<ContextData*>(MEM_alloc(sizeof(ContextData), MEM_ZERO_FILL));
  x->classData = d;
  // Without the block neither the touch callback nor the update is installed here, and isContext
  // answers false for the entity.
  if (!d) return;
  x->touched = CONTEXT_contact;
  x->action = contextUpdate;
  ENTITY_setPriority(e, kListPriority);
  for (int32_t& b : d->cameraBones) b = -1;
  d->item = CONTEXT_ITEM_NOTHING;
  findCameras(e, d);
  d->weaponLevel = -1;
  d->flags = CONTEXT_USABLE;
}

// Clearing classData makes dataOf answer null from here on, so a late script call or finished
// message finds no freed block. Clearing touched keeps the collision from calling CONTEXT_contact.
void contextFree(EntityRec* e) {
  ContextData* d = dataOf(e);
  if (!d) return;
  MEM_free(d->entityAnim);
  MEM_free(d->entityReturnAnim);
  LEVEL_dropEventName(&d->scriptEvent);
  LEVEL_dropEventName(&d->activationEvent);
  MEM_free(d);
  GAME_ext(e)->classData = nullptr;
  GAME_ext(e)->touched = nullptr;
}

void contextActivate(EntityRec* e) { GAME_ext(e)->action = contextUpdate; }

// --- Methods ---------------------------------------------------------------------------------

EntityRec* selfOf(lua_State* L) {
  EntityRec* e = nullptr;
  SCRIPT_getArgs(L, "E", &e);
  return e;
}

// The model and a second argument of the letter.
template <typename T>
ContextData* args2(lua_State* L, const char* format, T* value) {
  // The format must name the model first and then a letter that fits T, as the values are written
  // through these two addresses in that order.
  EntityRec* e = nullptr;
  SCRIPT_getArgs(L, format, &e, value);
  return dataOf(e);
}

int luaSetActive(lua_State* L) {
  EntityRec* e = nullptr;
  int32_t on = 0;
  SCRIPT_getArgs(L, "Ei", &e, &on);
  CONTEXT_setActive(e, on);
  return 0;
}
int luaGetActive(lua_State* L) {
  ContextData* d = dataOf(selfOf(L));
  HELPER_pushTruth(L, d && (d->flags & CONTEXT_USABLE));
  return 1;
}
int luaSetAction(lua_State* L) {
  const char* name = nullptr;
  if (ContextData* d = args2(L, "ES", &name)) {
    const ContextActionRow* row = PLAYER_contextActionByName(name);
    // An unknown action name is stored as action 0 rather than refused.
    d->action = row ? row->id : 0;
  }
  return 0;
}
int luaGetAction(lua_State* L) {
  ContextData* d = dataOf(selfOf(L));
  if (!d) return 0;
  // An id that is no longer in the action table is reset to 0 for good, not just for this answer.
  // The table must hold a row for 0, since the name is read straight from it.
  if (!PLAYER_contextActionById(d->action)) d->action = 0;
  lua_pushstring(L, PLAYER_contextActionById(d->action)->name);
  return 1;
}
int luaSetAngle(lua_State* L) {
  float degrees = 0.0f;
  // Scripts speak in degrees and the block holds radians: 90 is stored as about 1.5708, and
  // luaGetAngle turns it back.
  if (ContextData* d = args2(L, "Ef", &degrees)) d->angle = degrees * kDegrees;
  return 0;
}
int luaGetAngle(lua_State* L) {
  ContextData* d = dataOf(selfOf(L));
  lua_pushnumber(L, d ? d->angle * kToDegrees : 0.0f);
  return 1;
}
int luaSetWeaponLevel(lua_State* L) {
  int32_t level = 0;
  if (ContextData* d = args2(L, "EI", &level)) d->weaponLevel = level;
  return 0;
}
int luaGetWeaponLevel(lua_State* L) {
  ContextData* d = dataOf(selfOf(L));
  lua_pushnumber(L, d ? d->weaponLevel : 0);
  return 1;
}
int setAnimName(lua_State* L, char* ContextData::*slot) {
  const char* name = nullptr;
  if (ContextData* d = args2(L, "ES", &name)) {
    // The old copy is freed first, so repeated calls do not pile up names.
    MEM_free(d->*slot);
    d->*slot = withoutExtension(name);
  }
  return 0;
}
int luaSetEntityAnim(lua_State* L) { return setAnimName(L, &ContextData::entityAnim); }
int luaSetEntityReturnAnim(lua_State* L) { return setAnimName(L, &ContextData::entityReturnAnim); }
int pushText(lua_State* L, char* ContextData::*slot) {
  ContextData* d = dataOf(selfOf(L));
  HELPER_pushName(L, d ? d->*slot : nullptr);
  return 1;
}
int luaGetEntityAnim(lua_State* L) { return pushText(L, &ContextData::entityAnim); }
int luaGetEntityReturnAnim(lua_State* L) { return pushText(L, &ContextData::entityReturnAnim); }
int luaGetScriptEvent(lua_State* L) { return pushText(L, &ContextData::scriptEvent); }
int luaGetActivationEvent(lua_State* L) { return pushText(L, &ContextData::activationEvent); }
int setEvent(lua_State* L, char* ContextData::*slot) {
  const char* name = nullptr;
  if (ContextData* d = args2(L, "ES", &name)) LEVEL_setEventName(&(d->*slot), name);
  return 0;
}
int luaSetScriptEvent(lua_State* L) { return setEvent(L, &ContextData::scriptEvent); }
int luaSetActivationEvent(lua_State* L) { return setEvent(L, &ContextData::activationEvent); }

void pushEntity(lua_State* L, EntityRec* e) {
  // lua_getref pushes the value itself when the reference is valid, so nil is pushed just for a
  // null entity, one without a script object, or a dead reference; one value is pushed either way.
  if (e && e->script > 0 && lua_getref(L, e->script)) return;
  lua_pushnil(L);
}
int luaSetCamera(lua_State* L) {
  EntityRec* camera = nullptr;
  // Slot 0 is the default camera. Its bone entry is not changed, so a contact on the bone of the
  // second slot still selects that slot's camera.
  if (ContextData* d = args2(L, "EE", &camera)) d->cameras[0] = camera;
  return 0;
}
int luaGetCamera(lua_State* L) {
  ContextData* d = dataOf(selfOf(L));
  pushEntity(L, d ? d->cameras[0] : nullptr);
  return 1;
}
int luaSetActivationEntity(lua_State* L) {
  EntityRec* entity = nullptr;
  if (ContextData* d = args2(L, "EE", &entity)) {
    d->activationEntity = entity;
    d->activationSerial = entity ? entity->serial : 0;
  }
  return 0;
}
// The pointer alone is not enough, because the entity may be gone and its memory in use by
// another; the serial taken when it was set tells the two apart.
bool activationEntityLive(const ContextData* d) {
  return d->activationEntity && ENTITY_isSameEntity(d->activationEntity, d->activationSerial);
}
int luaGetActivationEntity(lua_State* L) {
  ContextData* d = dataOf(selfOf(L));
  pushEntity(L, d && activationEntityLive(d) ? d->activationEntity : nullptr);
  return 1;
}
int luaSetItem(lua_State* L) {
  const char* name = nullptr;
  if (ContextData* d = args2(L, "ES", &name)) {
    const NamedValue* v = byName(kItems, name);
    d->item = v ? v->value : CONTEXT_ITEM_NOTHING;
  }
  return 0;
}
int luaGetItem(lua_State* L) {
  ContextData* d = dataOf(selfOf(L));
  if (!d) return 0;
  // As with the action, an unknown value is corrected in the block itself before the name is read.
  if (!byValue(kItems, d->item)) d->item = CONTEXT_ITEM_NOTHING;
  lua_pushstring(L, byValue(kItems, d->item)->name);
  return 1;
}
int luaSetMagic(lua_State* L) {
  const char* name = nullptr;
  if (ContextData* d = args2(L, "ES", &name)) {
    const NamedValue* v = byName(kMagic, name);
    d->magic = v ? v->value : 0;
  }
  return 0;
}
int luaGetMagic(lua_State* L) {
  ContextData* d = dataOf(selfOf(L));
  if (!d) return 0;
  if (!byValue(kMagic, d->magic)) d->magic = 0;
  lua_pushstring(L, byValue(kMagic, d->magic)->name);
  return 1;
}
int luaSetJumpToEvent(lua_State* L) {
  EntityRec* e = nullptr;
  int32_t on = 0;
  SCRIPT_getArgs(L, "Ei", &e, &on);
  if (isContext(e)) ENTITY_setStateByName(e, "jumptoevent", on ? 1 : 0);
  return 0;
}
int luaGetJumpToEvent(lua_State* L) {
  EntityRec* e = selfOf(L);
  HELPER_pushTruth(L, isContext(e) && ENTITY_getStateByName(e, "jumptoevent"));
  return 1;
}
SoundSlot* soundOf(EntityRec* e) { return isContext(e) ? GAME_ext(e)->defaultSound : nullptr; }
int luaGetSoundBank(lua_State* L) {
  SoundSlot* s = soundOf(selfOf(L));
  HELPER_pushName(L, s ? g_gameHooks.front.AUDIO_bankName(s) : nullptr);
  return 1;
}
int luaGetSoundFX(lua_State* L) {
  SoundSlot* s = soundOf(selfOf(L));
  HELPER_pushName(L, s ? s->soundName : nullptr);
  return 1;
}
int luaSetSoundFrame(lua_State* L) {
  EntityRec* e = nullptr;
  int32_t frame = 0;
  SCRIPT_getArgs(L, "EI", &e, &frame);
  if (SoundSlot* s = soundOf(e)) s->key = frame;
  return 0;
}
int luaGetSoundFrame(lua_State* L) {
  SoundSlot* s = soundOf(selfOf(L));
  lua_pushnumber(L, s ? s->key : 0);
  return 1;
}

// setSoundBank and setSoundFX share SCRIPT_returnZero instead of a function of their own here,
// while their getters read the entity's default sound slot.
const ScriptLibEntry kMethods[] = {
    {"setActive", luaSetActive},
    {"getActive", luaGetActive},
    {"setAction", luaSetAction},
    {"getAction", luaGetAction},
    {"setAngle", luaSetAngle},
    {"getAngle", luaGetAngle},
    {"setWeaponLevel", luaSetWeaponLevel},
    {"getWeaponLevel", luaGetWeaponLevel},
    {"setEntityAnim", luaSetEntityAnim},
    {"getEntityAnim", luaGetEntityAnim},
    {"setEntityReturnAnim", luaSetEntityReturnAnim},
    {"getEntityReturnAnim", luaGetEntityReturnAnim},
    {"setCamera", luaSetCamera},
    {"getCamera", luaGetCamera},
    {"setItem", luaSetItem},
    {"getItem", luaGetItem},
    {"setMagic", luaSetMagic},
    {"getMagic", luaGetMagic},
    {"setScriptEvent", luaSetScriptEvent},
    {"getScriptEvent", luaGetScriptEvent},
    {"setJumpToEvent", luaSetJumpToEvent},
    {"getJumpToEvent", luaGetJumpToEvent},
    {"setActivationEvent", luaSetActivationEvent},
    {"getActivationEvent", luaGetActivationEvent},
    {"setActivationEntity", luaSetActivationEntity},
    {"getActivationEntity", luaGetActivationEntity},
    {"setSoundBank", SCRIPT_returnZero},
    {"setSoundFX", SCRIPT_returnZero},
    {"getSoundBank", luaGetSoundBank},
    {"getSoundFX", luaGetSoundFX},
    {"setSoundFrame", luaSetSoundFrame},
    {"getSoundFrame", luaGetSoundFrame},
};

// --- Contact --------------------------------------------------------------------------------

int32_t pick(const int32_t* choices, uint32_t count) { return choices[RAND_next() % count]; }

// The hint for a failed item requirement.
int32_t itemHint(int32_t item) {
  // An item with several hints gets one at random: the lever (0) one of four, Key1 (1) one of
  // five. The three idols have one fixed hint each, and other items answer 0.
  static const int32_t kLever[] = {0x128, 0x129, 0x12A, 0x12B};
  static const int32_t kKey[] = {0x121, 0x123, 0x124, 0x12C, 0x128};
  switch (item) {
    case 0: return pick(kLever, 4);
    case 1: return pick(kKey, 5);
    case 7: return 0x132;
    case 8: return 0x130;
    case 9: return 0x12F;
    default: return 0;
  }
}

void hud(EntityRec* player, int32_t action, int32_t show) {
  MSG_send("HUD_SET_CONTEXT", static_cast<void*>(player), action, show);
}

int onFinished(MsgHandle, MsgHandlerHandle, MsgWord* args) {
  EntityRec* model = static_cast<EntityRec*>(MSG_argPtr(args, 0));
  ContextData* d = dataOf(model);
  if (!d) return 0;
  // The model can be touched again from here on, unless the event left the state "inactive" on;
  // then it is marked used up and contacts are refused.
  d->flags &= ~CONTEXT_IN_USE;
  if (ENTITY_getStateByName(model, "inactive")) d->flags |= CONTEXT_USED_UP;
  return 0;
}

EntityClassDef* classOf(const char* name, const char* base) {
  EntityClassDef* cls = ENTITY_findClass(name);
  return cls ? cls : ENTITY_registerClass(name, base);
}

}  // namespace

void CONTEXT_contact(const EcollTouch* touch) {
  EntityRec* model = touch && touch->found ? touch->found->owner : nullptr;
  EntityRec* player = touch && touch->query ? touch->query->owner : nullptr;
  ContextData* d = dataOf(model);
  if (!d || !player) return;
  // A touch counts just with the usable bit on and both others off: flags 1 pass, while 3 (in use)
  // and 5 (used up) stop here.
  if (!(d->flags & CONTEXT_USABLE) || (d->flags & (CONTEXT_IN_USE | CONTEXT_USED_UP))) return;
  if (!PLAYER_canUseContext(player)) return;
  // The weapon test comes first and alone, as it is the one failure that stores a hint. The later
  // tests just send the prompt message with 0.
  if (!PLAYER_contextWeaponOk(player, d->item)) {
    g_ctx.lastHint = itemHint(d->item);
    hud(player, d->action, 0);
    return;
  }
  if (!PLAYER_contextLevelOk(player, d->item, d->weaponLevel) || !PLAYER_contextMagicOk(player, d->magic) ||
      !PLAYER_contextItemOk(player, d->action)) {
    hud(player, d->action, 0);
    return;
  }
  HitVolumeSet* set = touch->found;
  // Shape ids start at 1 and volumes at 0, so shape 3 belongs to volume 2. A missing shape or a
  // number outside the set leaves the bone at -1.
  const int32_t volume = touch->shape ? touch->shape->id - 1 : -1;
  d->contactBone = volume >= 0 && volume < set->count ? set->volumes[volume].bone : -1;
  hud(player, d->action, 1);
  PLAYER_claimContext(player, model);
}

int32_t HELPER_contextModelAction(EntityRec* model) {
  ContextData* d = dataOf(model);
  return d ? d->action : 0;
}

void CONTEXT_setActive(EntityRec* model, int32_t on) {
  // One bit changes and the others stay, so making a model active again does not revive one that
  // is used up.
  if (ContextData* d = dataOf(model)) d->flags = on ? (d->flags | CONTEXT_USABLE) : (d->flags & ~CONTEXT_USABLE);
}

uint32_t CONTEXT_flags(EntityRec* model) {
  ContextData* d = dataOf(model);
  return d ? d->flags : 0;
}

int32_t CONTEXT_lastHint() { return g_ctx.lastHint; }

void HELPER_contextModelActivate(EntityRec* model, EntityRec* player) {
  ContextData* d = dataOf(model);
  if (!d || !player) return;
  // The animators here keep no link bone, so no link is passed.
  MTX* link = nullptr;
  Animator* own = animatorOf(model);
  // The camera of the contact bone, else the first.
  EntityRec* camera = d->cameras[0];
  for (int32_t i = 0; i < CONTEXT_CAMERAS; ++i)
    if (d->cameras[i] && d->cameraBones[i] == d->contactBone) camera = d->cameras[i];
  // The event takes its arguments by position, so the order and the count of nine must match what
  // the model's script event expects. An activation entity that has since gone is passed as null.
  const SeArg args[9] = {
      SE_argPointer('E', player),
      SE_argPointer('E', camera),
      SE_argPointer('E', model),
      SE_argPointer('M', link),
      SE_argInt(d->action),
      SE_argText(d->entityAnim),
      SE_argText(d->entityReturnAnim),
      SE_argText(d->activationEvent),
      SE_argPointer('E', activationEntityLive(d) ? d->activationEntity : nullptr),
  };
  // The in-use bit is set just when the event did start. Otherwise no finished message would come
  // to clear it, and the model would stay blocked.
  if (SE_runEvent(d->scriptEvent, args, 9) >= 0) d->flags |= CONTEXT_IN_USE;
  SoundSlot* sound = GAME_ext(model)->defaultSound;
  if (!sound || !g_gameHooks.front.AUDIO_bankName(sound)) return;
  AnimNode* node = own ? own->root : nullptr;
  // Key 0 plays the sound on this call. Another key, say 12, plays it if the root animation node
  // crosses time 12.
  if (sound->key == 0 || (node && ANM_nodeCrossesTime(node, static_cast<float>(sound->key))))
    g_gameHooks.level.GAMENT_playDefaultSound(model);
}

int32_t CONTEXT_stateFunction(int32_t mode, EntityRec* model, int32_t pass, uint8_t* data, int32_t size) {
  ContextData* d = dataOf(model);
  if (!d || !data) return 0;
  if (mode == CONTEXT_STATE_SAVE) {
    if (pass == 1 && size >= CONTEXT_STATE_BYTES) {
      // The low half holds the size 4. A model both usable and used up gives 0x00030004, stored as
      // the bytes 04 00 03 00.
      uint32_t word = CONTEXT_STATE_BYTES;
      if (d->flags & CONTEXT_USABLE) word |= 1u << 16;
      if ((d->flags & CONTEXT_USED_UP) || ENTITY_getStateByName(model, "inactive")) word |= 1u << 17;
      for (int i = 0; i < 4; ++i) data[i] = static_cast<uint8_t>(word >> (8 * i));
    }
    return CONTEXT_STATE_BYTES;
  }
  // Both bits live in the third byte, so three bytes are the least that can be restored.
  if (mode != CONTEXT_STATE_RESTORE || size < 3) return 0;
  const uint8_t bits = data[2];
  // The in-use bit is kept as it is, since the saved word does not carry it.
  d->flags = (d->flags & ~(CONTEXT_USABLE | CONTEXT_USED_UP)) | ((bits & 1) ? CONTEXT_USABLE : 0) |
             ((bits & 2) ? CONTEXT_USED_UP : 0);
  return size < CONTEXT_STATE_BYTES ? size : CONTEXT_STATE_BYTES;
}

void HELPER_registerContextModels() {
  if (!g_ctx.declared) {
    g_ctx.declared = true;
    if (!MSG_find(CONTEXT_FINISHED))
      MSG_declare(CONTEXT_FINISHED, nullptr, MSG_SIGNATURE(MSG_PARAM_POINTER, 0, 0, 0), MSG_IMMEDIATE);
    MSG_addHandler(onFinished, CONTEXT_FINISHED, MSG_HANDLER_RAW);
  }
  if (g_ctx.registered) return;
  EntityClassDef* cls = classOf("ContextModelClass", "CollidableModelClass");
  // The registered flag is still off at this point, so a later call tries again if the class could
  // not be made.
  if (!cls) return;
  g_ctx.registered = true;
  cls->typeCode = CONTEXT_TYPE_CODE;
  cls->init = contextInit;
  cls->free = contextFree;
  cls->activate = contextActivate;
  cls->dormant = GAMENT_animModelDormant;
  ENTITY_addState(cls, "inactive");
  ENTITY_addState(cls, "jumptoevent");
  ENTITY_addMethods(cls, kMethods, static_cast<int>(sizeof kMethods / sizeof kMethods[0]));
}

void HELPER_shutdownContextModels() {
  if (!g_ctx.declared) return;
  g_ctx.declared = false;
  MSG_removeHandler(onFinished, CONTEXT_FINISHED);
  MSG_undeclare(CONTEXT_FINISHED);
}

// Forgets the flags and the last hint without touching the message system, so
// HELPER_shutdownContextModels has to come first if the handler is to be removed.
void HELPER_clearContextModels() { g_ctx = ContextState(); }
