// The game's scripted-event commands under test: characters with models and
// animators (the combat fixture), the scripted-event system started with a
// scratch block per process, the game's table registered over the start-up
// scripts of tests/data/game, and a test command "record" (S) that notes its
// text and whether the running process is global.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "game/combat_fixture.h"
#include "game/main/secommands.h"
#include "script/se/command.h"
#include "script/se/enumeration.h"
#include "script/se/event.h"
#include "script/se/globals.h"
#include "script/se/hooks.h"
#include "script/se/process.h"
#include "script/se/system.h"
#include "shell/file/env.h"
#include "world/camera/camera.h"
#include "world/entity/entity.h"

namespace setgame {

inline std::vector<std::string> g_records;
inline LocationBlock* g_location = nullptr;

inline void record(const SeArg* args, int32_t) {
  SeProcess* p = SE_getProcess(SE_getCurrentProcess());
  std::string text = args[0].v.s ? args[0].v.s : "(null)";
  if (p && (p->flags & SE_PROC_GLOBAL)) text += " (global)";
  g_records.push_back(text);
}

inline SeArg entityArg(EntityRec* e) {
  SeArg a = {};
  a.letter = 'E';
  a.v.p = e;
  return a;
}
inline SeArg intArg(int32_t v) {
  SeArg a = {};
  a.letter = 'I';
  a.v.i = v;
  return a;
}
inline SeArg floatArg(float v) {
  SeArg a = {};
  a.letter = 'F';
  a.v.f = v;
  return a;
}
inline SeArg textArg(const char* v) {
  SeArg a = {};
  a.letter = 'S';
  a.v.s = v;
  return a;
}
inline SeArg pointerArg(char letter, void* p) {
  SeArg a = {};
  a.letter = letter;
  a.v.p = p;
  return a;
}

// A record of the helper list: the header only, with its own class.
struct HelperEntity {
  EntityClassDef cls = {};
  EntityRec rec = {};
};

}  // namespace setgame

class SeGameTest : public CombatUp {
 protected:
  void SetUp() override {
    CombatUp::SetUp();
    if (HasFatalFailure()) return;
    const std::string data = std::string(EMBER_TEST_DATA) + "/game";
    std::filesystem::copy(data + "/se", dir_ + "/se");
    std::filesystem::copy(data + "/global", dir_ + "/global", std::filesystem::copy_options::recursive);
    ENV_set("SE", (dir_ + "/se").c_str());
    ENV_set("GLOBAL", (dir_ + "/global").c_str());
    setgame::g_records.clear();
    locations_[0] = std::make_unique<LocationBlock>();
    locations_[1] = std::make_unique<LocationBlock>();
    locations_[0]->flags = BE_LOC_LEAF;
    locations_[1]->flags = BE_LOC_LEAF;
    setgame::g_location = locations_[0].get();
    SeHooks hooks = {};
    hooks.currentLocation = []() { return setgame::g_location; };
    SE_setHooks(&hooks);
    SE_init(16);
    SE_addCommand("record", "S", setgame::record, 0);
    IV_registerSeCommands();
    startup_ = records();
  }

  void TearDown() override {
    IV_removeSeHooks();
    IV_seCommandsClear();
    SE_shutdown();
    SE_setHooks(nullptr);
    CAM_freeAll();
    CAM_removeRenderHooks();
    helpers_.clear();
    CombatUp::TearDown();
  }

  // Calls the command of that name as a process would, with its own scratch
  // block; the result code.
  int32_t call(const char* name, std::vector<SeArg> args = {}) {
    const int32_t handle = SE_findCommand(name);
    EXPECT_GE(handle, 0) << name;
    if (handle < 0) return -1;
    lastCall_ = SeCall();
    lastCall_.scratch = scratch_;
    return SE_callCommand(handle, args.data(), static_cast<int32_t>(args.size()), &lastCall_);
  }

  // A game entity of the class kind with the character's model.
  CombatEntity* gameEntity(int32_t kind, const std::string& model = "body") {
    if (!written_) {
      writeCharacter("body", {});
      written_ = true;
    }
    CombatEntity* e = spawn(model, kind);
    if (e) e->cls.physicalIndex = 1;
    return e;
  }

  // A helper of the class kind.
  EntityRec* helper(int32_t kind) {
    auto h = std::make_unique<setgame::HelperEntity>();
    h->cls.typeCode = kind;
    h->cls.physicalIndex = 0;
    h->rec.cls = &h->cls;
    helpers_.push_back(std::move(h));
    return &helpers_.back()->rec;
  }

  // Starts a loaded fixture event; its process.
  static int32_t start(const std::string& name) {
    const std::string path = "$(SE)/" + name;
    if (SE_findEvent(path.c_str()) < 0) {
      EXPECT_GE(SE_loadEvent(path.c_str()), 0) << name;
    }
    return SE_runEvent(path.c_str(), nullptr, 0);
  }

  static std::vector<std::string> records() {
    std::vector<std::string> out;
    out.swap(setgame::g_records);
    return out;
  }

  std::unique_ptr<LocationBlock> locations_[2];
  std::vector<std::string> startup_;  // what the start-up scripts recorded
  std::vector<std::unique_ptr<setgame::HelperEntity>> helpers_;
  alignas(16) unsigned char scratch_[16] = {};
  SeCall lastCall_ = {};  // the last call() made, its jump target included
  bool written_ = false;
};
