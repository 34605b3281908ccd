// The game's scripted-event commands, enumerations, globals, location hooks
// and preloaded scripts.
#include "game/main/secommands.h"

#include <cstring>

#include "game/anim/animtable.h"
#include "game/combat/volumes.h"
#include "game/combat/worldcoll.h"
#include "game/hooks/hooks.h"
#include "game/main/gameentity.h"
#include "game/main/gamestate.h"
#include "game/main/settings.h"
#include "game/main/setup.h"
#include "game/player/playercmds.h"
#include "game/player/update.h"
#include "render/resources/model.h"
#include "render/scene/mtxlink.h"
#include "script/se/enumeration.h"
#include "script/se/event.h"
#include "script/se/globals.h"
#include "script/se/process.h"
#include "script/se/selib.h"
#include "shell/core/debug.h"
#include "shell/msg/msg.h"
#include "shell/sys/appinfo.h"
#include "world/anim/animator.h"
#include "world/anim/animnode.h"
#include "world/anim/animtree.h"
#include "world/camera/camera.h"
#include "world/entity/entity.h"
#include "world/entity/entityclass.h"
#include "world/loc/location.h"

// Connects event scripts to the game: IV_registerSeCommands hands the command table, the
// enumerations and two globals to the script library, which then calls the handlers with an
// argument array. A handler reads its arguments by position, sorts the entity by kind or physical
// list, and acts on it directly, through g_gameHooks or by message. Commands that wait set a
// script result and run again, and some keep one pointer in the process's scratch block between
// calls. Two location hooks end a location's processes and unload its events, while g_se holds the
// lightning state and whether those hooks are installed.
float IV_hxFeedback = 0.0f;

