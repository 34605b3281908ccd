// Voice-over, music and mood tests: game audio up as the game starts it, the
// voice-over banks written from bank texts with a cue for every line id but
// AJAXV3 (id 3), a current location whose names the tests set, and helpers
// to run the commands and find voices.
#pragma once
#include <string>
#include <vector>

#include "frontend/audio/mood.h"
#include "frontend/audio/music.h"
#include "frontend/audio/vo.h"
#include "frontend/audio_fixture.h"
#include "enemies/core/enemy.h"
#include "game/combat/arbitration.h"
#include "game/combat/fight.h"
#include "game/main/gamestate.h"
#include "script/se/command.h"
#include "shell/core/rand.h"
#include "shell/msg/msg.h"
#include "shell/msg/sysmsg.h"
#include "world/clock/gameclock.h"
#include "world/loc/locint.h"
#include "world/loc/location.h"

namespace voicetest {

// Writes a bank of short tones named by the cues; `ms` each.
inline void writeTextBank(const std::string& path, const std::vector<std::string>& cues, int ms) {
  std::string text;
  for (const std::string& c : cues) text += "cue " + c + " tone 440 " + std::to_string(ms) + "\n";
  std::string error;
  ASSERT_EQ(SBW_writeTextBank(text, path, &error), 1) << error;
}

using audiotest::entity;
using audiotest::number;
using audiotest::real;
using audiotest::text;

// Runs a registered command as a process would; its result code and jump.
struct CommandRun {
  int32_t result;
  int32_t jump;
};
inline CommandRun run(const char* name, std::vector<SeArg> args = {}) {
  const int32_t handle = SE_findCommand(name);
  EXPECT_GE(handle, 0) << name;
  if (handle < 0) return {-1, -1};
  std::string letters;
  for (const SeArg& a : args) letters += static_cast<char>(a.letter);
  SeCall call = {};
  call.argTypes = letters.c_str();
  call.jumpTarget = -1;
  const int32_t r = SE_callCommand(handle, args.data(), static_cast<int32_t>(args.size()), &call);
  return {r, call.jumpTarget};
}

// The voice record playing a key, null when none.
inline const SoundVoice* voiceOf(int32_t key) {
  for (int32_t i = 0; i < SOUND_VOICES; ++i)
    if (const SoundVoice* v = sound_getVoice(i); v && v->inUse && v->key == key) return v;
  return nullptr;
}

}  // namespace voicetest

class VoiceUp : public AudioGameUp {
 protected:
  void SetUp() override {
    AudioGameUp::SetUp();
    if (HasFatalFailure()) return;
    std::vector<std::string> a, b;
    for (int32_t id = 1; id < VO_IDS; ++id) {
      if (id == 3 || id == VO_MARKER) continue;
      (id < VO_MARKER ? a : b).push_back(vo_idName(id));
    }
    voicetest::writeTextBank("audio/VOeng_a", a, kLineMs);
    voicetest::writeTextBank("audio/VOeng_b", b, kLineMs);
    if (HasFatalFailure()) return;
    SYS_setLanguage(0);
    AUDIO_loadVoBanks();
    ASSERT_NE(AUDIO_voBankA(), nullptr);
    savedLoc_ = g_be.current;
    location_ = LocationBlock();
    g_be.current = &location_;
    if (!MSG_find(SYSMSG_FRAMESYNC)) MSG_declare(SYSMSG_FRAMESYNC, nullptr, 0, MSG_IMMEDIATE);
    VO_init();
  }

  void TearDown() override {
    VO_shutdown();
    g_be.current = savedLoc_;
    AudioGameUp::TearDown();
  }

  // The current location's world, level and location names.
  void at(const char* world, const char* level, const char* location) {
    std::snprintf(location_.stepNames[0], BE_NAME_CHARS, "Game");
    std::snprintf(location_.stepNames[1], BE_NAME_CHARS, "%s", world);
    std::snprintf(location_.stepNames[2], BE_NAME_CHARS, "%s", level);
    std::snprintf(location_.stepNames[3], BE_NAME_CHARS, "%s", location);
  }

