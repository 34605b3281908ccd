/*
 * Writes particle libraries as the binary file a reader loads, and produces descriptions to feed
 * that writer. PSY_build walks library, groups and systems depth first and appends to one Out,
 * with each optional record announced by a presence word and written later in a fixed order. The
 * format is positional, so one field added or dropped shifts everything after it.
 * PSY_sampleLibrary builds a tree covering the shape and force kinds, PSY_damagedFiles serialises
 * altered or shortened versions of it, and PSY_fromText parses a line-based text into the same
 * tree.
 */
#include "psy_writer.h"

#include <cstdlib>
#include <cstring>
#include <sstream>

namespace {

// The growing file plus the value written wherever the layout has a pointer slot. Set ptr before
// the first write, as it has no default.
struct Out {
  std::vector<uint8_t> b;
  uint32_t ptr;  // the pointer word

  void u32(uint32_t v) {
    // Low byte first, whatever the host's order.
    for (int k = 0; k < 4; ++k) b.push_back(static_cast<uint8_t>(v >> (8 * k)));
  }
  void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
  void f32(float f) {
    uint32_t v;
    std::memcpy(&v, &f, sizeof v);
    u32(v);
  }
  void vec(const PsyVec& v) {
    for (float f : v) f32(f);
  }
  // A name field: a name of the field's size or longer fills it without a
  // terminator.
  void text(const std::string& s, size_t size) {
    for (size_t k = 0; k < size; ++k) b.push_back(k < s.size() ? static_cast<uint8_t>(s[k]) : 0);
  }
  void zeros(size_t n) { b.insert(b.end(), n, 0); }
  void ptrs(int n) {
    for (int k = 0; k < n; ++k) u32(ptr);
  }
  // A presence word: non-zero when the record follows.
  void flag(bool present) { u32(present ? (ptr ? ptr : 1u) : 0u); }
};

// A head of six words, the `rest` bytes, then 28 bytes per point. An override changes only the
// count word; the points written are still the real ones.
void curve(Out& o, const PsyCurve& c) {
  o.f32(c.rangeEnd);
  o.f32(c.constant);
  o.u32(c.word8);
  o.u32(c.type);
  o.i32(c.countOverride >= 0 ? c.countOverride : static_cast<int32_t>(c.points.size()));
  o.ptrs(1);
  o.b.insert(o.b.end(), c.rest.begin(), c.rest.end());
  for (const PsyPoint& p : c.points) {
    o.f32(p.x);
    o.f32(p.v1);
    o.f32(p.v2);
    o.i32(p.index);
    o.ptrs(3);
  }
}

// Missing points become zeros, so a shape's point block keeps its fixed size however few points
// were given.
PsyVec at(const std::vector<PsyVec>& v, size_t k) { return k < v.size() ? v[k] : PsyVec{0, 0, 0}; }

// Writes a common head of 19 words and then a tail that depends on the type. A type without a case
// gets the head alone.
void shape(Out& o, const PsyShape& s) {
  o.u32(s.type);
  o.u32(s.mode);
  for (float f : {s.azCentre, s.polarCentre, s.azSpread, s.polarSpread, s.minSpeed, s.maxSpeed}) o.f32(f);
  o.u32(s.speedRange);
  o.ptrs(9);
  o.u32(s.dirMode);
  auto points = [&](size_t n) {
    for (size_t k = 0; k < n; ++k) o.vec(at(s.points, k));
  };
  switch (s.type) {
    case 1:
      points(1);
      break;
    case 2:
      points(2);
      break;
    case 3:
    case 9:
      // All 32 slots are written whatever the count says; the count word after them tells how many
      // are meant.
      points(32);
      o.i32(s.pointCount >= 0 ? s.pointCount : static_cast<int32_t>(s.points.size()));
      break;
    case 4:
    case 5:
      points(4);
      break;
    case 6:
      points(8);
      break;
    case 7:
      points(1);
      o.f32(s.radius);
      break;
    case 10:
      o.ptrs(64);
      o.i32(5);  // the editor's pair count: the reader clears it
      break;
  }
}

void sprite(Out& o, const PsySprite& s) {
  o.f32(s.width);
  o.f32(s.height);
  o.u32(s.sizeMode);
  o.u32(s.scaleMode);
  o.u32(s.colourMode);
  o.u32(s.spinMode);
  // Both loops below rely on this order: first the six presence words, then, after the texture
  // name, the bodies of the curves that are present.
  const std::optional<PsyCurve>* curves[6] = {&s.size, &s.scale, &s.red, &s.green, &s.blue, &s.alpha};
  // The word is the pointer value, or 1 when that is zero, so a present curve is marked in either
  // case.
  for (auto* c : curves) o.flag(c->has_value());
  o.i32(s.startAngleRange);
  o.f32(s.fullSpeed);
  o.u32(s.keepArea);
  o.f32(s.spinMin);
  o.f32(s.spinMax);
  o.u32(s.spinBySpeed);
  o.i32(s.frameCountOverride >= 0 ? s.frameCountOverride : static_cast<int32_t>(s.frames.size()));
  o.ptrs(1);
  o.u32(s.blendSrc);
  o.u32(s.blendDst);
  o.u32(s.frameMode);
  o.i32(s.frameStep);
  o.ptrs(1);
  o.text(s.texture, 64);
  for (auto* c : curves)
    if (c->has_value()) curve(o, **c);
  for (const PsyFrame& f : s.frames) {
    o.ptrs(1);
    for (uint32_t w : f.words) o.u32(w);
    o.ptrs(2);
    for (float r : f.rect) o.f32(r);
  }
}

// Seven common words, then a tail chosen by the type. Settings that belong to another type are not
// written at all.
void force(Out& o, const PsyForce& f) {
  o.u32(f.type);
  o.ptrs(5);
  o.u32(f.enabled);
  switch (f.type) {
    case 0: {
      for (float v : {f.pull, f.keepDirection, f.lookAhead, f.maxDistance}) o.f32(v);
      o.u32(f.endMode);
      o.u32(f.nearestStart);
      o.ptrs(1);
      o.i32(f.segments);
      // Given points are written exactly as they are, even when they disagree with the segment
      // count, which is how a count without its data can be made. Otherwise the path gets segments
      // + 1 zero points: 3 segments make 4 points.
      if (f.pathPointsGiven)
        for (const PsyVec& p : f.pathPoints) o.vec(p);
      else
        for (int32_t k = 0; k <= f.segments; ++k) o.vec({0, 0, 0});
      break;
    }
    case 1:
      for (float v : {f.strength, f.range, f.lead}) o.f32(v);
      o.ptrs(1);
      o.vec(f.previous);
      o.u32(f.moving);
      o.u32(f.kill);
      o.f32(f.killRadius);
      break;
    case 2:
      for (float v : {f.strength, f.range, f.lead}) o.f32(v);
      o.ptrs(2);
      o.vec(f.previous);
      o.vec(f.previous2);
      o.u32(f.moving);
      break;
    case 3:
      o.f32(f.strength);
      o.f32(f.jitter);
      o.ptrs(1);
      o.i32(f.period);
      break;
    case 4:
      o.f32(f.reserved);
      o.ptrs(2);
      for (float v : {f.axial, f.swirl, f.vortexRadius, f.speedFactor, f.speedLimit}) o.f32(v);
      break;
  }
}

// A fixed head, then the shape, the render record, the emission curve and the force. The three
// presence words in the head announce the optional ones; the emission curve has none because it is
// always written.
void system(Out& o, const PsySystem& s) {
  o.ptrs(2);
  o.text(s.name, 64);
  o.ptrs(2);
  o.i32(s.live);
  o.i32(s.free);
  o.i32(s.count);
  o.ptrs(1);
  // Lands at offset 96 of the system: 8 bytes of pointers, 64 of name, 8 of pointers, 12 of counts
  // and 4 of pointer come before it.
  o.u32(s.reserved96);
  o.ptrs(1);
  o.f32(s.remainder);
  o.i32(s.life);
  o.i32(s.preAge);
  for (float v : {s.baseSize, s.sizeVariation, s.gravity, s.damping, s.growth}) o.f32(v);
  o.u32(s.reserved136);
  o.i32(s.restart);
  o.flag(s.shape.has_value());
  o.flag(s.render.has_value());
  o.flag(s.force.has_value());
  for (float v : s.box) o.f32(v);
  o.u32(s.flags);
  o.ptrs(2);
  if (s.shape) shape(o, *s.shape);
  if (s.render) {
    o.u32(s.render->type);
    o.flag(s.render->sprite.has_value());
    o.ptrs(1);
    // The sprite body follows only for render type 2.
    if (s.render->type == 2 && s.render->sprite) sprite(o, *s.render->sprite);
  }
  curve(o, s.emission);
  if (s.force) force(o, *s.force);
}

// The group head takes 208 bytes, with its systems directly behind it. The cut positions in
// PSY_damagedFiles count on this size.
void group(Out& o, const PsyGroup& g) {
  o.ptrs(3);
  o.text(g.name, 64);
  o.i32(g.id);
  o.ptrs(1);
  o.i32(g.systemCountOverride >= 0 ? g.systemCountOverride : static_cast<int32_t>(g.systems.size()));
  o.ptrs(20);
  o.u32(g.reserved[0]);
  o.u32(g.reserved[1]);
  o.vec(g.centre);
  o.f32(g.radius);
  o.f32(g.radiusScale);
  o.u32(g.startTime);
  o.i32(g.status);
  o.u32(g.reserved204);
  for (const PsySystem& s : g.systems) system(o, s);
}

}  // namespace

