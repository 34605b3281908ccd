// Game audio's tests: the shell up in a temporary folder, sound on the
// headless device on the manual clock, $(AUDIO) and $(CUTSCENES) naming
// folders of it, and banks made by the bank writer: each has the 3-D cues
// "hit" (short) and "hum" (looping) and the 2-D cue "flat".
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <memory>

#include "frontend/audio/audio.h"
#include "frontend/audio/banks.h"
#include "frontend/audio/slots.h"
#include "game/hooks/hooks.h"
#include "game/main/gameentity.h"
#include "platform/clock.h"
#include "render/resources/model.h"
#include "render/scene/camera.h"
#include "script/script_fixture.h"
#include "script/se/command.h"
#include "script/se/system.h"
#include "world/entity/entity.h"
#include "world/entity/entityclass.h"
#include "world/entity/entityscript.h"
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

// Arguments of a command call.
inline SeArg number(int32_t i) {
  SeArg a = {};
  a.letter = 'I';
  a.v.i = i;
  return a;
}
inline SeArg real(float f) {
  SeArg a = {};
  a.letter = 'F';
  a.v.f = f;
  return a;
}
inline SeArg text(const char* s) {
  SeArg a = {};
  a.letter = 'S';
  a.v.s = s;
  return a;
}
inline SeArg entity(EntityRec* e) {
  SeArg a = {};
  a.letter = 'E';
  a.v.p = e;
  return a;
}

// The camera the fake game camera answers.
inline HX_CAMERA* g_camera = nullptr;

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

// Game audio started as the game starts it, over the script state, the
// scripted events, the entity lists (a game-entity list whose entities the
// tests give a model of their own) and the game's hook record with a fake
// game camera.
class AudioGameUp : public AudioUp {
 protected:
  void SetUp() override {
    GAME_clearHooks();
    AudioUp::SetUp();
    if (HasFatalFailure()) return;
    L = scripttest::startScript(rows_);
    ASSERT_NE(L, nullptr);
    SE_init(8);
    ASSERT_EQ(1, ENTITY_init(16));
    list_ = ENTITY_newList(8, 8, GAME_ENTITY_RECORD_SIZE, "GameEntityClass", 1);
    ASSERT_NE(list_, nullptr);
    GameFrontHooks front = g_gameHooks.front;
    front.GCAM_getRenderCamera = [] { return audiotest::g_camera; };
    GAME_setFrontHooks(&front);
    AUDIO_init();
  }

  void TearDown() override {
    AUDIO_shutdown();
    if (list_) ENTITY_destroyList(list_);
    ENTITY_shutdown();
    ENTITY_shutdownClasses();
    entityscript_clear();
    entity_clear();
    SE_shutdown();
    SCRIPT_shutdown();
    LUAMEM_shutdown();
    audiotest::g_camera = nullptr;
    AudioUp::TearDown();
    GAME_clearHooks();
  }

  // A game entity whose model root stands at x.
  EntityRec* entityAt(float x) {
    EntityRec* e = ENTITY_create(ENTITY_findClass("GameEntityClass"));
    EXPECT_NE(e, nullptr);
    if (!e) return nullptr;
    models_.push_back(std::make_unique<HX_MODEL>());
    HX_MODEL* m = models_.back().get();
    *m = HX_MODEL();
    for (int i = 0; i < 4; ++i) m->root.world.m[i][i] = 1.0f;
    m->root.world.m[3][0] = x;
    GAME_ext(e)->model = m;
    return e;
  }

  lua_State* L = nullptr;
  MemSizeClass rows_[LUAMEM_GAME_CLASS_COUNT] = {};
  EntityList* list_ = nullptr;
  std::vector<std::unique_ptr<HX_MODEL>> models_;
};
