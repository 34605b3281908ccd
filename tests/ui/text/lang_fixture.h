// The shell's memory and file layer in a temporary working folder with the
// language module started and its fallback made; tables are written there
// by the string-table writer. Debug lines are collected in debugLines().
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/core/debug.h"
#include "shell/file_fixture.h"
#include "shell/sys/plat.h"
#include "streamfile.h"
#include "tdb_writer.h"
#include "ui/text/lang.h"

namespace langtest {

inline std::vector<std::string>& debugLines() {
  static std::vector<std::string> lines;
  return lines;
}

inline int collectLine(void* data) {
  debugLines().push_back(static_cast<DebugTextHook*>(data)->text);
  return 1;
}

inline std::u16string text(const char16_t* s) { return s ? std::u16string(s) : std::u16string(u"(null)"); }

}  // namespace langtest

class LangTest : public FileLayerTest {
 protected:
  void SetUp() override {
    FileLayerTest::SetUp();
    if (HasFatalFailure()) return;
    PlatHookFn hooks[PLAT_HOOK_COUNT] = {};
    hooks[PLAT_HOOK_DEBUG_TEXT] = langtest::collectLine;
    PLAT_installHooks("test", hooks);
    langtest::debugLines().clear();
    LANG_start();
    LANG_initFallback();
  }

  void TearDown() override {
    LANG_shutdown();
    plat_clearHooks();
    FileLayerTest::TearDown();
  }

  // Writes the bytes as a file of the working folder; answers its name.
  std::string put(const std::string& name, const std::vector<uint8_t>& bytes) {
    EXPECT_EQ(1, TOOLS_writeFile((folder_ + "/" + name).c_str(), bytes));
    return name;
  }
  std::string table(const std::string& name, const std::vector<TdbEntry>& entries, int32_t skip = 0) {
    return put(name, TDB_write(entries, skip));
  }

  // The lines drawn by the debug queue so far.
  static std::vector<std::string> flushDebug() {
    DEBUG_flush();
    return langtest::debugLines();
  }
};
