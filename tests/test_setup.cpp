// Settings every test program shares, built into the program so that one run
// by hand behaves as it does under ctest.
#include <gtest/gtest.h>

#include "shell/core/debug.h"

// Leaks fail the run; a sanitizer report ends the program with an exit code
// rather than a core dump; undefined behaviour prints where it happened.
// Freed memory waits in a quarantine of 64 MB rather than 256 before it is
// used again, so that a use after free is still caught within the last 64 MB
// freed: with the larger one the whole-program tests took fresh pages from
// the system for nearly every allocation, and their shards spent some 25%
// more CPU, a third of it in page faults.
// The runtime does not follow the threads' dynamic thread-local blocks
// (intercept_tls_get_addr=0): it guessed each block's place and size from
// the address the C library gave, reading the two words before a block that
// lies 16 bytes past a page as an old C library's header, and the leak check
// then crashed scanning what it read (tests/app/leak_check_test.cpp). What
// the blocks hold is still seen: they are the dynamic loader's allocations,
// reached from each thread's own thread-local area, which the check scans.
extern "C" const char* __asan_default_options() {
  return "detect_leaks=1:abort_on_error=0:quarantine_size_mb=64:intercept_tls_get_addr=0";
}
// Mesa's EGL keeps a surface record it never frees when SDL's offscreen video
// driver turns a window full-screen, and the GL dispatcher keeps a table for
// a context made after others were destroyed: leaks allocated inside those
// libraries only.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libEGL_mesa.so.0\n"
         "leak:libGLdispatch.so.0\n";
}
extern "C" const char* __ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1"; }
// Mesa's software rasterizer runs its own threads, whose locking the thread
// checker cannot see through (its libraries are built without it): reports
// from inside those libraries only. The same list is in
// tests/data/mesa.tsan.supp for the program's own run.
extern "C" const char* __tsan_default_suppressions() {
  return "called_from_lib:swrast_dri.so\n"
         "called_from_lib:libLLVM-15.so.1\n"
         "called_from_lib:libEGL_mesa.so.0\n"
         "called_from_lib:libglapi.so.0\n"
         "race:swrast_dri.so\n"
         "race:libLLVM-15.so.1\n"
         "mutex:swrast_dri.so\n"
         "deadlock:swrast_dri.so\n";
}

#if defined(EMBER_TSAN)
#include <dlfcn.h>
#include <link.h>

#include <string>

namespace {
// The thread checker ends the program when a library that a "called_from_lib"
// line names is unloaded, as Mesa's are when the last OpenGL window closes.
// Loaded once here and never unloaded (the software driver keeps the
// libraries it needs), they stay for the whole run. The driver lies in the
// "dri" folder beside Mesa's EGL library.
const bool g_mesaLibrariesKept = [] {
  void* egl = dlopen("libEGL_mesa.so.0", RTLD_LAZY | RTLD_NODELETE);
  link_map* map = nullptr;
  if (!egl || dlinfo(egl, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name) return false;
  std::string folder = map->l_name;
  folder.erase(folder.rfind('/') + 1);
  return dlopen((folder + "dri/swrast_dri.so").c_str(), RTLD_LAZY | RTLD_NODELETE) != nullptr;
}();
}  // namespace
#endif

namespace {
// Death tests run in a fresh copy of the program ("threadsafe"): a child
// forked from a process whose other threads hold a lock (the sanitizer's
// allocator, a worker's) would wait for it for ever. Set from a global
// environment, which runs when the tests start: the flag lives in the gtest
// library, whose statics may be built after ours.
class DeathStyle : public ::testing::Environment {
 public:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

[[maybe_unused]] ::testing::Environment* const deathStyle =
    ::testing::AddGlobalTestEnvironment(new DeathStyle);

// The debug output writes each line once, so that the game names a damage
// once and not every frame. Each test sees its own lines: those written
// before it are forgotten, whatever ran before it in the process.
class OwnDebugLines : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo&) override { DEBUG_forgetOutput(); }
};

// The listener list is the test singleton's, made on first use like the
// environments' list above.
[[maybe_unused]] const bool ownDebugLines = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new OwnDebugLines);
  return true;
}();
}  // namespace
