// The file layer, memory and the message registry for the world collision
// tests, with meshes written by the writer into the test's working folder and
// loaded from there.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "shell/file_fixture.h"
#include "shell/msg/msg.h"
#include "streamfile.h"
#include "wcd_writer.h"
#include "world/collision/wcoll.h"

class WcollTest : public FileLayerTest {
 protected:
  void SetUp() override {
    FileLayerTest::SetUp();
    msg_clear();
    MSG_init();
  }
  void TearDown() override {
    for (WcollMesh* m : loaded_) WCOLL_free(m);
    WCOLL_setSurfaceBindings(nullptr);
    MSG_shutdown();
    FileLayerTest::TearDown();
  }

  // Writes the bytes as "<name>.wcd" and loads them; freed after the test.
  WcollMesh* loadBytes(const std::vector<uint8_t>& bytes, const char* name = "mesh") {
    const std::string path = std::string(name) + ".wcd";
    EXPECT_EQ(TOOLS_writeFile(path.c_str(), bytes), 1);
    WcollMesh* m = WCOLL_load(name);
    if (m) loaded_.push_back(m);
    return m;
  }
  WcollMesh* load(const WcdMesh& mesh, const WcdWriteOptions& options = WcdWriteOptions()) {
    return loadBytes(WCD_build(mesh, options));
  }

  static WorldCollideState freshState() {
    WorldCollideState s;
    std::memset(&s, 0, sizeof s);
    return s;
  }

  std::vector<WcollMesh*> loaded_;
};

namespace wcd {

// The height of the grid plane z0 + sx x + sy y.
inline float plane(float x, float y, float z0, float sx, float sy) { return z0 + sx * x + sy * y; }

// Face index of the grid triangle under (x, y) on a w-wide grid of unit
// squares: the lower right one when y - j <= x - i.
inline int32_t gridFace(int32_t w, float x, float y) {
  const int32_t i = static_cast<int32_t>(x), j = static_cast<int32_t>(y);
  const int32_t square = i + j * w;
  return 2 * square + ((y - j) <= (x - i) ? 0 : 1);
}

}  // namespace wcd
