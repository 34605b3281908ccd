// The path pools, and loading and freeing waypoint networks.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "shell/core/bytes.h"
#include "shell/core/memory.h"
#include "shell/file/file.h"
#include "world/collision/pool.h"
#include "world/path/network.h"

PathPools g_pathPools;

namespace {

constexpr uint32_t kListNodesPerBlock = 255;
constexpr uint32_t kListRecordsPerBlock = 50;
constexpr uint32_t kLinksPerBlock = 255;

// Sequential reads through a buffer refilled from the file, or straight from
// the file when no buffer could be had. `left` is what the file still holds
// past the bytes handed out, so counts can be checked before anything is
// allocated for them.
struct Reader {
  FileRecord* file;
  uint8_t* buffer;
  uint32_t length;    // valid bytes in the buffer
  uint32_t position;  // next byte in the buffer
  uint32_t left;      // bytes of the file not yet handed out
  int failed;
  const char* why;    // the first failure's reason, null while none is known
};

// Marks the read failed with its reason; the first reason stays.
int fail(Reader* r, const char* why) {
  r->failed = 1;
  if (!r->why) r->why = why;
  return 0;
}

const char kEndsEarly[] = "the file ends before its data";
const char kBadIndex[] = "an index lies outside its table";

int readBytes(Reader* r, void* out, uint32_t n) {
  if (r->failed) return 0;
  if (n > r->left) return fail(r, kEndsEarly);
  uint8_t* d = static_cast<uint8_t*>(out);
  if (!r->buffer) {
    if (FILE_read(r->file, d, static_cast<int32_t>(n)) != static_cast<int32_t>(n))
      return fail(r, FILE_CANNOT_BE_READ);
    r->left -= n;
    return 1;
  }
  while (n) {
    if (r->position == r->length) {
      const int32_t got = FILE_read(r->file, r->buffer, static_cast<int32_t>(PATH_READ_BUFFER));
      if (got <= 0) return fail(r, FILE_CANNOT_BE_READ);
      r->length = static_cast<uint32_t>(got);
      r->position = 0;
    }
    uint32_t k = r->length - r->position;
    if (k > n) k = n;
    std::memcpy(d, r->buffer + r->position, k);
    r->position += k;
    r->left -= k;
    d += k;
    n -= k;
  }
  return 1;
}

uint16_t readU16(Reader* r) {
  uint8_t b[2] = {0, 0};
  readBytes(r, b, 2);
  return static_cast<uint16_t>(b[0] | (b[1] << 8));
}

float readF32(Reader* r) {
  uint8_t b[4] = {0, 0, 0, 0};
  readBytes(r, b, 4);
  const uint32_t u = BYTES_getU32(b);
  float f;
  std::memcpy(&f, &u, sizeof f);
  return f;
}

// 1 when `count` items of `size` bytes still fit in the file; else the read
// fails.
int fits(Reader* r, uint32_t count, uint32_t size) {
  if (static_cast<uint64_t>(count) * size > r->left) fail(r, kEndsEarly);
  return !r->failed;
}

void readRecord(Reader* r, PathNode* p) {
  uint8_t ignored[8];
  readBytes(r, ignored, sizeof ignored);
  p->g = readF32(r);
  p->h = readF32(r);
  p->block = readF32(r);
  p->clearance = readF32(r);
  p->pos.x = readF32(r);
  p->pos.y = readF32(r);
  p->pos.z = readF32(r);
  p->parent = readU16(r);
  p->linkMask = readU16(r);
  p->index = readU16(r);
  uint8_t tail[2] = {0, 0};
  readBytes(r, tail, 2);
  p->flags = tail[0];
  p->linkCount = tail[1];
}

// `count` records, then the link targets and costs of each record with links;
// every target must be below `targetLimit`. The array is in *out as soon as
// it exists, so a failure later leaves it to PATH_free.
int readTable(Reader* r, uint16_t count, uint16_t targetLimit, PathNode** out) {
  if (!fits(r, count, PATH_RECORD_BYTES)) return 0;
  if (count == 0) return 1;
  PathNode* table = static_cast<PathNode*>(MEM_alloc(count * static_cast<uint32_t>(sizeof(PathNode)), MEM_ZERO_FILL));
  if (!table) return 0;
  *out = table;
  for (uint32_t i = 0; i < count; ++i) readRecord(r, &table[i]);
  if (r->failed) return 0;
  for (uint32_t i = 0; i < count; ++i) {
    PathNode* p = &table[i];
    const uint32_t n = p->linkCount;
    if (n == 0) continue;
    if (!fits(r, n, 6)) return 0;
    uint16_t* targets = static_cast<uint16_t*>(POOL_allocRun(g_pathPools.targets, n));
    if (!targets) return 0;
    float* costs = static_cast<float*>(POOL_allocRun(g_pathPools.costs, n));
    if (!costs) {
      POOL_freeRun(g_pathPools.targets, targets, n);
      return 0;
    }
    p->linkTargets = targets;
    p->linkCosts = costs;
    for (uint32_t k = 0; k < n; ++k) {
      targets[k] = readU16(r);
      if (targets[k] >= targetLimit) fail(r, kBadIndex);
    }
    for (uint32_t k = 0; k < n; ++k) costs[k] = readF32(r);
    if (r->failed) return 0;
  }
  return 1;
}

int readGrid(Reader* r, PathNetwork* net) {
  net->cellSize = readF32(r);
  net->originX = readF32(r);
  net->originY = readF32(r);
  net->gridZ = readF32(r);
  net->cellCount = readU16(r);
  net->gridWidth = readU16(r);
  net->gridHeight = readU16(r);
  if (r->failed) return 0;
  if (static_cast<uint32_t>(net->gridWidth) * net->gridHeight != net->cellCount)
    return fail(r, "the grid's width and height do not give its cell count");
  const uint32_t m = net->cellCount;
  if (m == 0) return 1;
  // The nearest-node queries divide by the cell size, place cells from the
  // origin and answer a node of some cell: without those numbers, or
  // without nodes, no cell could answer. A grid-less file keeps its header
  // numbers as read: nothing uses them.
  if (!(std::isfinite(net->cellSize) && net->cellSize > 0.0f))
    return fail(r, "the grid's cell size is not a finite positive number");
  if (!std::isfinite(net->originX) || !std::isfinite(net->originY))
    return fail(r, "the grid's origin is not a finite number");
  if (net->nodeCount == 0) return fail(r, "the grid has cells but the network has no nodes");
  if (!fits(r, m, 2)) return 0;
  net->cellCounts = static_cast<uint16_t*>(MEM_alloc(m * 2, MEM_ZERO_FILL));
  net->cellNodes = static_cast<uint16_t**>(MEM_alloc(m * static_cast<uint32_t>(sizeof(uint16_t*)), MEM_ZERO_FILL));
  if (!net->cellCounts || !net->cellNodes) return 0;
  uint32_t total = 0;
  for (uint32_t c = 0; c < m; ++c) total += net->cellCounts[c] = readU16(r);
  if (!fits(r, total, 2)) return 0;
  if (total == 0) return 1;
  net->cellIndices = static_cast<uint16_t*>(MEM_alloc(total * 2, 0));
  if (!net->cellIndices) return 0;
  uint16_t* at = net->cellIndices;
  for (uint32_t c = 0; c < m; ++c) {
    if (!net->cellCounts[c]) continue;
    net->cellNodes[c] = at;
    for (uint32_t k = 0; k < net->cellCounts[c]; ++k) {
      *at = readU16(r);
      if (*at >= net->nodeCount) fail(r, kBadIndex);
      ++at;
    }
  }
  return !r->failed;
}

int readNetwork(Reader* r, PathNetwork* net) {
  const uint16_t regionCount = readU16(r);
  if (r->failed) return 0;
  // Counts are published as their arrays come, so that PATH_free sees what
  // was built.
  net->regionCount = regionCount;
  if (!readTable(r, regionCount, regionCount, &net->regions)) return 0;
  const uint16_t nodeCount = readU16(r);
  if (r->failed) return 0;
  if (nodeCount == PATH_BAD_NODE_COUNT) return fail(r, "the node count is the invalid count");
  net->nodeCount = nodeCount;
  if (!readTable(r, nodeCount, nodeCount, &net->nodes)) return 0;
  for (uint32_t i = 0; i < nodeCount; ++i)
    if (net->nodes[i].index >= regionCount) return fail(r, kBadIndex);
  for (uint32_t i = 0; i < regionCount; ++i)
    if (net->regions[i].index >= nodeCount) return fail(r, kBadIndex);
  return readGrid(r, net);
}

void freeLinks(PathNode* table, uint32_t count) {
  if (!table) return;
  for (uint32_t i = 0; i < count; ++i) {
    PathNode* p = &table[i];
    if (p->linkTargets) POOL_freeRun(g_pathPools.targets, p->linkTargets, p->linkCount);
    if (p->linkCosts) POOL_freeRun(g_pathPools.costs, p->linkCosts, p->linkCount);
  }
  MEM_free(table);
}

bool isAbsoluteOrVariable(const char* map) {
  if (map[0] == '/' || map[0] == '\\') return true;
  if (map[0] && map[1] == ':') return true;  // a drive letter
  return map[0] == '$' && map[1] == '(';
}

}  // namespace

