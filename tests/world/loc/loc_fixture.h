// Shared set-up of the location layer tests: the script core with the class
// constructor, the fixture scripts of tests/data/world/loc copied into the
// working folder as "loc", one entity list, and a BeConfig whose callbacks
// record into one log together with the scripts' note() calls and the
// entities' dormant and activate callbacks.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "shell/sys/plat.h"
#include "script/script_fixture.h"
#include "shell/msg/sysmsg.h"
#include "world/entity/entity.h"
#include "world/entity/entityclass.h"
#include "world/loc/locint.h"
#include "world/loc/location.h"

namespace loctest {

inline std::vector<std::string> g_log;
inline std::string g_drawn;
// Answers of the recording callbacks.
inline int g_leafActivateResult = BE_STATE_ACTIVE;
// Answers for stream(), used up one per call from the front; once the list is empty the answer is
// 0.
inline std::vector<int> g_streamAnswers;
// A nonzero answer makes the layer poll again at the next flush, and 0 ends the switch: {1, 1, 0}
// gives three calls.
inline std::vector<int> g_levelAnswers;
inline int g_levelCalls = 0;
inline BeLevelRequest g_lastRequest;
inline std::vector<std::string> g_pushData;

// Joins the steps below the root, so a leaf reads "W1/L1/S1". The root, whose lower steps are
// empty, reads "//", and a null block "none".
inline std::string names(const LocationBlock* b) {
  if (!b) return "none";
  std::string s = b->stepNames[1];
  for (int i = 2; i < BE_MAX_STEPS; ++i) s += std::string("/") + b->stepNames[i];
  return s;
}

inline void log(const std::string& text) { g_log.push_back(text); }

inline int stepActivate1(LocationBlock* b, void*) { log("step1 " + names(b)); return 0; }
inline int stepActivate2(LocationBlock* b, void*) { log("step2 " + names(b)); return 0; }
// The answer becomes the block's state. With BE_STATE_DORMANT in g_leafActivateResult the
// segment's own activate function is not run.
inline int leafActivate(LocationBlock* b, void*) {
  log("leafActivate " + names(b) + " tp=" + b->startTP);
  return g_leafActivateResult;
}
inline int leafFree(LocationBlock* b, void*) { log("leafFree " + names(b)); return BE_STATE_NOT_LOADED; }
inline int leafDormant(LocationBlock* b, void*) { log("leafDormant " + names(b)); return BE_STATE_DORMANT; }
inline int entitySwitch(LocationBlock* from, void*, LocationBlock* to, void*) {
  log("switch " + names(from) + " -> " + names(to));
  return 0;
}
inline int stream(LocationBlock* b, void*) {
  log("stream " + names(b));
  if (g_streamAnswers.empty()) return 0;
  int r = g_streamAnswers.front();
  g_streamAnswers.erase(g_streamAnswers.begin());
  return r;
}
// The request belongs to this callback once it answers 0, so it is freed here and only then. It is
// copied into g_lastRequest first, because tests read the names after the request is gone.
inline int levelSwitch(LocationBlock*, void*, BeLevelRequest* request) {
  ++g_levelCalls;
  g_lastRequest = *request;
  int r = g_levelAnswers.empty() ? 0 : g_levelAnswers.front();
  if (!g_levelAnswers.empty()) g_levelAnswers.erase(g_levelAnswers.begin());
  if (r == 0) MEM_free(request);
  return r;
}
inline int enter(LocationBlock* root, void*) { log("enter " + std::string(root->stepNames[0])); return 1; }
inline int leave() { log("leave"); return 1; }
// The data area holds a text: the push writes the current names, the pop
// logs what it finds.
inline int push(LocationBlock* cur, void* data) {
  std::string s = "pushed " + names(cur);
  // The limit of 32 must match pushDataSize in recordingConfig(). "pushed W1/L1/S1" takes 16 bytes
  // with its terminator; longer text is cut.
  std::snprintf(static_cast<char*>(data), 32, "%s", s.c_str());
  return 1;
}
inline int pop(LocationBlock* cur, void* data) {
  log("pop " + names(cur) + " data=" + static_cast<const char*>(data));
  return 1;
}

inline void entityDormant(EntityRec* e) { log(std::string("ET_DORMANT ") + e->name); }
inline void entityActivate(EntityRec* e) { log(std::string("ET_ACTIVATE ") + e->name); }

// A note() without a text argument is logged as "(nil)", since a null pointer cannot become a
// std::string.
inline int noteFn(lua_State* L) {
  log(lua_tostring(L, 1) ? lua_tostring(L, 1) : "(nil)");
  return 0;
}

// Ends each text with a newline, so tests can compare several debug lines as one string.
inline int captureText(void* data) {
  g_drawn += static_cast<DebugTextHook*>(data)->text;
  g_drawn += "\n";
  return 1;
}

// Returned by value, so a test can replace single callbacks or the game script before it passes
// the configuration to start() or BE_init().
inline BeConfig recordingConfig() {
  BeConfig c = {};
  c.gameScript = "loc/game.lua";
  c.enter = enter;
  c.leave = leave;
  c.step1Activate = stepActivate1;
  c.step2Activate = stepActivate2;
  c.leafActivate = leafActivate;
  c.leafFree = leafFree;
  c.levelSwitch = levelSwitch;
  c.leafDormant = leafDormant;
  c.entitySwitch = entitySwitch;
  c.stream = stream;
  c.userDataSize = 16;
  c.entityLists = 1;
  c.classCapacity = 16;
  c.pushDataSize = 32;
  c.push = push;
  c.pop = pop;
  c.listCount = 1;
  // The list carries the class name that start() looks up and spawn() creates from; the three must
  // agree.
  c.lists[0] = BeListDesc{"EntityClass", 0, 8, 8, static_cast<int32_t>(sizeof(EntityRec) + 16), nullptr, nullptr};
  return c;
}

class LocTest : public scripttest::ScriptCoreTest {
 protected:
  void SetUp() override {
    ScriptCoreTest::SetUp();
    // A fatal failure in the base set-up only returns from that function, so it has to be checked
    // before folder_ and the script core are used.
    if (HasFatalFailure()) return;
    // Tests overwrite and remove these scripts, so they work on a copy.
    std::filesystem::copy(std::string(EMBER_TEST_DATA) + "/world/loc", folder_ + "/loc");
    std::ifstream in(std::string(EMBER_TEST_DATA) + "/../../data/global/scripts/system.lua");
    std::stringstream text;
    text << in.rdbuf();
    ASSERT_EQ(0, SCRIPT_runString(text.str().c_str(), "=system.lua"));
    lua_State* state = SCRIPT_lock();
    lua_register(state, "note", noteFn);
    SCRIPT_unlock();
    PlatHookFn hooks[PLAT_HOOK_COUNT] = {};
    hooks[PLAT_HOOK_DEBUG_TEXT] = captureText;
    PLAT_installHooks("test", hooks);
    // These globals outlive a test; without the reset, entries and unused answers would reach the
    // next one.
    g_log.clear();
    g_drawn.clear();
    g_leafActivateResult = BE_STATE_ACTIVE;
    g_streamAnswers.clear();
    g_levelAnswers.clear();
    g_levelCalls = 0;
  }

