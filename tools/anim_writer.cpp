/*
 * Turns a description of an animation into the bytes of a chunked file, and reads such a
 * description from text. A filled AnwAnim goes through ANW_headerChunks and ANW_keyChunks, which
 * serialise it into tagged buffers with the Out helper; ANW_assemble then sorts, pads and prefixes
 * those buffers. Between the two steps the chunks are plain values, so ANW_find and ANW_putU32 can
 * alter them. No state is kept between calls. Both steps need the same options: the version picks
 * the "ANIM" layout in one and the "FZMX" padding in the other, and the alignment is recorded by
 * one and applied by the other.
 */
#include "anim_writer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "platform/files.h"
#include "shell/core/bytes.h"
#include "shell/core/maths.h"

namespace {

// What slot words and unread header words hold: the reader never looks.
const uint32_t kSlotFill = 0xa5a5a5a5u;

// A byte buffer that only grows at its end, so the order of calls is the layout. Nothing is
// aligned inside it. u16 puts the low byte first: 0x1234 becomes 34 12.
struct Out {
  std::vector<uint8_t> b;
  void u8(uint8_t v) { b.push_back(v); }
  void u16(uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
  }
  void u32(uint32_t v) {
    // The offset is noted before the resize and the pointer taken after it, because growing the
    // vector can move its storage.
    size_t at = b.size();
    b.resize(at + 4);
    BYTES_putU32(b.data() + at, v);
  }
  void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
  void f32(float v) {
    // Copies the bit pattern; a cast to an integer would convert the value and lose the fraction.
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    u32(bits);
  }
  void slots(size_t n) {
    for (size_t i = 0; i < n; ++i) u32(kSlotFill);
  }
  void tcb(const AnwTcb& t) {
    f32(t.tension);
    f32(t.continuity);
    f32(t.bias);
    f32(t.easeIn);
    f32(t.easeOut);
  }
};

// Takes over the buffer of `out` without copying it. lengthDelta stays 0, so the chunk is laid out
// with its true length unless a caller changes it.
AnwChunk chunk(const char* tag, Out&& out) {
  AnwChunk c;
  c.tag = tag;
  c.data = std::move(out.b);
  return c;
}

// Puts the first character in the lowest byte: "VERS" gives 0x53524556. A shorter tag leaves the
// upper bytes zero and a longer one is cut at four. The inner cast to uint8_t keeps a character
// above 127 from spreading its sign over the other bytes.
uint32_t tagWord(const std::string& tag) {
  uint32_t w = 0;
  for (int i = 0; i < 4 && i < static_cast<int>(tag.size()); ++i) w |= static_cast<uint32_t>(static_cast<uint8_t>(tag[i])) << (8 * i);
  return w;
}

// The usual order of the chunks.
const char* const kOrder[] = {"VERS", "ANIM", "NAME", "PRNT", "PRN2", "INHF", "OBOF", "PIVT", "FZMX", "-IK-",
                              "tPKF", "tQKF", "tSKF", "ROOF", "COLL", "SKMB", "XFLG", "POSC", "POSD", "TCBP",
                              "QATC", "QATD", "TCBQ", "SCAC", "SCAD", "TCBS", "NOTC", "NOTE", "TEXT", "VARS"};

// Sort key of a tag. Tags named in the options take 0 upwards, and the usual ones follow from
// `base`: with order {"NOTE"}, "NOTE" is 0, "VERS" 1 and "ANIM" 2. A listed tag never reaches its
// second place in kOrder.
int rank(const std::string& tag, const AnwOptions& o) {
  for (size_t i = 0; i < o.order.size(); ++i)
    if (o.order[i] == tag) return static_cast<int>(i);
  const int base = static_cast<int>(o.order.size());
  for (size_t i = 0; i < sizeof kOrder / sizeof kOrder[0]; ++i)
    if (tag == kOrder[i]) return base + static_cast<int>(i);
  // Beyond the 30 usual tags, so unknown tags come last. They all tie, and the stable sort in
  // ANW_assemble keeps them in list order.
  return base + 100;
}

// Writes one kind of track for all bones: a 16-bit key count per bone, then the keys of all bones
// run together in bone order. Where a bone's keys begin therefore follows from the counts before
// it, and a bone without keys still needs its count of 0. `which` is 0 for position, 1 for
// rotation and 2 for scale.
void track(const AnwAnim& a, std::vector<AnwChunk>* out, const char* countTag, const char* keyTag,
           const char* paramTag, int which) {
  const size_t n = a.bones.size();
  auto keysOf = [&](const AnwBone& b) -> const std::vector<AnwKey>& {
    return which == 0 ? b.pos : which == 1 ? b.rot : b.scale;
  };
  auto formatOf = [&](const AnwBone& b) { return which == 0 ? b.posFormat : which == 1 ? b.rotFormat : b.scaleFormat; };
  Out counts, keys, params;
  // The slot words must go in before any key, one per bone, as they form the head of the data.
  keys.slots(n);
  params.slots(n);
  bool tcb = a.tcbChunks;
  for (const AnwBone& b : a.bones) {
    counts.u16(static_cast<uint16_t>(keysOf(b).size()));
    for (const AnwKey& k : keysOf(b)) {
      keys.f32(k.time);
      // A rotation key takes five floats with its time, the others four; v[3] of a position or
      // scale key is not written.
      for (int c = 0; c < (which == 1 ? 4 : 3); ++c) keys.f32(k.v[c]);
    }
    // One TCB bone is enough to bring in the params chunk. Bones of another format add nothing to
    // it beyond their slot word, so the params cannot be matched to keys by key number across
    // bones.
    if (formatOf(b) == 1) {
      tcb = true;
      for (const AnwKey& k : keysOf(b)) params.tcb(k.tcb);
    }
  }
  out->push_back(chunk(countTag, std::move(counts)));
  out->push_back(chunk(keyTag, std::move(keys)));
  if (tcb) out->push_back(chunk(paramTag, std::move(params)));
}

// Pads with zeros to a multiple counted from the start of the buffer: 13 bytes at alignment 4
// become 16. The alignment must not be 0, which ANW_assemble ensures by using 1 instead.
void padTo(std::vector<uint8_t>* b, uint64_t alignment) {
  while (b->size() % alignment) b->push_back(0);
}

}  // namespace

