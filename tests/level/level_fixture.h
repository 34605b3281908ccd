// The level objects' tests: the enemies' fixture (script core, entity lists,
// the player and enemy classes, the manual clock) with the level objects'
// start-up on top. Sound slots and the world render context's shadow
// commands are recorded; models are written by our writers: the test door,
// the emitter, a static prop and an animated prop ("prop", 10 frames, bones
// "b1" and "b2"), and a second animated prop ("prop2") with the same bones
// in another order.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "enemies/enemy_fixture.h"
#include "game/combat/fight.h"
#include "game/hooks/defaults.h"
#include "level/entities/gament.h"
#include "level/entities/kinds.h"
#include "level/entities/models.h"
#include "level/hooks/gamehooks.h"
#include "render/scene/worldlights.h"
#include "render/world/worldcontext.h"
#include "world/clock/gameclock.h"

namespace leveltest {

struct SoundEvent {
  std::string what;  // "play3D", "playAt", "stop"
  std::string sound;
  int32_t key;
};

struct ShadowEvent {
  int32_t kind;  // HXW_SET_LIGHTSET or HXW_REMOVE_LIGHTSET
  HX_LIGHTSET_DESC desc;
};

struct Record {
  std::vector<SoundEvent> sounds;
  std::vector<ShadowEvent> shadows;
  int32_t lists = 0;      // anim-sound lists alive
  bool voicePlays = false;  // what a slot's voice does after it started
  std::vector<const MTX*> released;  // matrices the emitters let go of
  std::vector<std::string> effects;  // effects started: name/dark
  std::vector<std::string> groupsOff;
};
inline Record* g_record = nullptr;

inline char* copyText(const char* text) {
  if (!text || !text[0]) return nullptr;
  char* copy = new char[std::strlen(text) + 1];
  std::strcpy(copy, text);
  return copy;
}

inline void slotFree(SoundSlot* slot) {
  delete[] slot->bankName;
  delete[] slot->soundName;
  slot->bankName = slot->soundName = nullptr;
  slot->bank = nullptr;
  slot->cue = -1;
}

inline void installAudio() {
  GameFrontHooks front = g_gameHooks.front;
  front.AUDIO_slotInit = [](SoundSlot* slot) {
    *slot = SoundSlot();
    slot->cue = -1;
  };
  front.AUDIO_slotFree = slotFree;
  front.AUDIO_slotSetBank = [](SoundSlot* slot, const char* name) {
    delete[] slot->bankName;
    slot->bankName = copyText(name);
    // A bank named "missing" is not there.
    slot->bank = slot->bankName && std::strcmp(name, "missing") != 0 ? slot : nullptr;
  };
  front.AUDIO_slotSetSound = [](SoundSlot* slot, const char* name) {
    delete[] slot->soundName;
    slot->soundName = copyText(name);
    // A sound named "missing" is in no bank.
    slot->cue = slot->soundName && std::strcmp(name, "missing") != 0 ? 0 : -1;
  };
  front.AUDIO_slotPlay3D = [](const MTX*, SoundSlot* slot) {
    if (!slot->bank || slot->cue < 0) return;
    if (slot->voice && g_record->voicePlays) return;
    slot->voice = 1;
    g_record->sounds.push_back({"play3D", slot->soundName ? slot->soundName : "", slot->key});
  };
  front.AUDIO_slotPlayAt = [](const MTX*, SoundSlot* slot) {
    g_record->sounds.push_back({"playAt", slot->soundName ? slot->soundName : "", slot->key});
  };
  front.AUDIO_slotStop = [](void* slot) {
    g_record->sounds.push_back({"stop", "", static_cast<SoundSlot*>(slot)->key});
  };
  front.AUDIO_newSoundList = [](int32_t capacity) -> AnimSoundList* {
    if (capacity >= 256) return nullptr;
    AnimSoundList* list = new AnimSoundList();
    list->slots = new SoundSlot[capacity]();
    list->capacity = static_cast<uint16_t>(capacity);
    g_record->lists++;
    return list;
  };
  front.AUDIO_freeSoundList = [](AnimSoundList* list) {
    for (uint32_t i = 0; i < list->count; ++i) slotFree(&list->slots[i]);
    delete[] list->slots;
    delete list;
    g_record->lists--;
  };
  front.AUDIO_bankName = [](const SoundSlot* slot) -> const char* { return slot->bankName; };
  GAME_setFrontHooks(&front);
}

inline void recordShadow(int32_t kind, void* data) {
  g_record->shadows.push_back({kind, *static_cast<HX_LIGHTSET_DESC*>(data)});
}

}  // namespace leveltest

