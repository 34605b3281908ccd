// Feeds arbitrary billboard information blocks to the check a billboard batch
// runs when it loads; a block it accepts goes through the vertex writer,
// which must stay inside the block and inside the quads it was given room for.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "render/draw/billboard.h"
#include "shell/core/bytes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8 || size > (1u << 20)) return 0;
  const uint32_t count = BYTES_getU32(data) % 4096;
  const uint32_t primitiveInfo = BYTES_getU32(data + 4) % 3;  // the facing modes drawing accepts
  // The block is copied so that a read past it is caught.
  const std::vector<uint8_t> block(data + 8, data + size);
  if (!hx_billboardInfoCheck(block.data(), static_cast<uint32_t>(block.size()), count, primitiveInfo)) return 0;
  std::vector<uint8_t> out(static_cast<size_t>(count) * HX_BB_QUAD_BYTES);
  MTX m;
  MTX_identity(&m);
  const HxBillboardView view = {&m, {1.0f, 2.0f, 3.0f}, 0.5f, static_cast<int32_t>(count & 1)};
  if (hx_billboardWrite(block.data(), count, primitiveInfo, &view, out.data()) > count) abort();
  return 0;
}
