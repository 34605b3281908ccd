// Writes the stand-in game's small scene into a folder: "yard.hxd" (a floor,
// boxes and a light), its octree "yard.smd" and the texture "scene.wim".
//
//   mkscene <folder>
#include <cstdio>
#include <string>
#include <vector>

#include "hxd_writer.h"
#include "smd_writer.h"
#include "wim_writer.h"

namespace {

bool save(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: mkscene <folder>\n");
    return 2;
  }
  const std::string folder = argv[1];
  const SmdScene scene = SMD_scene(20, 800, 6);
  WimDesc texture;
  texture.width = texture.height = 16;
  texture.images.push_back(WIM_pattern(texture, 7));
  if (!save(folder + "/yard.hxd", HXD_write(scene.model)) || !save(folder + "/yard.smd", SMD_write(scene.tree)) ||
      !save(folder + "/scene.wim", WIM_write(texture))) {
    std::fprintf(stderr, "mkscene: could not write the scene into %s\n", folder.c_str());
    return 1;
  }
  return 0;
}
