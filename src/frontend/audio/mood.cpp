/*
 * Turns fight messages into one crowd mood, and the mood into sound. Handlers note damage, kills
 * and the attacker count in g_mood; the frame handler then calls MOOD_update, which moves the mood
 * and, once the crowd is enabled, lets updateCrowd pick a loop, a one-shot or a voice-over line.
 * The loop and the one-shots play through crowds(), which looks the cue indices up again after the
 * bank row has changed. MOOD_init has to run first, because its closing reset sets the span the
 * update divides by.
 */
#include "frontend/audio/mood.h"

#include "enemies/core/enemy.h"
#include "frontend/audio/audio.h"
#include "frontend/audio/banks.h"
#include "frontend/audio/vo.h"
#include "game/combat/arbitration.h"
#include "game/combat/fight.h"
#include "game/main/gamestate.h"
#include "game/player/player.h"
#include "shell/msg/msg.h"
#include "shell/msg/sysmsg.h"
#include "shell/sound/sound.h"
#include "world/clock/gameclock.h"
#include "world/entity/entity.h"
#include "world/entity/entityclass.h"

namespace {

constexpr int32_t kCrowdsRow = 7;
constexpr float kDecaySpan = 10.0f;
constexpr float kRise = 0.05f;
constexpr float kFall = 0.02f;
constexpr float kVoiceOverSpan = 5.0f;
constexpr float kChangeSpan = 4.0f;
constexpr float kVoiceOverMood = 0.7f;

struct Level {
  float threshold;
  const char* cue;
};
// Upper bounds in rising order: a mood of 0.4 is still "General", 0.41 is "Cheer". The last bound
// equals the top of the clamp, so a clamped mood always finds a level.
const Level kLevels[MOOD_LEVELS] = {{-0.9f, "Boo"}, {0.4f, "General"}, {1.0f, "Cheer"}};

struct OneShot {
  float low, high;
  const char* cue;
  float chance;
  int32_t attackers;
};
// Both mood bounds are exclusive. At 0.8 with three attackers "Surge" and the two chants can be
// drawn, the Dorran cues need more than 0.85, and at exactly 1 nothing is drawn.
const OneShot kOneShots[MOOD_ONE_SHOTS] = {{0.75f, 1.0f, "Surge", 0.1f, 0},
                                           {0.85f, 1.0f, "Dorran1", 0.2f, 1},
                                           {0.85f, 1.0f, "Dorran2", 0.3f, 1},
                                           {0.75f, 1.0f, "Chant1", 0.4f, 3},
                                           {0.75f, 1.0f, "Chant2", 0.4f, 3}};

struct MoodState {
  bool started;
  AudioBankHold crowds;
  int32_t levelCues[MOOD_LEVELS];
  int32_t oneShotCues[MOOD_ONE_SHOTS];
  int32_t enabled;
  int32_t mode;
  float forced;
  float timeLeft;
  float sinceDamage;
  float sinceKill;
  float killWeight;
  float mood;
  float decaySpan, rise, fall;
  int32_t attackers;
  int32_t level;  // -1 none
  int32_t loopVoice;
  int32_t oneShotVoice;
  // Counts from the last loop change and is compared with minSpan. MOOD_reset zeroes minSpan but
  // keeps this value, so a crowd switched on again need not wait out the four seconds.
  float sinceChange;
  float minSpan;
  float voiceOverTimer;
  int32_t nextOneShot;
};

MoodState g_mood = {};

float clampUnit(float v) { return v < -1.0f ? -1.0f : (v > 1.0f ? 1.0f : v); }

void lookUpCues(SoundBank* bank) {
  for (int32_t i = 0; i < MOOD_LEVELS; ++i) g_mood.levelCues[i] = bank ? SOUND_findCue(bank, kLevels[i].cue) : -1;
  for (int32_t i = 0; i < MOOD_ONE_SHOTS; ++i) g_mood.oneShotCues[i] = bank ? SOUND_findCue(bank, kOneShots[i].cue) : -1;
}

// The bank, with the cue indices looked up again after the row changed.
SoundBank* crowds() {
  int renewed = 0;
  SoundBank* bank = AUDIO_bankHoldGet(&g_mood.crowds, &renewed);
  if (renewed) lookUpCues(bank);
  return bank;
}

// Folds a missing bank, a cue index of -1 and a failed play into 0, the value the voice fields use
// for none.
int32_t play2D(int32_t cue) {
  SoundBank* bank = crowds();
  const int32_t key = bank && cue >= 0 ? SOUND_play2D(bank, cue) : 0;
  return key > 0 ? key : 0;
}

EntityRec* entityArg(MsgWord* args) { return args ? static_cast<EntityRec*>(MSG_argPtr(args, 0)) : nullptr; }

int frameHandler(MsgHandle, MsgHandlerHandle, MsgWord*) {
  if (!IV_mainState.frozen) MOOD_update(g_clockTiming.step);
  return 0;
}

int damagedHandler(MsgHandle, MsgHandlerHandle, MsgWord*) {
  g_mood.sinceDamage = 0.0f;
  return 0;
}

// The enemy data holds no crowd weight of its own yet: a dying enemy
// weighs as much as any kill.
int deathAnimHandler(MsgHandle, MsgHandlerHandle, MsgWord*) {
  g_mood.sinceDamage = 0.0f;
  g_mood.sinceKill = 0.0f;
  g_mood.killWeight = 1.0f;
  return 0;
}

// Only the death of a player-class entity counts here. Unlike an enemy's death it leaves
// sinceDamage alone.
int killedHandler(MsgHandle, MsgHandlerHandle, MsgWord* args) {
  EntityRec* e = entityArg(args);
  if (e && e->cls && e->cls->typeCode == PLAYER_CLASS_TYPE) {
    g_mood.sinceKill = 0.0f;
    g_mood.killWeight = 1.0f;
  }
  return 0;
}

int attackersHandler(MsgHandle, MsgHandlerHandle, MsgWord* args) {
  if (args) g_mood.attackers = static_cast<int32_t>(MSG_argInt(args, 0) + MSG_argInt(args, 1));
  return 0;
}

struct Handler {
  const char* message;
  MsgHandlerFn fn;
  uint32_t flags;
};
const Handler kHandlers[] = {{SYSMSG_FRAMESYNC, frameHandler, MSG_HANDLER_NO_ARGS},
                             {FMESS_DAMAGED_INFO, damagedHandler, 0},
                             {ENEMY_DEATH_ANIM_FINISHED, deathAnimHandler, 0},
                             {FMESS_ENTITY_KILLED, killedHandler, 0},
                             {FIGHT_ATTACKER_COUNT_NOTIFY, attackersHandler, 0}};

// Steps 4 to 8 of the update, with the mood clamped and the crowd on.
void updateCrowd(float dt) {
  int32_t level = MOOD_LEVELS - 1;
  for (int32_t i = 0; i < MOOD_LEVELS; ++i)
    if (kLevels[i].threshold >= g_mood.mood) {
      level = i;
      break;
    }
  const bool loopPlays = g_mood.loopVoice && SOUND_isPlaying(g_mood.loopVoice);
  // A loop that failed to start or has ended is tried again too, but only after minSpan, so a
  // missing cue costs one attempt every four seconds or so and not one a frame.
  if ((level != g_mood.level || !loopPlays) && g_mood.sinceChange > g_mood.minSpan) {
    if (g_mood.loopVoice) AUDIO_fadeVoice(g_mood.loopVoice);
    // Must come before the next line: the cue index is read before play2D runs, so a reloaded bank
    // would otherwise be played with an index from the old one.
    crowds();
    g_mood.loopVoice = play2D(g_mood.levelCues[level]);
    g_mood.level = level;
    g_mood.minSpan = kChangeSpan;
    g_mood.sinceChange = 0.0f;
  }
  if (g_mood.oneShotVoice && !SOUND_isPlaying(g_mood.oneShotVoice)) g_mood.oneShotVoice = 0;
  g_mood.sinceChange += dt;
  if (g_mood.oneShotVoice || g_mood.sinceChange <= g_mood.minSpan) return;
  for (int32_t t = 0; t < MOOD_ONE_SHOTS; ++t) {
    const int32_t i = g_mood.nextOneShot;
    g_mood.nextOneShot = (g_mood.nextOneShot + 1) % MOOD_ONE_SHOTS;
    const OneShot& s = kOneShots[i];
    // The random draw comes first, and the first row to pass every test ends the loop. Starting
    // from nextOneShot gives the rows turns, so "Surge" is not always asked first.
    if (AUDIO_randomUnit() < s.chance && g_mood.mood > s.low && g_mood.mood < s.high && g_mood.attackers >= s.attackers) {
      // With a voice-over running the drawn cue is dropped, and its turn is spent because
      // nextOneShot has already moved on.
      if (!VO_isPlaying()) {
        crowds();
        g_mood.oneShotVoice = play2D(g_mood.oneShotCues[i]);
        g_mood.minSpan = kChangeSpan;
      }
      return;
    }
  }
  if (g_mood.attackers > 0) {
    // Runs only with attackers present and no one-shot playing or drawn. It keeps falling below
    // zero while the mood is low, so a line can follow as soon as the mood passes 0.7.
    g_mood.voiceOverTimer -= dt;
    if (g_mood.mood > kVoiceOverMood && g_mood.voiceOverTimer < 0.0f && !VO_isPlaying()) {
      VO_playCrowd(VO_CROWD_GENERIC);
      g_mood.voiceOverTimer = kVoiceOverSpan;
    }
  }
}

}  // namespace