namespace {

constexpr float kPi = 3.14159265f;
// Scripts give durations in seconds and the animation and camera calls take frames, so 0.5 becomes
// 15.
constexpr float kFramesPerSecond = 30.0f;

// Class kinds (the class's type code).
enum : int32_t {
  // kindOf answers 0 for an entity without a class, which matches none of these kinds.
  KIND_PLAYER = 1,
  KIND_ENEMY = 2,
  KIND_BOSS = 3,
  KIND_TRIGGER = 5,
  KIND_SPAWNER = 6,
  KIND_CONTEXT_MODEL = 11,
  KIND_SEGMENT_SWITCH = 14,
};
// Physical lists.
enum : int32_t { LIST_HELPERS = 0, LIST_GAME_ENTITIES = 1 };
// Spawner sub-kinds that the activation switch knows.
enum : int32_t { SPAWNER_POINT = 5, SPAWNER_MANAGER = 7 };
// The Fetter enemy type and its resource group.
enum : int32_t { ENEMY_TYPE_FETTER = 12 };
// The game location flag of a location block.
constexpr uint32_t kGameLocation = 0x2;
// The helper flags word's activation bit.
constexpr uint32_t kHelperActive = 0x20;
// Animator flags: root-bone delta mode, and every root-bone control bit.
constexpr uint32_t kAnimRootDelta = 0x10;
// 0x17 is 0x10 plus 0x07, so it contains kAnimRootDelta. entity.skeletonRelative therefore also
// changes the bit that entity.moveAbsolute controls, and the later of the two commands decides it.
constexpr uint32_t kAnimRootControl = 0x17;

// State that outlives a single command call. IV_seCommandsClear sets it all back to zero.
struct SeGameState {
  // The two lightning bolts' swap flag and reset state.
  int32_t lightningSwapped;
  // Set together with lightningSwapped and equal to it after every swap: 1 after an odd number of
  // swaps, 0 after an even number.
  int32_t lightningReset;
  int32_t hooksAdded;
};
SeGameState g_se;

// The letter of the argument is not tested here. The signature in IV_seCommands is what promises
// an entity at this position, and the result may still be null.
EntityRec* entityArg(const SeArg& a) { return static_cast<EntityRec*>(a.v.p); }
int32_t kindOf(const EntityRec* e) { return e && e->cls ? e->cls->typeCode : 0; }
// A missing entity or class must give -1 and not 0, because 0 is the helpers' list.
int32_t listOf(const EntityRec* e) { return e && e->cls ? e->cls->physicalIndex : -1; }
bool isGameEntity(const EntityRec* e) { return listOf(e) == LIST_GAME_ENTITIES; }
// Only entities of the game list are read through GAME_ext, so the list is tested first. Null,
// helpers and entities without a model all give null.
HX_MODEL* modelOf(EntityRec* e) { return isGameEntity(e) ? GAME_ext(e)->model : nullptr; }
// Accepts null, since the tests of modelOf and listOf carry through. A result that is not null
// proves that the entity is a game entity with a model, which lets callers use GAME_ext without
// testing again.
Animator* animatorOf(EntityRec* e) {
  HX_MODEL* model = modelOf(e);
  return model ? model->animator : nullptr;
}

// The running process's first scratch word, null without a scratch block.
void** scratchWord() {
  // The scratch size must hold a whole pointer before the block is used as one. cam.Store,
  // deathScreen and spm.waitFinished share this same word, so within one process they must not
  // overlap.
  if (SE_getScratchSize() < sizeof(void*)) return nullptr;
  return static_cast<void**>(SE_getProcessScratch());
}

// Changes only the given bits and leaves the others of the word as they are.
void setBit(uint32_t* word, uint32_t bit, bool on) { *word = on ? (*word | bit) : (*word & ~bit); }

// A game entity moved by script: its link, its collision and its owners are
// told.
void gameEntityMoved(EntityRec* e) {
  // The caller must have checked that the entity has a model, because its root link is used here
  // without a test. The matrix has to be written before this call, so that the link update and the
  // collision reset work from the new place.
  g_gameHooks.level.GAMENT_reset(e);
  HX_mtxLinkUpdate(MODEL_getRootLink(GAME_ext(e)->model));
  ECOLL_resetWorldCollision(e);
}

// A helper's own matrix, or for a segment switch with an attached object that
// object's matrix.
MTX* helperMatrix(EntityRec* e) {
  const GameLevelHooks& level = g_gameHooks.level;
  // Writing to the attached object's matrix is what makes a script move the object and not just
  // its switch. Without an attached object the switch is treated like any other helper.
  if (kindOf(e) == KIND_SEGMENT_SWITCH)
    if (MTX* attached = level.HELPER_attachedMatrix(e)) return attached;
  return level.HELPER_getMatrix(e);
}

void helperMoved(EntityRec* e) {
  // The link to update is the entity's transform; a helper without one needs no update.
  if (e->transform) HX_mtxLinkUpdate(e->transform);
}

// --- Placement and actions ---------------------------------------------------

void setMatrix(const SeArg* args, int32_t) {
  // Replaces the whole matrix, rotation and position. Game entities take it in their model's root
  // link and helpers in the matrix that helperMatrix picks; a missing entity, matrix or model
  // leaves everything unchanged.
  EntityRec* e = entityArg(args[0]);
  const MTX* m = static_cast<const MTX*>(args[1].v.p);
  if (!e || !m) return;
  if (isGameEntity(e)) {
    HX_MODEL* model = GAME_ext(e)->model;
    if (!model) return;
    MODEL_getRootLink(model)->local = *m;
    // The player also keeps a facing it turns towards. It is set from row 1 of the new matrix,
    // turned by half a circle, as otherwise the target would still be that of the old placement.
    if (kindOf(e) == KIND_PLAYER) {
      VEC3 forward = {m->m[1][0], m->m[1][1], m->m[1][2]};
      GAME_ext(e)->targetFacing = IV_vectorYaw(&forward) + kPi;
    }
    gameEntityMoved(e);
  } else if (listOf(e) == LIST_HELPERS) {
    MTX* own = helperMatrix(e);
    if (!own) return;
    *own = *m;
    helperMoved(e);
  } else {
    DEBUG_ABORT("Invalid entity type\n");
  }
}

void setPos(const SeArg* args, int32_t) {
  // Writes only row 3, the translation, so the rotation stays. For that reason the player's target
  // facing is not touched here, unlike in setMatrix.
  EntityRec* e = entityArg(args[0]);
  const VEC3* v = static_cast<const VEC3*>(args[1].v.p);
  if (!e || !v) return;
  if (isGameEntity(e)) {
    HX_MODEL* model = GAME_ext(e)->model;
    if (!model) return;
    MTX& m = MODEL_getRootLink(model)->local;
    m.m[3][0] = v->x;
    m.m[3][1] = v->y;
    m.m[3][2] = v->z;
    gameEntityMoved(e);
  } else if (listOf(e) == LIST_HELPERS) {
    MTX* own = helperMatrix(e);
    if (!own) return;
    own->m[3][0] = v->x;
    own->m[3][1] = v->y;
    own->m[3][2] = v->z;
    helperMoved(e);
  } else {
    DEBUG_ABORT("Invalid entity type\n");
  }
}

void setAction(const SeArg* args, int32_t) {
  EntityRec* e = entityArg(args[0]);
  // Entities of other kinds are passed over without a report.
  if (e && kindOf(e) == KIND_PLAYER) PLAYER_playAction(e, args[1].v.i);
}

// --- Animation ---------------------------------------------------------------

void animPlay(const SeArg* args, int32_t) {
  EntityRec* e = entityArg(args[0]);
  if (!e || !args[1].v.s || !isGameEntity(e)) return;
  // The speed can be set only after the animation has started, because it belongs to the new root
  // node. When the animation is refused, the speed of the running one stays.
  if (!g_gameHooks.level.GAMENT_setAnim(e, args[1].v.s)) return;
  Animator* animator = animatorOf(e);
  if (animator && animator->root) ANM_nodeSetSpeed(animator->root, kFramesPerSecond);
}

void animPause(const SeArg* args, int32_t) {
  // Needs no test of its own for a null entity: animatorOf gives null for it.
  Animator* animator = animatorOf(entityArg(args[0]));
  if (!animator) return;
  if (args[1].v.i) ANM_pauseAll(animator);
  else ANM_resumeAll(animator);
}

void animMorph(const SeArg* args, int32_t) {
  // Blends from the running animation to a named one over args[2] seconds. The new node becomes
  // the root, the old root is chained to it, and a blend operation on the new node fades the old
  // one out. With no old root the new node simply plays.
  EntityRec* e = entityArg(args[0]);
  Animator* animator = animatorOf(e);
  if (!animator || !args[1].v.s) return;
  // The new node is made before the old root is detached, so an unknown name leaves the running
  // animation in place.
  AnimNode* node = ANIMTAB_instanceByName(args[1].v.s);
  if (!node) return;
  // The old root is taken off and kept, because it has to be chained behind the new node for the
  // blend.
  AnimNode* old = ANM_detachRoot(animator);
  ANM_setRootNode(animator, node);
  if (old) {
    ANM_chainAppend(animator, node, old);
    // The node's first operation is reused when it has one, and a new one is added only when the
    // list is empty. ANM_opInit then sets it up as a blend, so it must come before the weights and
    // the callback.
    AnimOp* op = node->ops;
    if (!op) {
      op = ANM_allocOp();
      if (op) ANM_nodeAddOp(node, op);
    }
    if (op) {
      ANM_opInit(op, ANM_OP_BLEND);
      // The old animation's weight ramps from 1 to 0; at the end the old node
      // goes.
      ANM_opSetBlend(node, op, 0, 1.0f, 0.0f, args[2].v.f * kFramesPerSecond);
      ANM_opSetCallback(op, ANIMTAB_blendDone, e);
    }
  }
  // The volumes belong to the animation being played, so they are built for the new node whether
  // or not there was an old one to blend from.
  ECOLL_buildVolumes(e, node);
}

void animWipe(const SeArg* args, int32_t) {
  EntityRec* e = entityArg(args[0]);
  if (animatorOf(e)) ANIMTAB_clearBlends(e);
}

void animForceToEnd(const SeArg* args, int32_t) {
  EntityRec* e = entityArg(args[0]);
  Animator* animator = animatorOf(e);
  if (!animator) return;
  // Moves only the root node's time, and only when it has a header, since the length is read from
  // there.
  if (AnimNode* root = animator->root)
    if (root->header) ANM_nodeSetTime(root, root->header->length);
  // The pose worked out for the earlier time no longer fits, so its valid mark is dropped. The
  // animator found above already proves that this is a game entity.
  GAME_ext(e)->gameFlags &= ~GAMEFLAG_POSE_VALID;
}

// --- Cameras -----------------------------------------------------------------

// A target kept by cam.Store lives in the storing process's first scratch
// word; when the target is forgotten every such word holding it is cleared,
// so a later restore finds nothing instead of a freed target.
int forgetInProcess(int32_t handle, void* target) {
  SeProcess* p = SE_getProcess(handle);
  // Runs for each process, not just the current one, so the scratch block is taken from the
  // process record and not through scratchWord.
  if (p && p->scratch && SE_getScratchSize() >= sizeof(void*)) {
    void** word = static_cast<void**>(p->scratch);
    // Words with another content stay. The marker 1 that deathScreen puts there is not the address
    // of a target and is left alone.
    if (*word == target) *word = nullptr;
  }
  return 0;
}

// Installed as the camera's forget hook by IV_registerSeCommands and taken out by
// IV_removeSeHooks. Stored targets are protected only between those two calls.
void forgetStoredTarget(CameraTarget* target) { SE_forEachProcess(forgetInProcess, target); }

void camStore(const SeArg*, int32_t) {
  void** word = scratchWord();
  // Works on the first camera of the list, as the restore, cut and move commands do. A second
  // store in the same process overwrites the first, so stores do not nest.
  Camera* camera = CAM_getList();
  if (word && camera) *word = camera->target;
}

// Empties the word as it reads it, so each store can be restored once. A second restore gets null
// and leaves the camera as it is.
CameraTarget* takeStored() {
  void** word = scratchWord();
  if (!word) return nullptr;
  auto* target = static_cast<CameraTarget*>(*word);
  *word = nullptr;
  return target;
}

void camRestoreMove(const SeArg* args, int32_t) {
  // The stored target is taken before the camera is looked up, so it is used up even when there is
  // no camera.
  CameraTarget* target = takeStored();
  Camera* camera = CAM_getList();
  if (target && camera) CAM_blendTo(camera, target, args[0].v.f * kFramesPerSecond);
}

void camRestoreCut(const SeArg*, int32_t) {
  CameraTarget* target = takeStored();
  Camera* camera = CAM_getList();
  if (target && camera) CAM_cutTo(camera, target);
}

CameraTarget* cameraTargetOf(Camera* camera, EntityRec* e) {
  // The camera's own targetOf function turns an entity into a target. Without a camera, an entity
  // or that function the answer is null, and camCut and camMove then do nothing.
  return camera && e && camera->targetOf ? camera->targetOf(e) : nullptr;
}

void camCut(const SeArg* args, int32_t) {
  Camera* camera = CAM_getList();
  if (CameraTarget* target = cameraTargetOf(camera, entityArg(args[0]))) CAM_cutTo(camera, target);
}

void camMove(const SeArg* args, int32_t) {
  Camera* camera = CAM_getList();
  if (CameraTarget* target = cameraTargetOf(camera, entityArg(args[0])))
    CAM_blendTo(camera, target, args[1].v.f * kFramesPerSecond);
}

// --- Enemies -----------------------------------------------------------------

void enemyBomb(const SeArg*, int32_t) { g_gameHooks.enemies.ENEMY_bomb(IV_getPlayer(), nullptr); }

int killGroupMember(EntityRec* member, void* killer) {
  // Bosses are not killed by this, as their kind differs. The list is tested before GAME_ext is
  // read, and members already dead are skipped so that they are not killed twice.
  if (kindOf(member) == KIND_ENEMY && isGameEntity(member) && !(GAME_ext(member)->gameFlags & GAMEFLAG_DEAD))
    g_gameHooks.enemies.ENEMY_killBy(member, static_cast<EntityRec*>(killer));
  return 0;
}

void enemyKillAllInGroup(const SeArg* args, int32_t) {
  EntityRec* group = entityArg(args[0]);
  if (!group) return;
  SeArg player;
  SE_getGlobal("player", &player);
  // The player global counts as the killer only when its letter says it holds an entity.
  // addGameGlobals starts it as a null entity, so the killer can be null.
  g_gameHooks.level.HELPER_groupForEach(group, killGroupMember, player.letter == 'E' ? player.v.p : nullptr);
}

// --- Entities ----------------------------------------------------------------

void moveAbsolute(const SeArg* args, int32_t) {
  EntityRec* e = entityArg(args[0]);
  if (!e || !isGameEntity(e)) return;
  GameEntityExt* ext = GAME_ext(e);
  // Only bit 0 of the argument counts: 3 switches absolute movement on and 2 switches it off.
  setBit(&ext->gameFlags, GAMEFLAG_MOVE_ABSOLUTE, args[1].v.i & 1);
  // The animator's delta mode is the opposite of absolute movement, so the two are changed
  // together. An entity without an animator still keeps the game flag.
  if (Animator* animator = animatorOf(e)) {
    if (ext->gameFlags & GAMEFLAG_MOVE_ABSOLUTE) ANM_clearFlags(animator, kAnimRootDelta);
    else ANM_setFlags(animator, kAnimRootDelta);
  }
}

void skeletonRelative(const SeArg* args, int32_t) {
  Animator* animator = animatorOf(entityArg(args[0]));
  if (!animator) return;
  if (args[1].v.i) ANM_setFlags(animator, kAnimRootControl);
  else ANM_clearFlags(animator, kAnimRootControl);
}

void setHelperActive(EntityRec* e, int32_t on) {
  // Helpers that have no flags word are skipped.
  if (uint32_t* flags = g_gameHooks.level.HELPER_flagsWord(e)) setBit(flags, kHelperActive, on);
}

// Sends the switch to whichever system keeps the activation of this kind: a data call for enemies,
// bosses and context models, a flag bit for triggers and point spawners, the manager's own call
// for spawner managers, and a script variable for segment switches.
void setActive(const SeArg* args, int32_t) {
  EntityRec* e = entityArg(args[0]);
  if (!e) return;
  // Reduced to 0 or 1, so that 5 reaches the receivers as 1 and a segment switch gets exactly 1.0.
  const int32_t on = args[1].v.i != 0;
  switch (kindOf(e)) {
    case KIND_ENEMY:
    case KIND_BOSS:
      g_gameHooks.enemies.ENEMY_setDataActive(e, on);
      break;
    case KIND_CONTEXT_MODEL:
      g_gameHooks.level.GAMENT_setDataActive(e, on);
      break;
    case KIND_TRIGGER:
      setHelperActive(e, on);
      break;
    case KIND_SPAWNER:
      switch (g_gameHooks.level.HELPER_spawnerKind(e)) {
        case SPAWNER_POINT:
          setHelperActive(e, on);
          break;
        case SPAWNER_MANAGER:
          g_gameHooks.level.SPM_setActive(e, on);
          break;
        default:
          DEBUG_ABORT("Unknown spawner type!\n");
      }
      break;
    // A segment switch keeps its state in a variable named "active", so this builds the arguments
    // of the Lua set command by hand: entity, name, value. Letters and values must agree, as in a
    // call from a script.
    case KIND_SEGMENT_SWITCH: {
      SeArg set[3];
      set[0].letter = 'E';
      set[0].v.p = e;
      set[1].letter = 'S';
      set[1].v.s = "active";
      set[2].letter = 'F';
      set[2].v.f = static_cast<float>(on);
      SE_cmdLuaSet(set, 3);
      break;
    }
    // Known kinds that have nothing to switch. They are listed so that only a kind unknown here,
    // including 0 for an entity without a class, reaches the abort.
    case 1:
    case 4:
    case 7:
    case 8:
    case 9:
    case 10:
    case 12:
      break;
    default:
      DEBUG_ABORT("Unknown entity type!\n");
  }
}

void setCollide(const SeArg* args, int32_t) {
  EntityRec* e = entityArg(args[0]);
  if (!e || !isGameEntity(e)) return;
  const int32_t kind = kindOf(e);
  if (kind != KIND_PLAYER && kind != KIND_ENEMY && kind != KIND_BOSS && kind != KIND_CONTEXT_MODEL) return;
  // The flag means the opposite of the argument: 0 sets GAMEFLAG_INTANGIBLE and any other value
  // clears it.
  setBit(&GAME_ext(e)->gameFlags, GAMEFLAG_INTANGIBLE, !args[1].v.i);
  // Done only when collision comes back, because the entity may have moved while it was intangible
  // and its old collision state need not fit its place.
  if (args[1].v.i) ECOLL_resetWorldCollision(e);
}

void entityPause(const SeArg* args, int32_t) {
  if (EntityRec* e = entityArg(args[0])) MSG_send(ET_HIJACK, static_cast<void*>(e));
}

void entityUnpause(const SeArg* args, int32_t) {
  if (EntityRec* e = entityArg(args[0])) MSG_send(ET_RELEASE, static_cast<void*>(e));
}

void playSound(const SeArg* args, int32_t) {
  EntityRec* e = entityArg(args[0]);
  if (!e) return;
  if (isGameEntity(e)) g_gameHooks.level.GAMENT_playDefaultSound(e);
  else if (listOf(e) == LIST_HELPERS) g_gameHooks.level.HELPER_playSound(e);
  else DEBUG_ABORT("Unknown entity type!\n");
}

void stopSound(const SeArg* args, int32_t) {
  EntityRec* e = entityArg(args[0]);
  if (!e) return;
  void* slot;
  if (isGameEntity(e)) slot = GAME_ext(e)->defaultSound;
  else if (listOf(e) == LIST_HELPERS) slot = g_gameHooks.level.HELPER_soundSlot(e);
  else DEBUG_ABORT("Unknown entity type!\n");
  if (slot) g_gameHooks.front.AUDIO_slotStop(slot);
}

void eventStopped(const SeArg* args, int32_t) {
  EntityRec* e = entityArg(args[0]);
  if (e && kindOf(e) == KIND_SEGMENT_SWITCH) g_gameHooks.level.HELPER_setEventStopped(e, 1);
}

void modifyTime(const SeArg* args, int32_t) {
  EntityRec* e = entityArg(args[0]);
  if (!e || !isGameEntity(e)) return;
  GameEntityExt* ext = GAME_ext(e);
  // The factor is stored even when args[1] is 0; GAMEFLAG_OWN_TIME tells whether the entity has
  // its own time.
  ext->timeFactor = args[2].v.f;
  setBit(&ext->gameFlags, GAMEFLAG_OWN_TIME, args[1].v.i);
}

void entityHide(const SeArg* args, int32_t) {
  if (EntityRec* e = entityArg(args[0])) g_gameHooks.front.UTIL_entityShow(e, 0);
}

void entityUnhide(const SeArg* args, int32_t) {
  if (EntityRec* e = entityArg(args[0])) g_gameHooks.front.UTIL_entityShow(e, 1);
}

// A player is never removed from play by a script: its kill is the player's
// death, which leads to the death event, Die and the checkpoint.
void entityKill(const SeArg* args, int32_t) {
  EntityRec* e = entityArg(args[0]);
  if (!e) return;
  if (kindOf(e) == KIND_PLAYER && isGameEntity(e)) PLAYER_kill(e);
  else MSG_send(ET_KILL, static_cast<void*>(e));
}

void spmWaitFinished(const SeArg* args, int32_t) {
  EntityRec* manager = entityArg(args[0]);
  if (!manager) return;
  // While the manager runs, the repeat result makes the script call this command again, which is
  // how it waits. A null manager returns above with no wait.
  if (g_gameHooks.level.SPM_isRunning(manager)) {
    SE_setResult(SE_RESULT_REPEAT);
    return;
  }
  // Leaves the shared scratch word empty for the next command of this process that uses it.
  if (void** word = scratchWord()) *word = nullptr;
}

// --- Renderer, text and interface --------------------------------------------

void hxFeedback(const SeArg* args, int32_t) { IV_hxFeedback = args[0].v.f; }

void textColour(const SeArg* args, int32_t) {
  g_gameHooks.ui.TEXT_setColour(args[0].v.f, args[1].v.f, args[2].v.f, args[3].v.f);
}

void textFont(const SeArg* args, int32_t) { g_gameHooks.ui.TEXT_setFont(g_gameHooks.ui.FONT_find(args[0].v.i)); }

void textBoxValues(const SeArg* args, int32_t) {
  g_gameHooks.ui.TEXT_setBoxValues(args[0].v.f, args[1].v.f, args[2].v.f, args[3].v.f);
}

void textBorderColour(const SeArg* args, int32_t) {
  g_gameHooks.ui.TEXT_setBorderColour(args[0].v.f, args[1].v.f, args[2].v.f, args[3].v.f);
}

// The string tables' texts are data: every '%' is doubled so that the print,
// which reads its text as a format, shows it as it stands.
constexpr int32_t kRenderChars = 1024;

void textRender(const SeArg* args, int32_t) {
  // An id without a text prints nothing.
  const char16_t* text = g_gameHooks.ui.LANG_getString(args[0].v.i);
  if (!text) return;
  char16_t escaped[kRenderChars];
  int32_t n = 0;
  // One character can take two places, so the loop stops two short of the end. At n = 1021 a '%'
  // fills 1021 and 1022, and the closing zero still fits at 1023; longer texts are cut.
  for (const char16_t* c = text; *c && n < kRenderChars - 2; ++c) {
    escaped[n++] = *c;
    if (*c == u'%') escaped[n++] = u'%';
  }
  escaped[n] = 0;
  // Maps script coordinates from -1 to 1 onto 640 by 480 with y pointing up: (0, 0) is (320, 240),
  // (-1, 1) is (0, 0) and (1, -1) is (640, 480).
  g_gameHooks.ui.TEXT_print(320.0f + 320.0f * args[1].v.f, 240.0f - 240.0f * args[2].v.f, escaped);
}

void fetterKillAll(const SeArg*, int32_t) {
  EntityList* helpers = nullptr;
  EntityList* entities = nullptr;
  g_gameHooks.level.IV_getEntityLists(&helpers, &entities);
  if (!entities) return;
  // The null start finds the first match, and passing the last match back in continues the search
  // after it.
  for (EntityRec* e = ENTITY_findByName(entities, nullptr, "FetterClass"); e;
       e = ENTITY_findByName(entities, e, "FetterClass"))
    MSG_send(ET_KILL, static_cast<void*>(e));
}

void fetterFlush(const SeArg*, int32_t) { g_gameHooks.enemies.ENEMY_flushTypeGroup(ENEMY_TYPE_FETTER, 0); }

void feedbackRun(const SeArg* args, int32_t) { g_gameHooks.ui.FEEDBACK_run(args[0].v.i, nullptr, nullptr); }

void feedbackRunName(const SeArg* args, int32_t) {
  if (args[0].v.s) g_gameHooks.ui.FEEDBACK_runFile(args[0].v.s);
}

// A screen no one has is named: the change the script waits on (the end of
// a level) would otherwise never come, without a word.
void uiGotoScreen(const SeArg* args, int32_t) {
  const char* name = args[0].v.s;
  // The screen change is tried first and only its failure is reported. The name "NULL" fails
  // without a report.
  if (name && !g_gameHooks.ui.UI_gotoScreen(name) && std::strcmp(name, "NULL") != 0)
    SE_reportAtCommand("ui.gotoScreen: there is no screen \"%s\"; the command does nothing", name);
}

void uiCallOverlay(const SeArg* args, int32_t) {
  const char* name = args[0].v.s;
  if (!name) return;
  // The two help panels exist only in the English texts: the current
  // language decides (one chosen on the language screen counts at once).
  const bool help = std::strcmp(name, "helpLock") == 0 || std::strcmp(name, "helpHold") == 0;
  // Only the two help panels depend on the language: with language 2 helpLock is not shown, while
  // an overlay with another name is. The command's second argument, an integer, is not read.
  const int32_t language = SYS_getLanguage();
  if (help && language != 0 && language != 5) return;
  g_gameHooks.ui.UI_showOverlay(name, nullptr, 0);
}

void particleStatus(const SeArg* args, int32_t) {
  if (!args[0].v.s) return;
  if (void* group = g_gameHooks.fx.PART_findGroup(args[0].v.s)) g_gameHooks.fx.PART_setGroupStatus(group, args[1].v.i);
}

// Swaps the two bolts' end points and toggles between the fast and the slow
// speed.
void lightningSwap(const char* a, const char* b) {
  const GameFxHooks& fx = g_gameHooks.fx;
  void* boltA = a ? fx.LIGHTNING_find(a) : nullptr;
  void* boltB = b ? fx.LIGHTNING_find(b) : nullptr;
  // Both bolts must exist before anything changes, so that the flags in g_se never count a swap
  // that did not happen.
  if (!boltA || !boltB) return;
  fx.LIGHTNING_swapEnds(boltA, boltB);
  // The speed is chosen from the flag before it is toggled. The first swap finds 0, sets speed
  // 0.15 and leaves both flags at 1; the second finds 1, sets 0.05 and leaves both at 0.
  const float speed = g_se.lightningSwapped ? 0.05f : 0.15f;
  g_se.lightningReset = g_se.lightningSwapped ? 0 : 1;
  g_se.lightningSwapped = !g_se.lightningSwapped;
  fx.LIGHTNING_setSpeed(boltA, speed);
  fx.LIGHTNING_setSpeed(boltB, speed);
}

void lightningSwapCmd(const SeArg* args, int32_t) { lightningSwap(args[0].v.s, args[1].v.s); }

void lightningResetCmd(const SeArg* args, int32_t) {
  // Swaps only when an odd number of swaps has been made, which brings the ends back to where they
  // started. Otherwise a reset changes nothing.
  if (g_se.lightningReset == 1) lightningSwap(args[0].v.s, args[1].v.s);
}

void saveAutoload(const SeArg*, int32_t) { g_gameHooks.front.UTIL_autoLoad(); }
void saveAutosave(const SeArg*, int32_t) { g_gameHooks.front.UTIL_autoSave(0); }
void saveAutoSavePause(const SeArg* args, int32_t) { g_gameHooks.front.UTIL_autoSave(args[0].v.i); }

// The first call shows the death screen; later calls wait for its choice:
// 1 goes on next frame, 2 ends the process.
void deathScreen(const SeArg*, int32_t) {
  void** word = scratchWord();
  // An empty word marks the first call and the stored 1 is just a marker, not an address. A target
  // left there by cam.Store would look like that marker, so the word must be empty when this
  // command starts.
  if (word && !*word) {
    g_gameHooks.ui.UI_gotoScreen("die");
    *word = reinterpret_cast<void*>(1);
    SE_setResult(SE_RESULT_REPEAT);
    return;
  }
  // The word is emptied on both final answers, so a later deathScreen in the same process shows
  // the screen again. Until there is a choice the command repeats.
  switch (g_gameHooks.front.SCREEN_getDieResult()) {
    case 1:
      if (word) *word = nullptr;
      SE_setResult(SE_RESULT_YIELD);
      break;
    case 2:
      if (word) *word = nullptr;
      SE_setResult(SE_RESULT_END);
      break;
    default:
      SE_setResult(SE_RESULT_REPEAT);
  }
}

// --- Rows of other areas, reached through their hook slots ------------------

#define IV_SE_FORWARD(record, slot) \
  void slot##Row(const SeArg* args, int32_t count) { g_gameHooks.record.slot(args, count); }

// Each wrapper looks up its slot when the command runs, not when the table is built. The table can
// therefore be constant, and a hook replaced later takes effect. The name gains "Row":
// ENEMY_cmdKill is reached through ENEMY_cmdKillRow.
IV_SE_FORWARD(enemies, ENEMY_cmdFreezeAll)
IV_SE_FORWARD(enemies, ENEMY_cmdUnfreezeAll)
IV_SE_FORWARD(enemies, ENEMY_cmdKill)
IV_SE_FORWARD(enemies, ENEMY_cmdMoribund)
IV_SE_FORWARD(enemies, ENEMY_cmdCalcDifficulty)
IV_SE_FORWARD(enemies, ENEMY_cmdFlush)
IV_SE_FORWARD(enemies, ENEMY_cmdKillAll)
IV_SE_FORWARD(enemies, ENEMY_cmdBixHack)
IV_SE_FORWARD(enemies, ENEMY_cmdSetDeathCullNumbers)
IV_SE_FORWARD(enemies, ENEMY_cmdSetDeathCullType)
IV_SE_FORWARD(enemies, ENEMY_cmdSetDeathCullTime)
IV_SE_FORWARD(enemies, ENEMY_cmdSetDeathCullDistance)
IV_SE_FORWARD(enemies, ENEMY_cmdCullAllDead)
IV_SE_FORWARD(enemies, ENEMY_cmdCullDead)
IV_SE_FORWARD(enemies, ENEMY_cmdSetAutoCleanUp)
IV_SE_FORWARD(enemies, ENEMY_cmdSetDeathOnScreenPurge)
IV_SE_FORWARD(enemies, ENEMY_cmdSetMaximumOnScreen)
IV_SE_FORWARD(enemies, ENEMY_cmdDeathRestoreDefaults)
IV_SE_FORWARD(enemies, ENEMY_cmdDeathSetCurrentAsDefault)
IV_SE_FORWARD(enemies, ENEMY_cmdRunKillingMove)
IV_SE_FORWARD(level, GAMENT_cmdFreeze)
IV_SE_FORWARD(level, GAMENT_cmdFreezeAll)
IV_SE_FORWARD(level, GAMENT_cmdUnfreeze)
IV_SE_FORWARD(level, GAMENT_cmdUnfreezeAll)
IV_SE_FORWARD(level, BRK_cmdState)
IV_SE_FORWARD(level, BRK_cmdIfBrokenGoto)
IV_SE_FORWARD(level, BRK_cmdIfNotBrokenGoto)
IV_SE_FORWARD(level, BRK_cmdIfIdleGoto)
IV_SE_FORWARD(level, BRK_cmdIfNotIdleGoto)
IV_SE_FORWARD(level, BRK_cmdInvincible)
IV_SE_FORWARD(level, BRK_cmdUnbreakable)
IV_SE_FORWARD(level, IV_cmdLoadCheckpoint)
IV_SE_FORWARD(level, IV_cmdIfNotCheckpointGoto)
IV_SE_FORWARD(ui, TEXT_cmdJustify)
IV_SE_FORWARD(ui, TEXT_cmdFrames)
IV_SE_FORWARD(ui, TEXT_cmdFade)
IV_SE_FORWARD(ui, TEXT_cmdScale)
IV_SE_FORWARD(ui, TEXT_cmdPurgeLast)
IV_SE_FORWARD(ui, TEXT_cmdPurgeAll)
IV_SE_FORWARD(ui, TEXT_cmdPurgeFirst)
IV_SE_FORWARD(ui, TEXT_cmdSetBorderState)
IV_SE_FORWARD(ui, TEXT_cmdSetBorderExtents)
IV_SE_FORWARD(ui, TEXT_cmdInitStates)
IV_SE_FORWARD(ui, TEXT_cmdWordWrap)
IV_SE_FORWARD(ui, TEXT_cmdSetBox)
IV_SE_FORWARD(front, UTIL_cmdIfNotAutoSaveGoto)

#undef IV_SE_FORWARD

// --- Registration --------------------------------------------------------------

struct EnumRow {
  const char* name;
  int32_t value;
};

// One enumeration to create. The capacity is given by hand while the count comes from the rows,
// and the capacity must not be the smaller of the two.
struct EnumDef {
  const char* name;
  int32_t capacity;
  const EnumRow* rows;
  int32_t count;
};

const EnumRow kParam[] = {{"int", 73},    {"float", 70},  {"pointer", 85}, {"string", 83},
                          {"entity", 69}, {"matrix", 77}, {"vector", 86}};
const EnumRow kFeedback[] = {
    {"rumble1", 1},           {"fadeToBlack", 2},
    {"fadeFromBlack", 3},     {"fadeToWhite", 4},
    {"fadeFromWhite", 5},     {"shakeHard", 6},
    {"shakeHardTwist", 7},    {"shakeSmall1", 8},
    {"shakeSmall2", 9},       {"frameOn", 10},
    {"frameOff", 11},         {"frameOnNow", 12},
    {"frameOffNow", 13},      {"fadeToBlackSlow", 14},
    {"fadeFromBlackSlow", 15}, {"clearFade", 16},
    {"killingmove_start", 17}, {"killingmove_end", 18},
    {"killingmove_returnSegment", 19}, {"killingmove_leaveSegment", 20},
    {"shakeNRumble", 21},     {"fadeToClear", 22},
    {"fadeToClearSlow", 23},
};
// Both spellings of the centre give the same value.
const EnumRow kJustify[] = {{"left", 0}, {"right", 1}, {"centre", 2}, {"center", 2}};
// The four names share the value 0, so text.font looks up the same font for each.
const EnumRow kFont[] = {{"standard", 0}, {"big", 0}, {"small", 0}, {"medium", 0}};
const EnumRow kText[] = {
    {"GLOBAL_PRESSSTART", 53},       {"GLOBAL_LOADING", 54},          {"GLOBAL_PAUSED", 55},
    {"GLOBAL_NOTFOUND", 60},         {"GLOBAL_RESUMEGAME", 64},       {"GLOBAL_RESTARTGAME", 117},
    {"GLOBAL_RESTARTSEGMENT", 118},  {"GLOBAL_SELECT", 161},          {"GLOBAL_BACK", 162},
    {"TITLES_RANK", 137},            {"TITLES_OPTIONS", 138},         {"TITLES_CHALSTATUS", 140},
    {"TITLES_RETDERORIZ", 141},      {"TITLES_STARTGAME", 142},       {"TITLES_SFXVOL", 143},
    {"TITLES_MUSVOL", 144},          {"TITLES_VIDEO", 145},           {"TITLES_AUDIO", 146},
    {"CHALLENGE_HINT", 134},         {"CHALLENGE_STATUS", 135},       {"CHALLENGE_COMPLETED", 136},
    {"CHALLENGE_DESCRIPTION", 148},  {"CHALLENGE_NOTTRIED", 149},     {"CHALLENGE_HINT1", 150},
    {"CHALLENGE_NOTFOUND", 152},     {"BIG_COMPLETE", 160},           {"LEVELTITLES_CITYTITANS", 127},
    {"LEVELTITLES_ISLETITANS", 128}, {"LEVELTITLES_DERORIZ", 129},    {"LEVELTITLES_EDGESWAMP", 130},
    {"LEVELTITLES_EDGEGROTTO", 132}, {"LEVELTITLES_ROME", 133},       {"LEVELTITLES_COLOSSEUM", 151},
    {"LEVELTITLES_ORVEL2", 153},     {"LEVELTITLES_ORVEL1", 154},     {"LEVELTITLES_PHOBOS1", 163},
    {"LEVELTITLES_ROME2", 164},      {"LEVELTITLES_DIEMOS1", 165},    {"LEVELTITLES_ENDGAME", 167},
    {"LEVELTITLES_STREETS", 168},    {"INTROMENU_FINALBATTLE", 186},
};
const EnumRow kBreak[] = {{"preIdle", 0}, {"idle", 1}, {"wobbling", 2}, {"breaking", 3}, {"broken", 4}};

#define IV_ENUM(name, capacity, rows) {name, capacity, rows, static_cast<int32_t>(sizeof rows / sizeof rows[0])}
// Only "text" has room to spare, with 41 rows for a capacity of 79. The others are exactly full,
// so adding a row to one of them means raising its capacity here as well.
const EnumDef kEnums[] = {
    IV_ENUM("param", 7, kParam),   IV_ENUM("feedback", 23, kFeedback), IV_ENUM("justify", 4, kJustify),
    IV_ENUM("font", 4, kFont),     IV_ENUM("text", 79, kText),         IV_ENUM("break", 5, kBreak),
};
#undef IV_ENUM

// Gives both globals their starting values: no player, and deathRestart 0. One argument record
// serves for both, so its letter is changed along with its value.
void addGameGlobals() {
  SeArg zero = {};
  zero.letter = 'E';
  zero.v.p = nullptr;
  SE_addGlobal("player", 'E', &zero);
  zero.letter = 'I';
  zero.v.i = 0;
  SE_addGlobal("deathRestart", 'I', &zero);
}

// Loads a script, runs it once as a global process, then ends it and unloads
// it.
void runOnce(int32_t count, const char* const* paths) {
  // The arrays are sized for the startup list, so count must not exceed IV_SE_STARTUP_COUNT.
  int32_t processes[IV_SE_STARTUP_COUNT];
  int32_t events[IV_SE_STARTUP_COUNT];
  for (int32_t i = 0; i < count; ++i) {
    events[i] = SE_loadEvent(paths[i]);
    // A script that failed to load gets process -1 and is not run. Its negative event number also
    // keeps it from being unloaded below.
    processes[i] = events[i] >= 0 ? SE_runEvent(paths[i], nullptr, 0) : -1;
    // The global mark must be set before the update, since killLocationProcess spares the
    // processes that carry it.
    if (SeProcess* p = SE_getProcess(processes[i])) p->flags |= SE_PROC_GLOBAL;
  }
  // All the scripts are started before this single update, so each has only this one to do its
  // work before the loop below ends it.
  SE_update();
  for (int32_t i = 0; i < count; ++i) {
    // A process that ended in the update may have had its record reused.
    SeProcess* p = SE_getProcess(processes[i]);
    // The event number shows whether the record still belongs to the script started above. Without
    // the comparison another script's process could be killed.
    if (p && p->event == events[i]) SE_killProcess(processes[i]);
    if (events[i] >= 0) SE_unloadEvent(paths[i]);
  }
}

struct LocationMatch {
  LocationBlock* block;
};

int killLocationProcess(int32_t handle, void* user) {
  SeProcess* p = SE_getProcess(handle);
  // Global processes survive, whatever their location, and so do those of other locations.
  if (p && !(p->flags & SE_PROC_GLOBAL) && p->location == static_cast<LocationMatch*>(user)->block) {
    // The process is marked as ended before it is killed, so the mark is already there while
    // SE_killProcess runs.
    p->flags |= SE_PROC_ENDED;
    SE_killProcess(handle);
  }
  return 0;
}

int unloadLocationEvent(const char* name, void* user) {
  const SeEvent* event = SE_getEvent(SE_findEvent(name));
  // Resident events stay loaded for the whole game, and events without the script flag are left
  // alone too. Only script events of this very location are unloaded.
  if (event && !(event->flags & SE_EVENT_RESIDENT) && (event->flags & SE_EVENT_SCRIPT) &&
      event->location == static_cast<LocationMatch*>(user)->block)
    SE_unloadEvent(name);
  return 0;
}

void killLocationProcesses(LocationBlock* block) {
  LocationMatch match = {block};
  SE_forEachProcess(killLocationProcess, &match);
}

}  // namespace

