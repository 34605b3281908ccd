// Game audio's tests: the shell up in a temporary folder, sound on the
// headless device on the manual clock, $(AUDIO) and $(CUTSCENES) naming
// folders of it, and banks made by the bank writer: each has the 3-D cues
// "hit" (short) and "hum" (looping) and the 2-D cue "flat".
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "frontend/audio/audio.h"
#include "frontend/audio/banks.h"
#include "frontend/audio/slots.h"
#include "platform/clock.h"
#include "platform/headless/sound.h"
#include "shell/file/env.h"
#include "shell/shell_up.h"
#include "shell/sound/sound.h"
#include "shell/sound/soundengine.h"
#include "shell/sys/appinfo.h"
#include "world/collision/pool.h"
#include "sound_bank_writer.h"

namespace audiotest {

constexpr uint32_t kRate = 8000;

// Writes "<path>.wwb" and "<path>.wsb" for a bank named by its file name.
inline void writeBank(const std::string& path) {
  const std::string file = std::filesystem::path(path).filename().string();
  const std::string waveName = (file + "_w").substr(0, 31);
  SbwWaveBank waves;
  waves.name = waveName.c_str();
  waves.waves = {SBW_ramp(kRate, 400, 1, 1), SBW_tone(kRate, 1, kRate, 300.0, 4000)};
  auto sound = [&](uint32_t wave, int loop, int is3D) {
    SbwTrack t;
    t.waves = {{waveName.c_str(), wave}};
    t.loop = loop;
    SbwSound s;
    s.is3D = is3D;
    s.tracks = {t};
    return s;
  };
  SbwSoundBank bank;
  bank.sounds = {sound(0, 0, 1), sound(1, 1, 1), sound(0, 0, 0)};
  bank.cues = {{"hit", {0}}, {"hum", {1}}, {"flat", {2}}};
  std::vector<uint8_t> bytes;
  ASSERT_EQ(SBW_buildWaveBank(waves, &bytes), 1);
  ASSERT_EQ(SBW_writeFile((path + ".wwb").c_str(), bytes), 1);
  ASSERT_EQ(SBW_buildSoundBank(bank, &bytes), 1);
  ASSERT_EQ(SBW_writeFile((path + ".wsb").c_str(), bytes), 1);
}

// Voices in use.
inline int voicesInUse() {
  int n = 0;
  for (int32_t i = 0; i < SOUND_VOICES; ++i) {
    const SoundVoice* v = sound_getVoice(i);
    if (v && v->inUse) ++n;
  }
  return n;
}

}  // namespace audiotest

class AudioUp : public ShellUp {
 protected:
  void SetUp() override {
    PF_clockSetManual(1);
    PF_headlessSoundSetRate(audiotest::kRate);
    ShellUp::SetUp();
    if (HasFatalFailure()) return;
    std::filesystem::create_directories("audio");
    std::filesystem::create_directories("cuts");
    ENV_set("AUDIO", "audio");
    ENV_set("CUTSCENES", "cuts");
    for (const char* name : {"miscRome", "miscOrvel2", "miscCave", "miscGrotto", "miscSwamp", "Weapons", "Misc", "VOeng_a",
                             "VOeng_b", "VOeng_sc", "VOger_a", "VOger_b", "VOger_sc", "Music", "Crowds"})
      audiotest::writeBank(std::string("audio/") + name);
    for (const char* name : {"Cut_eng", "Cut_fre", "Cut_ger"}) audiotest::writeBank(std::string("cuts/") + name);
    SOUND_setEnabled(1);
    SOUND_init(1u << 20);
    ASSERT_TRUE(snd_engineHasDevice());
    language_ = SYS_getLanguage();
    AUDIO_banksReset();
    AUDIO_createSlotPools();
  }

  void TearDown() override {
    AUDIO_shutdown();
    POOL_shutdown();
    SYS_setLanguage(language_);
    SOUND_shutdown();
    ShellUp::TearDown();
    PF_headlessSoundSetRate(0);
    PF_clockSetManual(0);
  }

  // n cycles of the audio thread.
  static void tick(int n = 1) { PF_clockAdvance(SND_CYCLE_MS * n); }

  int32_t language_ = 0;
};