void MOOD_init() {
  if (g_mood.started) return;
  g_mood = MoodState();
  g_mood.started = true;
  for (const Handler& h : kHandlers)
    if (MSG_find(h.message)) MSG_addHandler(h.fn, h.message, h.flags);
  AUDIO_bankHoldTake(&g_mood.crowds, kCrowdsRow);
  lookUpCues(g_mood.crowds.handle);
  MOOD_reset();
}

void MOOD_shutdown() {
  MOOD_reset();
  if (g_mood.started)
    for (const Handler& h : kHandlers)
      if (MSG_find(h.message)) MSG_removeHandler(h.fn, h.message);
  AUDIO_bankHoldRelease(&g_mood.crowds);
  g_mood = MoodState();
}

void MOOD_enable() { g_mood.enabled = 1; }

// Leaves the mode, the attacker count, sinceDamage and sinceKill as they are. With killWeight at
// 0, sinceKill has no effect until the next kill.
void MOOD_reset() {
  g_mood.enabled = 0;
  if (g_mood.loopVoice) SOUND_stopNow(g_mood.loopVoice);
  if (g_mood.oneShotVoice) SOUND_stopNow(g_mood.oneShotVoice);
  g_mood.loopVoice = g_mood.oneShotVoice = 0;
  g_mood.level = -1;
  g_mood.mood = 0.0f;
  g_mood.killWeight = 0.0f;
  g_mood.decaySpan = kDecaySpan;
  g_mood.rise = kRise;
  g_mood.fall = kFall;
  g_mood.voiceOverTimer = kVoiceOverSpan;
  g_mood.minSpan = 0.0f;
}

