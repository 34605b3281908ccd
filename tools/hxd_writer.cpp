/*
 * Turns an in-memory description of a model into the bytes of a model file, and builds sample
 * descriptions to feed it. Variable-length blocks are gathered in side buffers first, because
 * their sizes and counts stand ahead of them in the output. HXD_write collects the finished chunks
 * in order and only then emits header, directory and chunks. The sample builders return plain
 * structs that a caller can alter before writing. HXD_releaseAll stands apart: it works on the
 * live resource database and shares no state with the writer.
 */
#include "hxd_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "render/resources/database.h"
#include "render/resources/light.h"
#include "render/resources/material.h"
#include "render/resources/model.h"
#include "render/resources/object.h"

namespace {

// Numbers go out low byte first whatever the host's order, and nothing is aligned unless pad4 is
// called.
struct Out {
  std::vector<uint8_t> bytes;
  void u32(uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
  // Copying through memcpy keeps the exact bits without breaking the aliasing rules: 1.0f becomes
  // the word 0x3F800000.
  void f32(float f) {
    uint32_t w;
    std::memcpy(&w, &f, sizeof w);
    u32(w);
  }
  void raw(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    bytes.insert(bytes.end(), b, b + n);
  }
  void zeros(size_t n) { bytes.insert(bytes.end(), n, 0); }
  // Fills exactly `field` bytes and keeps room for a closing zero, so a 70-byte name in a 64-byte
  // field is cut to 63. `field` must be at least 1, since field - 1 would wrap at 0.
  void fixed(const std::string& s, size_t field) {
    const size_t n = s.size() < field - 1 ? s.size() : field - 1;
    raw(s.data(), n);
    zeros(field - n);
  }
  // Counts from this buffer's own start, so alignment in the file also depends on where the buffer
  // is appended.
  void pad4() {
    while (bytes.size() & 3) bytes.push_back(0);
  }
  void append(const Out& o) { raw(o.bytes.data(), o.bytes.size()); }
};

// Puts the first character in the highest byte: "MAT_" becomes 0x4D41545F, which u32 stores as the
// bytes "_TAM". The casts through uint8_t keep a negative char from spreading its sign over the
// other bytes.
uint32_t tag(const char* t) {
  return static_cast<uint32_t>(static_cast<uint8_t>(t[3])) | static_cast<uint32_t>(static_cast<uint8_t>(t[2])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(t[1])) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(t[0])) << 24;
}

// A chunk: its 16-byte header and body.
Out chunk(const char* name, const Out& body, uint32_t version = 0) {
  Out c;
  c.u32(tag(name));
  c.u32(static_cast<uint32_t>(body.bytes.size() + 16));
  c.u32(version);
  c.u32(0);
  c.append(body);
  return c;
}

void element(Out& o, const HxdElement& e) {
  o.u32(e.usage);
  o.u32(e.type);
  o.u32(0);
  o.zeros(4);
}

// The body is a 96-byte head, the program words, the stream block and then the passes back to
// back. No separators are written, so the sizes in the heads must match the blocks.
Out material(const HxdMaterial& m) {
  Out b;
  b.fixed(m.name, 64);
  b.i32(m.sortKey);
  // The override is 64 bits wide so that -1 can mean unset while every 32-bit count can still be
  // written. It changes only the stored number: the loop below writes the real passes either way.
  b.u32(m.passCountOverride >= 0 ? static_cast<uint32_t>(m.passCountOverride)
                                 : static_cast<uint32_t>(m.passes.size()));
  // Without streams the block stays at 0 bytes instead of holding a zero count. One stream of
  // three elements takes 4 + 4 + 3 * 16 + 8 = 64 bytes.
  Out info;
  if (!m.streams.empty()) {
    info.u32(static_cast<uint32_t>(m.streams.size()));
    for (const auto& s : m.streams) {
      info.u32(static_cast<uint32_t>(s.size()));
      for (const auto& e : s) element(info, e);
      info.u32(0);
      info.u32(0);
    }
  }
  b.u32(static_cast<uint32_t>(m.programs.size() * 4));
  b.u32(static_cast<uint32_t>(info.bytes.size()));
  b.i32(m.value80);
  b.i32(m.value84);
  b.zeros(8);
  for (uint32_t w : m.programs) b.u32(w);
  b.append(info);
  for (const HxdPass& p : m.passes) {
    Out values, records, indices;
    // Index lists alone also bring this block in, then holding just a zero count.
    if (!p.streamValues.empty() || !p.indices.empty()) {
      values.u32(static_cast<uint32_t>(p.streamValues.size()));
      for (uint32_t v : p.streamValues) values.u32(v);
    }
    if (!p.records.empty()) {
      records.u32(static_cast<uint32_t>(p.records.size()));
      for (const auto& r : p.records) {
        records.u32(static_cast<uint32_t>(r.size()));
        for (const auto& e : r) element(records, e);
      }
    }
    for (const auto& list : p.indices) {
      indices.u32(static_cast<uint32_t>(list.size()));
      indices.raw(list.data(), list.size());
      // Each list is padded by itself, so three indices take 4 + 3 + 1 = 8 bytes and the next
      // count starts on a multiple of 4 within the block.
      indices.pad4();
    }
    // The size includes the closing zero: "SUNLIGHT_1_D3D" has 14 characters and gives 15. The
    // name is not padded, so the blocks after it can start at any offset.
    const uint32_t nameSize = p.modifier.empty() ? 0 : static_cast<uint32_t>(p.modifier.size() + 1);
    b.u32(p.stageCountOverride >= 0 ? static_cast<uint32_t>(p.stageCountOverride)
                                    : static_cast<uint32_t>(p.stages.size()));
    b.u32(p.cull);
    b.u32(p.blend);
    b.u32(p.depthTest);
    b.u32(p.depthWrite);
    b.u32(p.alphaTest);
    b.f32(p.alphaRef);
    b.u32(p.unlit);
    b.u32(p.fog);
    b.u32(nameSize);
    b.u32(static_cast<uint32_t>(p.params.size()));
    b.u32(static_cast<uint32_t>(values.bytes.size()));
    b.u32(static_cast<uint32_t>(records.bytes.size()));
    b.u32(static_cast<uint32_t>(indices.bytes.size()));
    // Brings the pass head to 72 bytes: 14 words and these 16.
    b.zeros(16);
    if (nameSize) b.raw(p.modifier.c_str(), nameSize);
    b.raw(p.params.data(), p.params.size());
    b.append(values);
    b.append(records);
    b.append(indices);
    for (const HxdStage& s : p.stages) {
      b.i32(s.texture);
      b.i32(s.texCoord);
      b.i32(s.transformKind);
      b.i32(s.addressU);
      b.i32(s.addressV);
      b.i32(s.kept);
      b.i32(s.minFilter);
      b.i32(s.magFilter);
      b.i32(s.combine);
      b.u32(0);
      b.i32(s.program);
      b.zeros(20);
    }
  }
  return chunk("MAT_", b, m.version);
}

Out batch(const HxdBatch& bt) {
  Out b;
  b.fixed(bt.material, 64);
  b.u32(bt.flags);
  b.zeros(40);
  for (float f : bt.box) b.f32(f);
  // The type decides the layout after the head: billboards carry a ready-made block, other types a
  // palette, the stream block, vertex buffers and indices.
  const bool billboard = bt.type == 0x80000000u;
  Out info;
  if (!billboard) {
    info.u32(bt.vertexCount);
    info.u32(bt.skinned);
    info.u32(static_cast<uint32_t>(bt.streams.size()));
    info.u32(static_cast<uint32_t>(bt.vertexSizes.size()));
    for (const auto& s : bt.streams) {
      info.u32(static_cast<uint32_t>(s.elements.size()));
      for (const auto& e : s.elements) element(info, e);
      info.u32(s.buffer);
      info.u32(0);
    }
  }
  b.u32(static_cast<uint32_t>(bt.palette.size()));
  b.u32(static_cast<uint32_t>(billboard ? bt.billboardInfo.size() : info.bytes.size()));
  b.u32(bt.type);
  b.u32(bt.primitiveType);
  b.u32(bt.primitiveCount);
  // The fields so far end at 64 + 4 + 40 + 96 + 5 * 4 = 224, and the head is 240 bytes long.
  b.zeros(240 - 224);
  if (billboard) {
    b.raw(bt.billboardInfo.data(), bt.billboardInfo.size());
  } else {
    for (int32_t p : bt.palette) b.i32(p);
    b.append(info);
    // `buffers` needs at least as many entries as `vertexSizes`. No buffer length is stored, so
    // each buffer must hold exactly vertexCount times its vertex size for the data after it to be
    // found.
    for (size_t v = 0; v < bt.vertexSizes.size(); ++v) {
      b.u32(bt.vertexSizes[v]);
      b.raw(bt.buffers[v].data(), bt.buffers[v].size());
    }
    // With no primitives the indices are left out even if the list has some. Nine indices take 18
    // bytes and are padded to 20 when the data before them ends on a multiple of 4.
    if (bt.primitiveCount) {
      for (uint16_t i : bt.indices) {
        b.bytes.push_back(static_cast<uint8_t>(i));
        b.bytes.push_back(static_cast<uint8_t>(i >> 8));
      }
      b.pad4();
    }
  }
  return chunk("PB__", b, bt.version);
}

// Filler bytes that depend only on `n` and `seed`, so building the same batch twice gives the same
// file.
std::vector<uint8_t> pattern(size_t n, uint32_t seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>((i * 2654435761u + seed) >> 13);
  return v;
}

}  // namespace

