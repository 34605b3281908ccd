// Shared set-up of the scripted-event runtime tests: the shell as the file
// tests start it, the .se fixtures copied into the folder "se" named by
// $(SE), a small fake world and interface layer behind the system's hooks,
// the whole system started with SE_init, and a few test commands that record
// what they are given.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <strings.h>
#include <string>
#include <vector>

#include "script/se/command.h"
#include "script/se_fixture.h"
#include "script/se/dictionary.h"
#include "script/se/event.h"
#include "script/se/globals.h"
#include "script/se/hooks.h"
#include "script/se/params.h"
#include "script/se/process.h"
#include "script/se/system.h"
#include "shell/core/debug.h"
#include "shell/file/env.h"
#include "shell/file_fixture.h"
#include "shell/core/maths.h"
#include "shell/sys/plat.h"

namespace setest {

// An entity of the fake world.
struct FakeEntity {
  const char* name;
  uint32_t states;  // bit 0 "open", bit 1 "lit"
  MTX matrix;
  int hasMatrix;
  int32_t scriptRef;
};

// Two locations of the fake world; only their addresses matter.
inline int g_locationA, g_locationB;
inline LocationBlock* locationA() { return reinterpret_cast<LocationBlock*>(&g_locationA); }
inline LocationBlock* locationB() { return reinterpret_cast<LocationBlock*>(&g_locationB); }

struct FakeWorld {
  LocationBlock* location;
  float step;
  FakeEntity entities[2];
  // Cut-scenes: the last one started, its skippable flag, whether it runs.
  std::string scene;
  int skippable;
  int sceneRunning;
  int scenesStarted;
  int disabled;
  std::string slotName;
  int32_t slot;
};
inline FakeWorld g_world;

inline FakeEntity* fakeOf(EntityRec* e) { return reinterpret_cast<FakeEntity*>(e); }
inline EntityRec* entityOf(FakeEntity* f) { return reinterpret_cast<EntityRec*>(f); }

inline int stateBit(const char* state) {
  if (strcasecmp(state, "open") == 0) return 1;
  if (strcasecmp(state, "lit") == 0) return 2;
  return 0;
}

inline const SeHooks kFakeHooks = {
    []() { return g_world.location; },
    [](const char* name) -> EntityRec* {
      for (FakeEntity& e : g_world.entities)
        if (std::strcmp(e.name, name) == 0) return entityOf(&e);
      return nullptr;
    },
    [](EntityRec* e) -> const char* { return fakeOf(e)->name; },
    [](EntityRec* e, const char* state) -> int { return (fakeOf(e)->states & stateBit(state)) != 0; },
    [](EntityRec* e, const char* state, int flag) {
      if (flag) fakeOf(e)->states |= stateBit(state);
      else fakeOf(e)->states &= ~static_cast<uint32_t>(stateBit(state));
    },
    [](EntityRec* e) -> int32_t { return fakeOf(e)->scriptRef; },
    [](EntityRec* e) -> MTX* { return fakeOf(e)->hasMatrix ? &fakeOf(e)->matrix : nullptr; },
    []() { return g_world.step; },
    [](const char* file, void (*)(void*), void*, int skippable) -> void* {
      if (g_world.disabled) return nullptr;
      g_world.scene = file;
      g_world.skippable = skippable;
      g_world.sceneRunning = 1;
      g_world.scenesStarted++;
      return &g_world.scene;
    },
    [](void* scene) -> int { return scene == &g_world.scene && g_world.sceneRunning; },
    [](int32_t slot, const char* name) {
      g_world.slot = slot;
      g_world.slotName = name;
    },
    [](int flag) { g_world.disabled = flag; },
};

inline void resetWorld() {
  g_world = FakeWorld();
  g_world.location = locationA();
  g_world.entities[0] = FakeEntity{"door", 0, {}, 1, 0};
  MTX_translation(1.0f, 2.0f, 3.0f, &g_world.entities[0].matrix);
  g_world.entities[1] = FakeEntity{"lamp", 0, {}, 0, 0};
}

// What the test commands were given, one text per call.
inline std::vector<std::string> g_notes;

inline std::string describe(const SeArg& a) {
  char buf[96];
  switch (a.letter) {
    case 'I':
    case 'G':
    case 'L':
      std::snprintf(buf, sizeof buf, "%d", a.v.i);
      return buf;
    case 'F':
      std::snprintf(buf, sizeof buf, "%gf", a.v.d);
      return buf;
    case 'S':
      return a.v.s ? a.v.s : "(null)";
    case 'E':
      return a.v.p ? fakeOf(static_cast<EntityRec*>(a.v.p))->name : "(no entity)";
    case 'V': {
      if (!a.v.p) return "(no vector)";
      const float* v = static_cast<const float*>(a.v.p);
      std::snprintf(buf, sizeof buf, "(%g,%g,%g)", v[0], v[1], v[2]);
      return buf;
    }
    case 'M': {
      if (!a.v.p) return "(no matrix)";
      const MTX* m = static_cast<const MTX*>(a.v.p);
      std::snprintf(buf, sizeof buf, "[%g,%g,%g]", m->m[3][0], m->m[3][1], m->m[3][2]);
      return buf;
    }
    default:
      return a.v.p ? "(pointer)" : "(null pointer)";
  }
}

// note ??????: records its arguments.
inline void note(const SeArg* args, int32_t count) {
  std::string text;
  for (int32_t i = 0; i < count; ++i) text += (i ? " " : "") + describe(args[i]);
  g_notes.push_back(text);
}
// takeE E, takeM M, takeV V: record their one argument with the command's letter.
inline void takeE(const SeArg* args, int32_t) { g_notes.push_back(describe(SeArg{'E', {.p = args[0].v.p}})); }
inline void takeM(const SeArg* args, int32_t) { g_notes.push_back(describe(SeArg{'M', {.p = args[0].v.p}})); }
inline void takeV(const SeArg* args, int32_t) { g_notes.push_back(describe(SeArg{'V', {.p = args[0].v.p}})); }
// takeF F: records a plain float argument.
inline void takeF(const SeArg* args, int32_t) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%gf", static_cast<double>(args[0].v.f));
  g_notes.push_back(buf);
}

