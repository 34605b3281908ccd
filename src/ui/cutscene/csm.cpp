/*
 * Plays cutscenes: a frame sync handler moves each running instance through a state machine and
 * fires its timeline events as its time passes their frames. CSM_runScene reads a file into an
 * entry, and CSM_startScene copies that entry into an instance which shares its scene data, so the
 * entry must outlive its last instance. Scenes started during an update wait in g_csm.pending and
 * join the running list after the walk. A skip lets a passive scene reach its end by pushing its
 * time far ahead. Entities and models are reached through functions set from outside, and several
 * paths do nothing while one is null.
 */
#include "ui/cutscene/csm.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "render/resources/database.h"
#include "script/core/script.h"
#include "script/core/scriptargs.h"
#include "script/se/hooks.h"
#include "shell/core/hash.h"
#include "shell/core/memory.h"
#include "shell/msg/msg.h"
#include "shell/msg/sysmsg.h"
#include "shell/sound/sound.h"
#include "shell/sound/soundengine.h"
#include "level/helpers/cameras.h"
#include "ui/core/uisystem.h"
#include "ui/cutscene/csmanim.h"
#include "world/anim/animcache.h"
#include "world/anim/animnode.h"
#include "world/camera/camanim.h"
#include "world/camera/camera.h"
#include "world/clock/gameclock.h"
#include "world/entity/entity.h"

