/*
 * Appends stream packets to a byte vector, and writes or reads whole host files as byte vectors.
 */
#include "streamfile.h"

#include <cstdio>

#include "shell/core/bytes.h"

void TOOLS_appendStreamPackets(std::vector<uint8_t>* out, const StreamPacketSpec* packets, int count) {
  for (int i = 0; i < count; ++i) {
    const StreamPacketSpec& p = packets[i];
    uint8_t header[8];
    BYTES_putU32(header, p.tag);
    BYTES_putU32(header + 4, p.length);
    out->insert(out->end(), header, header + 8);
    const uint8_t* data = static_cast<const uint8_t*>(p.data);
    // Null data leaves the packet as its 8-byte header alone, whatever dataBytes says.
    if (data) out->insert(out->end(), data, data + p.dataBytes);
  }
}

int TOOLS_writeFile(const char* hostPath, const std::vector<uint8_t>& bytes) {
  std::FILE* f = std::fopen(hostPath, "wb");
  if (!f) return 0;
  size_t n = bytes.empty() ? 0 : std::fwrite(bytes.data(), 1, bytes.size(), f);
  // fclose comes first in the test, so the file is closed even after a short write, and a failed
  // last flush counts as failure.
  int ok = std::fclose(f) == 0 && n == bytes.size();
  return ok ? 1 : 0;
}

int TOOLS_readFile(const char* hostPath, std::vector<uint8_t>* out) {
  out->clear();
  std::FILE* f = std::fopen(hostPath, "rb");
  if (!f) return 0;
  uint8_t chunk[4096];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) out->insert(out->end(), chunk, chunk + n);
  // fread gives 0 at the end and on an error alike; bytes read before an error stay in out.
  const int ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}