// A negative truncateAt, or one at or past the end, returns the whole file. The library head
// before the first group is 4 + 260 + 4 = 268 bytes.
std::vector<uint8_t> PSY_build(const PsyLibrary& lib, int64_t truncateAt) {
  Out o;
  o.ptr = lib.pointerWord;
  o.u32(lib.format);
  o.text(lib.name, 260);
  o.u32(lib.groupCountOverride >= 0 ? static_cast<uint32_t>(lib.groupCountOverride)
                                    : static_cast<uint32_t>(lib.groups.size()));
  for (const PsyGroup& g : lib.groups) group(o, g);
  if (truncateAt >= 0 && static_cast<size_t>(truncateAt) < o.b.size()) o.b.resize(static_cast<size_t>(truncateAt));
  return o.b;
}

// The order of groups and systems matters, because PSY_damagedFiles picks its victims by index:
// group 0 holds the shapes, group 1 the sprite system followed by the forces.
PsyLibrary PSY_sampleLibrary() {
  PsyLibrary lib;
  lib.name = "sample";
  PsyCurve rate;
  rate.rangeEnd = 10;
  // Each point is x, two values and its index: the rate falls from 4 at x 0 to 1 at x 10.
  rate.points = {{0, 4, 0, 0}, {10, 1, 0, 1}};
  PsyGroup shapes;
  shapes.name = "Shapes";
  // Type 8 is left out; shape() has no tail for it.
  const uint32_t types[] = {1, 2, 3, 4, 5, 6, 7, 9, 10};
  for (uint32_t t : types) {
    PsySystem s;
    s.name = "shape" + std::to_string(t);
    s.count = 20;
    s.emission = rate;
    PsyShape sh;
    sh.type = t;
    sh.mode = t == 7 ? 3 : 1;
    sh.maxSpeed = 0.1f;
    sh.minSpeed = 0.05f;
    sh.speedRange = 1;
    sh.polarSpread = 0.5f;
    sh.azSpread = 1.0f;
    sh.dirMode = t == 4 || t == 6 ? 1 : 0;
    // The bits of k give the eight corners of a unit cube: k = 5 becomes (1, 0, 1).
    for (int k = 0; k < 8; ++k)
      sh.points.push_back({static_cast<float>(k & 1), static_cast<float>((k >> 1) & 1), static_cast<float>(k >> 2)});
    // States 6 although 8 points are stored, so the count differs from the number of filled slots.
    if (t == 3 || t == 9) sh.pointCount = 6;
    sh.radius = 2.0f;
    s.shape = sh;
    shapes.systems.push_back(s);
  }
  PsyGroup look;
  look.name = "Look";
  look.radiusScale = 0;
  PsySystem s;
  s.name = "sprite";
  s.live = 1;
  s.free = 2;
  s.count = 3;
  s.flags = 0x4f;
  s.emission = rate;
  PsyShape point;
  point.points = {{1, 2, 3}};
  s.shape = point;
  PsySprite sp;
  sp.texture = "spark";
  PsyCurve c;
  c.type = 2;
  c.points = {{0, 0.5f, 1, 0}, {0.5f, 1, 0.5f, 1}, {1, 0, 0, 2}};
  // All six curves are present, so each optional curve body gets written.
  sp.size = sp.scale = sp.red = sp.green = sp.blue = sp.alpha = c;
  sp.frames.resize(4);
  // Four frames side by side, each a quarter of the texture wide: frame 1 spans 0.25 to 0.5.
  for (size_t k = 0; k < sp.frames.size(); ++k) sp.frames[k].rect = {0.25f * k, 0, 0.25f * (k + 1), 1};
  sp.frameMode = 1;
  sp.frameStep = 2;
  PsyRender r;
  r.sprite = sp;
  s.render = r;
  look.systems.push_back(s);
  // One system per force type 0 to 4. The same settings go into each, and force() picks those its
  // type uses.
  for (uint32_t ft = 0; ft <= 4; ++ft) {
    PsySystem f;
    f.name = "force" + std::to_string(ft);
    f.count = 4;
    f.emission = rate;
    PsyForce force;
    force.type = ft;
    force.strength = 0.005f;
    force.range = 10;
    force.jitter = 0.2f;
    force.period = 3;
    force.segments = 3;
    f.force = force;
    look.systems.push_back(f);
  }
  lib.groups = {shapes, look};
  return lib;
}

