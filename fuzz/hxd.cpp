// Feeds arbitrary bytes to the model-file loader as a ".hxd" file, loaded
// synchronously and, for one input in 64, then step by step through the
// streamed reader, on the headless device. The loader's fail routine returns
// here instead of ending the program, so a malformed file must be refused
// cleanly: every check ends the load, frees what it made and leaves the
// database consistent.
//
// The streamed load waits on the reader's thread for every step; the
// synchronous load runs the same checks. Which inputs take the streamed pass
// follows from their bytes, so that a kept input does the same when it is
// run again.
//
// The base textures stay loaded from one input to the next, held as the
// renderer's library holds its white texture: between inputs only what the
// input's file brought goes, and each input must leave the database as it
// found it (no model, object, light or material, no texture but the base
// ones).
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_setup.h"
#include "headless_device.h"
#include "hxd_writer.h"
#include "render/modifiers/modifier.h"
#include "render/resources/database.h"
#include "render/resources/hxd.h"
#include "render/resources/stream.h"
#include "render/resources/texture.h"
#include "shell/file/env.h"
#include "standalone.h"
#include "wim_writer.h"

namespace {

void ignoreFailure(const char*) {}

std::string g_dir;

// The base textures, held from one input to the next.
const char* const kBaseTextures[] = {"$(HX)/default", "$(HX)/white", "$(HX)/attenuation"};
constexpr int kBaseCount = sizeof kBaseTextures / sizeof *kBaseTextures;
HX_TEXTURE* g_base[kBaseCount];

void holdBaseTextures() {
  for (int i = 0; i < kBaseCount; ++i) g_base[i] = HX_textureGet(kBaseTextures[i]);
}

// The input as the file "fz.hxd", written without a stdio buffer (one
// allocation fewer each input).
void writeInput(const uint8_t* data, size_t size) {
  const std::string file = g_dir + "/fz.hxd";
  const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0 || (size && write(fd, data, size) != static_cast<ssize_t>(size))) std::abort();
  close(fd);
}

void bringUp() {
  static bool up = false;
  if (up) return;
  up = true;
  g_dir = fuzzsetup::startFiles("ember-fuzz-hxd", 16u << 20);
  standalone::startHeadlessRenderer(8u << 20);
  ENV_set("HX", g_dir.c_str());
  ENV_set("RENDER", g_dir.c_str());
  WIM_writeBaseTextures(g_dir);
  // The input's file is made here, so the folder does not change again.
  writeInput(nullptr, 0);
  fuzzsetup::settleFolder(g_dir);
  hx_hxdSetFailHook(ignoreFailure);
  // The standard modifier kinds, so that the modifier names and parameter
  // blocks of the materials are read and acted on.
  hx_modifiersUseStandard();
  hx_modifiersRegister();
  holdBaseTextures();
}

template <class T>
T* listOf(int kind) {
  return *reinterpret_cast<T**>(DB_getList(kind));
}

// Releases what the input's file brought. The file's entry goes with its
// model; an entry left without one (a streamed load that failed) takes the
// whole database with it, the base textures loaded again.
void reset(const char* name) {
  HXD_releaseAll();
  if (DB_findHxd(name)) {
    for (HX_TEXTURE*& t : g_base) HX_textureRelease(t), t = nullptr;
    hx_texturesFreeAll();
    DB_shutdown();
    DB_init();
    hx_modifiersRegister();
    holdBaseTextures();
    return;
  }
  if (listOf<HX_MODEL>(DB_KIND_MODEL) || listOf<HX_OBJECT>(DB_KIND_OBJECT) || listOf<HX_LIGHT>(DB_KIND_LIGHT) ||
      listOf<HX_MATERIAL>(DB_KIND_MATERIAL))
    std::abort();
  int textures = 0;
  for (HX_TEXTURE* t = listOf<HX_TEXTURE>(DB_KIND_TEXTURE); t; t = t->next) {
    bool base = false;
    for (const HX_TEXTURE* b : g_base) base = base || t == b;
    if (!base || t->refCount != 1) std::abort();
    ++textures;
  }
  if (textures != kBaseCount) std::abort();
}

}  // namespace

// A quarantine of 16 MiB instead of AddressSanitizer's 256: with the default,
// a block freed by one input stays out of use for hundreds of inputs, so each
// input's blocks come from memory the process has not touched for long (page
// faults, the allocator's fill of fresh pages: a third of each input's time).
// An input frees far less than 16 MiB from the heap (its file, models and
// materials live in the memory pools, which poison what they free
// themselves), so a use after free within an input is caught as before.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=16"; }

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzzsetup::defaultFlags(argc, argv, {"-entropic=0"});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  bringUp();
  if (size > (1u << 20)) return 0;
  writeInput(data, size);
  const std::string name = g_dir + "/fz";
  DB_loadHxd(name.c_str(), 1);
  reset(name.c_str());
  if (!fuzzsetup::oneIn64(data, size)) return 0;
  int32_t id = -1;
  DB_loadHxdAsync(name.c_str(), 1, &id, nullptr, nullptr);
  for (int frame = 0; frame < 100000; ++frame) {
    const HXDInfo* e = DB_findHxd(name.c_str());
    if (!e || e->complete) break;
    HX_streamPoll();
    DB_hxdAsyncPump();
    // The reader's thread may share this core: let it run.
    sched_yield();
  }
  reset(name.c_str());
  return 0;
}
