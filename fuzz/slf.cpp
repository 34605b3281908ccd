// Feeds arbitrary text to the layout loader, into a screen of the interface
// on the headless device with a string table and a font loaded; every
// object built is drawn once and the screen is left, which frees them.
// Whatever the file says, the loader must stay inside its tokens, paths and
// descriptor, and every object it builds must draw and free cleanly.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "font_writer.h"
#include "fuzz_setup.h"
#include "headless_device.h"
#include "render/draw/imm.h"
#include "render/draw/renderstate.h"
#include "render/resources/texture.h"
#include "render/scene/context.h"
#include "render/scene/interp.h"
#include "shell/file/env.h"
#include "standalone.h"
#include "streamfile.h"
#include "tdb_writer.h"
#include "ui/core/uiobject.h"
#include "ui/core/uisystem.h"
#include "ui/layout/layout.h"
#include "ui/text/font.h"
#include "ui/text/lang.h"
#include "ui/text/text.h"
#include "ui/text/textqueue.h"
#include "wim_writer.h"

namespace {

UiScreen* g_screen;

void bringUp() {
  static bool up = false;
  if (up) return;
  up = true;
  const std::string dir = fuzzsetup::startFiles("ember-fuzz-slf", 48u << 20);
  standalone::startHeadlessRenderer(24u << 20);
  ENV_set("HX", dir.c_str());
  ENV_set("RENDER", dir.c_str());
  ENV_set("ROOT", (dir + "/").c_str());
  WIM_writeBaseTextures(dir);
  HX_contextInit();
  const int32_t scene = HX_contextCreate("uiScreens");
  HX_immInit(96, 0x90000, 0x40000, 0, 0, 0, 256);
  HX_stateReset();
  HX_interpInit();
  LANG_start();
  LANG_initFallback();
  std::u16string longText(300, u'x');
  if (!TOOLS_writeFile((dir + "/menu.tdb").c_str(), TDB_write({{1, u"Continue"}, {2, u"100%s %d"}, {3, longText}})))
    std::abort();
  if (!LANG_loadDatabase((dir + "/menu.tdb").c_str(), 1)) std::abort();
  FontwDesc desc;
  std::string error;
  if (!FONTW_fromText("height 10\ngap 2\nglyph 65 6 0 8\n#####\n#####\n", &desc, &error)) std::abort();
  if (!TOOLS_writeFile((dir + "/font.wff").c_str(), FONTW_write(desc))) std::abort();
  FONT_init();
  if (!FONT_load((dir + "/font").c_str(), 0)) std::abort();
  TEXT_init(scene);
  // Started as the game starts it: textured layout shapes on.
  standalone::startMessages();
  UI_init(scene, nullptr);
  UI_start();
  g_screen = UI_registerScreen("fuzz", nullptr, nullptr, nullptr);
  if (!g_screen) std::abort();
  // The textures the seeds name exist and stay loaded, so that inputs grown
  // from the seeds find them in the database instead of reading them again
  // (or searching the disk for them) at every input.
  for (const char* name : {"ui/menus/back", "ui/icons/sword"}) {
    WimDesc d;
    d.width = d.height = 4;
    d.images.push_back(WIM_pattern(d, 7));
    const std::string file = dir + "/" + name + ".wim";
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    if (!TOOLS_writeFile(file.c_str(), WIM_write(d))) std::abort();
    if (!HX_textureGet((std::string("$(ROOT)") + name).c_str())) std::abort();
  }
}

void drawAll(UiObject* o) {
  for (; o; o = o->next)
    if (o->draw) o->draw(o->data);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzzsetup::defaultFlags(argc, argv, {"-entropic=0"});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  bringUp();
  if (size > (64u << 10)) return 0;
  if (!TOOLS_writeFile("in.slf", std::vector<uint8_t>(data, data + size))) std::abort();
  UI_loadLayout(g_screen, "in.slf", 1);
  HX_immSwapBuffers();
  drawAll(g_screen->objects);
  TEXT_frameUpdate();
  HX_immSwapBuffers();
  UI_leaveScreen(g_screen);
  if (g_screen->objects) std::abort();
  return 0;
}