  // One frame: the frame handlers, then the audio thread's cycles.
  void frame(int cycles = 1) {
    MSG_send(SYSMSG_FRAMESYNC);
    MSG_send(CAMERA_POST_UPDATE);
    tick(cycles);
  }

  // Frames until no line plays (at most `limit`); the frames it took.
  int untilQuiet(int limit = 200) {
    int n = 0;
    while (VO_isPlaying() && n < limit) {
      frame();
      ++n;
    }
    return n;
  }

  static constexpr int kLineMs = 100;
  LocationBlock location_ = {};
  LocationBlock* savedLoc_ = nullptr;
};

// Music and mood over voice-over: the "Music", "EnvStreams" and "Crowds"
// banks written with the cues the tests use (the location music loops, the
// override cue "TitleMusic" is short), the fight messages declared, the
// game in its loop and not frozen, a game clock of 30 frames a second.
class MusicUp : public VoiceUp {
 protected:
  void SetUp() override {
    VoiceUp::SetUp();
    if (HasFatalFailure()) return;
    writeLooping("audio/Music", {"StreetsOfRome", "StreetsOfRome2", "AbodeOfLostFight", "UnderworldFight", "IslandAmbience",
                                 "DerorizAmbience"});
    writeLooping("audio/EnvStreams", {"Caves", "Rain", "CaveCrates", "Hub", "Jungle"});
    writeLooping("audio/Crowds", {"Boo", "General", "Cheer"}, {"Surge", "Dorran1", "Dorran2", "Chant1", "Chant2"});
    if (HasFatalFailure()) return;
    const MsgSignature pointer = MSG_SIGNATURE(MSG_PARAM_POINTER, 0, 0, 0);
    const MsgSignature ints = MSG_SIGNATURE(MSG_PARAM_INT, MSG_PARAM_INT, 0, 0);
    for (const char* m : {FMESS_DAMAGED_INFO, ENEMY_DEATH_ANIM_FINISHED, FMESS_ENTITY_KILLED})
      if (!MSG_find(m)) MSG_declare(m, nullptr, pointer, MSG_IMMEDIATE);
    if (!MSG_find(FIGHT_ATTACKER_COUNT_NOTIFY)) MSG_declare(FIGHT_ATTACKER_COUNT_NOTIFY, nullptr, ints, MSG_IMMEDIATE);
    savedMain_ = IV_mainState;
    IV_mainState.inGameLoop = 1;
    IV_mainState.frozen = 0;
    savedClock_ = g_clockTiming;
    g_clockTiming.step = 1.0f / 30.0f;
    MUSIC_init();
    MOOD_init();
    MUSIC_registerCommands();
  }

  void TearDown() override {
    MOOD_shutdown();
    music_clear();
    IV_mainState = savedMain_;
    g_clockTiming = savedClock_;
    VoiceUp::TearDown();
  }

  // A bank of looping cues (and short one-shots).
  void writeLooping(const std::string& path, const std::vector<std::string>& loops,
                    const std::vector<std::string>& shots = {}) {
    std::string text;
    for (const std::string& c : loops) text += "cue " + c + " tone 220 3000 loop\n";
    for (const std::string& c : shots) text += "cue " + c + " tone 660 200\n";
    if (path == "audio/Music") text += "cue TitleMusic tone 330 150\n";
    std::string error;
    ASSERT_EQ(SBW_writeTextBank(text, path, &error), 1) << error;
  }

  // A location activated with these names.
  void activate(const char* world, const char* level, const char* location) {
    at(world, level, location);
    MUSIC_onActivate(&location_);
  }

  GameMainState savedMain_ = {};
  GameClockTiming savedClock_ = {};
};
