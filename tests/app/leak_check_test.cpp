// The leak check that ends every test program under AddressSanitizer, with a
// thread whose dynamic thread-local block lies 16 bytes past a page boundary.
// This compiler's sanitizer runtime takes such a block for one with the old C
// library's header before it and reads the two words before the block as its
// place and size; the words there are the allocator's own header, so the
// check's scan of that thread's blocks started at a small unmapped address
// and the check itself crashed ("Tracer caught signal 11") after a test had
// passed. Which block lands there is chance: it ended a window test now and
// then, Mesa's threads making such blocks. The test programs turn that
// reading off (tests/test_setup.cpp).
#include <gtest/gtest.h>

#if defined(EMBER_ASAN)
#include <dlfcn.h>
#include <sanitizer/lsan_interface.h>

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>
#endif

namespace EMBER_TEST_FILE {

#if defined(EMBER_ASAN)
namespace {

constexpr uintptr_t kPage = 4096, kPastPage = 16;

// One thread that makes its block of the probe library, with the allocator
// led so that the block is likely to land 16 past a page: blocks of 48 bytes
// take chunks of 64 that a fresh thread is given in rising order, so once a
// chunk ends 16 before a page the next starts there. It waits, block kept,
// until it is let go.
struct BlockThread {
  char* (*probe)() = nullptr;
  std::mutex lock;
  std::condition_variable changed;
  char* block = nullptr;
  bool made = false, letGo = false;
  std::thread thread;

  explicit BlockThread(char* (*p)()) : probe(p) {
    thread = std::thread([this] {
      std::vector<void*> held;
      for (int i = 0; i < 100000; ++i) {
        held.push_back(std::malloc(48));
        if ((reinterpret_cast<uintptr_t>(held.back()) + 64) % kPage == kPastPage) break;
      }
      char* mine = probe();
      for (void* p : held) std::free(p);
      std::unique_lock<std::mutex> hold(lock);
      block = mine;
      made = true;
      changed.notify_all();
      changed.wait(hold, [this] { return letGo; });
    });
  }
  char* waitForBlock() {
    std::unique_lock<std::mutex> hold(lock);
    changed.wait(hold, [this] { return made; });
    return block;
  }
  ~BlockThread() {
    {
      std::lock_guard<std::mutex> hold(lock);
      letGo = true;
    }
    changed.notify_all();
    thread.join();
  }
};

[[noreturn]] void checkWithABlockPastAPage() {
  void* library = dlopen(EMBER_TLS_PROBE, RTLD_NOW);
  auto probe = library ? reinterpret_cast<char* (*)()>(dlsym(library, "probe_block")) : nullptr;
  if (!probe) {
    std::fprintf(stderr, "the probe library did not load: %s\n", dlerror());
    std::exit(4);
  }
  int status = 5;
  for (int attempt = 0; attempt < 16 && status == 5; ++attempt) {
    BlockThread t(probe);
    if (reinterpret_cast<uintptr_t>(t.waitForBlock()) % kPage != kPastPage) continue;
    // The crash, if it comes, ends the process here.
    status = __lsan_do_recoverable_leak_check() == 0 ? 0 : 6;
    std::fprintf(stderr, status == 0 ? "the leak check went through\n" : "the leak check found leaks\n");
  }
  if (status == 5) std::fputs("no block landed 16 past a page\n", stderr);
  dlclose(library);
  std::exit(status);
}

}  // namespace

TEST(LeakCheck, AThreadsBlockSixteenPastAPageLeavesTheCheckWhole) {
  EXPECT_EXIT(checkWithABlockPastAPage(), testing::ExitedWithCode(0), "the leak check went through");
}
#endif

}  // namespace EMBER_TEST_FILE
