// The crowd's mood: its range under the fight messages, the forced and timed
// modes, the timers running back, the loop levels and their spacing, the
// frozen game, and the cue indices after a reload of the bank.
#include "frontend/audio/voice_fixture.h"

namespace EMBER_TEST_FILE {

namespace {

using voicetest::run;

class Mood : public MusicUp {
 protected:
  // n frames of the mood's frame handler alone, at the game clock's step.
  static void updates(int n) {
    for (int i = 0; i < n; ++i) MOOD_update(g_clockTiming.step);
  }
  // The cue of the loop playing, -1 when none.
  static int32_t loopCue() {
    const SoundVoice* v = voicetest::voiceOf(mood_loopVoice());
    return v ? v->cue : -1;
  }
  static int32_t crowdCue(const char* name) { return SOUND_findCue(AUDIO_bankRow(7)->handle, name); }
};

TEST_F(Mood, TheMoodStaysInRangeUnderRandomFighting) {
  EntityRec* e = entityAt(0.0f);
  ASSERT_NE(e, nullptr);
  MOOD_enable();
  RAND_seed(77);
  for (int i = 0; i < 10000; ++i) {
    switch (RAND_next() % 4) {
      case 0: MSG_send(FMESS_DAMAGED_INFO, static_cast<void*>(e)); break;
      case 1: MSG_send(ENEMY_DEATH_ANIM_FINISHED, static_cast<void*>(e)); break;
      case 2: MSG_send(FMESS_ENTITY_KILLED, static_cast<void*>(e)); break;
      default: MSG_send(FIGHT_ATTACKER_COUNT_NOTIFY, static_cast<int32_t>(RAND_next() % 4), static_cast<int32_t>(RAND_next() % 3)); break;
    }
    MOOD_update(static_cast<float>(RAND_next() % 100) / 30.0f);
    ASSERT_GE(mood_value(), -1.0f) << i;
    ASSERT_LE(mood_value(), 1.0f) << i;
  }
}

TEST_F(Mood, ForcedValuesAreClampedAndATimedValueRunsOut) {
  struct Case {
    float value;
    float mood;
  };
  for (const Case& c : {Case{2.0f, 1.0f}, Case{-3.0f, -1.0f}, Case{0.25f, 0.25f}}) {
    SCOPED_TRACE(c.value);
    run("mood.setForced", {voicetest::real(c.value)});
    updates(1);
    EXPECT_FLOAT_EQ(mood_value(), c.mood);
    EXPECT_EQ(mood_mode(), MOOD_FORCED);
  }
  run("mood.setTimed", {voicetest::real(0.5f), voicetest::real(2.0f)});
  updates(59);
  EXPECT_EQ(mood_mode(), MOOD_TIMED);
  EXPECT_FLOAT_EQ(mood_value(), 0.5f);
  updates(2);
  EXPECT_EQ(mood_mode(), MOOD_AUTOMATIC);
  updates(1);
  EXPECT_NE(mood_value(), 0.5f);
  run("mood.setForced", {voicetest::real(1.0f)});
  run("mood.setNone");
  EXPECT_EQ(mood_mode(), MOOD_AUTOMATIC);
}

TEST_F(Mood, WithoutAttackersASourCrowdsTimersRunBackwards) {
  MOOD_setForced(-0.5f);
  updates(1);
  MOOD_setAutomatic();
  MSG_send(FIGHT_ATTACKER_COUNT_NOTIFY, 0, 0);
  const float damage = mood_sinceDamage(), kill = mood_sinceKill();
  updates(1);
  EXPECT_LT(mood_sinceDamage(), damage);
  EXPECT_LT(mood_sinceKill(), kill);
  // With attackers they run forwards again.
  MSG_send(FIGHT_ATTACKER_COUNT_NOTIFY, 1, 1);
  EXPECT_EQ(mood_attackers(), 2);
  const float later = mood_sinceDamage();
  updates(1);
  EXPECT_GT(mood_sinceDamage(), later);
}

TEST_F(Mood, TheThresholdsChooseTheLoop) {
  struct Case {
    float mood;
    const char* cue;
  };
  const Case cases[] = {{-1.0f, "Boo"}, {-0.9f, "Boo"}, {-0.89f, "General"}, {0.4f, "General"}, {0.41f, "Cheer"}, {1.0f, "Cheer"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mood);
    MOOD_reset();
    MOOD_enable();
    MOOD_setForced(c.mood);
    updates(2);
    EXPECT_EQ(loopCue(), crowdCue(c.cue));
  }
}

TEST_F(Mood, NoLoopChangesWithinFourSecondsOfTheLast) {
  MOOD_enable();
  MOOD_setForced(-1.0f);
  updates(2);
  const int32_t first = mood_loopVoice();
  ASSERT_EQ(loopCue(), crowdCue("Boo"));
  // A swing to 1 and back inside the four seconds keeps the loop.
  MOOD_setForced(1.0f);
  updates(60);
  MOOD_setForced(-1.0f);
  updates(50);
  EXPECT_EQ(mood_loopVoice(), first);
  MOOD_setForced(1.0f);
  updates(10);
  EXPECT_EQ(mood_loopVoice(), first);
  updates(2);
  EXPECT_NE(mood_loopVoice(), first);
  EXPECT_EQ(loopCue(), crowdCue("Cheer"));
}

TEST_F(Mood, AFrozenGameMovesNothing) {
  MOOD_enable();
  updates(3);
  const float mood = mood_value(), damage = mood_sinceDamage();
  IV_mainState.frozen = 1;
  for (int i = 0; i < 30; ++i) MSG_send(SYSMSG_FRAMESYNC);
  EXPECT_EQ(mood_value(), mood);
  EXPECT_EQ(mood_sinceDamage(), damage);
  IV_mainState.frozen = 0;
  MSG_send(SYSMSG_FRAMESYNC);
  EXPECT_NE(mood_sinceDamage(), damage);
}

TEST_F(Mood, AReloadedCrowdsBankGivesItsOwnCues) {
  // The bank written again with its cues in another order, then reloaded
  // the way a language or level change does.
  AUDIO_bankForceRelease(AUDIO_bankRow(7)->handle);
  std::string error;
  ASSERT_EQ(SBW_writeTextBank("cue Cheer tone 220 3000 loop\ncue General tone 220 3000 loop\ncue Boo tone 220 3000 loop\n",
                              "audio/Crowds", &error),
            1);
  MOOD_enable();
  MOOD_setForced(-1.0f);
  updates(2);
  ASSERT_NE(AUDIO_bankRow(7)->handle, nullptr);
  EXPECT_EQ(loopCue(), crowdCue("Boo"));
}

TEST_F(Mood, AHighMoodWithAttackersPlaysOneShotsAndCrowdLines) {
  MOOD_enable();
  MOOD_setForced(0.9f);
  MSG_send(FIGHT_ATTACKER_COUNT_NOTIFY, 2, 1);
  RAND_seed(5);
  bool oneShot = false, line = false;
  for (int i = 0; i < 900; ++i) {
    // One-shots above 0.75 take most frames; below it only the lines play.
    if (i == 300) MOOD_setForced(0.72f);
    frame();
    for (int32_t k = 0; k < SOUND_VOICES; ++k) {
      const SoundVoice* v = sound_getVoice(k);
      if (!v || !v->inUse) continue;
      if (v->bank == AUDIO_bankRow(7)->handle && v->cue >= crowdCue("Surge")) {
        EXPECT_LT(i, 310);  // one started before may still end
        oneShot = true;
      }
    }
    if (const SoundVoice* v = voicetest::voiceOf(vo_currentVoice())) {
      line = true;
      EXPECT_LE(std::abs(v->lastX), 8.0f);
      EXPECT_LE(std::abs(v->lastY), 8.0f);
      EXPECT_EQ(v->lastZ, 0.0f);
    }
  }
  EXPECT_TRUE(oneShot);
  EXPECT_TRUE(line);
  EXPECT_TRUE(vo_lastId(9) != 85 || vo_lastId(10) != 71);
}

TEST_F(Mood, MusicAndMoodHoldOneReferenceOfEachOfTheirBanks) {
  for (int32_t row : {0, 1, 7}) EXPECT_EQ(AUDIO_bankRow(row)->references, 2) << row;  // the load's and theirs
  MOOD_shutdown();
  music_clear();
  for (int32_t row : {0, 1, 7}) EXPECT_EQ(AUDIO_bankRow(row)->references, 1) << row;
}

}  // namespace

}  // namespace EMBER_TEST_FILE
