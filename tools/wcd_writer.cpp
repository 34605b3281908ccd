/*
 * Builds collision mesh files in two steps, with a text reader and a grid maker to supply the
 * meshes. WCD_layout derives half-edges, twins, normals and surface words from plain triangles;
 * WCD_write turns those records into chunks, applying the requested damage to its own copy.
 * Records refer to each other by index: half-edge 3i + k belongs to triangle i, and with a surface
 * chunk face i names surface record i, so they must stay in triangle order. WCD_fromText gathers
 * into a local mesh and hands it over only on success.
 */
#include "wcd_writer.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <utility>

namespace {

constexpr uint32_t kGeometryTag = 0x434F424A;
constexpr uint32_t kSurfaceTag = 0x4350414C;

void putU32(std::vector<uint8_t>* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void putI32(std::vector<uint8_t>* out, int32_t v) { putU32(out, static_cast<uint32_t>(v)); }
void putF32(std::vector<uint8_t>* out, float f) { putU32(out, WCD_floatBits(f)); }

// The size word counts the data alone, without the 8 bytes of tag and size.
void putChunk(std::vector<uint8_t>* out, uint32_t tag, const std::vector<uint8_t>& data) {
  putU32(out, tag);
  putU32(out, static_cast<uint32_t>(data.size()));
  out->insert(out->end(), data.begin(), data.end());
}

}  // namespace

uint32_t WCD_floatBits(float f) {
  uint32_t u;
  // Copies the bytes, since reading a float through an integer pointer is undefined behaviour.
  std::memcpy(&u, &f, sizeof u);
  return u;
}

WcdItems WCD_surface(const char* key, int32_t value) {
  return WcdItems{2, {WcdTag{WCD_key(key), static_cast<uint32_t>(value)}}};
}

WcdItems WCD_floatSurface(const char* key, float value) {
  return WcdItems{3, {WcdTag{WCD_key(key), WCD_floatBits(value)}}};
}

WcdLayout WCD_layout(const WcdMesh& mesh) {
  WcdLayout l;
  l.name = mesh.name;
  std::memcpy(l.extra, mesh.extra, sizeof l.extra);
  l.vertices = mesh.vertices;
  bool anyItems = false;
  for (const WcdTriangle& t : mesh.triangles) anyItems = anyItems || !t.items.empty();
  // With -1 the items decide. With 0 the chunk stays out even when triangles have items, and those
  // items are not written.
  l.hasSurfaces = mesh.surfaceChunk == 1 || (mesh.surfaceChunk == -1 && anyItems);

  const int32_t f = static_cast<int32_t>(mesh.triangles.size());
  // Maps each directed edge (start vertex, end vertex) to its half-edge, for the twin search
  // below. When two triangles run along an edge in the same direction, the later one replaces the
  // earlier.
  std::map<std::pair<int32_t, int32_t>, int32_t> byEnds;
  for (int32_t i = 0; i < f; ++i) {
    const WcdTriangle& t = mesh.triangles[i];
    for (int k = 0; k < 3; ++k) {
      const int32_t e = 3 * i + k;
      // The next index wraps within the triangle: triangle 2 owns 6, 7 and 8, whose next are 7, 8
      // and 6. The twin stays -1 until all triangles are in.
      l.edges.push_back(WcdHalfEdge{t.v[k], -1, 3 * i + (k + 1) % 3, i});
      byEnds[{t.v[k], t.v[(k + 1) % 3]}] = e;
    }
    // Clockwise from above: (c - a) x (b - a) looks up.
    auto at = [&](int k, int c) { return static_cast<double>(mesh.vertices[3 * t.v[k] + c]); };
    const double ux = at(2, 0) - at(0, 0), uy = at(2, 1) - at(0, 1), uz = at(2, 2) - at(0, 2);
    const double vx = at(1, 0) - at(0, 0), vy = at(1, 1) - at(0, 1), vz = at(1, 2) - at(0, 2);
    // For the corners (0,0,0), (1,1,0), (1,0,0), u is (1,0,0) and v is (1,1,0), which gives
    // (0,0,1), straight up.
    double n[3] = {uy * vz - uz * vy, uz * vx - ux * vz, ux * vy - uy * vx};
    const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    WcdFace face;
    face.firstEdge = 3 * i;
    // A triangle without area has length 0 and gets a zero normal rather than a division by zero.
    for (int c = 0; c < 3; ++c) face.normal[c] = len > 0 ? static_cast<float>(n[c] / len) : 0.0f;
    face.surface = l.hasSurfaces ? i : -1;
    l.faces.push_back(face);
  }
  // Needs the finished map, as a twin may belong to a later triangle. A half-edge with no partner
  // running the other way is a border and keeps -1.
  for (WcdHalfEdge& e : l.edges) {
    const int32_t end = l.edges[e.next].vertex;
    auto found = byEnds.find({end, e.vertex});
    if (found != byEnds.end()) e.twin = found->second;
  }
  if (l.hasSurfaces) {
    l.surfaceWords.push_back(static_cast<uint32_t>(f));
    for (const WcdTriangle& t : mesh.triangles) {
      for (const WcdItems& items : t.items) {
        l.surfaceWords.push_back(static_cast<uint32_t>(items.code));
        l.surfaceWords.push_back(static_cast<uint32_t>(items.tags.size()));
        for (const WcdTag& tag : items.tags) {
          l.surfaceWords.push_back(tag.key);
          if (items.code != 0) l.surfaceWords.push_back(tag.value);
        }
      }
      // Written for triangles without items too, so that each face has a record. One triangle with
      // a single code 0 key gives the words 1, 0, 1, key, end mark.
      l.surfaceWords.push_back(0xFFFFFFFFu);
    }
  }
  return l;
}

std::vector<uint8_t> WCD_write(const WcdLayout& layout, const WcdWriteOptions& options) {
  WcdLayout l = layout;
  const int32_t h = static_cast<int32_t>(l.edges.size());
  if (options.unmutualTwin >= 0 && options.unmutualTwin < h) {
    // Point the twin at a half-edge of another face that does not point back.
    WcdHalfEdge& e = l.edges[options.unmutualTwin];
    for (int32_t i = 0; i < h; ++i) {
      // Leaving out the present twin makes sure the link changes. If no half-edge qualifies, as in
      // a mesh of one face, the twin stays as it was.
      if (l.edges[i].face != e.face && l.edges[i].twin != options.unmutualTwin && i != e.twin) {
        e.twin = i;
        break;
      }
    }
  }
  if (options.openCycleFace >= 0 && options.openCycleFace < static_cast<int32_t>(l.faces.size())) {
    const int32_t first = l.faces[options.openCycleFace].firstEdge;
    // Leads the third half-edge back to the second, so a walk from the first goes first, second,
    // third, second, third and does not return to its start.
    l.edges[first + 2].next = first + 1;
  }

  std::vector<uint8_t> g;
  // Leaves room for at least one zero byte: "abc" takes 1 word, "mesh" takes 2.
  const uint32_t nameWords = static_cast<uint32_t>(l.name.size() / 4 + 1);
  // The overrides change just the four count words; the name and the records below are written at
  // their real sizes.
  putU32(&g, options.nameWords >= 0 ? static_cast<uint32_t>(options.nameWords) : nameWords);
  putU32(&g, options.vertexCount >= 0 ? static_cast<uint32_t>(options.vertexCount)
                                      : static_cast<uint32_t>(l.vertices.size() / 3));
  putU32(&g, options.faceCount >= 0 ? static_cast<uint32_t>(options.faceCount) : static_cast<uint32_t>(l.faces.size()));
  putU32(&g, options.edgeCount >= 0 ? static_cast<uint32_t>(options.edgeCount) : static_cast<uint32_t>(h));
  std::vector<uint8_t> name(4 * nameWords, 0);
  std::memcpy(name.data(), l.name.data(), l.name.size());
  g.insert(g.end(), name.begin(), name.end());
  // Floats left over after the last full x, y, z are not written, which agrees with the count of
  // size / 3 above.
  for (size_t i = 0; i + 2 < l.vertices.size(); i += 3) {
    putU32(&g, 0);
    putU32(&g, 0);
    for (int c = 0; c < 3; ++c) putF32(&g, l.vertices[i + c]);
  }
  for (const WcdFace& f : l.faces) {
    putU32(&g, 0);
    putI32(&g, f.firstEdge);
    for (int c = 0; c < 3; ++c) putF32(&g, f.normal[c]);
    putI32(&g, f.surface);
  }
  for (const WcdHalfEdge& e : l.edges) {
    putU32(&g, 0);
    putI32(&g, e.vertex);
    putI32(&g, e.twin);
    putI32(&g, e.next);
    putI32(&g, e.face);
  }
  for (uint32_t w : l.extra) putU32(&g, w);

  // The leading bytes go in as given, so they must already include their own tag and size.
  std::vector<uint8_t> out = options.leadingChunk;
  putChunk(&out, kGeometryTag, g);
  if (l.hasSurfaces) {
    std::vector<uint8_t> s;
    // Dropping more words than there are leaves an empty chunk instead of wrapping the unsigned
    // subtraction. The chunk's size word is taken after the cut and matches what remains.
    const size_t keep = options.surfaceWordsDropped < l.surfaceWords.size()
                            ? l.surfaceWords.size() - options.surfaceWordsDropped
                            : 0;
    for (size_t i = 0; i < keep; ++i) putU32(&s, l.surfaceWords[i]);
    putChunk(&out, kSurfaceTag, s);
  }
  return out;
}

std::vector<uint8_t> WCD_build(const WcdMesh& mesh, const WcdWriteOptions& options) {
  return WCD_write(WCD_layout(mesh), options);
}

WcdMesh WCD_gridMesh(int32_t w, int32_t h, float spacing, float z0, float sx, float sy) {
  WcdMesh m;
  // The bounds are inclusive because w squares need w + 1 vertices in a row: a 2 x 1 grid has 6
  // vertices and 4 triangles.
  for (int32_t j = 0; j <= h; ++j) {
    for (int32_t i = 0; i <= w; ++i) {
      const float x = static_cast<float>(i) * spacing;
      const float y = static_cast<float>(j) * spacing;
      m.vertices.push_back(x);
      m.vertices.push_back(y);
      m.vertices.push_back(z0 + sx * x + sy * y);
    }
  }
  auto vertex = [w](int32_t i, int32_t j) { return i + j * (w + 1); };
  for (int32_t j = 0; j < h; ++j) {
    for (int32_t i = 0; i < w; ++i) {
      // With w = 2 the first square has a = 0, b = 1, c = 4, d = 3. Its triangles (0, 4, 1) and
      // (0, 3, 4) run along the diagonal in opposite directions, so WCD_layout pairs them as
      // twins.
      const int32_t a = vertex(i, j), b = vertex(i + 1, j), c = vertex(i + 1, j + 1), d = vertex(i, j + 1);
      m.triangles.push_back(WcdTriangle{{a, c, b}, {}});  // lower right
      m.triangles.push_back(WcdTriangle{{a, d, c}, {}});  // upper left
    }
  }
  return m;
}

namespace {

bool parseKey(const std::string& word, uint32_t* key) {
  // WCD_key reads exactly four characters, so the length is checked before the call.
  if (word.size() != 4) return false;
  *key = WCD_key(word.c_str());
  return true;
}

// Base 0 lets the word choose its base: "16", "0x10" and "020" are all 16. The whole word must be
// used up, so "16x" fails.
bool parseInt(const std::string& word, int64_t* out) {
  char* end = nullptr;
  *out = std::strtoll(word.c_str(), &end, 0);
  return !word.empty() && *end == 0;
}

bool parseFloat(const std::string& word, float* out) {
  char* end = nullptr;
  *out = std::strtof(word.c_str(), &end);
  return !word.empty() && *end == 0;
}

// The spelling decides the type of a surface value: "2" stays an integer, while "2.0", "2e0" and
// "nan" are floats.
bool looksFloat(const std::string& word) { return word.find_first_of(".eEnN") != std::string::npos; }

void addItem(WcdTriangle* t, int32_t code, WcdTag tag) {
  // Only the last group is compared, which keeps the order of the text: codes 1, 1, 2, 1 make
  // three groups.
  if (t->items.empty() || t->items.back().code != code) t->items.push_back(WcdItems{code, {}});
  t->items.back().tags.push_back(tag);
}

}  // namespace

int WCD_fromText(const char* text, WcdMesh* out, std::string* error) {
  WcdMesh mesh;
  // Null text reads as empty, which succeeds with a mesh without triangles.
  std::istringstream lines(text ? text : "");
  std::string line;
  int number = 0;
  auto fail = [&](const std::string& why) {
    if (error) *error = "line " + std::to_string(number) + ": " + why;
    return 0;
  };
  while (std::getline(lines, line)) {
    ++number;
    const size_t hash = line.find('#');
    // The comment is cut before the words are split, so a "#" also ends a word it stands in.
    if (hash != std::string::npos) line.resize(hash);
    std::istringstream in(line);
    std::vector<std::string> w;
    for (std::string word; in >> word;) w.push_back(word);
    if (w.empty()) continue;
    if (w[0] == "name") {
      if (w.size() != 2) return fail("name takes one word");
      mesh.name = w[1];
    } else if (w[0] == "extra") {
      if (w.size() != 5) return fail("extra takes four words");
      for (int k = 0; k < 4; ++k) {
        int64_t v;
        if (!parseInt(w[1 + k], &v)) return fail("extra takes integers");
        // Keeps the low 32 bits, so -1 is stored as 0xFFFFFFFF.
        mesh.extra[k] = static_cast<uint32_t>(v);
      }
    } else if (w[0] == "surfaces") {
      if (w.size() != 2 || (w[1] != "on" && w[1] != "off")) return fail("surfaces takes on or off");
      mesh.surfaceChunk = w[1] == "on" ? 1 : 0;
    } else if (w[0] == "vertex") {
      if (w.size() != 4) return fail("vertex takes x y z");
      for (int k = 0; k < 3; ++k) {
        float v;
        if (!parseFloat(w[1 + k], &v)) return fail("vertex takes numbers");
        mesh.vertices.push_back(v);
      }
    } else if (w[0] == "tri") {
      if (w.size() < 4) return fail("tri takes three vertices");
      WcdTriangle t;
      // Counts the vertices read so far, so a triangle can use only those given above it.
      const int64_t count = static_cast<int64_t>(mesh.vertices.size() / 3);
      for (int k = 0; k < 3; ++k) {
        int64_t v;
        if (!parseInt(w[1 + k], &v) || v < 0 || v >= count) return fail("tri names a vertex not given");
        t.v[k] = static_cast<int32_t>(v);
      }
      for (size_t i = 4; i < w.size();) {
        uint32_t key;
        const std::string& what = w[i];
        if (what == "tag") {
          if (i + 1 >= w.size() || !parseKey(w[i + 1], &key)) return fail("tag takes a four-letter key");
          addItem(&t, 0, WcdTag{key, 0});
          i += 2;
          continue;
        }
        if (what != "pair" && what != "surface") return fail("unknown word '" + what + "'");
        if (i + 2 >= w.size() || !parseKey(w[i + 1], &key)) return fail(what + " takes a four-letter key and a value");
        const std::string& value = w[i + 2];
        int64_t iv;
        float fv;
        if (what == "surface" && looksFloat(value)) {
          if (!parseFloat(value, &fv)) return fail("bad value '" + value + "'");
          addItem(&t, 3, WcdTag{key, WCD_floatBits(fv)});
        } else {
          if (!parseInt(value, &iv)) return fail("bad value '" + value + "'");
          // Pairs come here whatever their value looks like, so "pair" with 1.5 is refused by
          // parseInt.
          addItem(&t, what == "pair" ? 1 : 2, WcdTag{key, static_cast<uint32_t>(iv)});
        }
        i += 3;
      }
      mesh.triangles.push_back(std::move(t));
    } else {
      return fail("unknown statement '" + w[0] + "'");
    }
  }
  *out = std::move(mesh);
  return 1;
}
