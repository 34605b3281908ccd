// The Phobos kinds' behaviour: the module record, the attack state that
// cycles the attacks, and the steps the sub-states and the encounter
// scripting share (the way back to the behaviour table, the vanish with its
// Diemos3's wave, the pillar band, the sounds).
#include <cstdint>
#include <cstring>

#include "enemies/boss/combat.h"
#include "enemies/boss/particlefx.h"
#include "enemies/boss/states.h"
#include "enemies/diemos/diemos.h"
#include "enemies/phobos/encounters.h"
#include "enemies/phobos/internal.h"
#include "enemies/phobos/phobos.h"
#include "game/hooks/hooks.h"
#include "shell/msg/msg.h"
#include "shell/sound/sound.h"

namespace {

// One record shared by all Phobos kinds; PHOBOS_clear puts it back to its defaults.
PhobosGlobals g_phobos;

}  // namespace

PhobosGlobals* PHOBOS_globals() { return &g_phobos; }

PhobosState* PHOBOS_state(EntityRec* boss) {
  BossDataBlock* d = BOSS_data(boss);
  // The identity test guards the cast, since the record's type depends on the boss.
  return d && d->identity == BOSS_ID_PHOBOS ? static_cast<PhobosState*>(d->encounterRecord) : nullptr;
}

int32_t* PHOBOS_stage(EntityRec* boss) {
  BossDataBlock* d = BOSS_data(boss);
  return d ? &d->encounter[PHOBOS_ENC_STAGE] : nullptr;
}

void PHOBOS_attackState(EntityRec* e) {
  BossDataBlock* d = BOSS_data(e);
  PhobosState* s = PHOBOS_state(e);
  if (!d || !s) return;
  const bool hasTarget = ENEMY_refGet(&d->target) != nullptr;
  // States differ only on entry, so the attack is picked once and not every frame.
  if (d->current != d->previous && hasTarget) {
    if (d->controlFlags & PHOBOS_CF_FORCED_ATTACK) {
      // A forced choice (the beam) stands.
      d->controlFlags &= ~uint32_t{PHOBOS_CF_FORCED_ATTACK};
    } else {
      int32_t& cycle = d->encounter[PHOBOS_ENC_ATTACK_CYCLE];
      // Wraps after the kind's last entry: with a last index of 4, 3 goes to 4 and 4 to 0. A
      // forced attack leaves the cycle where it was.
      cycle = cycle >= PHOBOS_cycleLast(s->kind) ? 0 : cycle + 1;
      s->stageSpeed = PHOBOS_stageSpeed(s->kind, d->encounter[PHOBOS_ENC_STAGE]);
      d->forcedSequence = PHOBOS_cycleEntry(s->kind, cycle);
    }
    // Without this the new attack's one-time sounds and effects would stay spent.
    PHOBOS_clearOnce(e);
  }
  // The animation hook renews the committed flag each frame before this state runs; once it is
  // set, Phobos stops tracking the target here.
  if (hasTarget && !(d->controlFlags & PHOBOS_CF_COMMITTED)) PHOBOS_aim(e);
  BOSS_attackState(e);
}

void PHOBOS_resume(EntityRec* e) {
  BossDataBlock* d = BOSS_data(e);
  if (!d || !d->table) return;
  d->mode = 1;
  // The engaged request is kept, as the next line chooses between alert and default by it.
  d->requests &= ~(BOSS_RQ_REROUTE | BOSS_RQ_HURT | BOSS_RQ_ATTACK);
  BOSS_changeState(e, d->requests & BOSS_RQ_ENGAGED ? BOSS_ALERT : BOSS_DEFAULT);
}

void PHOBOS_clearOnce(EntityRec* e) {
  if (BossDataBlock* d = BOSS_data(e)) std::memset(d->attackHitMarks, 0, sizeof d->attackHitMarks);
}

EntityRec* PHOBOS_summoned(EntityRec* e) {
  PhobosState* s = PHOBOS_state(e);
  return s ? ENEMY_refGet(&s->summoned) : nullptr;
}

void PHOBOS_startVanish(EntityRec* e) {
  BossDataBlock* d = BOSS_data(e);
  if (!d || !PHOBOS_state(e)) return;
  d->mode = 2;
  d->scriptState = PHOBOS_vanish;
  if (EntityRec* diemos = PHOBOS_summoned(e)) DIEMOS_resetWave(diemos);
}

void PHOBOS_stageBand(EntityRec* e) {
  int32_t* stage = PHOBOS_stage(e);
  if (!stage) return;
  const int32_t hits = g_phobos.pillarHits;
  // Bands are 1 to 4, 5 to 8 and 9 to 12 for no, one and more pillar hits. Stage 4 without hits
  // stays at 4; stage 2 after one hit jumps to 5.
  const int32_t low = hits <= 0 ? 1 : hits == 1 ? 5 : 9;
  const int32_t high = low + 3;
  const int32_t next = *stage + 1;
  *stage = next < low ? low : next > high ? high : next;
}

void PHOBOS_sound(EntityRec* e, const char* cue) {
  // Silent until PHOBOS_tauntStart has found the player.
  if (g_phobos.playerFound) MSG_send(PHOBOS_PLAYENTITYSOUND, e, PHOBOS_BANK, cue);
}

void PHOBOS_playProne(EntityRec* e) {
  // Only one voice is remembered, so the old one must stop before its handle is replaced.
  PHOBOS_stopProne();
  auto* bank = static_cast<SoundBank*>(g_phobos.soundBank);
  const int32_t cue = bank ? SOUND_findCue(bank, "Prone") : -1;
  VEC3 at;
  if (cue < 0 || !BOSS_position(e, &at)) return;
  const float position[3] = {at.x, at.y, at.z};
  const int32_t voice = SOUND_play3D(bank, cue, position, 0);
  // The integer voice is kept in a pointer field, with null for no voice.
  g_phobos.proneVoice = reinterpret_cast<void*>(static_cast<intptr_t>(voice > 0 ? voice : 0));
}

void PHOBOS_clear() {
  // The timer and the reference are released first, because the reset below overwrites both.
  if (g_phobos.summonTimer) g_gameHooks.front.UTIL_timerFree(g_phobos.summonTimer);
  ENEMY_refSet(&g_phobos.summonRecord.phobos, nullptr);
  g_phobos = PhobosGlobals();
  PHOBOS_clearKinds();
}