  void TearDown() override {
    // Some tests leave by themselves or never enter. Leaving still frees segments and drops script
    // tables, so it comes before the entity layer and the script core go down.
    if (g_be.flags & BE_F_ENTERED) MSG_send(BE_LEAVE);
    BE_shutdown();
    ENTITY_shutdown();
    ENTITY_shutdownClasses();
    entityscript_clear();
    entity_clear();
    plat_clearHooks();
    ScriptCoreTest::TearDown();
  }

  // Starts and enters the layer with the recording configuration.
  void start(BeConfig c = recordingConfig()) {
    BE_init(&c);
    MSG_send(BE_ENTER);
    ASSERT_TRUE(g_be.flags & BE_F_ENTERED);
    if (c.entityLists) {
      // The root class is looked up after entering, and its callbacks are set here so that
      // entities log their changes.
      EntityClassDef* root = ENTITY_findClass("EntityClass");
      ASSERT_NE(nullptr, root);
      root->dormant = entityDormant;
      root->activate = entityActivate;
    }
    // Drops "enter Game", so tests can compare the log from an empty start.
    g_log.clear();
  }

  // One frame as the game main runs it: the queued commands, then the frame
  // sync.
  static void frame() {
    // A deferred message that the frame sync puts into the queue waits for the next flush, so a
    // test of BE_LOC_FLUSH flushes once more after frame().
    BE_flushDeferred();
    SYS_frameSync();
  }

  // Sends a command and carries it out.
  template <class... A>
  static void command(const char* name, A... args) {
    MSG_send(name, args...);
    BE_flushDeferred();
  }

  // Null names are filled from the current location until one is given: with W1/L1/S1 current,
  // (null, null, "S2") means W1/L1/S2.
  static void activate(const char* w, const char* l, const char* s, const char* tp = nullptr) {
    command(BE_LOC_ACTIVATE, w, l, s, tp);
  }

  // Finds blocks that exist and makes none: W1/L1 without a segment gives null even while W1/L1/S1
  // is loaded, until a command has named the level itself.
  static LocationBlock* find(const char* w, const char* l, const char* s) {
    LocationBlock* b = nullptr;
    return BE_findLocBlock(&b, nullptr, w, l, s) ? b : nullptr;
  }

  // 99 means there is no block. A freed segment keeps its block and answers BE_STATE_NOT_LOADED
  // instead.
  static uint32_t stateOf(const char* w, const char* l, const char* s) {
    LocationBlock* b = find(w, l, s);
    return b ? b->state : 99u;
  }

  std::string current() { return names(BE_getCurrentLoc()); }

  // Makes an entity of the root class in the table (the current location).
  EntityRec* spawn(const char* name, const char* table) {
    // The new entity is found again by its path, such as "beS1SegmentInfo.objects.e1". The
    // reference serves only this lookup and is released before the record is returned.
    MSG_send(ET_NEW, name, "EntityClass", table);
    std::string path = std::string(table) + "." + name;
    ScriptRef obj = SCRIPT_refPath(path.c_str(), 1);
    EntityRec* e = ENTITY_fromRef(obj);
    SCRIPT_unref(obj);
    return e;
  }

  // Compares whole entries, not beginnings: "leafActivate W1/L1/S1 tp=" does not match an
  // activation with a start point.
  static bool logged(const std::string& text) {
    for (const std::string& s : g_log)
      if (s == text) return true;
    return false;
  }
};

}  // namespace loctest