AnwAnim ANW_withRoot(float length) {
  AnwAnim a;
  a.length = length;
  AnwBone root;
  root.name = "root";
  // A default key is at time 0 with values 0, 0, 0, 1. That serves both tracks: the first three
  // are the origin for a position, and all four are the identity quaternion for a rotation. The
  // scale track stays empty.
  root.pos.push_back(AnwKey());
  root.rot.push_back(AnwKey());
  a.bones.push_back(root);
  return a;
}

std::vector<AnwChunk> ANW_headerChunks(const AnwAnim& a, const AnwOptions& o) {
  std::vector<AnwChunk> out;
  const int32_t n = static_cast<int32_t>(a.bones.size());
  {
    Out v;
    v.i32(o.version);
    v.u32(o.alignment);
    out.push_back(chunk("VERS", std::move(v)));
  }
  {
    Out h;
    // A negative window length stands for the whole animation. Only the layout from version 300
    // stores this value.
    const float window = a.windowLength < 0 ? a.length : a.windowLength;
    const int32_t collCount = static_cast<int32_t>(a.coll.size());
    const int32_t preCount = static_cast<int32_t>(a.pre.size());
    const int32_t varCount = static_cast<int32_t>(a.vars.size());
    // The two layouts differ in size and in where the counts sit: 30 words with variables,
    // collision nodes and pre-matrices at 24, 27 and 29, or 35 words with them at 15, 11 and 13.
    // The bone count and length are words 0 and 1 in both.
    if (o.version < 300) {
      for (int w = 0; w < 30; ++w) {
        if (w == 0) h.i32(n);
        else if (w == 1) h.f32(a.length);
        else if (w == 24) h.i32(varCount);
        else if (w == 27) h.i32(collCount);
        else if (w == 29) h.i32(preCount);
        else h.u32(kSlotFill);
      }
    } else {
      for (int w = 0; w < 35; ++w) {
        if (w == 0) h.i32(n);
        else if (w == 1) h.f32(a.length);
        else if (w == 11) h.i32(collCount);
        else if (w == 13) h.i32(preCount);
        else if (w == 15) h.i32(varCount);
        else if (w == 19) h.u32(1);
        else if (w == 20) h.f32(window);
        else if (w == 21) h.u32(o.alignment);
        else if (w == 22) h.f32(0.0f);
        else h.u32(kSlotFill);
      }
    }
    out.push_back(chunk("ANIM", std::move(h)));
  }
  {
    Out names;
    // One slot word per bone precedes the names, which follow in bone order, each closed by a zero
    // byte. An empty name still takes its zero, or later names would shift to the wrong bone.
    names.slots(n);
    for (const AnwBone& b : a.bones) {
      for (char c : b.name) names.u8(static_cast<uint8_t>(c));
      names.u8(0);
    }
    out.push_back(chunk("NAME", std::move(names)));
  }
  if (o.parents == 0 || o.parents == 2) {
    Out p;
    // The parent is a single byte here, with 255 for none, so a parent index has to stay below 255
    // to be told apart from a root.
    for (const AnwBone& b : a.bones) p.u8(b.parent < 0 ? 255 : static_cast<uint8_t>(b.parent));
    out.push_back(chunk("PRNT", std::move(p)));
  }
  if (o.parents == 1 || o.parents == 2) {
    Out p;
    // Beside "PRNT" the table is written with every parent at 0, so a reader
    // that used it would show.
    for (const AnwBone& b : a.bones) p.i32(o.parents == 2 ? 0 : b.parent);
    out.push_back(chunk("PRN2", std::move(p)));
  }
  {
    Out f;
    for (const AnwBone& b : a.bones) f.u32(b.inherit);
    out.push_back(chunk("INHF", std::move(f)));
  }
  if (a.offsets) {
    Out f;
    // All the offsets come first and all the flag bytes after them, not interleaved per bone. Two
    // bones give 80 bytes of floats and then 2 flags.
    for (const AnwBone& b : a.bones)
      for (float x : b.offset) f.f32(x);
    for (const AnwBone& b : a.bones) f.u8(b.offsetFlags);
    out.push_back(chunk("OBOF", std::move(f)));
  }
  if (a.pivots) {
    Out f;
    for (const AnwBone& b : a.bones)
      for (float x : b.pivot) f.f32(x);
    out.push_back(chunk("PIVT", std::move(f)));
  }
  if (a.frozen) {
    Out f;
    for (const AnwBone& b : a.bones)
      for (float x : b.frozen) f.f32(x);
    out.push_back(chunk("FZMX", std::move(f)));
  }
  if (a.ik) {
    Out f;
    // The bytes go in as given, with no slots or count added.
    f.b = a.ikData;
    out.push_back(chunk("-IK-", std::move(f)));
  }
  // The format chunks are written even when every track is linear, with one byte per bone in each.
  const char* fmtTags[3] = {"tPKF", "tQKF", "tSKF"};
  for (int k = 0; k < 3; ++k) {
    Out f;
    for (const AnwBone& b : a.bones) f.u8(k == 0 ? b.posFormat : k == 1 ? b.rotFormat : b.scaleFormat);
    out.push_back(chunk(fmtTags[k], std::move(f)));
  }
  if (a.roof) {
    Out f;
    for (float x : a.rootOffset) f.f32(x);
    out.push_back(chunk("ROOF", std::move(f)));
  }
  if (!a.coll.empty()) {
    Out f;
    // Each record is 20 bytes and names its bone by index. The chunk holds no count of its own;
    // that is in the "ANIM" words.
    for (const AnwColl& c : a.coll) {
      f.i32(c.bone);
      f.i32(c.shape);
      f.f32(c.a);
      f.f32(c.b);
      f.f32(c.c);
    }
    out.push_back(chunk("COLL", std::move(f)));
  }
  if (!a.pre.empty()) {
    Out f;
    for (const AnwPreMatrix& p : a.pre) {
      f.i32(p.bone);
      for (float x : p.m) f.f32(x);
    }
    out.push_back(chunk("SKMB", std::move(f)));
  }
  if (a.xflg) {
    Out f;
    f.u32(a.xflgBits);
    out.push_back(chunk("XFLG", std::move(f)));
  }
  return out;
}