// Every case starts again from a fresh copy of the sample, so it carries just its own damage.
// `add` serialises at once, which lets `l` be reused.
std::vector<PsyDamaged> PSY_damagedFiles() {
  std::vector<PsyDamaged> out;
  const PsyLibrary base = PSY_sampleLibrary();
  auto add = [&](const std::string& what, const PsyLibrary& lib, int64_t cut = -1) {
    out.push_back({what, PSY_build(lib, cut)});
  };
  PsyLibrary l = base;
  l.groupCountOverride = 0x7fffffff;
  add("group count past the file", l);
  l = base;
  // Only the count word grows; the file still holds the nine real systems.
  l.groups[0].systemCountOverride = 100000;
  add("system count past the file", l);
  l = base;
  l.groups[1].systems[0].count = 0x7fffff00;
  add("particle count past the memory", l);
  l = base;
  // Each count fits 32 signed bits, but their sum, 0xFFFFFFFE, does not.
  l.groups[1].systems[0].live = 0x7fffffff;
  l.groups[1].systems[0].free = 0x7fffffff;
  add("particle counts that overflow", l);
  l = base;
  // At 28 bytes a point this asks for 0x1C0000000 bytes, more than 32 bits can hold.
  l.groups[1].systems[0].emission.countOverride = 0x10000000;
  add("curve point count past the file", l);
  l = base;
  l.groups[1].systems[0].render->sprite->frameCountOverride = 0x7fffffff;
  add("frame count past the file", l);
  l = base;
  l.groups[1].systems[1].force->segments = 0x7ffffff0;
  // Without this the writer would try to emit a zero point for every stated segment; now just the
  // two points below go out.
  l.groups[1].systems[1].force->pathPointsGiven = true;
  l.groups[1].systems[1].force->pathPoints.assign(2, {1, 2, 3});
  add("path segments past the file", l);
  l = base;
  l.groups[1].systems[1].force->segments = -7;
  l.groups[1].systems[1].force->pathPointsGiven = true;
  add("negative path segments", l);
  l = base;
  // Shape type 3 has 32 point slots in the file, so 40 points past them.
  l.groups[0].systems[2].shape->pointCount = 40;
  add("point-list count of 40", l);
  l = base;
  // Both the x positions and the stored indices run 0, 2, 1, so the points are out of order while
  // the count is right.
  l.groups[1].systems[0].emission.points = {{0, 1, 0, 0}, {2, 1, 0, 2}, {1, 1, 0, 1}};
  add("curve points 0, 2, 1", l);
  const size_t whole = PSY_build(base).size();
  // The cuts fall inside the format word (3), the library name (100), the first group's name (300)
  // and, at 576, 100 bytes into the first system.
  for (int64_t cut : {3, 100, 300, 268 + 208 + 100}) add("cut at " + std::to_string(cut), base, cut);
  add("cut in the middle", base, static_cast<int64_t>(whole / 2));
  add("last byte cut", base, static_cast<int64_t>(whole - 1));
  return out;
}