class LevelUp : public EnemyUp {
 protected:
  void SetUp() override {
    leveltest::g_record = &record_;
    EnemyUp::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(levelUp_);
    ASSERT_NE(ENTITY_findClass("AnimModelClass"), nullptr);
    ASSERT_NE(MODELS_testDoor(), nullptr);
  }

  // The level objects start before the enemies, as in the game's start-up.
  void beforeClassInit() override {
    std::filesystem::create_directories(path("objects"));
    std::filesystem::create_directories(path("chars/common"));
    writeHxd("objects/test_door", HXD_oneObject("door"));
    writeCharacter("chars/common/emitter", {bone("Bone01", 0, 0, 1)});
    writeHxd("objects/static", HXD_oneObject("body"));
    writeCharacter("objects/prop", {bone("b1", 0, 0, 1), bone("b2", 0, 1, 0)});
    writeCharacter("objects/prop2", {bone("b2", 0, 1, 0), bone("extra", 1, 0, 0), bone("b1", 0, 0, 1)});
    leveltest::installAudio();
    gament_clear();
    GAMENT_setWorldCommand(leveltest::recordShadow);
    EmitterFx fx = {};
    fx.start = [](HX_MTXLINK*, const char* name, int32_t dark) -> PartGroup* {
      leveltest::g_record->effects.push_back(std::string(name) + "/" + std::to_string(dark));
      return nullptr;
    };
    fx.findGroup = [](const char* name) { return reinterpret_cast<PartGroup*>(const_cast<char*>(name)); };
    fx.setGroupStatus = [](PartGroup* group, int32_t) -> int32_t {
      leveltest::g_record->groupsOff.push_back(reinterpret_cast<const char*>(group));
      return 1;
    };
    fx.removeRefMatrix = [](const MTX* m) -> int32_t {
      leveltest::g_record->released.push_back(m);
      return 0;
    };
    EMITTER_setFx(&fx);
    GameLevelHooks level = g_gameHooks.level;
    level.GAMENT_init = nullptr;
    level.GAMENT_shutdown = nullptr;
    GAME_setLevelHooks(&level);
    LEVEL_installGameHooks();
    FIGHT_messagesInit();
    GAMENT_init();
    levelUp_ = true;
  }

  void TearDown() override {
    killAll();
    GAMENT_shutdown();
    FIGHT_messagesShutdown();
    gament_clear();
    GAMENT_setWorldCommand(nullptr);
    EMITTER_setFx(nullptr);
    GAMENT_setBaseHooks(nullptr, nullptr);
    leveltest::g_record = nullptr;
    EnemyUp::TearDown();
  }

  // A bone at the point with a small box volume.
  static CombatBone bone(const char* name, float x, float y, float z) {
    CombatBone b = {};
    b.name = name;
    b.at[0] = x;
    b.at[1] = y;
    b.at[2] = z;
    b.shape = 0;
    b.a = b.b = b.c = 0.2f;
    return b;
  }

  // A new entity of the class with the constructor's text fields.
  EntityRec* make(const char* name, const char* cls, std::vector<const char*> fields = {}) {
    entity_scriptNewFields(name, cls, nullptr, fields.data(), static_cast<int>(fields.size() / 2));
    return ENTITY_findGlobal(name);
  }
  std::string model(const char* name) { return path(std::string("objects/") + name); }
  // One game frame: the passes, then the list upkeep.
  void frame() {
    GAMENT_update();
    upkeep();
  }
  static MTX* matrix(EntityRec* e) { return GAMENT_matrix(e); }

  leveltest::Record record_;
  bool levelUp_ = false;
};