void PATH_init() {
  if (g_pathPools.listNodes) return;
  g_pathPools.listNodes = POOL_create(POOL_listNodeSize(sizeof(uint16_t)), kListNodesPerBlock);
  g_pathPools.listRecords = POOL_create(sizeof(PoolList), kListRecordsPerBlock);
  g_pathPools.costs = POOL_create(sizeof(float), kLinksPerBlock);
  g_pathPools.targets = POOL_create(sizeof(uint16_t), kLinksPerBlock);
  // Without all four nothing is kept: loads then give no network.
  if (!g_pathPools.listNodes || !g_pathPools.listRecords || !g_pathPools.costs || !g_pathPools.targets)
    PATH_shutdown();
}

void PATH_shutdown() {
  POOL_destroy(g_pathPools.listNodes);
  POOL_destroy(g_pathPools.listRecords);
  POOL_destroy(g_pathPools.costs);
  POOL_destroy(g_pathPools.targets);
  std::memset(&g_pathPools, 0, sizeof g_pathPools);
}

int PATH_fileName(const char* map, char* out, uint32_t size) {
  if (!out || size == 0) return 0;
  out[0] = 0;
  if (!map) return 0;
  const int n = isAbsoluteOrVariable(map) ? std::snprintf(out, size, "%s.wnd", map)
                                          : std::snprintf(out, size, "%s/%s.wnd", ".", map);
  if (n < 0 || static_cast<uint32_t>(n) >= size) {
    out[0] = 0;
    return 0;
  }
  return 1;
}