std::vector<AnwChunk> ANW_keyChunks(const AnwAnim& a) {
  std::vector<AnwChunk> out;
  track(a, &out, "POSC", "POSD", "TCBP", 0);
  track(a, &out, "QATC", "QATD", "TCBQ", 1);
  track(a, &out, "SCAC", "SCAD", "TCBS", 2);
  // The three note chunks are written together or not at all. When one bone has notes, every bone
  // gets a count, 0 included.
  bool notes = false;
  for (const AnwBone& b : a.bones) notes = notes || !b.notes.empty();
  if (notes) {
    Out counts, recs, text;
    recs.slots(a.bones.size());
    for (const AnwBone& b : a.bones) {
      counts.u16(static_cast<uint16_t>(b.notes.size()));
      for (const AnwNote& note : b.notes) {
        recs.f32(note.time);
        // The offset is taken before the text is appended, so it points at the note's first
        // character. Notes "hit" and "end" get offsets 0 and 4, the closing zero being counted.
        recs.u32(static_cast<uint32_t>(text.b.size()));
        for (char c : note.text) text.u8(static_cast<uint8_t>(c));
        text.u8(0);
      }
    }
    out.push_back(chunk("NOTC", std::move(counts)));
    out.push_back(chunk("NOTE", std::move(recs)));
    out.push_back(chunk("TEXT", std::move(text)));
  }
  if (!a.vars.empty()) {
    Out v;
    // One slot per variable, not per bone as in the track chunks.
    v.slots(a.vars.size());
    for (const AnwVar& var : a.vars) {
      // Each variable is a 12-byte head, then its keys, then any params, so its size depends on
      // its key count, kind and interpolation.
      v.i32(var.bone);
      v.i32(var.id);
      v.u16(static_cast<uint16_t>(var.keys.size()));
      v.u8(var.kind);
      v.u8(var.interpolation);
      for (const auto& k : var.keys)
        for (int c = 0; c < (var.kind == 0 ? 2 : 4); ++c) v.f32(k[c]);
      if (var.interpolation == 1)
        for (size_t i = 0; i < var.keys.size(); ++i) v.tcb(i < var.params.size() ? var.params[i] : AnwTcb());
    }
    out.push_back(chunk("VARS", std::move(v)));
  }
  return out;
}