namespace {

// Returns false so that a caller can fail and report in one statement; in PSY_fromText that
// becomes 0. A null `error` drops the message.
bool fail(std::string* error, int line, const std::string& why) {
  if (error) *error = "line " + std::to_string(line) + ": " + why;
  return false;
}

bool number(const std::string& s, float* out) {
  char* end = nullptr;
  *out = std::strtof(s.c_str(), &end);
  // The whole word has to be consumed: "1e3" passes, "1.5x" does not.
  return end && end != s.c_str() && *end == 0;
}

// Base 0 lets the prefix decide: "0x10" is 16 and "010" is 8. A word such as "1.5" is refused.
bool whole(const std::string& s, int64_t* out) {
  char* end = nullptr;
  *out = std::strtoll(s.c_str(), &end, 0);
  return end && end != s.c_str() && *end == 0;
}

int32_t curveType(const std::string& s) {
  if (s == "linear" || s == "0") return 0;
  if (s == "bspline" || s == "1") return 1;
  if (s == "catmullrom" || s == "2") return 2;
  return -1;
}

int32_t forceType(const std::string& s) {
  // The position is the type number in the file, so the order must agree with the cases in
  // force().
  const char* names[] = {"path", "attract", "line", "wander", "vortex"};
  for (int32_t k = 0; k < 5; ++k)
    if (s == names[k]) return k;
  return -1;
}

}  // namespace

