// Writes waypoint networks.
#include "wnd_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <set>
#include <utility>

namespace {

void putU8(std::vector<uint8_t>* out, uint8_t v) { out->push_back(v); }

void putU16(std::vector<uint8_t>* out, uint32_t v) {
  out->push_back(static_cast<uint8_t>(v));
  out->push_back(static_cast<uint8_t>(v >> 8));
}

// Low half first, each half low byte first, which keeps the file little-endian on any host.
void putU32(std::vector<uint8_t>* out, uint32_t v) {
  putU16(out, v & 0xFFFF);
  putU16(out, v >> 16);
}

// Copies the float's bits unchanged through memcpy, so 1.0 is written as 00 00 80 3F.
void putF32(std::vector<uint8_t>* out, float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  putU32(out, u);
}

// Writes the fixed 44 bytes of a record; the order of these calls is the file layout. The links
// themselves follow later, from putTable.
void putRecord(std::vector<uint8_t>* out, const WndRecord& r) {
  putU32(out, r.ignored[0]);
  putU32(out, r.ignored[1]);
  putF32(out, r.g);
  putF32(out, r.h);
  putF32(out, r.block);
  putF32(out, r.clearance);
  putF32(out, r.x);
  putF32(out, r.y);
  putF32(out, r.z);
  putU16(out, r.parent);
  putU16(out, r.linkMask);
  putU16(out, r.index);
  putU8(out, r.flags);
  // The count has one byte, so a record may hold at most 255 links for it to agree with the links
  // putTable writes.
  putU8(out, static_cast<uint8_t>(r.links.size()));
}

// All records come first, then the links record by record, targets before costs: two links add 4
// bytes of targets and 8 of costs. A count of 0 or more replaces only the number written, not the
// records that follow.
void putTable(std::vector<uint8_t>* out, const std::vector<WndRecord>& table, int32_t count) {
  putU16(out, count >= 0 ? static_cast<uint32_t>(count) : static_cast<uint32_t>(table.size()));
  for (const WndRecord& r : table) putRecord(out, r);
  for (const WndRecord& r : table) {
    for (const WndLink& l : r.links) putU16(out, l.target);
    for (const WndLink& l : r.links) putF32(out, l.cost);
  }
}

// Cell number along one axis, held within 0 to count - 1. With origin 2 and size 4, the value 10
// falls in cell 2.
int32_t cellIndex(float v, float origin, float size, int32_t count) {
  const float f = std::floor((v - origin) / size);
  // Written as a negated test so that a NaN also ends up in cell 0.
  if (!(f >= 0.0f)) return 0;
  // The comparison is made in float before the cast, as converting a float too large for int32_t
  // is undefined.
  return f >= static_cast<float>(count - 1) ? count - 1 : static_cast<int32_t>(f);
}

float distance(const WndRecord& a, const WndRecord& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace

// Replaces the whole grid, so it must run again after nodes are added or moved. `cellSize` must be
// above 0, and the width and height it leads to must fit 16 bits.
void WND_buildGrid(WndNetwork* net, float cellSize) {
  WndGrid& g = net->grid;
  g = WndGrid();
  g.cellSize = cellSize;
  // Without nodes the grid keeps the cell size but has no cells and sides of 0.
  if (net->nodes.empty()) return;
  float minX = net->nodes[0].x, maxX = minX, minY = net->nodes[0].y, maxY = minY;
  for (const WndRecord& n : net->nodes) {
    minX = std::min(minX, n.x), maxX = std::max(maxX, n.x);
    minY = std::min(minY, n.y), maxY = std::max(maxY, n.y);
  }
  g.originX = minX;
  g.originY = minY;
  // The added 1 gives the largest coordinate a cell of its own: x from 0 to 12 with size 4 makes 4
  // cells, and x = 12 falls in cell 3.
  g.width = static_cast<uint16_t>(std::floor((maxX - minX) / cellSize) + 1);
  g.height = static_cast<uint16_t>(std::floor((maxY - minY) / cellSize) + 1);
  g.cells.assign(static_cast<size_t>(g.width) * g.height, {});
  for (size_t i = 0; i < net->nodes.size(); ++i) {
    const WndRecord& n = net->nodes[i];
    // Cells are numbered row by row along x.
    const int32_t c = cellIndex(n.x, g.originX, cellSize, g.width) + cellIndex(n.y, g.originY, cellSize, g.height) * g.width;
    g.cells[static_cast<size_t>(c)].push_back(static_cast<uint16_t>(i));
  }
}

// Works in passes that depend on each other: the sums must become means before the nearest node or
// any link cost can be measured. Only the nodes are read, and earlier regions are thrown away.
void WND_deriveRegions(WndNetwork* net) {
  uint32_t regionCount = 0;
  // The highest region number sets the size, so gaps in the numbering still get a record.
  for (const WndRecord& n : net->nodes) regionCount = std::max<uint32_t>(regionCount, n.index + 1u);
  net->regions.assign(regionCount, WndRecord());
  std::vector<uint32_t> members(regionCount, 0);
  for (const WndRecord& n : net->nodes) {
    WndRecord& r = net->regions[n.index];
    r.x += n.x, r.y += n.y, r.z += n.z;
    members[n.index]++;
  }
  for (uint32_t i = 0; i < regionCount; ++i) {
    // A number no node uses would divide by zero; its region keeps the default position and index
    // 0.
    if (!members[i]) continue;
    WndRecord& r = net->regions[i];
    r.x /= static_cast<float>(members[i]), r.y /= static_cast<float>(members[i]), r.z /= static_cast<float>(members[i]);
  }
  std::vector<float> nearest(regionCount, -1.0f);
  for (size_t k = 0; k < net->nodes.size(); ++k) {
    const WndRecord& n = net->nodes[k];
    WndRecord& r = net->regions[n.index];
    const float d = distance(n, r);
    // -1 marks a region with no node measured yet. The strict comparison keeps the lowest node
    // index when two are equally near.
    if (nearest[n.index] < 0.0f || d < nearest[n.index]) {
      nearest[n.index] = d;
      r.index = static_cast<uint16_t>(k);
    }
  }
  // Region pairs already linked, by direction: many node links from region 1 to region 2 give one
  // link, and the way back needs a node link of its own.
  std::set<std::pair<uint16_t, uint16_t>> joined;
  for (const WndRecord& n : net->nodes) {
    for (const WndLink& l : n.links) {
      // A target past the last node has no region to look up, so the link is passed over here,
      // though it stays in the node.
      if (l.target >= net->nodes.size()) continue;
      const uint16_t to = net->nodes[l.target].index;
      // The test for the same region comes first, so such pairs never enter the set.
      if (to == n.index || !joined.insert({n.index, to}).second) continue;
      WndRecord& from = net->regions[n.index];
      from.links.push_back({to, distance(from, net->regions[to])});
    }
  }
}

// Puts the file together in its fixed order: regions, nodes, grid. Nothing is derived here, so the
// regions and the grid must be up to date with the nodes beforehand.
std::vector<uint8_t> WND_build(const WndNetwork& net, const WndWriteOptions& options) {
  std::vector<uint8_t> out;
  putTable(&out, net.regions, options.regionCount);
  putTable(&out, net.nodes, options.nodeCount);
  const WndGrid& g = net.grid;
  putF32(&out, g.cellSize);
  putF32(&out, g.originX);
  putF32(&out, g.originY);
  putF32(&out, g.third);
  putU16(&out, options.cellCount >= 0 ? static_cast<uint32_t>(options.cellCount) : static_cast<uint32_t>(g.cells.size()));
  putU16(&out, g.width);
  putU16(&out, g.height);
  // All cell counts come before any node index. No offsets are stored, so a cell's list is found
  // by adding up the counts before it.
  for (const auto& cell : g.cells) putU16(&out, static_cast<uint32_t>(cell.size()));
  for (const auto& cell : g.cells)
    for (uint16_t node : cell) putU16(&out, node);
  // Can only shorten: a length at or beyond the real size changes nothing.
  if (options.truncateAt >= 0 && static_cast<size_t>(options.truncateAt) < out.size())
    out.resize(static_cast<size_t>(options.truncateAt));
  return out;
}

WndNetwork WND_gridNetwork(int32_t w, int32_t h, float spacing, int32_t side, float cellSize) {
  WndNetwork net;
  // Rounded up so that a partly filled last column still gets its regions: w = 5 with side = 2
  // gives 3 per row.
  const int32_t regionsPerRow = (w + side - 1) / side;
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      WndRecord n;
      n.x = static_cast<float>(x) * spacing;
      n.y = static_cast<float>(y) * spacing;
      // With w = 5 and side = 2, the node at x = 3, y = 2 is in region 1 + 1 * 3 = 4.
      n.index = static_cast<uint16_t>(x / side + (y / side) * regionsPerRow);
      const int32_t around[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
      for (const auto& d : around) {
        const int32_t nx = x + d[0], ny = y + d[1];
        // Border nodes have no neighbour on the outer side, so a corner of a larger grid gets two
        // links and an inner node four.
        if (nx < 0 || nx >= w || ny < 0 || ny >= h) continue;
        // nx + ny * w matches the order in which the loops append nodes, so a link may name a node
        // that is still to come.
        n.links.push_back({static_cast<uint16_t>(nx + ny * w), spacing});
      }
      net.nodes.push_back(n);
    }
  }
  WND_deriveRegions(&net);
  WND_buildGrid(&net, cellSize);
  return net;
}

namespace {

// Accepts a word only if all of it is a finite number, so "1.5x", "nan" and "1e99" fail. On
// failure `out` keeps its value, which lets callers set a default first.
bool number(const std::string& word, float* out) {
  if (word.empty()) return false;
  char* end = nullptr;
  const float v = std::strtof(word.c_str(), &end);
  if (*end || !std::isfinite(v)) return false;
  *out = v;
  return true;
}

// Digits only, because strtoul would also take a sign; five at most keeps the value small. `limit`
// itself is excluded.
bool index(const std::string& word, uint32_t limit, uint16_t* out) {
  if (word.empty() || word.find_first_not_of("0123456789") != std::string::npos || word.size() > 5) return false;
  const unsigned long v = std::strtoul(word.c_str(), nullptr, 10);
  if (v >= limit) return false;
  *out = static_cast<uint16_t>(v);
  return true;
}

// One line's words, without its comment.
std::vector<std::string> words(const std::string& line) {
  std::vector<std::string> out;
  std::istringstream in(line.substr(0, line.find('#')));
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// Both node numbers must already be checked. `costAt` is where the optional cost stands: a line
// that ends before it uses the distance between the nodes, and any word after it is an error.
bool addLink(WndNetwork* net, uint16_t from, uint16_t to, const std::vector<std::string>& w, size_t costAt) {
  WndRecord& a = net->nodes[from];
  float cost = distance(a, net->nodes[to]);
  if (w.size() > costAt + 1 || (w.size() == costAt + 1 && !number(w[costAt], &cost))) return false;
  // The file stores the link count in one byte.
  if (a.links.size() >= 255) return false;
  a.links.push_back({to, cost});
  return true;
}

}  // namespace

// Reads into a local network and moves it to `out` only at the end, so a failed parse leaves the
// caller's network as it was. A null text reads as empty and gives a network without nodes.
int WND_fromText(const char* text, WndNetwork* out, std::string* error) {
  WndNetwork net;
  float cellSize = 4.0f;
  std::istringstream in(text ? text : "");
  int lineNumber = 0;
  auto fail = [&](const char* why) {
    if (error) *error = "line " + std::to_string(lineNumber) + ": " + why;
    return 0;
  };
  for (std::string line; std::getline(in, line);) {
    ++lineNumber;
    const std::vector<std::string> w = words(line);
    if (w.empty()) continue;
    if (w[0] == "cell") {
      // The size is only remembered here, so the line may stand anywhere and the last one counts.
      if (w.size() != 2 || !number(w[1], &cellSize) || !(cellSize > 0.0f)) return fail("cell <size above 0>");
    } else if (w[0] == "node") {
      // Node counts are written as 16 bits, so 65535 nodes are the most.
      if (net.nodes.size() >= 0xFFFF) return fail("too many nodes");
      WndRecord n;
      if (w.size() < 5 || !number(w[1], &n.x) || !number(w[2], &n.y) || !number(w[3], &n.z) ||
          !index(w[4], 0xFFFF, &n.index))
        return fail("node <x> <y> <z> <region> [clear <c>] [block <b>] [mask <hex>] [off]");
      // Options may come in any order, and ++k takes the value along with its keyword. A keyword
      // that ends the line without its value falls through to the unknown option message.
      for (size_t k = 5; k < w.size(); ++k) {
        if (w[k] == "off") {
          n.flags &= static_cast<uint8_t>(~0x08);
        } else if (k + 1 < w.size() && w[k] == "clear") {
          if (!number(w[++k], &n.clearance)) return fail("clear <number>");
        } else if (k + 1 < w.size() && w[k] == "block") {
          if (!number(w[++k], &n.block)) return fail("block <number>");
        } else if (k + 1 < w.size() && w[k] == "mask") {
          char* end = nullptr;
          const unsigned long m = std::strtoul(w[++k].c_str(), &end, 16);
          if (*end || m > 0xFFFF) return fail("mask <hex up to ffff>");
          n.linkMask = static_cast<uint16_t>(m);
        } else {
          return fail("unknown node option");
        }
      }
      net.nodes.push_back(n);
    } else if (w[0] == "link" || w[0] == "both") {
      uint16_t a, b;
      // Counts only the nodes read so far, so a link must stand below both of its nodes.
      const uint32_t limit = static_cast<uint32_t>(net.nodes.size());
      if (w.size() < 3 || !index(w[1], limit, &a) || !index(w[2], limit, &b))
        return fail("link <from> <to> [cost]: nodes are numbered from 0 as they come");
      // "both" adds the two directions separately, with the same cost or distance, and each counts
      // towards its own node's limit.
      if (!addLink(&net, a, b, w, 3) || (w[0] == "both" && !addLink(&net, b, a, w, 3)))
        return fail("bad cost, or more than 255 links from a node");
    } else {
      return fail("unknown keyword");
    }
  }
  if (!net.nodes.empty()) {
    float minX = net.nodes[0].x, maxX = minX, minY = net.nodes[0].y, maxY = minY;
    for (const WndRecord& n : net.nodes) {
      minX = std::min(minX, n.x), maxX = std::max(maxX, n.x);
      minY = std::min(minY, n.y), maxY = std::max(maxY, n.y);
    }
    // The same sum as in WND_buildGrid, done in double before that function narrows the sides to
    // 16 bits. A 1000 x 1000 area has 251 * 251 = 63001 cells of size 4 and passes; size 3 gives
    // 334 * 334 = 111556 and is refused.
    const double cells = (std::floor((maxX - minX) / cellSize) + 1) * (std::floor((maxY - minY) / cellSize) + 1);
    if (cells > 0xFFFF) {
      if (error) *error = "the grid would have more than 65535 cells: take larger cells";
      return 0;
    }
  }
  WND_deriveRegions(&net);
  WND_buildGrid(&net, cellSize);
  *out = std::move(net);
  return 1;
}

// Kept as literal bytes instead of being made by WND_build, so changes to the writer cannot alter
// this input.
std::vector<uint8_t> WND_emptyGridFinding() {
  return {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xff, 0xff, 0x02, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xfa, 0x00,
          0x00, 0x00, 0x02, 0x00, 0x02, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xfa, 0x02, 0x01, 0x00};
}