std::vector<AnwChunk> ANW_chunks(const AnwAnim& anim, const AnwOptions& options) {
  std::vector<AnwChunk> out = ANW_headerChunks(anim, options);
  std::vector<AnwChunk> keys = ANW_keyChunks(anim);
  out.insert(out.end(), keys.begin(), keys.end());
  return out;
}

std::vector<uint8_t> ANW_assemble(const std::vector<AnwChunk>& chunks, const AnwOptions& o) {
  // Sorts pointers, which leaves the caller's list in its own order and avoids copying the data.
  std::vector<const AnwChunk*> list;
  for (const AnwChunk& c : chunks) list.push_back(&c);
  std::stable_sort(list.begin(), list.end(), [&](const AnwChunk* x, const AnwChunk* y) {
    // "VERS" is compared before the ranks, so it leads even when the options put another tag
    // first.
    const bool xv = x->tag == "VERS", yv = y->tag == "VERS";
    if (xv != yv) return xv;
    return rank(x->tag, o) < rank(y->tag, o);
  });
  const uint64_t alignment = o.alignment ? o.alignment : 1;
  std::vector<uint8_t> b;
  auto head = [&](const std::string& tag, uint64_t length) {
    const size_t at = b.size();
    b.resize(at + 8);
    BYTES_putU32(b.data() + at, tagWord(tag));
    BYTES_putU32(b.data() + at + 4, static_cast<uint32_t>(length));
  };
  // The length is not known yet; 0 holds its place until the chunks are laid out.
  if (o.container) head("Sanm", 0);
  for (const AnwChunk* c : list) {
    // Padding goes in front of a head and so belongs to no chunk's length.
    padTo(&b, alignment);
    const size_t headAt = b.size();
    uint64_t skip = 0;
    // The data, not the head, must land on the 16-byte boundary. With the head at 20 the data
    // would start at 28, so 4 bytes are skipped to reach 32; with the head at 8 it starts at 16
    // and nothing is skipped.
    if (c->tag == "FZMX" && o.version >= 302) {
      const uint64_t from = headAt + 8;
      skip = ((from + 15) & ~uint64_t(15)) - from;
    }
    // The skipped bytes count as part of the chunk. The sum is signed so that a negative
    // lengthDelta can make the written length shorter than the data, which is still written whole.
    head(c->tag, static_cast<uint64_t>(static_cast<int64_t>(skip + c->data.size()) + c->lengthDelta));
    b.resize(b.size() + skip, 0);
    b.insert(b.end(), c->data.begin(), c->data.end());
  }
  // Offset 4 is the length field of the "Sanm" head, the first thing in the buffer. This runs
  // before "END!" is added, so the length covers neither that chunk nor the padding before it.
  if (o.container) BYTES_putU32(b.data() + 4, static_cast<uint32_t>(b.size() - 8));
  if (o.end) {
    padTo(&b, alignment);
    head("END!", 0);
  }
  return b;
}

