// Fuzzes the environment settings reader: each input is script text placed
// as the value of beLevelInfo.HXEnvSettings (seeded with settings tables of
// the environment writer) and read into a fresh environment, which is then
// copied and freed. Script errors are expected answers; a crash, a leak or a
// sanitizer report is a finding, as is a fog-plane record whose plane count
// and array disagree.
#include <cstddef>
#include <cstdint>
#include <string>

#include "frontend/fx/environment.h"
#include "frontend/fx/envsettings.h"
#include "fuzz_setup.h"
#include "headless_device.h"
#include "level/rules/resources.h"
#include "script/core/script.h"
#include "script_fuzz.h"
#include "shell/file/env.h"
#include "standalone.h"
#include "wim_writer.h"

namespace {

void bringUp() {
  static bool up = false;
  if (up) return;
  up = true;
  const std::string dir = fuzzsetup::startFiles("ember-fuzz-env", 24u << 20);
  standalone::startHeadlessRenderer(8u << 20);
  ENV_set("HX", dir.c_str());
  ENV_set("RENDER", dir.c_str());
  WIM_writeBaseTextures(dir);
  standalone::startMessages();
  scriptfuzz::startScript();
}

void check(const GfxEnvironment* e) {
  const GfxFogPlanes* p = e->fogPlanes;
  if (p && (p->count < 0 || (p->count > 0) != (p->planes != nullptr))) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  bringUp();
  if (size > 8192) return 0;
  std::string text = "beLevelInfo = {}\nbeLevelInfo.HXEnvSettings = ";
  text.append(reinterpret_cast<const char*>(data), size);
  GfxEnvironment* e = GFX_envNew();
  if (SCRIPT_runString(text.c_str(), "=fuzz") == 0) GFX_envLoadSettingsInto(e, RES_KIND_LEVEL, nullptr);
  check(e);
  GfxEnvironment* copy = GFX_envNew();
  GFX_envCopy(copy, e);
  check(copy);
  GFX_envFree(e);
  GFX_envFree(copy);
  SCRIPT_runString("beLevelInfo = nil", "=fuzz");
  return 0;
}
