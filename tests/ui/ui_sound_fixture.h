// Sound banks for the interface tests, made by the bank writer: a bank of
// short 2-D cues on the disk, and sound started on the headless device.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/headless/sound.h"
#include "platform/window.h"
#include "shell/sound/sound.h"
#include "shell/sys/thread.h"
#include "sound_bank_writer.h"

namespace uisound {

constexpr uint32_t kRate = 8000;

// Writes "<name>.wwb" and "<name>.wsb": one 2-D sound (short unless a
// length in frames is given), one cue per name given, all playing it.
inline void writeBank(const std::string& name, const std::vector<const char*>& cues, uint32_t frames = 400) {
  SbwWaveBank waves;
  const std::string waveName = name + "w";
  waves.name = waveName.c_str();
  waves.waves = {SBW_ramp(kRate, frames, 1, 1)};
  SbwTrack track;
  track.waves = {{waveName.c_str(), 0}};
  SbwSound sound;
  sound.tracks = {track};
  SbwSoundBank bank;
  bank.sounds = {sound};
  for (const char* cue : cues) bank.cues.push_back({cue, {0}});
  std::vector<uint8_t> bytes;
  ASSERT_EQ(SBW_buildWaveBank(waves, &bytes), 1);
  ASSERT_EQ(SBW_writeFile((name + ".wwb").c_str(), bytes), 1);
  ASSERT_EQ(SBW_buildSoundBank(bank, &bytes), 1);
  ASSERT_EQ(SBW_writeFile((name + ".wsb").c_str(), bytes), 1);
}

// Sound on the headless device. The audio thread is a thread of the shell's
// registry: fixtures without the shell's start-up call startThreads first.
inline void startThreads() {
  THREAD_init();
  PF_selectBackend("headless");
}
inline void start() {
  PF_headlessSoundSetRate(kRate);
  SOUND_setEnabled(1);
  SOUND_init(1u << 20);
}

inline void stop() {
  SOUND_shutdown();
  PF_headlessSoundSetRate(0);
}

// Voices in use, by kind: 2-D voices are those from SOUND_VOICES_3D on.
inline int voicesInUse(bool twoD) {
  int n = 0;
  for (int32_t i = twoD ? SOUND_VOICES_3D : 0; i < (twoD ? SOUND_VOICES : SOUND_VOICES_3D); ++i) {
    const SoundVoice* v = sound_getVoice(i);
    if (v && v->inUse) ++n;
  }
  return n;
}

}  // namespace uisound
