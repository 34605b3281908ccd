// Voice-over: the queue, the ids that play nothing, positioned and followed
// lines, the line kinds by location and the `vo.` commands.
#include "frontend/audio/voice_fixture.h"

namespace EMBER_TEST_FILE {

namespace {

using voicetest::run;

// Checks the rules of voice-over playback: one line plays at a time, one more can wait, and a
// frame starts the waiting line once it is quiet. The tests share the module's state through the
// current voice, the queued id, the last id of each group and the count of followed voices. Time
// moves by hand, so queued lines and followed positions change when a test runs a frame. Lines are
// started by id, by entity, by kind or through script commands, and the voice records show what
// was really played.
class VoiceOver : public VoiceUp {};

TEST_F(VoiceOver, OneLineQueuesWhileAnotherPlaysAndPlaysTheFrameAfterItEnds) {
  // The last two arguments are queue and replace; with both 0 a line plays when nothing else does
  // and is dropped otherwise.
  ASSERT_EQ(VO_play(nullptr, 1, 0, 0), 1);
  const int32_t first = vo_currentVoice();
  EXPECT_EQ(VO_play(nullptr, 2, 1, 0), 1);
  EXPECT_EQ(vo_queuedId(), 2);
  // A second queued line, and an unqueued one, are dropped.
  EXPECT_EQ(VO_play(nullptr, 4, 1, 0), 0);
  EXPECT_EQ(VO_play(nullptr, 5, 0, 0), 0);
  EXPECT_EQ(vo_queuedId(), 2);
  EXPECT_EQ(vo_currentVoice(), first);
  // Stopping keeps the queue: the queued line starts on the next frame.
  VO_stop();
  EXPECT_EQ(VO_isPlaying(), 0);
  EXPECT_EQ(vo_queuedId(), 2);
  frame();
  EXPECT_EQ(VO_isPlaying(), 1);
  EXPECT_EQ(vo_queuedId(), 0);
  const int32_t second = vo_currentVoice();
  EXPECT_NE(second, first);
  // Queued again, it waits for the line to end by itself.
  EXPECT_EQ(VO_play(nullptr, 6, 1, 0), 1);
  untilQuiet();
  frame();
  EXPECT_EQ(VO_isPlaying(), 1);
  EXPECT_NE(vo_currentVoice(), second);
  // Replace stops the playing line and plays the new one at once.
  const int32_t third = vo_currentVoice();
  EXPECT_EQ(VO_play(nullptr, 7, 0, 1), 1);
  EXPECT_FALSE(SOUND_isPlaying(third));
  EXPECT_NE(vo_currentVoice(), third);
}

TEST_F(VoiceOver, IdsWithoutALinePlayNothingAndAnAliasPlaysItsId) {
  struct Case {
    int32_t id;
    int32_t played;
  };
  // VO_IDS is one past the last id, and id 3 is the one line the fixture writes no cue for.
  const Case cases[] = {{VO_NONE, 0}, {VO_MARKER, 0}, {3, 0}, {-1, 0}, {VO_IDS, 0},
                        {101, 1},     {1, 1},         {244, 1}, {390, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // Silencing everything first makes the voice count belong to this case alone: 1 if it plays, 0
    // if not.
    SOUND_stopNow(SOUND_ALL);
    VO_isPlaying();
    EXPECT_EQ(VO_play(nullptr, c.id, 0, 1), c.played);
    EXPECT_EQ(audiotest::voicesInUse(), c.played);
  }
  const SoundVoice* v = voicetest::voiceOf(vo_currentVoice());
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->cue, SOUND_findCue(AUDIO_voBankB(), "V68ARRUNTIUS"));
}

TEST_F(VoiceOver, WithoutTheBanksNothingPlays) {
  SYS_setLanguage(2);  // German: its banks hold no line
  // The language picks the banks at load time, so it is set first. The German banks were written
  // with just "hit", "hum" and "flat", so no line finds its cue.
  AUDIO_loadVoBanks();
  EXPECT_EQ(VO_play(nullptr, 1, 0, 0), 0);
  EXPECT_EQ(audiotest::voicesInUse(), 0);
}

TEST_F(VoiceOver, ACrowdLineStaysWhereItStartedAndOtherLinesFollowTheEntity) {
  EntityRec* e = entityAt(2.0f);
  ASSERT_NE(e, nullptr);
  ASSERT_EQ(VO_playEntity(e, 71, 0, 0), 1);
  const SoundVoice* crowd = voicetest::voiceOf(vo_currentVoice());
  ASSERT_NE(crowd, nullptr);
  EXPECT_EQ(audio_followedCount(), 0);
  GAME_ext(e)->model->root.world.m[3][0] = 5.0f;
  frame(2);
  EXPECT_FLOAT_EQ(crowd->lastX, 2.0f);
  // Replace makes room for this line whether or not the crowd line is still playing.
  ASSERT_EQ(VO_playEntity(e, 2, 0, 1), 1);
  const SoundVoice* line = voicetest::voiceOf(vo_currentVoice());
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(audio_followedCount(), 1);
  GAME_ext(e)->model->root.world.m[3][0] = 7.0f;
  frame(2);
  EXPECT_FLOAT_EQ(line->lastX, 7.0f);
  // A null entity plays 2-D.
  VO_playEntityLine(nullptr, 4);
  EXPECT_EQ(VO_isPlaying(), 1);
}

TEST_F(VoiceOver, AnEntityFreedWhileItsLinePlaysStopsTheLine) {
  EntityRec* e = entityAt(1.0f);
  ASSERT_NE(e, nullptr);
  VO_playEntityLine(e, 2);
  const int32_t key = vo_currentVoice();
  ASSERT_NE(key, 0);
  // A queued line keeps the position, not the entity.
  EXPECT_EQ(VO_playEntity(e, 4, 1, 0), 1);
  MSG_send(ET_KILL, static_cast<void*>(e));
  EXPECT_FALSE(SOUND_isPlaying(key));
  ENTITY_updateList(list_);
  for (int i = 0; i < 3; ++i) frame(2);
  EXPECT_EQ(vo_queuedId(), 0);
  const SoundVoice* queued = voicetest::voiceOf(vo_currentVoice());
  ASSERT_NE(queued, nullptr);
  EXPECT_FLOAT_EQ(queued->lastX, 1.0f);
  EXPECT_EQ(audio_followedCount(), 0);
}

TEST_F(VoiceOver, TheLocationChoosesTheGroupOfKindZero) {
  struct Case {
    const char* world;
    const char* level;
    const char* location;
    int32_t first, last;  // the ids played, 0 none
  };
  // "rome" matches as "Rome" does, so case is ignored. The location can override the rest:
  // "Challenge" silences Rome, and "Throneroom" moves a "Boss" level from ids 149 to 161 to ids 57
  // to 67.
  const Case cases[] = {
      {"Rome", "SoR", "Challenge", 0, 0},   {"rome", "SoR", "X", 7, 48},
      {"Island", "Boss", "Greenhouse", 149, 161}, {"Edge", "Boss", "Cavern", 149, 161},
      {"Edge", "Boss", "Throneroom", 57, 67},     {"Far", "Orvel2", "Boss", 57, 67},
      {"Far", "Nowhere", "X", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.location);
    at(c.world, c.level, c.location);
    // The pick is random, so one draw could land in the range by luck; twenty make a wrong group
    // likely to show.
    for (int i = 0; i < 20; ++i) {
      VO_stop();
      VO_playByType(0);
      const SoundVoice* v = voicetest::voiceOf(vo_currentVoice());
      if (!c.first) {
        EXPECT_EQ(v, nullptr);
        continue;
      }
      ASSERT_NE(v, nullptr);
      bool inGroup = false;
      // A voice record holds a cue, not a line id, so the range is searched for an id whose cue
      // matches. Ids below VO_MARKER are in bank A, later ones in bank B.
      for (int32_t id = c.first; id <= c.last; ++id)
        inGroup |= id != 3 && v->cue == SOUND_findCue(id < VO_MARKER ? AUDIO_voBankA() : AUDIO_voBankB(), vo_idName(id));
      EXPECT_TRUE(inGroup);
    }
  }
  at("Rome", "SoR", "X");
  VO_stop();
  VO_playByType(0);
  const int32_t last = vo_lastId(0);
  EXPECT_GE(last, 7);
  EXPECT_LE(last, 48);
  EXPECT_EQ(voicetest::voiceOf(vo_currentVoice())->cue, SOUND_findCue(AUDIO_voBankA(), vo_idName(last)));
}

TEST_F(VoiceOver, TheCityPlaysALineInAboutFifteenPercentOfTries) {
  at("Far", "City", "X");
  // The fixed seed makes the share the same on each run. The tolerance accepts about 1400 to 1600
  // plays out of 10000.
  RAND_seed(1234);
  int played = 0;
  const int tries = 10000;
  for (int i = 0; i < tries; ++i) {
    VO_stop();
    VO_playByType(0);
    played += VO_isPlaying();
  }
  EXPECT_NEAR(static_cast<double>(played) / tries, 0.15, 0.01);
}

TEST_F(VoiceOver, KindsPickTheirGroups) {
  struct Case {
    int32_t kind;
    int32_t groupA, groupB;  // -1 none
  };
  // A kind with two different groups may draw from either, and equal numbers mean a single group.
  // Kind 0 is left out because its group depends on the location.
  const Case cases[] = {{1, 6, 6}, {2, -1, -1}, {3, 7, 8}, {4, 9, 10}, {5, 11, 12},
                        {6, 15, 15}, {7, 16, 17}, {8, 18, 18}, {9, -1, -1}, {-1, -1, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    int32_t before[VO_GROUPS];
    for (int32_t g = 0; g < VO_GROUPS; ++g) before[g] = vo_lastId(g);
    VO_stop();
    VO_playByType(c.kind);
    EXPECT_EQ(VO_isPlaying(), c.groupA >= 0 ? 1 : 0);
    // The candidate groups are skipped, as the draw decides which of them changes; the others must
    // keep their last id.
    for (int32_t g = 0; g < VO_GROUPS; ++g)
      if (g != c.groupA && g != c.groupB) {
        EXPECT_EQ(vo_lastId(g), before[g]) << g;
      }
  }
}

TEST_F(VoiceOver, TheWaitAndJumpCommandsFollowThePlayingLine) {
  EXPECT_EQ(run("vo.playByID", {voicetest::number(1)}).result, SE_RESULT_NEXT);
  ASSERT_EQ(VO_isPlaying(), 1);
  SeArg label = voicetest::number(40);
  // The helper builds an integer argument, while the jump commands take a label, so the type
  // letter is changed.
  label.letter = 'L';
  EXPECT_EQ(run("vo.waitVOFinish").result, SE_RESULT_REPEAT);
  EXPECT_EQ(run("vo.ifNotPlayingGoto", {label}).result, SE_RESULT_NEXT);
  const voicetest::CommandRun jumped = run("vo.ifPlayingGoto", {label});
  EXPECT_EQ(jumped.result, SE_RESULT_JUMP);
  // The helper presets the jump target to -1, so 40 shows that the command stored the label's
  // value.
  EXPECT_EQ(jumped.jump, 40);
  untilQuiet();
  EXPECT_EQ(run("vo.waitVOFinish").result, SE_RESULT_NEXT);
  EXPECT_EQ(run("vo.ifPlayingGoto", {label}).result, SE_RESULT_NEXT);
  EXPECT_EQ(run("vo.ifNotPlayingGoto", {label}).result, SE_RESULT_JUMP);
  EntityRec* e = entityAt(3.0f);
  ASSERT_NE(e, nullptr);
  run("vo.playEntityByID", {voicetest::entity(e), voicetest::number(2)});
  EXPECT_EQ(audio_followedCount(), 1);
  run("vo.playByIDQueue", {voicetest::number(4)});
  EXPECT_EQ(vo_queuedId(), 4);
  run("vo.stop");
  EXPECT_EQ(VO_isPlaying(), 0);
  EXPECT_EQ(vo_queuedId(), 4);
}

TEST_F(VoiceOver, PauseAndResumeHappenOnce) {
  ASSERT_EQ(VO_play(nullptr, 1, 0, 0), 1);
  const SoundVoice* v = voicetest::voiceOf(vo_currentVoice());
  ASSERT_NE(v, nullptr);
  VO_pause();
  // Pauses do not nest: after two of them, a single resume sets the voice running again.
  VO_pause();
  EXPECT_EQ(v->pauseState, SOUND_PAUSED);
  VO_resume();
  EXPECT_EQ(v->pauseState, SOUND_RUNNING);
  VO_resume();
  EXPECT_EQ(v->pauseState, SOUND_RUNNING);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