std::vector<uint8_t> ANW_build(const AnwAnim& anim, const AnwOptions& options) {
  return ANW_assemble(ANW_chunks(anim, options), options);
}

// Gives the first match. The pointer aims into the vector and is lost once chunks are added or
// removed.
AnwChunk* ANW_find(std::vector<AnwChunk>& chunks, const char* tag) {
  for (AnwChunk& c : chunks)
    if (c.tag == tag) return &c;
  return nullptr;
}

// The offset counts from the chunk's data, without its 8-byte head. Writing past the end grows the
// data with zeros: offset 8 in a 4-byte chunk makes it 12 bytes.
void ANW_putU32(AnwChunk* c, uint32_t offset, uint32_t value) {
  if (c->data.size() < offset + 4) c->data.resize(offset + 4, 0);
  BYTES_putU32(c->data.data() + offset, value);
}

void ANW_putF32(AnwChunk* c, uint32_t offset, float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  ANW_putU32(c, offset, bits);
}

std::vector<uint8_t> ANW_buildStreamHeader(const AnwAnim& anim, const AnwOptions& options) {
  return ANW_assemble(ANW_headerChunks(anim, options), options);
}

// Works on a copy, so the length, the variables and everything else but keys and notes pass
// through unchanged.
AnwAnim ANW_windowOf(const AnwAnim& anim, float start, float end) {
  AnwAnim w = anim;
  // Looks at the neighbours of each key, so the keys must be in time order. With keys at 0, 10, 20
  // and 30 and the window [12, 18), none is inside; 10 stays as the last before and 20 as the
  // first after, which leaves a pair to interpolate between.
  auto cut = [&](std::vector<AnwKey>& keys) {
    std::vector<AnwKey> kept;
    for (size_t i = 0; i < keys.size(); ++i) {
      const bool inside = keys[i].time >= start && keys[i].time < end;
      const bool before = i + 1 < keys.size() && keys[i].time < start && keys[i + 1].time >= start;
      const bool after = keys[i].time >= end && (i == 0 || keys[i - 1].time < end);
      if (inside || before || after) kept.push_back(keys[i]);
    }
    // Replaced only after the loop, since the tests above read the uncut neighbours.
    keys = kept;
  };
  for (AnwBone& b : w.bones) {
    cut(b.pos);
    cut(b.rot);
    cut(b.scale);
    std::vector<AnwNote> notes;
    for (const AnwNote& n : b.notes)
      if (n.time >= start && n.time < end) notes.push_back(n);
    b.notes = notes;
  }
  return w;
}