namespace {

const char kCutsceneMsg[] = "cutscene";
const char kEmitterStart[] = "EMITTER_START";
const char kCameraPrefix[] = "CutSceneCam_";
const char kCameraClass[] = "AnimCamClass";
const char kCurrentList[] = "beGameInfo.currObjList";
// Pushing a scene's time this far ahead fires all its remaining events.
const float kSkipAhead = 1e17f;
const float kFadeOutFrames = 30.0f;
const float kFadeInFrames = 15.0f;
const int32_t kPurgeDelay = 4;

struct CsmState {
  uint32_t flags;
  CsmRunningScene* running;
  CsmRunningScene* pending;  // started during an update; listed after it
  CsmSceneEntry* registered;
  // Set by a scene's passive events and cleared when that scene turns active or finishes;
  // meanwhile CSM_startScene refuses a scene marked passive.
  int32_t passiveActive;
  int32_t disabled;
  int32_t purgeArmed;
  int32_t purgeCountdown;
  int32_t purgesRun;
  // Copied into each new instance, so a change does not touch scenes already started.
  int32_t realTimeStart;
  int32_t inUpdate;
  // The last handle given out. Handles start at 1, so 0 can stand for no scene.
  int32_t lastHandle;
  uint32_t seen[CSM_SEEN_SLOTS];
  // Tells a free slot from a stored hash that happens to be 0.
  int32_t seenUsed[CSM_SEEN_SLOTS];
  CsmModelFn model;
  CsmAnimPlayerFn animPlayer;
  CsmAnimUpdateFn animUpdate;
  CsmMatrixFn matrix;
  CsmSwapModelFn swapModel;
  CsmEntityInfoFn entityInfo;
};

CsmState g_csm;

const CsmFeedbackFuncs& feedback() { return *csm_feedbackFuncs(); }

void fadeTo(const float to[4], float frames, void (*done)()) {
  // Without a fade function, done is not called either.
  if (feedback().fadeTo) feedback().fadeTo(to, frames, done);
}

int isPassiveLike(const CsmRunningScene* r) { return r->passive || r->childOfPassive; }

// The end of the fade to black of a skip: every passive scene (and child of
// one) jumps to its end.
void pushPassiveScenes() {
  // A scene started during the present update is still in the pending list, so both lists are
  // pushed.
  for (CsmRunningScene* r = g_csm.running; r; r = r->next)
    if (isPassiveLike(r)) r->time += kSkipAhead;
  for (CsmRunningScene* r = g_csm.pending; r; r = r->next)
    if (isPassiveLike(r)) r->time += kSkipAhead;
}

// Looks the file up in the seen table: 1 when it was seen before; otherwise
// records it in the first free slot (a full table records nothing).
int seenBefore(const char* file) {
  // Only the hash is kept, so two names with the same hash count as one file. The first call for a
  // file returns 0 and records it, the second returns 1.
  const uint32_t hash = HASH_string(file);
  for (int32_t i = 0; i < CSM_SEEN_SLOTS; ++i)
    if (g_csm.seenUsed[i] && g_csm.seen[i] == hash) return 1;
  for (int32_t i = 0; i < CSM_SEEN_SLOTS; ++i) {
    if (!g_csm.seenUsed[i]) {
      g_csm.seenUsed[i] = 1;
      g_csm.seen[i] = hash;
      break;
    }
  }
  return 0;
}

EntityRec* findEntity(const char* name) { return name && name[0] ? ENTITY_findGlobal(name) : nullptr; }

// Cuts the current camera to the entity's camera target.
void cutToEntity(EntityRec* ent) {
  Camera* camera = CAM_getList();
  CameraTarget* target = camera && camera->targetOf ? camera->targetOf(ent) : nullptr;
  if (target) CAM_cutTo(camera, target);
}

// "CutSceneCam_" and the camera animation's file name without folder and
// extension.
void cameraEntityName(const CsmCameraData* d, char* out, size_t size) {
  // For "anims/intro.cam" base ends up at "intro.cam", the last dot cuts the length to 5, and the
  // result is "CutSceneCam_intro". startCamera and freeEntry both build the name here, so the
  // entity that one creates is found by the other.
  const char* base = d->animName;
  for (const char* p = d->animName; *p; ++p)
    if (*p == '/' || *p == '\\' || *p == ':') base = p + 1;
  const char* dot = std::strrchr(base, '.');
  const int length = static_cast<int>(dot ? dot - base : static_cast<ptrdiff_t>(std::strlen(base)));
  std::snprintf(out, size, "%s%.*s", kCameraPrefix, length, base);
}

void unlinkEntry(CsmSceneEntry* entry) {
  for (CsmSceneEntry** p = &g_csm.registered; *p; p = &(*p)->next) {
    if (*p == entry) {
      *p = entry->next;
      return;
    }
  }
}

// Frees an entry with its scene; created entities are killed unless kept.
void freeEntry(CsmSceneEntry* entry) {
  unlinkEntry(entry);
  if (CsmScene* scene = entry->scene) {
    // Entities are killed while the bindings still exist, since CSM_freeScene below takes the
    // payloads away.
    for (CsmEvent* e = scene->events; e; e = e->next) {
      if (e->kind != CSM_EV_ANIMATION || !e->payload) continue;
      auto* anim = static_cast<CsmAnimationData*>(e->payload);
      for (CsmEntityBinding* b = anim->bindings; b; b = b->next) {
        EntityRec* ent = csm_bindingEntity(b);
        if (b->created && !b->keep && ent) MSG_send(ET_KILL, static_cast<void*>(ent));
        b->entity = nullptr;
      }
      // Armed by an animation event with a payload; freeing a scene that has none starts no purge.
      g_csm.purgeArmed = 1;
    }
    // The camera entity is not stored anywhere, so its name is built again from the payload and
    // looked up.
    for (CsmEvent* e = scene->events; e; e = e->next) {
      if (e->kind != CSM_EV_CAMERA || !e->payload) continue;
      char name[ENTITY_NAME_CHARS];
      cameraEntityName(static_cast<CsmCameraData*>(e->payload), name, sizeof name);
      if (EntityRec* cam = findEntity(name)) {
        CAMHELPER_playAnim(cam, nullptr);  // the scene's animation goes with it
        MSG_send(ET_KILL, static_cast<void*>(cam));
      }
    }
    CSM_freeScene(scene);
  }
  MEM_free(entry);
}

CsmSceneEntry* newEntry(CsmScene* scene, int32_t freeWhenDone) {
  auto* entry = static_cast<CsmSceneEntry*>(MEM_alloc(sizeof(CsmSceneEntry), MEM_ZERO_FILL));
  // On failure the scene still belongs to the caller; registerFile frees it for that reason.
  if (!entry) return nullptr;
  entry->scene = scene;
  // With 1, endInstance frees the entry after its last instance; with 0 the entry stays registered
  // and can be started again.
  entry->freeWhenDone = freeWhenDone;
  entry->next = g_csm.registered;
  g_csm.registered = entry;
  return entry;
}

// An entry that runs `file`, freed after its last instance; null when it
// cannot be read.
CsmSceneEntry* registerFile(const char* file) {
  CsmScene* scene = CSM_fetchScript(file);
  if (!scene) return nullptr;
  CsmSceneEntry* entry = newEntry(scene, 1);
  if (!entry) CSM_freeScene(scene);
  return entry;
}

int skipping(const CsmRunningScene* r) { return r->skipRequested; }

CsmEntityFuncs entityFuncs() {
  CsmEntityFuncs f{};
  f.animPlayer = g_csm.animPlayer;
  f.animUpdate = g_csm.animUpdate;
  f.matrix = g_csm.matrix;
  f.model = g_csm.model;
  return f;
}

// Calls fn(animation payload, event) for every animation event of the scene.
template <class F>
void eachAnimation(CsmRunningScene* r, F fn) {
  // Works on entries as well as on instances, and a null scene gives no calls.
  for (CsmEvent* e = r->scene ? r->scene->events : nullptr; e; e = e->next)
    if (e->kind == CSM_EV_ANIMATION && e->payload) fn(static_cast<CsmAnimationData*>(e->payload), e);
}

// The binding of an entity line by its label, in the animation section of
// that name (any animation section when none is named).
CsmEntityBinding* findBinding(CsmScene* scene, const char* label, const char* animName) {
  for (CsmEvent* e = scene ? scene->events : nullptr; e; e = e->next) {
    if (e->kind != CSM_EV_ANIMATION || !e->payload) continue;
    auto* anim = static_cast<CsmAnimationData*>(e->payload);
    // An empty animation name matches each section, so the first binding with the label wins, in
    // event order.
    if (animName[0] && std::strcmp(anim->animName, animName) != 0) continue;
    for (CsmEntityBinding* b = anim->bindings; b; b = b->next)
      if (std::strcmp(b->label, label) == 0) return b;
  }
  return nullptr;
}

// Copies the entity's position into the one its voice follows; the audio
// thread reads it under the same lock.
void copySoundPosition(CsmAudioDefData* def, const MTX* m) {
  // Row 3 of the matrix holds the translation. One lock covers all three writes, so the reader
  // never pairs a new x with an old z.
  snd_lock();
  def->position[0] = m->m[3][0];
  def->position[1] = m->m[3][1];
  def->position[2] = m->m[3][2];
  snd_unlock();
}

// An entity-bound sound plays in 3-D at the entity and follows it: the voice
// follows the definition's own position, which the frame update moves with
// the entity while it lives.
void playEntitySound(CsmRunningScene* r, CsmAudioDefData* def) {
  CsmEntityBinding* b = findBinding(r->scene, def->label, def->animName);
  EntityRec* ent = b ? csm_bindingEntity(b) : nullptr;
  MTX* m = ent && g_csm.matrix ? g_csm.matrix(ent) : nullptr;
  // Without a binding, a living entity or a matrix function there is no place to play at, so the
  // sound is left out.
  if (!m) return;
  SoundBank* bank = def->bank;
  int32_t cue = def->cue;
  // The bank belongs to the entity here, so the cue has to be looked up by name in it; otherwise
  // the definition already holds both.
  if (def->fromEntity) {
    int32_t at[3] = {0, 0, 0};
    bank = g_csm.entityInfo ? static_cast<SoundBank*>(g_csm.entityInfo(ent, at)) : nullptr;
    cue = bank ? SOUND_findCue(bank, def->cueName) : -1;
  }
  if (!bank || cue < 0) return;
  // One voice per definition reads its position.
  if (def->voice >= 0) SOUND_stopNow(def->voice);
  def->voice = -1;
  def->binding = b;
  // The position is written before the voice starts, so it begins at the entity and not at the
  // place of an earlier play.
  copySoundPosition(def, m);
  def->voice = SOUND_play3D(bank, cue, def->position, 1);
}

void playAudio(CsmRunningScene* r, CsmAudioRefData* ref) {
  CsmAudioDefData* def = ref->def;
  if (!def) return;
  // The stop comes first, so a reference with both flags ends the old voice before it plays again.
  if (ref->stop && def->voice >= 0) SOUND_stop(def->voice);
  if (!ref->play) return;
  // An entity-bound definition goes its own way. Otherwise a voice that exists but is not playing
  // is started as it is, and failing that a new voice is made from the bank and cue.
  if (def->entityBound) {
    playEntitySound(r, def);
  } else if (def->voice >= 0 && !SOUND_isPlaying(def->voice)) {
    SOUND_startPrepared(def->voice);
  } else if (def->bank && def->cue >= 0) {
    def->voice = SOUND_play(def->bank, def->cue);
  }
}

// Moves the followed positions of the scene's playing entity-bound voices
// to their entities; a voice whose entity is gone stays where it was.
void followEntities(CsmRunningScene* r) {
  for (CsmEvent* e = r->scene ? r->scene->events : nullptr; e; e = e->next) {
    if (e->kind != CSM_EV_AUDIO_DEF || !e->payload) continue;
    auto* def = static_cast<CsmAudioDefData*>(e->payload);
    // A definition that was never played at an entity, or has no voice, has nothing to move.
    if (!def->binding || def->voice < 0) continue;
    EntityRec* ent = csm_bindingEntity(def->binding);
    MTX* m = ent && g_csm.matrix ? g_csm.matrix(ent) : nullptr;
    if (!m) {
      // Dropping the binding ends the lookups for this voice in later frames; playEntitySound sets
      // it again.
      def->binding = nullptr;
      continue;
    }
    copySoundPosition(def, m);
  }
}

// The camera event: the scene's camera entity (made when missing) becomes
// the current camera's target, and the scene drives the camera animation's
// time from then on.
void startCamera(CsmRunningScene* r, const CsmEvent* e) {
  auto* d = static_cast<CsmCameraData*>(e->payload);
  char name[ENTITY_NAME_CHARS];
  cameraEntityName(d, name, sizeof name);
  EntityRec* ent = findEntity(name);
  // The entity may be left from an earlier start with the same animation name. Otherwise the
  // message creates it, and the second lookup fetches it by name.
  if (!ent) {
    MSG_send(ET_NEW, name, kCameraClass, kCurrentList);
    ent = findEntity(name);
  }
  if (!ent || !d->anim) return;
  r->camAnim = d->anim;
  // The camera animation's time counts from this event: fired at frame 90, it stands at 10 when
  // the scene time is 100.
  r->camStart = static_cast<float>(e->frame);
  CAMHELPER_playAnim(ent, d->anim);
  cutToEntity(ent);
}

void swapModel(CsmRunningScene* r, const CsmSwapModelData* d) {
  CsmEntityBinding* b = findBinding(r->scene, d->entityName, d->animName);
  if (!b || !g_csm.swapModel) return;
  char entityName[CSM_TEXT_SIZE];
  // Copied out of the binding, so both rebinds and the swap use the same name whatever the rebind
  // does to the binding.
  std::memcpy(entityName, b->entityName, sizeof entityName);
  const CsmEntityFuncs funcs = entityFuncs();
  // The animations already playing under that name let go of the old model
  // before it is replaced, and take the new one after.
  auto rebind = [&](int phase) {
    eachAnimation(r, [&](CsmAnimationData* anim, CsmEvent*) {
      if (anim->started && std::strcmp(anim->animName, d->animName) == 0)
        csm_rebindAnimation(anim, entityName, &funcs, phase);
    });
  };
  // Phase 0 comes before the swap and phase 1 after it; the order matters because the old model is
  // replaced in between.
  rebind(0);
  g_csm.swapModel(entityName, d->modelName, d->modelAnimName);
  rebind(1);
}

void startNested(CsmRunningScene* r, const CsmFileData* data) {
  CsmSceneEntry* entry = registerFile(data->filename);
  if (!entry) return;
  CsmRunningScene* child = CSM_startScene(entry, nullptr, nullptr, r->skippable);
  if (!child) {
    // A refused start, for example of a passive scene while another is active, leaves no instance
    // that would free the entry later, so it is freed here.
    if (entry->runningCount == 0) freeEntry(entry);
    return;
  }
  // The mark passes down: a scene nested in a child of a passive one counts as passive-like too,
  // so one skip reaches the whole chain.
  child->childOfPassive = isPassiveLike(r);
}

// During a skip the remaining events still fire, so messages, scripts and screen changes take
// effect. Left out are animations, nested scenes, screen fades and feedback files, and a loop ends
// the scene.
void fire(CsmRunningScene* r, CsmEvent* e) {
  void* p = e->payload;
  switch (e->kind) {
    case CSM_EV_START:
      break;
    case CSM_EV_START_PASSIVE:
      r->passive = 1;
      g_csm.passiveActive = 1;
      break;
    case CSM_EV_START_RELATIVE:
      r->relative = 1;
      break;
    case CSM_EV_START_PASSIVE_RELATIVE:
      r->relative = 1;
      r->passive = 1;
      g_csm.passiveActive = 1;
      break;
    case CSM_EV_ACTIVE:
      // The shared flag is released only by a scene that is itself passive, so another scene's
      // hold on it stays.
      if (r->passive) g_csm.passiveActive = 0;
      r->passive = 0;
      break;
    case CSM_EV_PASSIVE:
      // When another scene already holds the flag, the event has no effect and this scene stays
      // active.
      if (!g_csm.passiveActive) {
        g_csm.passiveActive = 1;
        r->passive = 1;
      }
      break;
    case CSM_EV_ANIMATION:
      if (!skipping(r)) static_cast<CsmAnimationData*>(p)->started = 1;
      break;
    case CSM_EV_LUAFILE:
      SCRIPT_beginAsyncScript(static_cast<CsmFileData*>(p)->filename);
      break;
    case CSM_EV_LUASTRING:
      SCRIPT_runString(static_cast<CsmLuaStringData*>(p)->string, "cutscene");
      break;
    case CSM_EV_AUDIO_REF:
      playAudio(r, static_cast<CsmAudioRefData*>(p));
      break;
    case CSM_EV_PARTICLE: {
      auto* d = static_cast<CsmParticleData*>(p);
      // An index of 0 means the payload carries the name itself; any other index is looked up in
      // the table of set names.
      const char* name = d->index ? csm_getEntityName(d->index) : d->entityName;
      if (EntityRec* ent = findEntity(name))
        MSG_send(kEmitterStart, static_cast<void*>(ent), d->boneName, d->systemName);
      break;
    }
    case CSM_EV_STOP:
      r->state = CSM_STATE_FINISHING;
      break;
    case CSM_EV_LOOP:
      // A skipped scene ends here: starting over would undo the skip.
      r->state = skipping(r) ? CSM_STATE_FINISHING : CSM_STATE_LOOPING;
      break;
    case CSM_EV_SCENE:
      if (!skipping(r)) startNested(r, static_cast<CsmFileData*>(p));
      break;
    case CSM_EV_GOTO_SCREEN:
      UI_gotoScreen(static_cast<CsmGotoScreenData*>(p)->screenName);
      break;
    case CSM_EV_FADE_SCREEN:
      // A skip runs its own fade to black, which a fade from the timeline would disturb.
      if (skipping(r)) break;
      [[fallthrough]];
    case CSM_EV_PAD_RUMBLE:
    case CSM_EV_SHAKE_SCREEN:
    case CSM_EV_FRAME_BAR:
    case CSM_EV_ANIMATIC:
    case CSM_EV_HX_FEEDBACK:
    case CSM_EV_ZOOM_CAMERA:
      if (feedback().effect) feedback().effect(e->kind, p);
      break;
    case CSM_EV_CAMERA:
      startCamera(r, e);
      break;
    case CSM_EV_CAMERA_RESTORE:
      if (EntityRec* ent = findEntity(static_cast<CsmCameraRestoreData*>(p)->cameraName)) cutToEntity(ent);
      break;
    case CSM_EV_SWAP_MODEL:
      swapModel(r, static_cast<CsmSwapModelData*>(p));
      break;
    case CSM_EV_MESSAGE: {
      auto* d = static_cast<CsmMessageData*>(p);
      if (EntityRec* ent = findEntity(d->entityName)) MSG_send(d->message, static_cast<void*>(ent));
      break;
    }
    case CSM_EV_HIDE_ENTITY:
    case CSM_EV_REVEAL_ENTITY:
      if (EntityRec* ent = findEntity(static_cast<CsmEntityData*>(p)->entityName))
        MSG_send(e->kind == CSM_EV_HIDE_ENTITY ? ET_DORMANT : ET_ACTIVATE, static_cast<void*>(ent));
      break;
    case CSM_EV_FEEDBACK:
      if (!skipping(r) && feedback().runFile) feedback().runFile(static_cast<CsmFileData*>(p)->filename);
      break;
    default:
      break;
  }
}

// Fires the events that are due. A "stop" or "loop" ends the walk for this
// frame (the state machine takes over).
void fireDue(CsmRunningScene* r) {
  // Events are taken in list order, so one that is not due holds back those behind it. Several can
  // fire in one frame when the step passes more than one.
  while (r->nextEvent && static_cast<float>(r->nextEvent->frame) + r->timeBase <= r->time) {
    CsmEvent* e = r->nextEvent;
    r->nextEvent = e->next;
    fire(r, e);
    // In a relative scene each frame number counts from the previous event's firing: after one at
    // time 42, an event with frame 10 is due at 52. After a skip the time is near 1e17, where a
    // float cannot hold such a small offset, so the rest come due at once.
    if (r->relative) r->timeBase = r->time;
    if (r->state == CSM_STATE_FINISHING || r->state == CSM_STATE_LOOPING) break;
  }
}

// Adds the step, fires what is due and, unless a skip came meanwhile,
// moves the started animations to the new time.
void advance(CsmRunningScene* r, float step) {
  r->time += step;
  fireDue(r);
  // The animations keep their last pose during a skip, whose time may already have been pushed to
  // about 1e17.
  if (r->skipRequested) return;
  const CsmEntityFuncs funcs = entityFuncs();
  eachAnimation(r, [&](CsmAnimationData* anim, CsmEvent* e) {
    // An animation's own time starts at its event: with the event at frame 30 and the scene at 45,
    // it is moved to 15.
    if (anim->started) csm_updateAnimation(anim, r->time - static_cast<float>(e->frame), &funcs);
  });
  if (r->camAnim && r->camAnim->node) ANM_nodeSetTime(r->camAnim->node, r->time - r->camStart);
  followEntities(r);
}

// The end of a scene: voices stopped, passive flag, end script, done
// function, the fade back in after a skip.
void finish(CsmRunningScene* r) {
  const CsmEntityFuncs funcs = entityFuncs();
  // Runs for each animation event with a payload, whether or not the animation was started,
  // because all of them were prepared at the start.
  eachAnimation(r, [&](CsmAnimationData* anim, CsmEvent*) { csm_endAnimation(anim, &funcs); });
  for (CsmEvent* e = r->scene ? r->scene->events : nullptr; e; e = e->next) {
    if (e->kind != CSM_EV_AUDIO_DEF || !e->payload) continue;
    auto* def = static_cast<CsmAudioDefData*>(e->payload);
    if (def->voice >= 0 && SOUND_isPlaying(def->voice)) SOUND_stop(def->voice);
  }
  if (r->passive) g_csm.passiveActive = 0;
  if (r->scene && r->scene->endScript[0]) SCRIPT_beginAsyncScript(r->scene->endScript);
  // Called while the instance and its scene still exist; both may be freed later in the same
  // update.
  if (r->done) r->done(r->user);
  // A nested scene of a passive one starts no fade, as it also started none to black in
  // requestStop.
  if (r->skipRequested && !r->childOfPassive) {
    static const float clear[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    fadeTo(clear, kFadeInFrames, nullptr);
  }
}

void requestStop(CsmRunningScene* r) {
  r->state = CSM_STATE_STOPPING;
  // A child waits for the push that its passive parent's stop brings, so that only one fade is
  // started.
  if (r->childOfPassive) return;
  if (!r->skipForced) {
    static const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    // The push happens when the fade ends. Until then the scene goes on at its normal pace behind
    // the darkening screen.
    fadeTo(black, kFadeOutFrames, pushPassiveScenes);
    return;
  }
  pushPassiveScenes();
}

void update(CsmRunningScene* r) {
  // The choice was fixed when the instance started: real-time scenes follow the system's frame
  // time, the others the game clock's step.
  const float step = r->realTime ? SYS_frameTiming.frameTime30 : g_clockTiming.step30;
  switch (r->state) {
    case CSM_STATE_STARTED:
      r->state = CSM_STATE_PLAYING;
      r->nextEvent = r->scene->events;
      r->time = 0.0f;
      r->timeBase = 0.0f;
      {
        const CsmEntityFuncs funcs = entityFuncs();
        eachAnimation(r, [&](CsmAnimationData* anim, CsmEvent*) { csm_prepareAnimation(anim, &funcs); });
      }
      // Falling through gives the scene its first step in the same update, so events at frame 0
      // fire without a frame's delay.
      [[fallthrough]];
    case CSM_STATE_PLAYING:
      // CSM_skip only sets the request; here it becomes a state, and the stop itself begins in the
      // next update.
      if (r->skipRequested) {
        r->state = CSM_STATE_STOP_REQUESTED;
        break;
      }
      advance(r, step);
      break;
    // Reached one update after the event that ended the scene, so that frame's animation step
    // still took place unless a skip was on.
    case CSM_STATE_FINISHING:
      finish(r);
      r->state = CSM_STATE_DONE;
      break;
    case CSM_STATE_LOOPING:
      // Only time and event position go back. The first step of the new round follows in the next
      // update.
      r->time = 0.0f;
      r->timeBase = 0.0f;
      r->nextEvent = r->scene->events;
      r->state = CSM_STATE_PLAYING;
      break;
    case CSM_STATE_FINISHED:
      r->state = CSM_STATE_DONE;
      break;
    case CSM_STATE_STOP_REQUESTED: {
      // A forced child of a passive scene is not ended here; it takes the other branch and stops
      // through the state machine.
      const int32_t forced = r->skipForced && !r->childOfPassive;
      requestStop(r);
      // A forced stop fires what is left at once; the state machine then
      // finishes the scene.
      if (forced) {
        fireDue(r);
        // Set after fireDue, so a loop event met on the way cannot start the scene over.
        r->state = CSM_STATE_FINISHING;
      } else {
        advance(r, step);
      }
      break;
    }
    // The time still runs here, and the scene leaves this state when a stop or loop event fires.
    case CSM_STATE_STOPPING:
      advance(r, step);
      break;
    default:
      break;
  }
}

void endInstance(CsmRunningScene* r) {
  if (CsmSceneEntry* entry = r->entry) {
    // Dropping the last instance of a file's entry also frees the scene, so the instance's own
    // scene pointer must not be used after this.
    if (--entry->runningCount <= 0 && entry->freeWhenDone) freeEntry(entry);
  }
  MEM_free(r);
}

// Four frames after the update that armed it, what the freed scenes loaded
// and nothing holds any more is purged, once however many were freed.
void purgeStep() {
  if (!g_csm.purgeArmed) return;
  // The arming update sets the count to 4, the next ones make it 3, 2, 1 and 0, and at 0 the purge
  // runs. Another scene freed meanwhile arms it again without restarting the count.
  if (g_csm.purgeCountdown == 0) {
    g_csm.purgeCountdown = kPurgeDelay;
    return;
  }
  if (--g_csm.purgeCountdown > 0) return;
  g_csm.purgeArmed = 0;
  ++g_csm.purgesRun;
  DB_purgeModels();
  DB_purgeAnims();
  DB_purgeMaterials();
}

void freeAll() {
  // Instances go before the entries they share scenes with. No done function is called and no end
  // script runs.
  for (CsmRunningScene* r = g_csm.running; r;) {
    CsmRunningScene* next = r->next;
    MEM_free(r);
    r = next;
  }
  for (CsmRunningScene* r = g_csm.pending; r;) {
    CsmRunningScene* next = r->next;
    MEM_free(r);
    r = next;
  }
  g_csm.running = g_csm.pending = nullptr;
  const CsmEntityFuncs funcs = entityFuncs();
  while (g_csm.registered) {
    CsmSceneEntry* entry = g_csm.registered;
    // The animations are ended while their payloads still exist, before CSM_freeScene.
    eachAnimation(entry, [&](CsmAnimationData* anim, CsmEvent*) { csm_endAnimation(anim, &funcs); });
    g_csm.registered = entry->next;
    CSM_freeScene(entry->scene);
    MEM_free(entry);
  }
}

int frameHandler(MsgHandle, MsgHandlerHandle, MsgWord*) {
  CSM_frameUpdate();
  return 0;
}

int cutsceneHandler(MsgHandle, MsgHandlerHandle, MsgWord* args) {
  const char* text = static_cast<const char*>(MSG_argPtr(args, 0));
  // Only the exact text "off" disables the scenes; any other text, or none, enables them.
  CSM_setDisabled(text && std::strcmp(text, "off") == 0);
  return 0;
}


// Scripts and scripted events hold a running scene by its handle.
void* seRunScene(const char* file, void (*done)(void* user), void* user, int skippable) {
  CsmRunningScene* r = CSM_runScene(file, done, user, skippable);
  // The pointer value is the handle number and must not be followed. A handle of an ended scene
  // finds nothing, where a kept address would point at freed memory.
  return r ? reinterpret_cast<void*>(static_cast<uintptr_t>(r->handle)) : nullptr;
}
int seIsSceneRunning(void* scene) {
  return CSM_isSceneRunning(csm_sceneOfHandle(static_cast<int32_t>(reinterpret_cast<uintptr_t>(scene))));
}
void seSetDisabled(int flag) { CSM_setDisabled(flag); }

int lib_runScene(lua_State* L) {
  const char* file = nullptr;
  int32_t skippable = 0;
  SCRIPT_getArgs(L, "Si", &file, &skippable);
  CsmRunningScene* r = CSM_runScene(file, nullptr, nullptr, skippable);
  // The script gets 0 when the scene could not be read or started, which lib_stopScene accepts and
  // ignores.
  return SCRIPT_pushResults(L, "I", r ? r->handle : 0);
}
int lib_fetchScript(lua_State* L) {
  const char* file = nullptr;
  SCRIPT_getArgs(L, "S", &file);
  CsmScene* scene = file ? CSM_fetchScript(file) : nullptr;
  return scene ? SCRIPT_pushResults(L, "U", scene) : 0;
}
int lib_registerScene(lua_State* L) {
  void* scene = nullptr;
  SCRIPT_getArgs(L, "U", &scene);
  CsmSceneEntry* entry = CSM_registerScene(static_cast<CsmScene*>(scene));
  return entry ? SCRIPT_pushResults(L, "U", entry) : 0;
}
int lib_startScene(lua_State* L) {
  void* entry = nullptr;
  int32_t skippable = 0;
  SCRIPT_getArgs(L, "Ui", &entry, &skippable);
  // Only an entry of the registered list is started.
  CsmSceneEntry* found = nullptr;
  // Addresses are compared without reading through the script's pointer. An entry not in the list
  // leaves found null, and CSM_startScene then returns null.
  for (CsmSceneEntry* e = g_csm.registered; e; e = e->next)
    if (e == entry) found = e;
  CsmRunningScene* r = CSM_startScene(found, nullptr, nullptr, skippable);
  return SCRIPT_pushResults(L, "I", r ? r->handle : 0);
}
int lib_stopScene(lua_State* L) {
  int32_t handle = 0;
  SCRIPT_getArgs(L, "I", &handle);
  if (CsmRunningScene* r = csm_sceneOfHandle(handle)) CSM_stopScene(r);
  return 0;
}
int lib_isPassiveAnimationActive(lua_State* L) {
  return SCRIPT_pushResults(L, "I", CSM_isPassiveAnimationActive());
}

const ScriptLibEntry kCsManager[] = {
    {"runScene", lib_runScene},
    {"fetchScript", lib_fetchScript},
    {"registerScene", lib_registerScene},
    {"startScene", lib_startScene},
    {"stopScene", lib_stopScene},
    {"isPassiveAnimationActive", lib_isPassiveAnimationActive},
};

}  // namespace

void CSM_installSeHooks() {
  // Starts from the hooks already set, so those of other modules stay when the whole set is
  // written back.
  SeHooks hooks = *SE_getHooks();
  hooks.runScene = seRunScene;
  hooks.isSceneRunning = seIsSceneRunning;
  hooks.setSceneEntityName = CSM_setEntityName;
  hooks.setScenesDisabled = seSetDisabled;
  SE_setHooks(&hooks);
}

void CSM_init() {
  g_csm = CsmState();
  g_csm.flags = 1;
}

void CSM_start() {
  ANM_setStreamReader(CSM_loadChunk);
  // Removed first, so a second CSM_start does not make the scenes run twice a frame.
  MSG_removeHandler(frameHandler, SYSMSG_FRAMESYNC);
  MSG_addHandler(frameHandler, SYSMSG_FRAMESYNC, MSG_HANDLER_NO_ARGS);
  MSG_declare(kCutsceneMsg, nullptr, MSG_SIGNATURE(MSG_PARAM_POINTER, 0, 0, 0), MSG_IMMEDIATE);
  MSG_addHandler(cutsceneHandler, kCutsceneMsg, 0);
  if (SCRIPT_getState()) {
    lua_State* L = SCRIPT_lock();
    SCRIPT_registerLibrary(L, "CsManager", kCsManager, sizeof kCsManager / sizeof kCsManager[0]);
    SCRIPT_unlock();
  }
}

void CSM_stop() {
  ANM_setStreamReader(nullptr);
  MSG_removeHandler(frameHandler, SYSMSG_FRAMESYNC);
  MSG_removeHandler(cutsceneHandler, kCutsceneMsg);
  MSG_undeclare(kCutsceneMsg);
  // After the handlers are gone, so no update meets freed scenes, and before the clear below,
  // because it needs the lists and entity functions in g_csm.
  freeAll();
  g_csm = CsmState();
}

CsmSceneEntry* CSM_registerScene(CsmScene* scene) {
  // On null the scene still belongs to the caller.
  if (g_csm.disabled || !scene) return nullptr;
  return newEntry(scene, 0);
}

CsmRunningScene* CSM_startScene(CsmSceneEntry* entry, CsmDoneFn done, void* user, int32_t skippable) {
  if (!entry || !entry->scene) return nullptr;
  if (entry->scene->passive && g_csm.passiveActive) return nullptr;
  auto* r = static_cast<CsmRunningScene*>(MEM_alloc(sizeof(CsmRunningScene), MEM_ZERO_FILL));
  if (!r) return nullptr;
  *r = *entry;
  // The instance begins as a copy of its entry, so the fields that belong to the entry alone are
  // reset here; the scene pointer stays shared.
  r->next = nullptr;
  r->entry = entry;
  r->runningCount = 0;
  r->freeWhenDone = 0;
  r->state = CSM_STATE_STARTED;
  r->done = done;
  r->user = user;
  r->skippable = skippable;
  r->realTime = g_csm.realTimeStart;
  // After INT32_MAX the count goes on at 1, which keeps 0 free, and a number still held by a
  // long-running scene is passed over.
  do {
    g_csm.lastHandle = g_csm.lastHandle == INT32_MAX ? 1 : g_csm.lastHandle + 1;
  } while (csm_sceneOfHandle(g_csm.lastHandle));
  r->handle = g_csm.lastHandle;
  // This count keeps the entry and its scene alive until endInstance takes it back.
  ++entry->runningCount;
  // Appended, so scenes run in start order; one started during an update
  // waits for the next.
  CsmRunningScene** tail = g_csm.inUpdate ? &g_csm.pending : &g_csm.running;
  while (*tail) tail = &(*tail)->next;
  *tail = r;
  return r;
}

CsmRunningScene* CSM_runScene(const char* file, CsmDoneFn done, void* user, int32_t skippable) {
  if (g_csm.disabled || !file) return nullptr;
  CsmSceneEntry* entry = registerFile(file);
  if (!entry) return nullptr;
  // The first run of a file asked for as skippable records it and plays unskippable; the next one
  // can be skipped. The file has been read by now, so an unreadable one is not recorded, nor is
  // one run without the flag.
  if (skippable) skippable = seenBefore(file);
  CsmRunningScene* r = CSM_startScene(entry, done, user, skippable);
  // With no instance there is nothing that would free the entry later.
  if (!r) freeEntry(entry);
  return r;
}

void CSM_stopScene(CsmRunningScene* scene) {
  // The given pointer is only compared, never followed. A scene that is still starting or already
  // ending is left as it is.
  for (CsmRunningScene* r = g_csm.running; r; r = r->next)
    if (r == scene && r->state == CSM_STATE_PLAYING) r->state = CSM_STATE_STOP_REQUESTED;
}

void csm_endScenesOf(const CsmSceneEntry* entry) {
  // Goes straight to the finishing state, without fade or remaining events; the next update then
  // calls finish. Pending scenes are covered too, so none starts playing an entry that is to end.
  for (CsmRunningScene* list : {g_csm.running, g_csm.pending})
    for (CsmRunningScene* r = list; r; r = r->next)
      if (r->entry == entry && r->state != CSM_STATE_DONE && r->state != CSM_STATE_FINISHED)
        r->state = CSM_STATE_FINISHING;
}

int CSM_skip(int32_t force) {
  int any = 0;
  for (CsmRunningScene* r = g_csm.running; r; r = r->next) {
    // Force overrides only the skippable flag; a scene that is neither passive nor a child of one
    // is not skipped.
    if (!isPassiveLike(r) || !(r->skippable || force)) continue;
    r->skipRequested = 1;
    r->skipForced = force;
    any = 1;
  }
  return any;
}

int CSM_isPassiveAnimationActive() { return g_csm.passiveActive; }

CsmRunningScene* csm_sceneOfHandle(int32_t handle) {
  if (handle <= 0) return nullptr;
  for (CsmRunningScene* list : {g_csm.running, g_csm.pending})
    for (CsmRunningScene* r = list; r; r = r->next)
      if (r->handle == handle) return r;
  return nullptr;
}

int CSM_isSceneRunning(const CsmRunningScene* scene) {
  if (!scene) return 0;
  for (CsmRunningScene* list : {g_csm.running, g_csm.pending})
    for (CsmRunningScene* r = list; r; r = r->next)
      if (r == scene) return r->state != CSM_STATE_DONE && r->state != CSM_STATE_FINISHED;
  return 0;
}

void CSM_setRealTimeStart(int32_t flag) { g_csm.realTimeStart = flag; }

void CSM_setDisabled(int32_t flag) {
  // CSM_registerScene and CSM_runScene refuse while this is set; instances already running are
  // still updated.
  g_csm.disabled = flag;
  csm_setScriptsDisabled(flag);
  if (feedback().setDisabled) feedback().setDisabled(flag);
}

int32_t CSM_isDisabled() { return g_csm.disabled; }

void CSM_frameUpdate() {
  // From here on CSM_startScene appends to the pending list, so callbacks and events that start
  // scenes do not lengthen the list being walked.
  g_csm.inUpdate = 1;
  for (CsmRunningScene** link = &g_csm.running; *link;) {
    CsmRunningScene* r = *link;
    update(r);
    if (r->state == CSM_STATE_DONE) {
      *link = r->next;
      // The instance is already unlinked, so the walk goes on from the link and not from freed
      // memory.
      endInstance(r);
    } else {
      link = &r->next;
    }
  }
  g_csm.inUpdate = 0;
  // The pending scenes go behind the running ones, which keeps the start order; their first update
  // comes in the next frame.
  CsmRunningScene** tail = &g_csm.running;
  while (*tail) tail = &(*tail)->next;
  *tail = g_csm.pending;
  g_csm.pending = nullptr;
  purgeStep();
}

void CSM_setModelFunc(CsmModelFn fn) { g_csm.model = fn; }
void CSM_setAnimPlayerFunc(CsmAnimPlayerFn fn) { g_csm.animPlayer = fn; }
void CSM_setAnimUpdateFunc(CsmAnimUpdateFn fn) { g_csm.animUpdate = fn; }
void CSM_setMatrixFunc(CsmMatrixFn fn) { g_csm.matrix = fn; }
void CSM_setSwapModelFunc(CsmSwapModelFn fn) { g_csm.swapModel = fn; }
void CSM_setEntityInfoFunc(CsmEntityInfoFn fn) { g_csm.entityInfo = fn; }

CsmRunningScene* csm_runningScenes() { return g_csm.running; }
CsmSceneEntry* csm_registeredScenes() { return g_csm.registered; }
int32_t csm_purgesRun() { return g_csm.purgesRun; }
int32_t csm_realTimeStart() { return g_csm.realTimeStart; }

int32_t csm_seenCount() {
  int32_t n = 0;
  // Each mark is 0 or 1, so the sum is the number of slots in use.
  for (int32_t used : g_csm.seenUsed) n += used;
  return n;
}