HxdDesc HXD_oneObject(const char* name) {
  HxdDesc d;
  d.objectsPresent = true;
  HxdObject object;
  object.name = name;
  d.objects.push_back(object);
  return d;
}

HxdDesc HXD_fullModel() {
  HxdDesc d;
  d.textures = {"wood", "stone"};
  d.materials.push_back(HXD_simpleMaterial("bark", 0));
  d.materials.push_back(HXD_simpleMaterial("rock", 1));
  d.materials.push_back(HXD_simpleMaterial("glass", -5));
  // Three words make a 12-byte block, and the stage's program 0 is the offset of its start; the
  // default -1 would not point into it.
  d.materials[1].programs = {16, 0x42B40000u /* 90.0 */, 0};
  d.materials[1].passes[0].stages[0].program = 0;
  d.materials[2].value84 = -1;
  d.bones = true;
  d.boneNames = {"hip", "knee"};
  d.boneMatrices = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1}};
  d.objectsPresent = true;
  d.objectFlags = 7;
  HxdObject a;
  a.name = "trunk";
  a.sphere = {1, 2, 3, 4};
  a.matrix[12] = 10;
  // HXD_write stores this as 2 levels and 3 batches, followed by the level counts 2 and 1.
  a.levels = {{HXD_triangleBatch("bark", 30, 10), HXD_stripBatch("rock", 12, 10)}, {HXD_triangleBatch("rock", 6, 3)}};
  HxdObject b;
  b.name = "crown";
  b.levels = {{HXD_triangleBatch("bark", 8, 4, 2), HXD_billboardBatch("glass", 5, 0x6, {2.5f, 0.0f, 0.0f, 1.0f})}};
  d.objects = {a, b};
  d.lightsPresent = true;
  HxdLight sun;
  sun.name = "sun";
  sun.type = 2;
  sun.colour = {1, 0.5f, 0.25f};
  sun.nearRange = 0.5f;
  HxdLight lamp;
  lamp.name = "lamp";
  lamp.index = 1;
  lamp.type = 3;
  HxdLight beam;
  beam.name = "beam";
  beam.index = 2;
  beam.projector = 1;
  beam.type = 1;
  beam.fov = 1.0f;
  beam.aspect = 2.0f;
  beam.projectorTexture = 0;
  d.lights = {sun, lamp, beam};
  return d;
}