// Does not cut anything itself; pass it the result of ANW_windowOf. The container is switched off
// in a copy of the options, while alignment, order and the end chunk still apply.
std::vector<uint8_t> ANW_buildWindow(const AnwAnim& anim, const AnwOptions& options) {
  AnwOptions o = options;
  o.container = false;
  return ANW_assemble(ANW_keyChunks(anim), o);
}

int ANW_writeFile(const char* path, const std::vector<uint8_t>& bytes) {
  int32_t handle = PF_fileOpen(path, PF_OPEN_REPLACE);
  if (handle < 0) return 0;
  // An empty vector skips the write and compares 0 with 0, so it leaves an empty file and counts
  // as success. A short write gives 0 after the handle is closed.
  int64_t written = bytes.empty() ? 0 : PF_fileWrite(handle, bytes.data(), static_cast<uint32_t>(bytes.size()));
  PF_fileClose(handle);
  return written == static_cast<int64_t>(bytes.size()) ? 1 : 0;
}

// ---- Text descriptions -------------------------------------------------------

namespace {

// Accepts a word only if strtof uses all of it: "12x" stops at the x and is refused. The empty
// word is refused first, because its end would otherwise pass the test. `out` may be changed even
// when the answer is false.
bool number(const std::string& word, float* out) {
  if (word.empty()) return false;
  char* end = nullptr;
  *out = std::strtof(word.c_str(), &end);
  return end && *end == 0;
}

// The words of a line and where each ends; a word in double quotes may hold
// blanks (bone names do). 0 when a quote is not closed.
bool splitWords(const std::string& body, std::vector<std::string>* words, std::vector<size_t>* ends) {
  // `ends` holds the offset just past each word, behind the closing quote if there is one: for
  // note "a b" 5 hit it is 4, 10, 12 and 16. The "note" statement uses this to find its raw text.
  // A quote opens a quoted word only at the word's start.
  size_t i = 0;
  while (i < body.size()) {
    if (body[i] == ' ' || body[i] == '\t' || body[i] == '\r') {
      ++i;
      continue;
    }
    std::string word;
    if (body[i] == '"') {
      const size_t close = body.find('"', i + 1);
      if (close == std::string::npos) return false;
      word = body.substr(i + 1, close - i - 1);
      i = close + 1;
    } else {
      const size_t start = i;
      while (i < body.size() && body[i] != ' ' && body[i] != '\t' && body[i] != '\r') ++i;
      word = body.substr(start, i - start);
    }
    words->push_back(word);
    ends->push_back(i);
  }
  return true;
}

int boneIndex(const AnwAnim& a, const std::string& name) {
  for (size_t i = 0; i < a.bones.size(); ++i)
    if (a.bones[i].name == name) return static_cast<int>(i);
  return -1;
}

}  // namespace

