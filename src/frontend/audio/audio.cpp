/*
 * Plays bank cues for scripts, messages and other code, and keeps a fixed table of voices that
 * follow entities. Such a voice is started on the address of its record's own position, which
 * AUDIO_frameStep rewrites from the entity's model. A record goes from free to following, then to
 * fading once its entity is dropped, and is free again only after the voice has ended. AUDIO_init
 * hooks up messages, commands and resident banks; AUDIO_shutdown ends the voices before their
 * positions and banks go.
 */
#include "frontend/audio/audio.h"

#include <cstring>

#include "frontend/audio/banks.h"
#include "frontend/audio/music.h"
#include "frontend/audio/slots.h"
#include "frontend/audio/vo.h"
#include "game/combat/contact.h"
#include "game/hooks/hooks.h"
#include "game/main/gameentity.h"
#include "level/entities/gament.h"
#include "render/scene/camera.h"
#include "render/scene/mtxlink.h"
#include "script/core/scriptmsg.h"
#include "script/se/command.h"
#include "script/se/enumeration.h"
#include "shell/core/rand.h"
#include "shell/msg/msg.h"
#include "shell/sound/sound.h"
#include "shell/sound/soundengine.h"
#include "world/entity/entity.h"

namespace {

// A voice that follows an entity, through a position of its own.
struct Followed {
  int32_t voice;  // 0: free record
  // Null while the voice fades out; its position is then no longer updated.
  EntityRec* entity;
  // The entity's serial when the voice began, which tells it from a later entity in the same
  // record.
  uint32_t serial;
  float position[3];
};

struct AudioState {
  bool started;
  Followed followed[AUDIO_FOLLOWED_VOICES];
};

AudioState g_audio = {};

const float* positionOf(const MTX* m) { return &m->m[3][0]; }

// The entity's model position, null without a model.
const MTX* entityMatrix(EntityRec* e) { return e ? GAMENT_matrix(e) : nullptr; }

// Ends the voice with its fade-out; the record stays taken (its position
// standing still) until the voice has ended.
void letGo(Followed& f) {
  if (f.voice) SOUND_stop(f.voice);
  f.entity = nullptr;
}

void stopFollowing(EntityRec* e) {
  // Several voices can follow one entity, so the search goes on after a match.
  for (Followed& f : g_audio.followed)
    if (f.voice && f.entity == e) letGo(f);
}

// Plays the cue following the entity; the voice key or 0.
int32_t playFollowing(SoundBank* bank, int32_t cue, EntityRec* e, const MTX* at) {
  Followed* free = nullptr;
  for (Followed& f : g_audio.followed) {
    // Clearing ended voices before the free test makes their records usable at once: with 31
    // voices playing and one just ended, the new cue gets that record.
    if (f.voice && !SOUND_isPlaying(f.voice)) f = Followed();
    if (!f.voice && !free) free = &f;
  }
  if (!free) return 0;
  // Written before the start, because the voice is given this address. The record is claimed only
  // once a key above 0 comes back, so a cue that does not start leaves it free.
  std::memcpy(free->position, positionOf(at), sizeof free->position);
  const int32_t key = SOUND_play3D(bank, cue, free->position, 1);
  if (key <= 0) return 0;
  free->voice = key;
  free->entity = e;
  free->serial = e->serial;
  return key;
}

// Plays a cue of a named bank: 3-D following the entity, or 2-D without
// one; the reference taken for it is dropped again.
void playNamed(EntityRec* e, const char* bankName, const char* sound) {
  SoundBank* bank = AUDIO_bankGet(bankName);
  const int32_t cue = bank && sound ? SOUND_findCue(bank, sound) : -1;
  if (cue >= 0) {
    // An entity without a model plays nothing; it does not fall back to 2-D.
    if (!e) {
      SOUND_play2D(bank, cue);
    } else if (const MTX* at = entityMatrix(e)) {
      playFollowing(bank, cue, e, at);
    }
  }
  // Taking a bank that was not loaded leaves it at 2 references, so this release brings it to 1
  // and the bank stays loaded for the voice just started.
  if (bank) AUDIO_bankRelease(bank);
}

const char* textArg(MsgWord* args, int i) { return args ? static_cast<const char*>(MSG_argPtr(args, i)) : nullptr; }

int playEntitySoundHandler(MsgHandle, MsgHandlerHandle, MsgWord* args) {
  if (args) playNamed(static_cast<EntityRec*>(MSG_argPtr(args, 0)), textArg(args, 1), textArg(args, 2));
  return 0;
}

int playSoundHandler(MsgHandle, MsgHandlerHandle, MsgWord* args) {
  if (args) playNamed(nullptr, textArg(args, 0), textArg(args, 1));
  return 0;
}

// An entity killed or made dormant stops the voices that follow it before
// its record can go.
int entityLeavesHandler(MsgHandle, MsgHandlerHandle, MsgWord* args) {
  if (args) stopFollowing(static_cast<EntityRec*>(MSG_argPtr(args, 0)));
  return 0;
}

int frameHandler(MsgHandle, MsgHandlerHandle, MsgWord*) {
  AUDIO_frameStep();
  return 0;
}

// --- Commands ---------------------------------------------------------------------

// Plays a cue of a row once, as a 2-D voice or at the matrix; the row's
// reference is dropped again.
void playRowOnce(int32_t row, const char* sound, const MTX* at) {
  SoundBank* bank = AUDIO_bankGetByIndex(row);
  const int32_t cue = bank && sound ? SOUND_findCue(bank, sound) : -1;
  if (cue >= 0) {
    if (at)
      SOUND_play3D(bank, cue, positionOf(at), 0);
    else
      SOUND_play(bank, cue);
  }
  if (bank) AUDIO_bankRelease(bank);
}

EntityRec* entityOf(const SeArg& a) { return static_cast<EntityRec*>(a.v.p); }

void cmdPlaySfx(const SeArg* args, int32_t count) {
  if (count >= 2) playRowOnce(args[0].v.i, args[1].v.s, nullptr);
}

// Needs the entity's transform and takes no followed record, so AUDIO_frameStep neither moves this
// voice nor stops it when the entity leaves.
void cmdPlayEntitySfx(const SeArg* args, int32_t count) {
  if (count < 3) return;
  EntityRec* e = entityOf(args[0]);
  if (e && e->transform) playRowOnce(args[1].v.i, args[2].v.s, &e->transform->world);
}

void cmdPlayDefaultEntitySfx(const SeArg* args, int32_t count) {
  if (count >= 1 && entityOf(args[0])) g_gameHooks.level.GAMENT_playDefaultSound(entityOf(args[0]));
}

void cmdStopEntitySfx(const SeArg* args, int32_t count) {
  EntityRec* e = count >= 1 ? entityOf(args[0]) : nullptr;
  auto* slot = e ? static_cast<SoundSlot*>(g_gameHooks.level.HELPER_soundSlot(e)) : nullptr;
  if (!slot || !slot->voice) return;
  SOUND_stop(static_cast<int32_t>(slot->voice));
  // Forgetting the key makes a second stop return early.
  slot->voice = 0;
}

const SeCommandDef kCommands[] = {
    {"playSFX", "IS", cmdPlaySfx, 0},
    {"playEntitySFX", "EIS", cmdPlayEntitySfx, 0},
    {"playDefaultEntitySFX", "E", cmdPlayDefaultEntitySfx, 0},
    {"stopEntitySFX", "E", cmdStopEntitySfx, 0},
};

struct MessageRow {
  const char* name;
  MsgHandlerFn handler;
};
const MessageRow kLeaving[] = {{ET_KILL, entityLeavesHandler}, {ET_DORMANT, entityLeavesHandler}};

}  // namespace