// Reads one keyword line at a time; group and system settings go to the latest group and system.
// The result is built in a local library and copied to `out` only at the end, so a failure returns
// 0 and leaves `out` alone. Null text counts as empty and succeeds.
int PSY_fromText(const char* text, PsyLibrary* out, std::string* error) {
  PsyLibrary lib;
  std::istringstream in(text ? text : "");
  std::string raw;
  int line = 0;
  PsyCurve* curve = nullptr;  // the curve that key lines go to
  while (std::getline(in, raw)) {
    ++line;
    // A comment starts at any '#', even inside a word, and words split at blanks, so names can
    // contain neither.
    const size_t hash = raw.find('#');
    if (hash != std::string::npos) raw.resize(hash);
    std::istringstream words(raw);
    std::vector<std::string> w;
    for (std::string t; words >> t;) w.push_back(t);
    if (w.empty()) continue;
    const std::string& key = w[0];
    // These run parallel to `w`, with place 0 left for the keyword. Every argument is tried both
    // as a float and as an integer, and each key then takes the reading it wants.
    std::vector<float> f(w.size(), 0.0f);
    std::vector<int64_t> n(w.size(), 0);
    std::vector<bool> isNumber(w.size(), false), isWhole(w.size(), false);
    for (size_t k = 1; k < w.size(); ++k) {
      isNumber[k] = number(w[k], &f[k]);
      isWhole[k] = whole(w[k], &n[k]);
    }
    // True when the first `count` arguments exist and convert; further words are not looked at.
    auto need = [&](size_t count, bool integers) {
      if (w.size() < count + 1) return false;
      for (size_t k = 1; k <= count; ++k)
        if (!(integers ? isWhole[k] : isNumber[k])) return false;
      return true;
    };
    // Looked up afresh for every line, because adding a group or system can move the stored ones.
    PsyGroup* group = lib.groups.empty() ? nullptr : &lib.groups.back();
    PsySystem* sys = group && !group->systems.empty() ? &group->systems.back() : nullptr;
    if (key == "library") {
      if (w.size() < 2) return fail(error, line, "library needs a name");
      lib.name = w[1];
    } else if (key == "format") {
      if (!need(1, true)) return fail(error, line, "format needs a number");
      lib.format = static_cast<uint32_t>(n[1]);
    } else if (key == "group") {
      if (w.size() < 2) return fail(error, line, "group needs a name");
      lib.groups.emplace_back();
      lib.groups.back().name = w[1];
      // The curve may lie in storage that just moved, and keys must not carry over into a new
      // group.
      curve = nullptr;
    } else if (!group) {
      return fail(error, line, "'" + key + "' before the first group");
    } else if (key == "radiusscale" && !sys) {
      // Reached only before the group's first system; after that the same word is handled as a
      // system key.
      if (!need(1, false)) return fail(error, line, "radiusscale needs a number");
      group->radiusScale = f[1];
    } else if (key == "centre" && !sys) {
      if (!need(3, false)) return fail(error, line, "centre needs x y z");
      group->centre = {f[1], f[2], f[3]};
    } else if (key == "system") {
      if (w.size() < 2) return fail(error, line, "system needs a name");
      group->systems.emplace_back();
      group->systems.back().name = w[1];
      // Keys in the new system need a curve line of their own first.
      curve = nullptr;
    } else if (!sys) {
      return fail(error, line, "'" + key + "' outside a system");
    } else if (key == "particles" || key == "life" || key == "preage" || key == "restart" || key == "flags") {
      if (!need(1, true)) return fail(error, line, key + " needs a whole number");
      // The flags are stored through a signed view of the same 32 bits, so 0xFFFFFFFF arrives as
      // -1 and is kept bit for bit.
      int32_t* field = key == "particles" ? &sys->count
                       : key == "life"    ? &sys->life
                       : key == "preage"  ? &sys->preAge
                       : key == "restart" ? &sys->restart
                                          : reinterpret_cast<int32_t*>(&sys->flags);
      *field = static_cast<int32_t>(n[1]);
    } else if (key == "size") {
      if (!need(1, false)) return fail(error, line, "size needs a base size");
      sys->baseSize = f[1];
      // The variation is optional; a second word that is not a number is passed over.
      if (w.size() > 2 && isNumber[2]) sys->sizeVariation = f[2];
    } else if (key == "gravity" || key == "damping" || key == "growth") {
      if (!need(1, false)) return fail(error, line, key + " needs a number");
      (key == "gravity" ? sys->gravity : key == "damping" ? sys->damping : sys->growth) = f[1];
    } else if (key == "shape") {
      if (!need(1, true)) return fail(error, line, "shape needs a type");
      // Starts from defaults, so a second shape line discards earlier angles, speeds and points.
      sys->shape = PsyShape();
      sys->shape->type = static_cast<uint32_t>(n[1]);
      // Options come in name and number pairs; a last word without a partner is ignored.
      for (size_t k = 2; k + 1 < w.size(); k += 2) {
        if (!isWhole[k + 1]) return fail(error, line, "shape option " + w[k] + " needs a number");
        if (w[k] == "mode")
          sys->shape->mode = static_cast<uint32_t>(n[k + 1]);
        else if (w[k] == "dir")
          sys->shape->dirMode = static_cast<uint32_t>(n[k + 1]);
        else
          return fail(error, line, "unknown shape option " + w[k]);
      }
    } else if (key == "angles" || key == "speed" || key == "point" || key == "radius") {
      if (!sys->shape) return fail(error, line, key + " before the shape");
      if (key == "angles") {
        if (!need(4, false)) return fail(error, line, "angles needs four numbers");
        sys->shape->azCentre = f[1];
        sys->shape->polarCentre = f[2];
        sys->shape->azSpread = f[3];
        sys->shape->polarSpread = f[4];
      } else if (key == "speed") {
        if (!need(2, false)) return fail(error, line, "speed needs a minimum and a maximum");
        sys->shape->minSpeed = f[1];
        sys->shape->maxSpeed = f[2];
        // Set when the limits differ: "speed 0.05 0.1" gives 1, "speed 0.1 0.1" gives 0.
        sys->shape->speedRange = f[1] != f[2];
      } else if (key == "point") {
        if (!need(3, false)) return fail(error, line, "point needs x y z");
        // Matches the 32 slots that shape() writes for the point-list types.
        if (sys->shape->points.size() >= 32) return fail(error, line, "more than 32 points");
        sys->shape->points.push_back({f[1], f[2], f[3]});
      } else {
        if (!need(1, false)) return fail(error, line, "radius needs a number");
        sys->shape->radius = f[1];
      }
    } else if (key == "sprite") {
      if (!need(2, false) || w.size() < 4) return fail(error, line, "sprite needs width, height and texture");
      // Replaces the whole render record, so modes, frames and sprite curves have to come after
      // the sprite line.
      PsyRender r;
      r.sprite = PsySprite();
      r.sprite->width = f[1];
      r.sprite->height = f[2];
      r.sprite->texture = w[3];
      sys->render = r;
    } else if (key == "modes" || key == "spin" || key == "fullspeed" || key == "keeparea" || key == "blend" ||
               key == "frames" || key == "frame") {
      if (!sys->render || !sys->render->sprite) return fail(error, line, key + " before the sprite");
      PsySprite& sp = *sys->render->sprite;
      if (key == "modes") {
        if (!need(4, true)) return fail(error, line, "modes needs size, scale, colour and spin modes");
        sp.sizeMode = static_cast<uint32_t>(n[1]);
        sp.scaleMode = static_cast<uint32_t>(n[2]);
        sp.colourMode = static_cast<uint32_t>(n[3]);
        sp.spinMode = static_cast<uint32_t>(n[4]);
      } else if (key == "spin") {
        if (!need(2, false)) return fail(error, line, "spin needs a minimum and a maximum");
        sp.spinMin = f[1];
        sp.spinMax = f[2];
        for (size_t k = 3; k + 1 < w.size(); k += 2) {
          if (!isWhole[k + 1]) return fail(error, line, "spin option " + w[k] + " needs a number");
          if (w[k] == "byspeed")
            sp.spinBySpeed = static_cast<uint32_t>(n[k + 1]);
          else if (w[k] == "startangle")
            sp.startAngleRange = static_cast<int32_t>(n[k + 1]);
          else
            return fail(error, line, "unknown spin option " + w[k]);
        }
      } else if (key == "fullspeed") {
        if (!need(1, false)) return fail(error, line, "fullspeed needs a number");
        sp.fullSpeed = f[1];
      } else if (key == "keeparea") {
        if (!need(1, true)) return fail(error, line, "keeparea needs 0 or 1");
        sp.keepArea = static_cast<uint32_t>(n[1]);
      } else if (key == "blend") {
        if (!need(2, true)) return fail(error, line, "blend needs a source and a destination code");
        sp.blendSrc = static_cast<uint32_t>(n[1]);
        sp.blendDst = static_cast<uint32_t>(n[2]);
      } else if (key == "frames") {
        if (!need(2, true)) return fail(error, line, "frames needs a mode and a step");
        sp.frameMode = static_cast<uint32_t>(n[1]);
        sp.frameStep = static_cast<int32_t>(n[2]);
      } else {
        if (!need(4, false)) return fail(error, line, "frame needs left, top, right, bottom");
        PsyFrame fr;
        fr.rect = {f[1], f[2], f[3], f[4]};
        // Frames are kept in the order of their lines, and their number becomes the frame count in
        // the file.
        sp.frames.push_back(fr);
      }
    } else if (key == "curve") {
      if (w.size() < 4 || curveType(w[2]) < 0 || !isNumber[3])
        return fail(error, line, "curve needs a use, a type (linear, bspline, catmullrom) and a range end");
      const std::string& use = w[1];
      if (use == "emission") {
        // The emission curve always exists, whereas a sprite curve is created by its line.
        curve = &sys->emission;
      } else {
        if (!sys->render || !sys->render->sprite) return fail(error, line, "sprite curve before the sprite");
        PsySprite& sp = *sys->render->sprite;
        std::optional<PsyCurve>* slot = use == "size"    ? &sp.size
                                        : use == "scale" ? &sp.scale
                                        : use == "red"   ? &sp.red
                                        : use == "green" ? &sp.green
                                        : use == "blue"  ? &sp.blue
                                        : use == "alpha" ? &sp.alpha
                                                         : nullptr;
        if (!slot) return fail(error, line, "unknown curve " + use);
        *slot = PsyCurve();
        // Legal only because the optional was given a value just before; key lines then write
        // through this pointer.
        curve = &**slot;
      }
      *curve = PsyCurve();
      curve->type = static_cast<uint32_t>(curveType(w[2]));
      curve->rangeEnd = f[3];
      // The constant is optional and needs the word "constant" in front of its number.
      if (w.size() > 5 && w[4] == "constant" && isNumber[5]) curve->constant = f[5];
    } else if (key == "key") {
      if (!curve) return fail(error, line, "key before a curve");
      if (!need(2, false)) return fail(error, line, "key needs x and a value");
      PsyPoint p;
      p.x = f[1];
      p.v1 = f[2];
      // The second value may be left out and is then 0.
      p.v2 = w.size() > 3 && isNumber[3] ? f[3] : 0.0f;
      // The index is the place in line order, so the third key gets 2.
      p.index = static_cast<int32_t>(curve->points.size());
      curve->points.push_back(p);
    } else if (key == "force") {
      if (w.size() < 2 || forceType(w[1]) < 0)
        return fail(error, line, "force needs a type (path, attract, line, wander, vortex)");
      // Starts from defaults, so settings given before this line are lost.
      sys->force = PsyForce();
      sys->force->type = static_cast<uint32_t>(forceType(w[1]));
      if (w.size() > 2 && w[2] == "off") sys->force->enabled = 0;
    } else if (sys->force) {
      // Runs before the key is recognised, which is why the message covers both an unknown word
      // and a missing number.
      if (!need(1, false)) return fail(error, line, "unknown key or force setting without a number: " + key);
      PsyForce& fo = *sys->force;
      // At most one of the three pointers is set, by the type of the field the key names. Integer
      // settings also need a whole number, so "period 1.5" ends as an unknown key.
      float* fl = key == "strength"        ? &fo.strength
                  : key == "range"         ? &fo.range
                  : key == "lead"          ? &fo.lead
                  : key == "killradius"    ? &fo.killRadius
                  : key == "jitter"        ? &fo.jitter
                  : key == "pull"          ? &fo.pull
                  : key == "keepdirection" ? &fo.keepDirection
                  : key == "lookahead"     ? &fo.lookAhead
                  : key == "maxdistance"   ? &fo.maxDistance
                  : key == "axial"         ? &fo.axial
                  : key == "swirl"         ? &fo.swirl
                  : key == "vortexradius"  ? &fo.vortexRadius
                  : key == "speedfactor"   ? &fo.speedFactor
                  : key == "speedlimit"    ? &fo.speedLimit
                                           : nullptr;
      uint32_t* u = key == "moving" ? &fo.moving : key == "kill" ? &fo.kill : key == "endmode" ? &fo.endMode
                                  : key == "nearstart"                                       ? &fo.nearestStart
                                                                                             : nullptr;
      int32_t* i = key == "period" ? &fo.period : key == "segments" ? &fo.segments : nullptr;
      if (fl)
        *fl = f[1];
      else if (u && isWhole[1])
        *u = static_cast<uint32_t>(n[1]);
      else if (i && isWhole[1])
        *i = static_cast<int32_t>(n[1]);
      else
        return fail(error, line, "unknown key " + key);
    } else {
      return fail(error, line, "unknown key " + key);
    }
  }
  *out = lib;
  return 1;
}