// Name, argument letters and handler of each command. Handlers read the argument union by position
// without testing the letters, so a signature and its handler must change together: "ESF" of
// anim.Morph is read as v.p, v.s and v.f. IV_SE_COMMAND_COUNT must equal the number of rows,
// because a shorter list would leave zeroed rows at the end.
const SeCommandDef IV_seCommands[IV_SE_COMMAND_COUNT] = {
    {"setMatrix", "EM", setMatrix, 0},
    {"setPos", "EV", setPos, 0},
    {"setAction", "EI", setAction, 0},
    {"anim.Play", "ES", animPlay, 0},
    {"anim.Pause", "EI", animPause, 0},
    {"anim.Morph", "ESF", animMorph, 0},
    {"anim.Wipe", "E", animWipe, 0},
    {"anim.ForceToEnd", "E", animForceToEnd, 0},
    {"cam.Store", "", camStore, 0},
    {"cam.RestoreMove", "F", camRestoreMove, 0},
    {"cam.RestoreCut", "", camRestoreCut, 0},
    {"cam.Cut", "E", camCut, 0},
    {"cam.Move", "EF", camMove, 0},
    {"enemy.freezeAll", "", ENEMY_cmdFreezeAllRow, 0},
    {"enemy.unfreezeAll", "", ENEMY_cmdUnfreezeAllRow, 0},
    {"enemy.Kill", "EI", ENEMY_cmdKillRow, 0},
    {"enemy.Moribund", "EI", ENEMY_cmdMoribundRow, 0},
    {"enemy.Bomb", "", enemyBomb, 0},
    {"enemy.killAllInGroup", "E", enemyKillAllInGroup, 0},
    {"enemy.calcDifficulty", "", ENEMY_cmdCalcDifficultyRow, 0},
    {"enemy.flush", "S", ENEMY_cmdFlushRow, 0},
    {"enemy.killAll", "S", ENEMY_cmdKillAllRow, 0},
    {"enemy.bixHack", "", ENEMY_cmdBixHackRow, 0},
    {"enemy.setDeathCullNumbers", "I", ENEMY_cmdSetDeathCullNumbersRow, 0},
    {"enemy.setDeathCullType", "I", ENEMY_cmdSetDeathCullTypeRow, 0},
    {"enemy.setDeathCullTime", "I", ENEMY_cmdSetDeathCullTimeRow, 0},
    {"enemy.setDeathCullDistance", "F", ENEMY_cmdSetDeathCullDistanceRow, 0},
    {"enemy.cullAllDead", "", ENEMY_cmdCullAllDeadRow, 0},
    {"enemy.cullDead", "", ENEMY_cmdCullDeadRow, 0},
    {"enemy.setAutoCleanUp", "I", ENEMY_cmdSetAutoCleanUpRow, 0},
    {"enemy.setDeathOnScreenPurge", "I", ENEMY_cmdSetDeathOnScreenPurgeRow, 0},
    {"enemy.setMaximumOnScreen", "I", ENEMY_cmdSetMaximumOnScreenRow, 0},
    {"enemy.deathRestoreDefaults", "", ENEMY_cmdDeathRestoreDefaultsRow, 0},
    {"enemy.deathSetCurrentAsDefault", "", ENEMY_cmdDeathSetCurrentAsDefaultRow, 0},
    {"enemy.runKillingMove", "III", ENEMY_cmdRunKillingMoveRow, 0},
    {"entity.moveAbsolute", "EI", moveAbsolute, 0},
    {"entity.skeletonRelative", "EI", skeletonRelative, 0},
    {"entity.setActive", "EI", setActive, 0},
    {"entity.setCollide", "EI", setCollide, 0},
    {"entity.pause", "E", entityPause, 0},
    {"entity.unpause", "E", entityUnpause, 0},
    {"entity.playSound", "E", playSound, 0},
    {"entity.stopSound", "E", stopSound, 0},
    {"entity.freeze", "E", GAMENT_cmdFreezeRow, 0},
    {"entity.freezeAll", "", GAMENT_cmdFreezeAllRow, 0},
    {"entity.unfreeze", "E", GAMENT_cmdUnfreezeRow, 0},
    {"entity.unfreezeAll", "", GAMENT_cmdUnfreezeAllRow, 0},
    {"entity.eventStopped", "E", eventStopped, 0},
    {"entity.modifyTime", "EIF", modifyTime, 0},
    {"entity.hide", "E", entityHide, 0},
    {"entity.unhide", "E", entityUnhide, 0},
    {"entity.kill", "E", entityKill, 0},
    {"spm.waitFinished", "E", spmWaitFinished, 0},
    {"hx.feedback", "F", hxFeedback, 0},
    {"text.col", "FFFF", textColour, 0},
    {"text.colour", "FFFF", textColour, 0},
    {"text.color", "FFFF", textColour, 0},
    {"text.font", "I", textFont, 0},
    {"text.justify", "I", TEXT_cmdJustifyRow, 0},
    {"text.frames", "F", TEXT_cmdFramesRow, 0},
    {"text.fade", "FF", TEXT_cmdFadeRow, 0},
    {"text.scale", "F", TEXT_cmdScaleRow, 0},
    {"text.render", "IFF", textRender, 0},
    {"text.purgeLast", "", TEXT_cmdPurgeLastRow, 0},
    {"text.purgeAll", "", TEXT_cmdPurgeAllRow, 0},
    {"text.purgeFirst", "", TEXT_cmdPurgeFirstRow, 0},
    {"text.setBorderState", "I", TEXT_cmdSetBorderStateRow, 0},
    {"text.setBorderColour", "FFFF", textBorderColour, 0},
    {"text.setBorderExtents", "FF", TEXT_cmdSetBorderExtentsRow, 0},
    {"text.initStates", "", TEXT_cmdInitStatesRow, 0},
    {"text.wordWrap", "I", TEXT_cmdWordWrapRow, 0},
    {"text.setBox", "I", TEXT_cmdSetBoxRow, 0},
    {"text.setBoxValues", "FFFF", textBoxValues, 0},
    {"breakable.state", "EI", BRK_cmdStateRow, 0},
    {"breakable.ifBrokenGoto", "EL", BRK_cmdIfBrokenGotoRow, 0},
    {"breakable.ifNotBrokenGoto", "EL", BRK_cmdIfNotBrokenGotoRow, 0},
    {"breakable.ifIdleGoto", "EL", BRK_cmdIfIdleGotoRow, 0},
    {"breakable.ifNotIdleGoto", "EL", BRK_cmdIfNotIdleGotoRow, 0},
    {"breakable.invincible", "EI", BRK_cmdInvincibleRow, 0},
    {"breakable.unbreakable", "EI", BRK_cmdUnbreakableRow, 0},
    {"fetter.killAll", "", fetterKillAll, 0},
    {"fetter.flush", "", fetterFlush, 0},
    {"feedBack.run", "I", feedbackRun, 0},
    {"feedBack.runName", "S", feedbackRunName, 0},
    {"ui.gotoScreen", "S", uiGotoScreen, 0},
    {"ui.callOverlay", "SI", uiCallOverlay, 0},
    {"save.ifNotAutoSaveGoto", "L", UTIL_cmdIfNotAutoSaveGotoRow, 0},
    {"save.loadCheckpoint", "", IV_cmdLoadCheckpointRow, 0},
    {"save.ifNotCheckpointGoto", "L", IV_cmdIfNotCheckpointGotoRow, 0},
    {"save.autoSavePauseGame", "I", saveAutoSavePause, 0},
    {"particle.status", "SI", particleStatus, 0},
    {"lightning.TC08Reset", "SS", lightningResetCmd, 0},
    {"lightning.TC08Swap", "SS", lightningSwapCmd, 0},
    {"save.autoload", "", saveAutoload, 0},
    {"save.autosave", "", saveAutosave, 0},
    {"deathScreen", "", deathScreen, 0},
};