void AUDIO_init() {
  if (g_audio.started) return;
  g_audio = AudioState();
  g_audio.started = true;
  if (!MSG_find(CAMERA_POST_UPDATE)) MSG_declare(CAMERA_POST_UPDATE, nullptr, 0, MSG_IMMEDIATE);
  MSG_addHandler(frameHandler, CAMERA_POST_UPDATE, MSG_HANDLER_NO_ARGS);
  const MsgSignature pointers3 = MSG_SIGNATURE(MSG_PARAM_POINTER, MSG_PARAM_POINTER, MSG_PARAM_POINTER, 0);
  const MsgSignature pointers2 = MSG_SIGNATURE(MSG_PARAM_POINTER, MSG_PARAM_POINTER, 0, 0);
  if (!MSG_find(AUDIO_PLAYENTITYSOUND)) MSG_declare(AUDIO_PLAYENTITYSOUND, nullptr, pointers3, MSG_IMMEDIATE);
  SCRIPT_setMessageFormat(AUDIO_PLAYENTITYSOUND, "=e");
  MSG_addHandler(playEntitySoundHandler, AUDIO_PLAYENTITYSOUND, 0);
  if (!MSG_find(AUDIO_PLAYSOUND)) MSG_declare(AUDIO_PLAYSOUND, nullptr, pointers2, MSG_IMMEDIATE);
  MSG_addHandler(playSoundHandler, AUDIO_PLAYSOUND, 0);
  // These messages are not declared here, so they must exist before this runs. Without the
  // handlers, a voice would be let go only by the entity check in AUDIO_frameStep.
  for (const MessageRow& m : kLeaving)
    if (MSG_find(m.name)) MSG_addHandler(m.handler, m.name, 0);
  // Loading leaves each bank at 1 reference. A named play then goes from 1 to 2 and back to 1,
  // which keeps the bank resident.
  for (int32_t row = AUDIO_ROW_RESIDENT_FIRST; row <= AUDIO_ROW_RESIDENT_LAST; ++row) AUDIO_bankLoadByIndex(row);
  SE_addCommands("audio.", static_cast<int32_t>(sizeof kCommands / sizeof kCommands[0]), kCommands);
  const int32_t bank = SE_createEnum("bank", AUDIO_BANK_ROWS);
  // The entry's value is the row number, so a script can pass it straight to playSFX.
  for (int32_t row = 0; row < AUDIO_BANK_ROWS; ++row) SE_addEnumEntry(bank, AUDIO_bankRow(row)->name, row);
}

