#pragma once
// Set-up shared by the benchmarks that draw interface text: files in a
// fresh temporary folder, the headless renderer with immediate mode, the
// base textures, the "uiScreens" context and the English font written
// from its text source.
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include "font_writer.h"
#include "headless_device.h"
#include "render/draw/imm.h"
#include "render/draw/present.h"
#include "render/draw/renderstate.h"
#include "render/scene/context.h"
#include "shell/file/env.h"
#include "standalone.h"
#include "streamfile.h"
#include "ui/text/font.h"
#include "ui/text/text.h"
#include "wim_writer.h"

namespace bench {

// Starts everything above in a folder made from `folderTemplate` (ending in
// "XXXXXX"); gives the folder and the context's id. Aborts on failure: a
// benchmark without its rig measures nothing.
inline std::string startTextRig(const char* folderTemplate, int32_t* scene) {
  const std::string dir = standalone::startFilesIn(folderTemplate, 256u << 20);
  if (dir.empty()) std::abort();
  standalone::startHeadlessRenderer(64u << 20);
  ENV_set("HX", dir.c_str());
  ENV_set("RENDER", dir.c_str());
  WIM_writeBaseTextures(dir);
  PF_gfxTraceEnable(0);
  hx_presentInit();
  hx_renderStateInit();
  HX_contextInit();
  HX_immInit(96, 0x90000, 0x40000, 0, 0, 0, 256);
  *scene = HX_contextCreate("uiScreens");

  std::ifstream in(std::string(EMBER_DATA_DIR) + "/global/fonts/english.font.txt");
  std::stringstream text;
  text << in.rdbuf();
  FontwDesc desc;
  std::string error;
  if (!FONTW_fromText(text.str(), &desc, &error)) std::abort();
  if (!TOOLS_writeFile((dir + "/english.wff").c_str(), FONTW_write(desc))) std::abort();
  FONT_init();
  if (!FONT_load((dir + "/english").c_str(), 0)) std::abort();
  TEXT_init(*scene);
  return dir;
}

}  // namespace bench