const char* const IV_seResidentScripts[IV_SE_RESIDENT_COUNT] = {
    "$(SE)/bars_off.se",          "$(SE)/bars_off_now.se",          "$(SE)/bars_on.se",
    "$(SE)/bars_on_now.se",       "$(SE)/bloodstone.se",            "$(SE)/Context.se",
    "$(SE)/Context_noweapon.se",  "$(SE)/ContextOnceOnly.se",       "$(SE)/ContextOnceOnly_noweapon.se",
    "$(SE)/opendoor.se",          "$(SE)/RopeSlide.se",             "$(SE)/BeamSwing.se",
    "$(SE)/BeamSwing_nofreeze.se", "$(SE)/playerWalk.se",           "$(SE)/KillingMove.se",
    "$(SE)/Death.se",             "$(SE)/BossDeath.se",             "$(SE)/TP_activate.se",
    "$(SE)/TP_activate_immediate.se", "$(SE)/TP_activate_walkout.se", "$(SE)/Pickup.se",
    "$(SE)/seg_intro.se",         "$(SE)/seg_intro_immediate.se",   "$(SE)/seg_intro_walkout.se",
    "$(SE)/autosave.se",          "$(SE)/autosave_pause.se",        "$(SE)/chal_Pickup.se",
};

// The order matters: IV_resetSeGlobals runs only the first entry, so Globals.se has to stay at the
// top.
const char* const IV_seStartupScripts[IV_SE_STARTUP_COUNT] = {
    "$(SE)/Globals.se",
    "$(GLOBAL)/Text/LanguageEnums.se",
    "$(SE)/flags.se",
};

