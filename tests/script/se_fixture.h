// Shared set-up of the scripted-event tests: the shell's memory, debug output,
// file layer and path variables in a temporary working folder, with the .se
// fixtures copied into its folder "se" and $(SE) naming it; the system's pool,
// the dictionary,
// the command registry, the enumerations and the compiler; a small set of
// commands, and helpers to compile texts and fixture files.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "script/se/command.h"
#include "script/se/compiler.h"
#include "script/se/dictionary.h"
#include "script/se/enumeration.h"
#include "script/se/pool.h"
#include "shell/file/env.h"
#include "shell/file_fixture.h"

namespace setest {

inline void noop(const SeArg*, int32_t) {}
inline void other(const SeArg*, int32_t) {}

// Escapes a text for use as a death-test pattern.
inline std::string rx(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (std::strchr("\\^$.|?*+()[]{}", c)) out += '\\';
    out += c;
  }
  return out;
}

inline uint32_t bits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

// A few globals as the globals table would report them.
inline int32_t findGlobal(const char* name, int32_t* type) {
  static const struct {
    const char* name;
    char type;
  } kGlobals[] = {{"count", 'I'}, {"ratio", 'F'}, {"title", 'S'}, {"hero", 'E'},
                  {"pose", 'M'},  {"spot", 'V'},  {"data", 'U'},  {"odd", 'X'}};
  for (int32_t i = 0; i < static_cast<int32_t>(sizeof kGlobals / sizeof kGlobals[0]); ++i) {
    if (std::strcmp(kGlobals[i].name, name) == 0) {
      *type = kGlobals[i].type;
      return 100 + 12 * i;
    }
  }
  return -1;
}

struct Compiled {
  SeEventDecl decl;
  std::vector<uint32_t> code;
  int32_t size = 0;  // what the compile answered: -1 for an event refused
};

class SeTest : public FileLayerTest {
 protected:
  static constexpr uint32_t kPoolBytes = 1u << 20;

  void SetUp() override {
    FileLayerTest::SetUp();
    if (HasFatalFailure()) return;
    std::filesystem::copy(std::string(EMBER_TEST_DATA) + "/se", folder_ + "/se");
    ENV_set("SE", "se");
    se_poolCreate(kPoolBytes);
    SE_dictInit(0, 0, 0);
    SE_commandInit(0, 0, 0);
    SE_enumInit(0, 0);
    SE_compilerInit();
  }

  void TearDown() override {
    SE_compilerShutdown();
    SE_enumShutdown();
    SE_commandShutdown();
    SE_dictShutdown();
    se_poolDestroy();
    FileLayerTest::TearDown();
  }

  // The commands the compiler tests use, as the system and a game register them.
  void addTestCommands() {
    waitFrame = SE_addCommand("waitFrame", "", noop, 0);
    waitTime = SE_addCommand("waitTime", "F", noop, 0);
    goTo = SE_addCommand("goto", "L", noop, 0);
    setNumber = SE_addCommand("setNumber", "G?", noop, SE_TYPE_LOOSE);
    runEvent = SE_addCommand("runEvent", "S?????", noop, SE_TYPE_LOOSE);
    runEventWait = SE_addCommand("runEventWait", "S?????", noop, SE_TYPE_LOOSE);
    luaCall = SE_addCommand("luaCall", "??????", noop, SE_TYPE_LOOSE);
    setState = SE_addCommand("setState", "ESI", noop, 0);
    SE_setGlobalFinder(findGlobal);
  }

  Compiled compile(const std::string& text, const char* name = "test.se") {
    Compiled out;
    std::vector<uint32_t> buffer(SE_CODE_BYTES / 4 + 1, 0xdeadbeef);
    int32_t size = SE_compile(name, text.c_str(), &out.decl, buffer.data());
    out.size = size;
    EXPECT_EQ(buffer[SE_CODE_BYTES / 4], 0xdeadbeefu) << "wrote past the code buffer";
    if (size < 0) return out;
    EXPECT_EQ(size % 4, 0);
    out.code.assign(buffer.begin(), buffer.begin() + size / 4);
    return out;
  }

  // Compiles "$(SE)/<file>" through the file layer.
  Compiled compileFixture(const char* file) {
    Compiled out;
    std::vector<uint32_t> buffer(SE_CODE_BYTES / 4, 0);
    int32_t size = SE_compileFile(("$(SE)/" + std::string(file)).c_str(), &out.decl, buffer.data());
    EXPECT_GT(size, 0) << file;
    if (size > 0) out.code.assign(buffer.begin(), buffer.begin() + size / 4);
    return out;
  }

  // Dictionary offset of a text that must be stored, as a code word.
  static uint32_t text(const char* t, int mode = SE_DICT_AS_GIVEN) {
    int32_t offset = SE_dictFind(t, mode);
    EXPECT_GE(offset, 0) << "not in the dictionary: " << t;
    return static_cast<uint32_t>(offset);
  }
  static uint32_t u(int32_t v) { return static_cast<uint32_t>(v); }

  int32_t waitFrame = -1, waitTime = -1, goTo = -1, setNumber = -1, runEvent = -1, runEventWait = -1,
          luaCall = -1, setState = -1;
};

}  // namespace setest
