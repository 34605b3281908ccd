// The Fetter's loop voice on the headless sound device: a long cast starts
// "Rope-Slide-Loop" following a position kept in the Fetter's record, the
// brain keeps that position on the root, and the voice stops before the
// record goes (the memory pools abort when a followed position is freed
// while its voice plays).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <strings.h>

#include "enemies/types/fetter_fixture.h"
#include "platform/headless/sound.h"
#include "shell/sound/sound.h"
#include "sound_bank_writer.h"

namespace EMBER_TEST_FILE {

namespace {

constexpr uint32_t kFetterVoiceRate = 8000;

class FetterLoopVoice : public FetterUp {
 protected:
  void SetUp() override {
    PF_headlessSoundSetRate(kFetterVoiceRate);
    FetterUp::SetUp();
    if (HasFatalFailure()) return;
    std::string error;
    ASSERT_EQ(SBW_writeTextBank("cue Rope-Slide-Loop tone 300 1000\n", "Misc", &error), 1) << error;
    SOUND_setEnabled(1);
    SOUND_init(1u << 20);
    s_bank = SOUND_loadResidentBank("Misc");
    ASSERT_NE(nullptr, s_bank) << sound_lastError();
    savedFront_ = g_gameHooks.front;
    GameFrontHooks front = g_gameHooks.front;
    front.AUDIO_bankGet = [](const char* name) -> void* { return strcasecmp(name, "Misc") == 0 ? s_bank : nullptr; };
    GAME_setFrontHooks(&front);
  }
  void TearDown() override {
    killAll();
    SOUND_shutdown();
    GAME_setFrontHooks(&savedFront_);
    s_bank = nullptr;
    FetterUp::TearDown();
    PF_headlessSoundSetRate(0);
  }
  // The voice of a key, none when no voice in use has it.
  static const SoundVoice* voiceOf(int32_t key) {
    for (int32_t i = 0; const SoundVoice* v = sound_getVoice(i); ++i)
      if (v->inUse && v->key == key) return v;
    return nullptr;
  }

  static inline SoundBank* s_bank = nullptr;
  GameFrontHooks savedFront_;
};

TEST_F(FetterLoopVoice, TheLoopFollowsTheRecordAndStopsBeforeItGoes) {
  EntityRec* f = fetter("f", {1, 2, 0});
  ASSERT_NE(f, nullptr);
  // With a target the cast stays in its loop.
  ASSERT_NE(nullptr, victim(f, {1, -1, 0}));
  ext(f)->gameFlags |= ENEMY_GF_NOT_ATTACKER;
  FetterState* r = rec(f);
  // A technique of the cycle plays no loop; the draw's long cast does.
  FETTER_startCast(f, r, &FETTER_techniques[0]);
  EXPECT_EQ(0, r->loopVoice);
  FETTER_startCast(f, r, &FETTER_drawTechnique);
  ASSERT_GT(r->loopVoice, 0);
  EXPECT_EQ(FETTER_castLoopState, block(f)->state);
  const SoundVoice* v = voiceOf(r->loopVoice);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(r->voicePosition, v->position);
  EXPECT_EQ(1, v->follow);
  EXPECT_FLOAT_EQ(1.0f, r->voicePosition[0]);
  EXPECT_FLOAT_EQ(2.0f, r->voicePosition[1]);
  // The brain keeps the position on the root.
  ECOLL_setModelPosition(f, {5, 6, 0});
  ECOLL_settle(f);
  FETTER_brain(f);
  EXPECT_FLOAT_EQ(5.0f, r->voicePosition[0]);
  EXPECT_FLOAT_EQ(6.0f, r->voicePosition[1]);
  // A death stops it.
  int32_t key = r->loopVoice;
  block(f)->requests |= ENEMY_RQ_DIE;
  FETTER_brain(f);
  EXPECT_EQ(0, r->loopVoice);
  EXPECT_EQ(nullptr, voiceOf(key));
  block(f)->requests &= ~ENEMY_RQ_DIE;
  // The free callback stops it before the record goes.
  FETTER_startCast(f, r, &FETTER_suckTechnique);
  key = r->loopVoice;
  ASSERT_GT(key, 0);
  FETTER_free(f);
  EXPECT_EQ(nullptr, voiceOf(key));
  EXPECT_EQ(nullptr, block(f)->typeRecord);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