void IV_registerSeCommands() {
  // Commands, enumerations and globals go in before the startup scripts run at the end, so that
  // those scripts can use them.
  SE_addCommands(nullptr, IV_SE_COMMAND_COUNT, IV_seCommands);
  for (const EnumDef& def : kEnums) {
    const int32_t handle = SE_createEnum(def.name, def.capacity);
    for (int32_t i = 0; i < def.count; ++i) SE_addEnumEntry(handle, def.rows[i].name, def.rows[i].value);
  }
  addGameGlobals();
  CAM_setForgetHook(forgetStoredTarget);
  // Guards against installing the location hooks twice when the commands are registered again.
  // IV_removeSeHooks clears the mark, so a later registration installs them anew.
  if (!g_se.hooksAdded) {
    void* any = reinterpret_cast<void*>(static_cast<intptr_t>(-1));
    MSG_send(BE_HOOK_RESTART_PRE_UPDATE, reinterpret_cast<void*>(IV_seRestartHook), any, any, any);
    MSG_send(BE_HOOK_FREE, reinterpret_cast<void*>(IV_seFreeHook), any, any, any);
    g_se.hooksAdded = 1;
  }
  runOnce(IV_SE_STARTUP_COUNT, IV_seStartupScripts);
}

void IV_resetSeGlobals() {
  // Clearing also removes the two built-in globals, so they are added again before Globals.se
  // runs. The commands, the enumerations and the other startup scripts are not repeated.
  SE_clearGlobals();
  addGameGlobals();
  runOnce(1, IV_seStartupScripts);
}