int ANW_parseText(const std::string& text, AnwAnim* anim, AnwOptions* options, std::string* error) {
  *anim = AnwAnim();
  *options = AnwOptions();
  // Text files default to 4, unlike AnwOptions itself, and an "alignment" statement can replace
  // it.
  options->alignment = 4;
  std::istringstream lines(text);
  std::string line;
  int lineNo = 0;
  // Gives 0, so a statement can report and leave in one return. Parsing stops at the first error,
  // and whatever was read until then stays in `anim`.
  auto fail = [&](const std::string& why) {
    *error = "line " + std::to_string(lineNo) + ": " + why;
    return 0;
  };
  while (std::getline(lines, line)) {
    ++lineNo;
    // The comment is cut before quotes are looked at, so '#' cannot be part of a name or a note.
    // Without one, npos makes substr take the whole line.
    const size_t hash = line.find('#');
    std::string body = line.substr(0, hash);
    std::vector<std::string> w;
    std::vector<size_t> ends;
    if (!splitWords(body, &w, &ends)) return fail("a quote is not closed");
    if (w.empty()) continue;
    const std::string& op = w[0];
    std::vector<float> f;
    // Wants exactly `count` numbers up to the end of the line, so extra words are an error too.
    // The values land in f from index 0, whatever `from` is.
    auto numbers = [&](size_t from, size_t count) {
      f.clear();
      if (w.size() != from + count) return false;
      for (size_t i = from; i < w.size(); ++i) {
        float v;
        if (!number(w[i], &v)) return false;
        f.push_back(v);
      }
      return true;
    };
    // The pointer is good for the current statement only, because a later "bone" can move the
    // vector's storage.
    auto boneOf = [&](size_t at, AnwBone** out) {
      const int b = w.size() > at ? boneIndex(*anim, w[at]) : -1;
      if (b < 0) return false;
      *out = &anim->bones[static_cast<size_t>(b)];
      return true;
    };
    AnwBone* b = nullptr;
    if (op == "length") {
      if (!numbers(1, 1)) return fail("length <frames>");
      anim->length = f[0];
    } else if (op == "loop") {
      anim->xflg = true;
      anim->xflgBits |= 1;
    } else if (op == "alignment") {
      // A power of two shares no bit with the number below it: 16 & 15 is 0, while 12 & 11 is 8
      // and is refused.
      if (!numbers(1, 1) || f[0] < 1 || (static_cast<uint32_t>(f[0]) & (static_cast<uint32_t>(f[0]) - 1)))
        return fail("alignment <power of two>");
      options->alignment = static_cast<uint32_t>(f[0]);
    } else if (op == "bone") {
      if (w.size() != 3) return fail("bone <name> <parent or ->");
      if (boneIndex(*anim, w[1]) >= 0) return fail("bone " + w[1] + " is given twice");
      AnwBone nb;
      nb.name = w[1];
      if (w[2] != "-") {
        // Looked up before the new bone is added, so a bone cannot be its own parent and a
        // parent's index is lower than its child's.
        nb.parent = boneIndex(*anim, w[2]);
        if (nb.parent < 0) return fail("unknown parent " + w[2]);
      }
      anim->bones.push_back(nb);
    } else if (op == "inherit") {
      if (w.size() != 3 || !boneOf(1, &b)) return fail("inherit <bone> <hex word>");
      b->inherit = static_cast<uint32_t>(std::strtoul(w[2].c_str(), nullptr, 16));
    } else if (op == "pos" || op == "scale" || op == "rot" || op == "turn") {
      const size_t values = op == "rot" ? 4 : 3;
      if (!boneOf(1, &b) || !numbers(2, 1 + values)) return fail(op + " <bone> <time> and " + std::to_string(values) + " values");
      std::vector<AnwKey>& keys = op == "pos" ? b->pos : op == "scale" ? b->scale : b->rot;
      // Equal times pass; only a step back is refused. ANW_windowOf relies on this order.
      if (!keys.empty() && f[0] < keys.back().time) return fail("keys out of time order");
      AnwKey k;
      k.time = f[0];
      // "turn" shares the rotation track with "rot". Its three angles are turned from degrees into
      // radians and then into the four quaternion values that the track stores.
      if (op == "turn") {
        const float r = 3.14159265f / 180.0f;
        QUAT q;
        QUAT_fromEuler(&q, f[1] * r, f[2] * r, f[3] * r);
        k.v[0] = q.x;
        k.v[1] = q.y;
        k.v[2] = q.z;
        k.v[3] = q.w;
      } else {
        for (size_t i = 0; i < values; ++i) k.v[i] = f[1 + i];
      }
      keys.push_back(k);
    } else if (op == "tcb") {
      // Either no params, three words in all, or all five, eight words. With none, `p` keeps its
      // zeros.
      if (w.size() < 3 || (w[1] != "pos" && w[1] != "rot" && w[1] != "scale") || !boneOf(2, &b) ||
          (w.size() != 3 && !numbers(3, 5)))
        return fail("tcb <pos|rot|scale> <bone> [tension continuity bias easein easeout]");
      AnwTcb p;
      if (w.size() == 8) p = AnwTcb{f[0], f[1], f[2], f[3], f[4]};
      std::vector<AnwKey>& keys = w[1] == "pos" ? b->pos : w[1] == "scale" ? b->scale : b->rot;
      if (keys.size() < 2) return fail("a TCB track needs at least two keys, given before it");
      // The params reach only the keys already present, so the statement belongs after the last
      // key of its track.
      for (AnwKey& k : keys) k.tcb = p;
      (w[1] == "pos" ? b->posFormat : w[1] == "scale" ? b->scaleFormat : b->rotFormat) = 1;
    } else if (op == "note") {
      float t;
      if (!boneOf(1, &b) || w.size() < 4 || !number(w[2], &t)) return fail("note <bone> <time> <text>");
      // Takes the text from the line and not from the words, which keeps quotes and runs of blanks
      // inside it. Only the blanks at both ends are removed.
      std::string rest = body.substr(ends[2]);
      rest.erase(0, std::min(rest.size(), rest.find_first_not_of(" \t")));
      while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t' || rest.back() == '\r')) rest.pop_back();
      b->notes.push_back(AnwNote{t, rest});
    } else if (op == "var") {
      if (!boneOf(1, &b) || !numbers(2, 3)) return fail("var <bone> <id> <time> <value>");
      const int32_t bone = boneIndex(*anim, w[1]);
      const int32_t id = static_cast<int32_t>(f[0]);
      // Statements with the same bone and id add keys to one variable, even with others between
      // them.
      AnwVar* var = nullptr;
      for (AnwVar& v : anim->vars)
        if (v.bone == bone && v.id == id) var = &v;
      if (!var) {
        AnwVar v;
        v.bone = bone;
        v.id = id;
        // Variables are kept sorted by bone.
        auto pos = anim->vars.begin();
        while (pos != anim->vars.end() && pos->bone <= bone) ++pos;
        // The new entry goes behind those of the same bone, so they keep the order of their first
        // mention. The pointer is taken from what insert returns, as the insertion can move the
        // storage.
        var = &*anim->vars.insert(pos, v);
      }
      // The last two places are unused: the kind stays 0, and ANW_keyChunks writes just time and
      // value for it.
      var->keys.push_back({f[1], f[2], 0, 0});
    } else if (op == "coll") {
      // Tries four numbers first, then three. Each try clears f, so its size later tells whether
      // [c] was given.
      if (!boneOf(1, &b) || (!numbers(2, 4) && !numbers(2, 3))) return fail("coll <bone> <shape> <a> <b> [c]");
      AnwColl c;
      c.bone = boneIndex(*anim, w[1]);
      c.shape = static_cast<int32_t>(f[0]);
      c.a = f[1];
      c.b = f[2];
      c.c = f.size() > 3 ? f[3] : 0.0f;
      anim->coll.push_back(c);
    } else if (op == "roof") {
      if (!numbers(1, 3)) return fail("roof <x> <y> <z>");
      anim->roof = true;
      for (int i = 0; i < 3; ++i) anim->rootOffset[i] = f[static_cast<size_t>(i)];
    } else {
      return fail("unknown statement " + op);
    }
  }
  return 1;
}