PathNetwork* PATH_load(const char* map) {
  if (!g_pathPools.costs) return nullptr;
  char name[FILE_PATH_SIZE];
  if (!PATH_fileName(map, name, sizeof name)) {
    if (map) FILE_reportNotLoaded("waypoint network", map, "the name is too long");
    return nullptr;
  }
  FileRecord* file = FILE_open(name, FILE_MODE_READ);
  if (!file) {
    FILE_reportUnreadable("waypoint network", name);
    return nullptr;
  }
  PathNetwork* net = static_cast<PathNetwork*>(MEM_alloc(sizeof(PathNetwork), MEM_ZERO_FILL));
  if (!net) {
    FILE_close(file);
    FILE_reportNotLoaded("waypoint network", name, "no memory for the network");
    return nullptr;
  }
  Reader r;
  std::memset(&r, 0, sizeof r);
  r.file = file;
  r.left = FILE_getSize(file);
  r.buffer = static_cast<uint8_t*>(MEM_alloc(PATH_READ_BUFFER, 0));
  const int ok = readNetwork(&r, net) && !r.failed;
  if (r.buffer) MEM_free(r.buffer);
  FILE_close(file);
  if (!ok) {
    PATH_free(net);
    FILE_reportNotLoaded("waypoint network", name, "%s",
                         r.why ? r.why : r.failed ? kEndsEarly : "no memory for its tables");
    return nullptr;
  }
  return net;
}

void PATH_free(PathNetwork* net) {
  if (!net) return;
  freeLinks(net->regions, net->regionCount);
  freeLinks(net->nodes, net->nodeCount);
  if (net->cellIndices) MEM_free(net->cellIndices);
  if (net->cellNodes) MEM_free(net->cellNodes);
  if (net->cellCounts) MEM_free(net->cellCounts);
  MEM_free(net);
}