void IV_removeSeHooks() {
  MSG_send(BE_HOOK_REMOVE, reinterpret_cast<void*>(IV_seRestartHook));
  MSG_send(BE_HOOK_REMOVE, reinterpret_cast<void*>(IV_seFreeHook));
  g_se.hooksAdded = 0;
  // Stored camera targets are no longer cleared after this, until IV_registerSeCommands sets the
  // hook again.
  CAM_setForgetHook(nullptr);
}

void IV_seRestartHook(LocationBlock* block, void*) {
  // Blocks without the game location flag are not the concern of these hooks.
  if (!block || !(block->flags & kGameLocation)) return;
  // Only the processes end on a restart. The location's events stay loaded, so they can be started
  // again without another load.
  killLocationProcesses(block);
}

void IV_seFreeHook(LocationBlock* block, void*) {
  if (!block || !(block->flags & kGameLocation)) return;
  // Processes go first, because they run the events that are unloaded next.
  killLocationProcesses(block);
  LocationMatch match = {block};
  SE_forEachEvent(unloadLocationEvent, &match);
}

void IV_preloadSeScripts() {
  for (const char* path : IV_seResidentScripts) SE_loadResidentEvent(path);
}

MTX* IV_getEntityMatrix(EntityRec* entity) {
  // Gives a pointer to the live matrix, not a copy, or null for a missing entity or model. Writing
  // through it does not update links or collision as setMatrix does. For a segment switch this is
  // the helper's own matrix, not that of an attached object.
  if (!entity) return nullptr;
  switch (listOf(entity)) {
    case LIST_HELPERS:
      return g_gameHooks.level.HELPER_getMatrix(entity);
    case LIST_GAME_ENTITIES: {
      HX_MODEL* model = GAME_ext(entity)->model;
      return model ? &MODEL_getRootLink(model)->local : nullptr;
    }
    default:
      DEBUG_ABORT("Unknown entity type!\n");
  }
}

int32_t IV_isPlayerDead() {
  EntityRec* player = IV_getPlayer();
  // No player, or one outside the game list, counts as not dead. The list is tested before
  // GAME_ext is read.
  return player && isGameEntity(player) && (GAME_ext(player)->gameFlags & GAMEFLAG_DEAD) ? 1 : 0;
}

// This also clears hooksAdded without removing the hooks, so IV_removeSeHooks belongs before it;
// otherwise the next registration would send the hook messages a second time.
void IV_seCommandsClear() { g_se = SeGameState(); }