// Takes the bounds of all corners first, then the radius in a second pass, which needs the final
// centre. A box from -1 to 1 gives centre 0 and radius sqrt(3), about 1.73. A batch whose box was
// left at zero still counts, with its corners at the origin.
std::array<float, 4> HXD_sphereAroundBatches(const HxdObject& object) {
  std::vector<const float*> corners;
  for (const auto& level : object.levels)
    for (const HxdBatch& b : level)
      for (size_t c = 0; c < 8; ++c) corners.push_back(&b.box[3 * c]);
  if (corners.empty()) return {0, 0, 0, 0};
  float lo[3] = {corners[0][0], corners[0][1], corners[0][2]}, hi[3] = {lo[0], lo[1], lo[2]};
  for (const float* p : corners)
    for (size_t k = 0; k < 3; ++k) {
      lo[k] = std::min(lo[k], p[k]);
      hi[k] = std::max(hi[k], p[k]);
    }
  std::array<float, 4> s = {(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2, 0};
  for (const float* p : corners) {
    const float dx = p[0] - s[0], dy = p[1] - s[1], dz = p[2] - s[2];
    s[3] = std::max(s[3], std::sqrt(dx * dx + dy * dy + dz * dz));
  }
  return s;
}

std::vector<uint8_t> HXD_write(const HxdDesc& d) {
  std::vector<std::pair<uint32_t, Out>> chunks;
  uint32_t flags = 0;
  // A material is enough to bring the chunk in, then with a texture count of 0.
  if (d.textureChunk || !d.textures.empty() || !d.materials.empty()) {
    flags |= 1;
    Out text;
    for (const auto& t : d.textures) text.raw(t.c_str(), t.size() + 1);
    Out b;
    b.u32(static_cast<uint32_t>(d.materials.size()));
    b.u32(static_cast<uint32_t>(d.textures.size()));
    b.u32(static_cast<uint32_t>(text.bytes.size()));
    b.zeros(20);
    b.append(text);
    chunks.push_back({tag("TEXI"), chunk("TEXI", b)});
  }
  for (const auto& m : d.materials) chunks.push_back({tag("MAT_"), material(m)});
  if (d.bones) {
    flags |= 2;
    Out text;
    // The closing zeros are the only separators. "hip" and "knee" give 9 unpadded bytes, so the
    // matrices start 24 + 9 = 33 bytes into the body.
    for (const auto& n : d.boneNames) text.raw(n.c_str(), n.size() + 1);
    Out b;
    b.u32(static_cast<uint32_t>(d.boneNames.size()));
    b.u32(static_cast<uint32_t>(text.bytes.size()));
    b.zeros(16);
    b.append(text);
    for (size_t i = 0; i < d.boneNames.size(); ++i) {
      const std::array<float, 16> id{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
      for (float f : i < d.boneMatrices.size() ? d.boneMatrices[i] : id) b.f32(f);
    }
    chunks.push_back({tag("BONI"), chunk("BONI", b)});
  }
  if (d.objectsPresent) {
    flags |= 4;
    Out info;
    info.u32(static_cast<uint32_t>(d.objects.size()));
    info.u32(d.objectFlags);
    info.zeros(152);
    chunks.push_back({tag("OBJI"), chunk("OBJI", info)});
    for (const auto& o : d.objects) {
      Out desc;
      desc.fixed(o.name, 64);
      for (float f : o.matrix) desc.f32(f);
      for (float f : o.sphere) desc.f32(f);
      // Name, matrix and sphere end at 64 + 64 + 16 = 144. The two level counts then stand at 264
      // and 268, and the per-level list starts at 292.
      desc.zeros(264 - 144);
      uint32_t total = 0;
      for (const auto& l : o.levels) total += static_cast<uint32_t>(l.size());
      desc.u32(static_cast<uint32_t>(o.levels.size()));
      desc.u32(total);
      desc.zeros(292 - 272);
      for (const auto& l : o.levels) desc.u32(static_cast<uint32_t>(l.size()));
      chunks.push_back({tag("OBJ_"), chunk("OBJ_", desc)});
      // batch() stores no object or level number, so batches must follow their object level by
      // level, in the order of the counts just written.
      for (const auto& l : o.levels)
        for (const auto& bt : l) chunks.push_back({tag("PB__"), batch(bt)});
    }
  }
  if (d.lightsPresent) {
    flags |= 8;
    Out b;
    b.u32(static_cast<uint32_t>(d.lights.size()));
    b.zeros(20);
    // Each light takes 304 bytes. The fields value160 and value264 land at those offsets in the
    // record, a handy check when the layout is touched.
    for (const auto& l : d.lights) {
      b.fixed(l.name, 64);
      b.i32(l.index);
      for (float f : l.matrix) b.f32(f);
      b.u32(l.on);
      b.u32(l.projector);
      b.u32(l.type);
      b.u32(0);
      for (float f : l.colour) b.f32(f);
      b.i32(l.value160);
      b.f32(l.fov);
      b.f32(l.nearRange);
      b.f32(l.farRange);
      b.u32(l.sceneProjection);
      b.u32(l.objectProjection);
      b.i32(l.projectorTexture);
      b.i32(l.attenuationTexture);
      b.fixed(l.material, 64);
      b.i32(l.mapWidth);
      b.i32(l.mapHeight);
      b.i32(l.value264);
      b.i32(l.receiver);
      b.i32(l.grayscale);
      b.f32(l.aspect);
      b.f32(l.staticScale);
      b.f32(l.dynamicScale);
      b.zeros(16);
    }
    chunks.push_back({tag("LITI"), chunk("LITI", b)});
  }
  // The flags byte stands at 32 and the chunk count at 36. HXD_fullModel gives flags 15 and 14
  // chunks, so its first chunk starts at 64 + 14 * 8 = 176.
  Out file;
  file.raw("HXD model file", 14);
  file.zeros(32 - 14);
  file.bytes.push_back(static_cast<uint8_t>(flags));
  file.zeros(3);
  file.u32(static_cast<uint32_t>(chunks.size()));
  file.zeros(64 - 40);
  for (const auto& c : chunks) {
    file.u32(c.first);
    file.u32(static_cast<uint32_t>(c.second.bytes.size()));
  }
  for (const auto& c : chunks) file.append(c.second);
  return file.bytes;
}

HxdMaterial HXD_simpleMaterial(const std::string& name, int32_t texture) {
  HxdMaterial m;
  m.name = name;
  m.streams = {{{0, 2}, {1, 2}, {6, 1}}};
  HxdPass p;
  p.streamValues = {0};
  p.records = {{{0, 2}, {1, 2}, {6, 1}}};
  p.indices = {{0, 1, 2}};
  HxdStage s;
  s.texture = texture;
  p.stages = {s};
  m.passes = {p};
  return m;
}

HxdDesc HXD_refusedDeclaration(const std::string& modifier) {
  HxdDesc d;
  d.materials = {HXD_simpleMaterial("refused", 0)};
  // A reference, so the edits below reach the material inside `d`.
  HxdPass& p = d.materials[0].passes[0];
  p.modifier = modifier;
  p.records = {{{0, 2}, {1, 2}, {2, 2}}};
  p.stages.clear();
  return d;
}

HxdBatch HXD_triangleBatch(const std::string& material, uint32_t vertices, uint32_t triangles, uint32_t weights) {
  HxdBatch b;
  b.material = material;
  b.type = 2;
  b.primitiveType = 4;
  b.primitiveCount = triangles;
  b.vertexCount = vertices;
  b.skinned = weights;
  b.streams.push_back({{{0, 2}, {1, 2}, {6, 1}}, 0});
  b.vertexSizes.push_back(32);
  b.buffers.push_back(pattern(size_t{vertices} * 32, vertices));
  if (weights) {
    // The type code is one less than the number of components. Two weights give type 1 and 16
    // bytes per vertex: two weights and two indices of 4 bytes each.
    b.streams.push_back({{{2, weights - 1}, {3, weights - 1}}, 1});
    b.vertexSizes.push_back(8 * weights);
    b.buffers.push_back(pattern(size_t{vertices} * 8 * weights, weights));
    b.palette = {0, -1};
  }
  // Triangle t uses vertices t, t + 1 and t + 2, wrapped: with 4 vertices, triangle 2 is 2, 3, 0.
  // Without vertices the divisor becomes 1, which avoids dividing by zero and makes every index 0.
  for (uint32_t t = 0; t < triangles; ++t)
    for (uint32_t k = 0; k < 3; ++k) b.indices.push_back(static_cast<uint16_t>((t + k) % (vertices ? vertices : 1)));
  // Bit k of the corner number picks the sign on axis k, so corner 5 is (1, -1, 1).
  for (int c = 0; c < 8; ++c)
    for (int k = 0; k < 3; ++k) b.box[3 * c + k] = (c >> k) & 1 ? 1.0f : -1.0f;
  return b;
}

HxdBatch HXD_stripBatch(const std::string& material, uint32_t vertices, uint32_t primitives) {
  // Asking for 0 triangles leaves the index list empty for the strip's own indices.
  HxdBatch b = HXD_triangleBatch(material, vertices, 0);
  b.primitiveType = 5;
  b.primitiveCount = primitives;
  for (uint32_t i = 0; i < primitives + 2; ++i) b.indices.push_back(static_cast<uint16_t>(i % (vertices ? vertices : 1)));
  return b;
}

HxdBatch HXD_billboardBatch(const std::string& material, uint32_t count, uint32_t flags,
                            const std::vector<float>& values, uint32_t primitiveInfo) {
  HxdBatch b;
  b.material = material;
  b.type = 0x80000000u;
  b.primitiveType = primitiveInfo;
  b.primitiveCount = count;
  // Two words, the values, then 12 bytes per billboard: 5 billboards with 4 values take 8 + 16 +
  // 60 = 84 bytes.
  Out info;
  info.u32(flags);
  info.u32(0);
  for (float v : values) info.f32(v);
  for (uint32_t i = 0; i < count; ++i) {
    info.f32(static_cast<float>(i));
    info.f32(0);
    info.f32(0);
  }
  b.billboardInfo = info.bytes;
  return b;
}

void HXD_releaseAll() {
  // The list head is read afresh each turn, so the loop ends only because DB_releaseModel takes
  // the model off the list.
  while (auto* m = *reinterpret_cast<HX_MODEL**>(DB_getList(DB_KIND_MODEL))) {
    m->refCount = 0;
    DB_releaseModel(m);
  }
  for (auto* o = *reinterpret_cast<HX_OBJECT**>(DB_getList(DB_KIND_OBJECT)); o; o = o->next) o->refCount = 0;
  for (auto* l = *reinterpret_cast<HX_LIGHT**>(DB_getList(DB_KIND_LIGHT)); l; l = l->next) l->refCount = 0;
  DB_purgeAll();
  // This list is read after the first purge, so only materials still listed are walked; the second
  // purge then acts on the counts cleared here.
  for (auto* m = *reinterpret_cast<HX_MATERIAL**>(DB_getList(DB_KIND_MATERIAL)); m; m = m->next) m->refCount = 0;
  DB_purgeAll();
}