void AUDIO_shutdown() {
  // The table goes: its voices end at once.
  for (Followed& f : g_audio.followed)
    if (f.voice) SOUND_stopNow(f.voice);
  if (g_audio.started) {
    MSG_removeHandler(frameHandler, CAMERA_POST_UPDATE);
    MSG_removeHandler(playEntitySoundHandler, AUDIO_PLAYENTITYSOUND);
    MSG_removeHandler(playSoundHandler, AUDIO_PLAYSOUND);
    for (const MessageRow& m : kLeaving) MSG_removeHandler(m.handler, m.name);
  }
  // Cleared only after the voices have ended, since the positions they were started on live in
  // this table.
  g_audio = AudioState();
  // The forced release ignores the reference count, which AUDIO_playBankSound may have raised
  // above 1.
  for (int32_t row = AUDIO_ROW_RESIDENT_FIRST; row <= AUDIO_ROW_RESIDENT_LAST; ++row)
    if (const AudioBank* b = AUDIO_bankRow(row); b && b->loaded) AUDIO_bankForceRelease(b->handle);
  AUDIO_banksClear();
  AUDIO_freeSlotPools();
}

void AUDIO_frameStep() {
  if (HX_CAMERA* camera = g_gameHooks.front.GCAM_getRenderCamera()) SOUND_setListener(&camera->world);
  // Held while the positions are rewritten, so the audio side does not meet one half copied.
  snd_lock();
  for (Followed& f : g_audio.followed) {
    if (!f.voice) continue;
    if (!SOUND_isPlaying(f.voice)) {
      f = Followed();
      continue;
    }
    if (!f.entity) continue;
    // The identity test comes first, so the flags are read only from the entity the voice was
    // started for.
    if (!ENTITY_isSameEntity(f.entity, f.serial) || !(f.entity->flags & ENTITY_LIVE)) {
      letGo(f);
      continue;
    }
    // An entity that has lost its model leaves the voice at its last position.
    if (const MTX* at = entityMatrix(f.entity)) std::memcpy(f.position, positionOf(at), sizeof f.position);
  }
  snd_unlock();
}

int32_t AUDIO_playBankSound(int32_t row, const char* sound) {
  // The reference is not given back: three calls on a row at 1 leave it at 4. The row is also used
  // as given, without the level's choice made by AUDIO_bankGetByIndex.
  SoundBank* bank = AUDIO_bankTake(row);
  const int32_t cue = bank && sound ? SOUND_findCue(bank, sound) : -1;
  if (cue < 0) return 0;
  const int32_t key = SOUND_play2D(bank, cue);
  return key > 0 ? key : 0;
}

void AUDIO_stopAll() {
  MUSIC_stopAmbience();
  MUSIC_clearAmbiencePause();
  MUSIC_stopMusic();
  VO_stop();
  // The keys stay, so AUDIO_frameStep can free each record when its fade-out has finished.
  for (Followed& f : g_audio.followed) f.entity = nullptr;
  SOUND_stop(SOUND_ALL);
}

void AUDIO_pauseAll() {
  MUSIC_pauseAmbience();
  SOUND_pauseAll();
}

// Undoes AUDIO_pauseAll in reverse order.
void AUDIO_resumeAll() {
  SOUND_resumeAll();
  MUSIC_resumeAmbience();
}
void AUDIO_fadeVoice(int32_t key) { SOUND_stop(key); }

int32_t AUDIO_playFollowing(SoundBank* bank, int32_t cue, EntityRec* entity) {
  const MTX* at = entityMatrix(entity);
  return at ? playFollowing(bank, cue, entity, at) : 0;
}

// A 32-bit draw keeps its top 24 bits, which a float holds exactly, so the largest result is
// 16777215/16777216 and rounding cannot reach 1. A draw of 0x80000000 gives 0.5.
float AUDIO_randomUnit() { return static_cast<float>(RAND_next() >> 8) * (1.0f / 16777216.0f); }

// The result points into the model's matrix and is not a copy, so it changes as the model moves.
const float* AUDIO_entityPosition(EntityRec* entity) {
  const MTX* at = entityMatrix(entity);
  return at ? positionOf(at) : nullptr;
}

int32_t audio_followedCount() {
  int32_t n = 0;
  // Voices fading out have no entity and are not counted.
  for (const Followed& f : g_audio.followed) n += f.voice != 0 && f.entity != nullptr;
  return n;
}