// Captures what the debug output draws.
inline std::string g_drawn;
inline int captureText(void* data) {
  g_drawn += static_cast<DebugTextHook*>(data)->text;
  return 1;
}

// Starts the system over a shell that runs in a fresh working folder: copies
// the fixtures into "se", names it $(SE), installs the fake world and the
// test commands.
inline void startSystem(const std::string& folder) {
  std::filesystem::copy(std::string(EMBER_TEST_DATA) + "/se", folder + "/se");
  ENV_set("SE", "se");
  PlatHookFn hooks[PLAT_HOOK_COUNT] = {};
  hooks[PLAT_HOOK_DEBUG_TEXT] = captureText;
  PLAT_installHooks("test", hooks);
  g_drawn.clear();
  g_notes.clear();
  resetWorld();
  SE_setHooks(&kFakeHooks);
  SE_init(8);
  SE_addCommand("note", "??????", note, SE_TYPE_LOOSE);
  SE_addCommand("takeE", "E", takeE, 0);
  SE_addCommand("takeM", "M", takeM, 0);
  SE_addCommand("takeV", "V", takeV, 0);
  SE_addCommand("takeF", "F", takeF, 0);
}

inline void stopSystem() {
  SE_shutdown();
  SE_setHooks(nullptr);
  plat_clearHooks();
}

// Helpers over the fixture folder (the working folder).
struct SeHelpers {
  // Writes an event text into the fixture folder.
  static void writeEvent(const std::string& name, const std::string& text) {
    std::ofstream("se/" + name, std::ios::binary) << text;
  }

  static int32_t load(const std::string& name) { return SE_loadEvent(("$(SE)/" + name).c_str()); }
  static int32_t unload(const std::string& name) { return SE_unloadEvent(("$(SE)/" + name).c_str()); }
  static int32_t find(const std::string& name) { return SE_findEvent(("$(SE)/" + name).c_str()); }
  // Loads and starts an event; its process.
  static int32_t start(const std::string& name, std::vector<SeArg> params = {}) {
    if (find(name) < 0) {
      EXPECT_GE(load(name), 0) << name;
    }
    return SE_runEvent(("$(SE)/" + name).c_str(), params.data(), static_cast<int32_t>(params.size()));
  }
  static void update(int times = 1) {
    for (int i = 0; i < times; ++i) SE_update();
  }
  static const SeEvent* event(const std::string& name) { return SE_getEvent(find(name)); }
  // The notes since the last call.
  static std::vector<std::string> notes() {
    std::vector<std::string> out;
    out.swap(g_notes);
    return out;
  }
  static std::string drawn() {
    DEBUG_flush();
    return g_drawn;
  }
};

class SeRuntimeTest : public FileLayerTest, public SeHelpers {
 protected:
  void SetUp() override {
    FileLayerTest::SetUp();
    if (HasFatalFailure()) return;
    startSystem(folder_);
  }

  void TearDown() override {
    stopSystem();
    FileLayerTest::TearDown();
  }
};

using Notes = std::vector<std::string>;

}  // namespace setest