void MOOD_setAutomatic() { g_mood.mode = MOOD_AUTOMATIC; }

void MOOD_setForced(float value) {
  g_mood.mode = MOOD_FORCED;
  g_mood.forced = clampUnit(value);
}

void MOOD_setTimed(float value, float seconds) {
  g_mood.mode = MOOD_TIMED;
  g_mood.forced = clampUnit(value);
  g_mood.timeLeft = seconds;
}

void MOOD_update(float dt) {
  if (g_mood.mode == MOOD_AUTOMATIC) {
    // Without attackers a sour crowd forgets: the timers run backwards.
    const float step = g_mood.attackers == 0 && g_mood.mood < 0.0f ? -dt : dt;
    g_mood.sinceKill += step;
    g_mood.sinceDamage += step;
    // With a kill 2 seconds ago and damage 1 second ago the target is 1 - (1 * 2 + 1) / 10 = 0.7.
    // The timers have no limit, so the target can drop far below -1; the clamp further down holds
    // the mood itself.
    const float target = 1.0f - (g_mood.killWeight * g_mood.sinceKill + g_mood.sinceDamage) / g_mood.decaySpan;
    const float r = target > g_mood.mood ? g_mood.rise : g_mood.fall;
    // The share is taken per update and not scaled by dt. From mood 0 a target of 0.7 gives 0.035;
    // falling from 0.7 towards 0.2 gives 0.69.
    g_mood.mood = g_mood.mood * (1.0f - r) + target * r;
  } else if (g_mood.mode == MOOD_FORCED) {
    g_mood.mood = g_mood.forced;
  } else {
    g_mood.mood = g_mood.forced;
    g_mood.timeLeft -= dt;
    // The forced value still holds for this update; the next one moves on from it automatically. A
    // span of zero or less therefore lasts one update.
    if (g_mood.timeLeft <= 0.0f) g_mood.mode = MOOD_AUTOMATIC;
  }
  // Kept in range whether or not the crowd runs, so the value it starts
  // from is always a mood.
  g_mood.mood = clampUnit(g_mood.mood);
  if (g_mood.enabled) updateCrowd(dt);
}

float mood_value() { return g_mood.mood; }
int32_t mood_mode() { return g_mood.mode; }
int32_t mood_enabled() { return g_mood.enabled; }
// Set even when the loop could not be started; mood_loopVoice is 0 then.
int32_t mood_level() { return g_mood.level; }
int32_t mood_loopVoice() { return g_mood.loopVoice; }
float mood_sinceDamage() { return g_mood.sinceDamage; }
float mood_sinceKill() { return g_mood.sinceKill; }
int32_t mood_attackers() { return g_mood.attackers; }
