// Music and ambience: the location rows, the hook, the stack with its
// auto-return, the action music, pausing with all game audio and the
// location table's pool.
#include "frontend/audio/voice_fixture.h"
#include "frontend/frontend.h"

namespace EMBER_TEST_FILE {

namespace {

using voicetest::run;

// Moves the game between locations and checks which music and ambience cues follow. A location is
// matched to a row of the table; the row's music starts, and its ambience either plays, gives way
// to the crowd, or is stopped. Overrides and the two-deep stack lie on top of that and return to
// the location's music when they end. Voices are compared by key, which tells a voice that resumed
// from the same cue started again.
class Music : public MusicUp {
 protected:
  // Frames until the music voice changes from `key` (at most `limit`).
  void untilMusicChanges(int32_t key, int limit = 200) {
    // The limit ends the loop when the voice never changes; the caller's next check then fails
    // instead of the test hanging.
    for (int n = 0; n < limit && music_voice() == key; ++n) frame();
  }
};

TEST_F(Music, TheLookupTakesTheLastCandidateAndLocationRowsAtOnce) {
  struct Case {
    const char* world;
    const char* level;
    const char* location;
    int32_t row;
  };
  // World, level and location can each lead to a row, and a location match wins: Swamp alone gives
  // 27, but with CHAL1 it gives 44. Case is ignored, as "ROME" and "swamp" show. With no match, or
  // with three null names, the result is -1.
  const Case cases[] = {
      {"Rome", "SoR", "CX00", 1},       {"Rome", "SoR", "Colosseum", 3}, {"Island", "Caves", "CA2", 15},
      {"Edge", "Boss", "Cavern", 40},   {"Nowhere", "X", "CHAL1", 44},   {"ROME", "x", "y", 0},
      {"Nowhere", "swamp", "Y", 27},    {"Nowhere", "Swamp", "CHAL1", 44}, {"Nowhere", "X", "Y", -1},
      {nullptr, nullptr, nullptr, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.world ? c.world : "-") + "/" + (c.location ? c.location : "-"));
    EXPECT_EQ(MUSIC_findRow(c.world, c.level, c.location), c.row);
  }
  // Absent and empty names stay apart in the working copy.
  const MusicLocation* rows = music_locations();
  ASSERT_NE(rows, nullptr);
  // The bits in present keep apart what the text alone could not: a name that is absent and one
  // that is there but empty. The two lead to different ambience.
  EXPECT_EQ(rows[1].present & 8u, 0u);   // music absent
  EXPECT_NE(rows[1].present & 16u, 0u);  // ambience empty
  EXPECT_STREQ(rows[1].ambience, "");
}

TEST_F(Music, ARowsAmbienceAbsentStartsTheCrowdAndEmptyStopsIt) {
  activate("Rome", "SoR", "X");  // row 0: music, no ambience
  EXPECT_EQ(music_currentRow(), 0);
  EXPECT_STREQ(music_cue(), "StreetsOfRome");
  EXPECT_EQ(music_crowdAsAmbience(), 1);
  EXPECT_EQ(mood_enabled(), 1);
  // This row names an ambience of its own, so the crowd that stood in for it is switched off.
  activate("Island", "Caves", "CA2");  // row 15
  EXPECT_EQ(music_crowdAsAmbience(), 0);
  EXPECT_EQ(mood_enabled(), 0);
  EXPECT_STREQ(music_ambienceCue(), "CaveCrates");
  EXPECT_NE(music_ambienceVoice(), 0);
  activate("Nowhere", "X", "CHAL1");  // row 44: empty ambience
  EXPECT_EQ(music_ambienceVoice(), 0);
  EXPECT_STREQ(music_cue(), "UnderworldFight");
  // A killing move's location changes nothing.
  const int32_t voice = music_voice();
  // An unknown location would normally give no row and stop the music, as "Y" does below. This
  // name is passed over, so both the row and the running voice stay.
  activate("Nowhere", "X", "Killing Move");
  EXPECT_EQ(music_currentRow(), 44);
  EXPECT_EQ(music_voice(), voice);
  // No row stops both.
  activate("Nowhere", "X", "Y");
  EXPECT_EQ(music_voice(), 0);
  EXPECT_EQ(music_currentRow(), -1);
}

TEST_F(Music, AThirdPushIsRefusedAndChangesNothing) {
  activate("Rome", "SoR", "X");
  EXPECT_EQ(MUSIC_push(), 1);
  // The script command and the direct call fill the same stack, so together they reach its limit
  // of two.
  run("music.push");
  EXPECT_EQ(music_stackDepth(), 2);
  EXPECT_EQ(MUSIC_push(), 0);
  EXPECT_EQ(music_stackDepth(), 2);
  run("music.pop");
  run("music.pop");
  // One pop more than there are entries: the depth stays at 0 and does not go negative.
  run("music.pop");
  EXPECT_EQ(music_stackDepth(), 0);
}

TEST_F(Music, AnOverrideReturnsToTheLocationMusicWhenItEnds) {
  activate("Rome", "SoR", "X");
  run("music.overrideMusic", {voicetest::text("TitleMusic")});
  EXPECT_STREQ(music_cue(), "TitleMusic");
  // The key is passed by value, so the loop waits for the override's voice to be replaced,
  // whatever music_voice gives meanwhile.
  untilMusicChanges(music_voice());
  EXPECT_STREQ(music_cue(), "StreetsOfRome");
  EXPECT_TRUE(SOUND_isPlaying(music_voice()));
}

TEST_F(Music, WithAPushedEntryThePausedVoiceResumes) {
  activate("Rome", "SoR", "X");
  const int32_t location = music_voice();
  ASSERT_NE(location, 0);
  run("music.push");
  run("music.overrideMusic", {voicetest::text("TitleMusic")});
  const SoundVoice* saved = voicetest::voiceOf(location);
  ASSERT_NE(saved, nullptr);
  // With an entry pushed, the override pauses the location's voice instead of ending it, so its
  // record stays and can be watched through the same pointer.
  EXPECT_EQ(saved->pauseState, SOUND_PAUSED);
  untilMusicChanges(music_voice());
  // The same key proves that the old voice goes on. Without a push, as in the test before, the
  // location's cue is started again.
  EXPECT_EQ(music_voice(), location);
  EXPECT_EQ(saved->pauseState, SOUND_RUNNING);
  EXPECT_STREQ(music_cue(), "StreetsOfRome");
  // The return at the override's end takes the entry off the stack by itself; no pop command is
  // needed.
  EXPECT_EQ(music_stackDepth(), 0);
}

TEST_F(Music, AVoiceSavedFromABankReleasedSinceIsPlayedAnew) {
  activate("Rome", "SoR", "X");
  const int32_t location = music_voice();
  run("music.push");
  run("music.overrideMusic", {voicetest::text("TitleMusic")});
  // A level change releases the music bank under both voices.
  AUDIO_bankForceRelease(AUDIO_bankRow(0)->handle);
  // Waits for the return to empty the stack, for ten frames at most, so that the state just after
  // the pop is seen.
  for (int n = 0; n < 10 && music_stackDepth(); ++n) frame();
  ASSERT_EQ(music_stackDepth(), 0);
  // Right after the pop: the cue again, not the voice of the old bank.
  EXPECT_NE(music_voice(), location);
  EXPECT_STREQ(music_cue(), "StreetsOfRome");
  EXPECT_TRUE(SOUND_isPlaying(music_voice()));
}

TEST_F(Music, TheActionMusicOfTheLevel) {
  activate("Nowhere", "Swamp", "Y");
  run("music.playAction");
  EXPECT_STREQ(music_cue(), "AbodeOfLostFight");
  // With the level at Elsewhere, the same command still ends with the cue chosen for Swamp.
  at("Nowhere", "Elsewhere", "Y");
  run("music.playAction");
  EXPECT_STREQ(music_cue(), "AbodeOfLostFight");
}

TEST_F(Music, PausingAllGameAudioStopsTheAmbienceAndResumingBringsItBack) {
  activate("Island", "Caves", "CA2");
  ASSERT_NE(music_ambienceVoice(), 0);
  AUDIO_pauseAll();
  // Pausing gives up the ambience voice altogether, and resuming starts one from the cue that was
  // remembered. A key kept from before the pause is therefore of no use afterwards.
  EXPECT_EQ(music_ambienceVoice(), 0);
  AUDIO_resumeAll();
  EXPECT_NE(music_ambienceVoice(), 0);
  EXPECT_STREQ(music_ambienceCue(), "CaveCrates");
  // Stopping all of it forgets the pause.
  AUDIO_pauseAll();
  AUDIO_stopAll();
  AUDIO_resumeAll();
  EXPECT_EQ(music_ambienceVoice(), 0);
  EXPECT_EQ(music_voice(), 0);
}

TEST_F(Music, ThePauseScreenVoiceCutsItsPredecessor) {
  // The same cue is played twice on purpose: a repeat does not keep the running voice but replaces
  // it, and the old key has no record left.
  MUSIC_playPauseSound("DerorizAmbience");
  const int32_t first = music_pauseVoice();
  ASSERT_NE(first, 0);
  MUSIC_playPauseSound("DerorizAmbience");
  EXPECT_EQ(voicetest::voiceOf(first), nullptr);
  EXPECT_NE(music_pauseVoice(), first);
  MUSIC_stopPauseSound();
  EXPECT_EQ(music_pauseVoice(), 0);
}

TEST_F(Music, FreeingTheLocationsThenShuttingDownLeavesThePoolsAsTheyStarted) {
  // Clears what the fixture set up before the totals are taken, so that they show the state
  // without music and MUSIC_init starts from nothing.
  music_clear();
  MemTotals before = {};
  MEM_getTotals(&before);
  MUSIC_init();
  EXPECT_NE(MEM_poolFind("MUSIC: locs"), nullptr);
  MUSIC_freeLocations();
  // A second call finds the table already gone and does no harm. Lookups after it give -1 instead
  // of reading freed rows.
  MUSIC_freeLocations();
  EXPECT_EQ(music_locations(), nullptr);
  EXPECT_EQ(MUSIC_findRow("Rome", "SoR", "CX00"), -1);
  MUSIC_shutdown();
  music_clear();
  MemTotals after = {};
  MEM_getTotals(&after);
  EXPECT_EQ(MEM_poolFind("MUSIC: locs"), nullptr);
  // Bytes, blocks and pools are compared separately, so an empty pool left behind shows even when
  // no memory in it is in use.
  EXPECT_EQ(after.usedRequested, before.usedRequested);
  EXPECT_EQ(after.usedCount, before.usedCount);
  EXPECT_EQ(after.poolCount, before.poolCount);
}

TEST_F(Music, TheFrontEndFillsTheVoiceMusicAndMoodSlots) {
  FRONT_installGameHooks();
  // The hooks are compared as function pointers, so a slot filled with a neighbour's function
  // fails here and not later in a call. They must be installed first.
  const GameFrontHooks& fr = g_gameHooks.front;
  EXPECT_EQ(fr.VO_init, VO_init);
  EXPECT_EQ(fr.VO_shutdown, VO_shutdown);
  EXPECT_EQ(fr.VO_playEntityLine, VO_playEntityLine);
  EXPECT_EQ(fr.VO_playByType, VO_playByType);
  EXPECT_EQ(fr.MUSIC_init, MUSIC_init);
  EXPECT_EQ(fr.MUSIC_shutdown, MUSIC_shutdown);
  EXPECT_EQ(fr.MUSIC_registerCommands, MUSIC_registerCommands);
  EXPECT_EQ(fr.MUSIC_resetStack, MUSIC_resetStack);
  EXPECT_EQ(fr.MUSIC_freeLocations, MUSIC_freeLocations);
  EXPECT_EQ(fr.MOOD_init, MOOD_init);
  EXPECT_EQ(fr.MOOD_shutdown, MOOD_shutdown);
  EXPECT_EQ(fr.AUDIO_playBankSound, AUDIO_playBankSound);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
