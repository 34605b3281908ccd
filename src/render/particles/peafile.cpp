// ".pea" effect files: line-based text, each line upper-cased before it is
// read; each line starts with a keyword and carries KEY:VALUE parameters.
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "render/core/pool.h"
#include "render/particles/opdata.h"
#include "render/resources/texture.h"
#include "render/scene/context.h"
#include "render/scene/stdcontext.h"
#include "shell/core/debug.h"
#include "shell/core/memory.h"
#include "shell/core/str.h"
#include "shell/file/file.h"

namespace {

constexpr uint32_t kKeyMax = 19, kTokenMax = 255;
// The tokens a line usually has at most (its keyword and parameters).
constexpr uint32_t kHeldTokens = 24;

// White space inside a line: blanks and tabs, and the other separators the
// token reader stops at.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// One token of a line: where it starts, its length (at most kTokenMax
// characters) and the length of its key (the text before its first colon).
struct Token {
  uint32_t begin, length, keyLength;
};

// Reads the token of the line at `*at` and moves past it; false when the line
// ends first.
bool nextToken(const char* text, uint32_t length, uint32_t* at, Token* t) {
  uint32_t a = *at;
  while (a < length && isBlank(text[a])) a++;
  *at = a;
  if (a >= length || text[a] == '\n' || text[a] == 0) return false;
  const uint32_t begin = a;
  while (a < length && !isSpace(text[a]) && text[a] != 0) a++;
  *at = a;
  if (a == begin) return false;  // a zero byte ends the line's text
  t->begin = begin;
  t->length = a - begin < kTokenMax ? a - begin : kTokenMax;
  uint32_t k = 0;
  while (k < t->length && text[begin + k] != ':') k++;
  t->keyLength = k;
  return true;
}

// One line's tokens, read at the line's first look-up and kept: a line is
// asked for many keys, and reading the line again for each was about half
// the parse's time. A line never asked for a key is not read.
class Tokens {
 public:
  Tokens(const char* text, uint32_t length, uint32_t start) : text_(text), length_(length), start_(start) {}
  // The first token whose key (at most 19 characters of it) is `key`; copies
  // its value (what follows the colon) to `value`. False when there is none.
  bool find(const char* key, char* value) const {
    read();
    const size_t keyLen = std::strlen(key);
    for (uint32_t i = 0; i < count_; ++i)
      if (take(held_[i], key, keyLen, value)) {
        taken_ |= 1u << i;
        return true;
      }
    for (size_t i = 0; i < more_.size(); ++i)
      if (take(more_[i], key, keyLen, value)) {
        moreTaken_[i] = 1;
        return true;
      }
    return false;
  }
  // Calls `fn` (token text, its length, its key's length) for each token
  // after the keyword that no look-up took and whose key none took either: a
  // key the line's reader does not know. A key given again is not unknown
  // (the first of them counts).
  template <class Fn>
  void eachUnknown(Fn fn) const {
    read();
    for (uint32_t i = 1; i < count_ + more_.size(); ++i) {
      if (isTaken(i)) continue;
      const Token& t = at(i);
      bool again = false;
      for (uint32_t j = 1; j < count_ + more_.size() && !again; ++j)
        again = isTaken(j) && keyOf(at(j)) == keyOf(t) &&
                std::strncmp(text_ + at(j).begin, text_ + t.begin, keyOf(t)) == 0;
      if (!again) fn(text_ + t.begin, t.length, keyOf(t));
    }
  }
  // Whether a token after the keyword is a parameter: a key of letters, a
  // colon and a value, as keyword lines carry and notes seldom do.
  bool hasParameter() const {
    read();
    for (uint32_t i = 1; i < count_ + more_.size(); ++i) {
      const Token& t = at(i);
      const char first = text_[t.begin];
      if (t.keyLength > 0 && t.keyLength + 1 < t.length && first >= 'A' && first <= 'Z') return true;
    }
    return false;
  }
  int32_t floatKey(const char* key, float* out) const {
    *out = -1.0f;
    char value[kTokenMax + 1];
    if (!find(key, value)) return -1;
    float v = 0.0f;
    if (std::sscanf(value, "%f", &v) == 1) *out = v;
    return 0;
  }
  int32_t stringKey(const char* key, char* out, uint32_t outSize) const {
    char value[kTokenMax + 1];
    if (!find(key, value)) return -1;
    STR_copyN(out, value, static_cast<int32_t>(outSize));
    return 0;
  }
  int32_t vec3Key(const char* key, float* out) const {
    char value[kTokenMax + 1];
    if (!find(key, value)) return -1;
    float v[3];
    if (std::sscanf(value, "(%f,%f,%f", &v[0], &v[1], &v[2]) == 3) std::memcpy(out, v, sizeof v);
    return 0;
  }
  int32_t vec4Key(const char* key, float* out) const {
    char value[kTokenMax + 1];
    if (!find(key, value)) return -1;
    float v[4];
    if (std::sscanf(value, "(%f,%f,%f,%f", &v[0], &v[1], &v[2], &v[3]) == 4) std::memcpy(out, v, sizeof v);
    return 0;
  }

 private:
  void read() const {
    if (read_) return;
    read_ = true;
    uint32_t at = start_;
    Token t;
    while (nextToken(text_, length_, &at, &t)) {
      if (count_ < kHeldTokens) held_[count_++] = t;
      else more_.push_back(t);
    }
    moreTaken_.assign(more_.size(), 0);
  }
  static uint32_t keyOf(const Token& t) { return t.keyLength < kKeyMax ? t.keyLength : kKeyMax; }
  const Token& at(uint32_t i) const { return i < count_ ? held_[i] : more_[i - count_]; }
  bool isTaken(uint32_t i) const { return i < count_ ? (taken_ >> i & 1u) != 0 : moreTaken_[i - count_] != 0; }
  bool take(const Token& t, const char* key, size_t keyLen, char* value) const {
    const uint32_t cut = keyOf(t);
    if (cut != keyLen || std::strncmp(text_ + t.begin, key, keyLen) != 0) return false;
    const uint32_t from = t.keyLength < t.length ? t.keyLength + 1 : t.length;
    std::memcpy(value, text_ + t.begin + from, t.length - from);
    value[t.length - from] = 0;
    return true;
  }

  const char* text_;
  uint32_t length_, start_;
  mutable bool read_ = false;
  // The first tokens in place (most lines have no more), the rest after them.
  mutable uint32_t count_ = 0;
  mutable Token held_[kHeldTokens];
  mutable std::vector<Token> more_;
  // Which tokens a look-up took: bit i for held token i, then one flag each.
  mutable uint32_t taken_ = 0;
  static_assert(kHeldTokens <= 32);
  mutable std::vector<uint8_t> moreTaken_;
};

// The keyword of ADDPOP's TYPE, by kind.
struct TypeWord {
  const char* word;
  int32_t kind;
};
const TypeWord kTypes[] = {
    {"POINTEMITTERS", HX_PE_POINTEMITTERS},
    {"RINGEMITTER", HX_PE_RINGEMITTER},
    {"TICKAGE", HX_PE_TICKAGE},
    {"WIND", HX_PE_WIND},
    {"DRAG", HX_PE_DRAG},
    {"UPDATEPOS_VEL", HX_PE_UPDATEPOS_VEL},
    {"KILLBYAGE", HX_PE_KILLBYAGE},
    {"KILLBYDISTANCE", HX_PE_KILLBYDISTANCE},
    {"RGBACOLORINIT", HX_PE_RGBACOLORINIT},
    {"AXISCOLLIDER", HX_PE_AXISCOLLIDER},
    {"LINEEMITTERS", HX_PE_LINEEMITTERS},
    {"PLANEEMITTERS", HX_PE_PLANEEMITTERS},
    {"NOISE2DWIND", HX_PE_NOISE2DWIND},
    {"COLORFADEUPDOWN", HX_PE_COLORFADEUPDOWN},
    {"ALPHAFADEUPDOWN", HX_PE_ALPHAFADEUPDOWN},
    {"GLOBALINCLUDE", HX_PE_GLOBALINCLUDE},
    {"RENDERSTRIP", HX_PE_RENDERSTRIP},
    {"SPHERECOLLIDER", HX_PE_SPHERECOLLIDER},
    {"RENDERBILLBOARDS", HX_PE_RENDERBILLBOARDS},
    {"RENDERSTRIPSEGMENTS", HX_PE_RENDERSTRIPSEGMENTS},
    {"PULLALONG", HX_PE_PULLALONG},
    {"PUSHALONG", HX_PE_PUSHALONG},
    {"STEP", HX_PE_STEP},
    {"INSERTDEGENERATE", HX_PE_INSERTDEGENERATE},
    {"GRIDEMITTER", HX_PE_GRIDEMITTER},
    {"SETRENDERSTATES", HX_PE_SETRENDERSTATES},
    {"RENDERTOFFEE", HX_PE_RENDERTOFFEE},
    {"RENDERFLATQUAD", HX_PE_RENDERFLATQUAD},
    {"WINDENTITY", HX_PE_WINDENTITY},
    {"UVPLANEPROJECT", HX_PE_UVPLANEPROJECT},
    {"ARCEMITTER", HX_PE_ARCEMITTER},
    {"VORTEX", HX_PE_VORTEX},
    {"RENDERRAIN", HX_PE_RENDERRAIN},
    {"INITVELOCITYSCALE", HX_PE_INITVELOCITYSCALE},
    {"RENDERKITE", HX_PE_RENDERKITE},
    {"INITLIFESPANSCALE", HX_PE_INITLIFESPANSCALE},
    {"SCALEUPDOWN", HX_PE_SCALEUPDOWN},
    {"INITSCALESCALE", HX_PE_INITSCALESCALE},
};

// One line's parameters, written into their targets when present. A line of
// a file knows the file and its number, to name what it cannot use.
struct Line : Tokens {
  Line(const char* text, uint32_t length, uint32_t start, const char* source = nullptr, int32_t number = 0)
      : Tokens(text, length, start), source_(source), number_(number) {}

  // One line naming this line of the file; nothing for text of no file.
  void say(const char* format, ...) const __attribute__((format(printf, 2, 3))) {
    if (!source_) return;
    va_list ap;
    va_start(ap, format);
    FILE_reportAtLineV("effect", source_, number_, format, ap);
    va_end(ap);
  }
  // A word the key does not take: the target keeps what it had.
  void unknownValue(const char* key, const char* word) const {
    say("%s:%.64s is not a value %s takes; %s is left as it was", key, word, key, key);
  }
  // Names each key that the line's reader (`reader`: the keyword, with the
  // step's TYPE for a step) did not ask for; the Part passes them over.
  void unknownKeys(const char* reader) const {
    eachUnknown([this, reader](const char* token, uint32_t length, uint32_t keyLength) {
      const int shown = static_cast<int>(std::min<uint32_t>(length, 64));
      if (keyLength >= length)
        say("%s reads no key \"%.*s\"; it is ignored", reader, shown, token);
      else
        say("%s reads no key \"%.*s\"; \"%.*s\" is ignored", reader, static_cast<int>(keyLength), token, shown,
            token);
    });
  }

  bool has(const char* key) const {
    char value[kTokenMax + 1];
    return find(key, value);
  }
  // The key's value read as a number, as the format reads it (as far as a
  // number goes): -1 when the line has no such key, 0 when the value is a
  // number whole, 1 when more follows the number ("60X"; the number is
  // read), 2 when it begins with no number (nothing is read).
  int32_t number(const char* key, float* out) const {
    char value[kTokenMax + 1];
    if (!find(key, value)) return -1;
    char* end = nullptr;
    const float v = std::strtof(value, &end);
    if (end == value) return 2;
    *out = v;
    return *end != 0 ? 1 : 0;
  }
  // A value with more after its number is named and its number read; one
  // that is no number, or a number that is not finite ("NAN", "INF"), is
  // named and passed over: the target keeps its value.
  bool num(const char* key, float* out) const {
    float v = 0.0f;
    const int32_t got = number(key, &v);
    if (got < 0) return false;
    if (got == 2) return passedOver(key, "is no number");
    if (!std::isfinite(v)) return passedOver(key, "is not a finite number");
    if (got == 1) moreAfter(key, 1, &v);
    *out = v;
    return true;
  }
  // Names a value with more after its `n` numbers, and the numbers read.
  void moreAfter(const char* key, int n, const float* v) const {
    char value[kTokenMax + 1] = "";
    stringKey(key, value, sizeof value);
    char read[96];
    if (n == 1)
      std::snprintf(read, sizeof read, "%g", static_cast<double>(v[0]));
    else
      std::snprintf(read, sizeof read, n == 3 ? "(%g,%g,%g)" : "(%g,%g,%g,%g)", static_cast<double>(v[0]),
                    static_cast<double>(v[1]), static_cast<double>(v[2]), static_cast<double>(n > 3 ? v[3] : 0.0f));
    say("%s:%.64s has more after its %s; %s is read as %s", key, value, n == 1 ? "number" : "numbers", key, read);
  }
  // A lifespan of 0 marks a free slot, and a particle born with one would be
  // counted live and never drawn, aged or killed; one below 0 dies as it is
  // born. Either is named and passed over.
  void lifespan(float* out) const {
    float v = *out;
    if (!num("LIFESPAN", &v)) return;
    if (v <= 0.0f) {
      passedOver("LIFESPAN", "is not above 0");
      return;
    }
    *out = v;
  }
  // A size below 0 turns what is drawn inside out; it is named and passed
  // over.
  void size(float* out) const {
    float v = *out;
    if (!num("SIZE", &v)) return;
    if (v < 0.0f) {
      passedOver("SIZE", "is below 0");
      return;
    }
    *out = v;
  }
  // Colour components are 0 to 255: one outside is held to the nearer end,
  // and the key is named once.
  bool colourPart(const char* key, float* out) const {
    float v = *out;
    if (!num(key, &v)) return false;
    *out = heldToColour(key, &v, 1);
    return true;
  }
  bool integer(const char* key, int32_t* out) const {
    float v = 0.0f;
    if (!num(key, &v)) return false;
    *out = hx_PE_toInt(v);
    return true;
  }
  // A flag set to 1 when the number is above 0, else 0.
  void flagAbove0(const char* key, int32_t* out) const {
    float v = 0.0f;
    if (num(key, &v)) *out = v > 0.0f ? 1 : 0;
  }
  bool vec3(const char* key, VEC3* out) const {
    float v[3] = {out->x, out->y, out->z};
    if (!numbers(key, v, 3)) return false;
    if (!std::isfinite(v[0]) || !std::isfinite(v[1]) || !std::isfinite(v[2]))
      return passedOver(key, "holds a number that is not finite");
    *out = {v[0], v[1], v[2]};
    return true;
  }
  // Four colour components (red, green, blue, alpha), each held to 0..255.
  bool colour(const char* key, float* out) const {
    float v[4] = {out[0], out[1], out[2], out[3]};
    if (!numbers(key, v, 4)) return false;
    for (float f : v)
      if (!std::isfinite(f)) return passedOver(key, "holds a number that is not finite");
    heldToColour(key, v, 4);
    std::memcpy(out, v, sizeof v);
    return true;
  }
  bool word(const char* key, char* out, uint32_t size) const { return stringKey(key, out, size) == 0; }
  void position(const char* key, MTX* m) const {
    VEC3 p = {m->m[3][0], m->m[3][1], m->m[3][2]};
    if (vec3(key, &p)) m->m[3][0] = p.x, m->m[3][1] = p.y, m->m[3][2] = p.z;
  }
  // SYSTEMLINK-like keys: nonzero attaches the data's link under the system.
  void link(const char* key, HxPeSystem* s, void* data) const {
    float v = 0.0f;
    if (!num(key, &v) || v == 0.0f) return;
    auto* head = static_cast<HxPeLinked*>(data);
    head->linked = 1;
    HX_mtxLinkAttach(&head->link, &s->link);
  }
  void comparator(HxPeCompareFn* out) const {
    char w[kTokenMax + 1];
    if (!word("COMPARATOR", w, sizeof w)) return;
    if (strcasecmp(w, "LESSTHAN") == 0)
      *out = hx_PE_compareLess;
    else if (strcasecmp(w, "GREATERTHAN") == 0)
      *out = hx_PE_compareGreater;
    else
      unknownValue("COMPARATOR", w);
  }
  void emitter(float* life, float* rate) const {
    num("COUNT", rate);
    lifespan(life);
  }

 private:
  // `n` numbers written "(A,B,C" with a closing parenthesis or none, read
  // into v. A value of fewer numbers is named and passed over (v is left);
  // one with more after its numbers is named and its numbers read. False
  // when the key is absent or passed over.
  bool numbers(const char* key, float* v, int n) const {
    char value[kTokenMax + 1];
    if (!find(key, value)) return false;
    float read[4];
    const char* p = value;
    bool whole = *p++ == '(';
    for (int i = 0; i < n && whole; ++i) {
      char* end = nullptr;
      read[i] = std::strtof(p, &end);
      whole = end != p && (i == n - 1 || *end == ',');
      if (whole) p = i == n - 1 ? end : end + 1;
    }
    if (!whole)
      return passedOver(key, n == 3 ? "is not three numbers written (X,Y,Z)" : "is not four numbers written (R,G,B,A)");
    if (*p == ')') ++p;
    if (*p != 0) moreAfter(key, n, read);
    std::memcpy(v, read, sizeof(float) * static_cast<size_t>(n));
    return true;
  }
  // Names the key's value as written and what is wrong with it; the target
  // keeps its value. False, for the readers' answer.
  bool passedOver(const char* key, const char* why) const {
    char value[kTokenMax + 1] = "";
    stringKey(key, value, sizeof value);
    say("%s:%.64s %s; it is passed over and %s keeps its value", key, value, why, key);
    return false;
  }
  // Holds `n` colour components to 0..255, naming the key when one was
  // outside; answers the first.
  float heldToColour(const char* key, float* v, int n) const {
    bool held = false;
    for (int i = 0; i < n; ++i) {
      const float c = std::clamp(v[i], 0.0f, 255.0f);
      held = held || c != v[i];
      v[i] = c;
    }
    if (held) {
      char value[kTokenMax + 1] = "";
      stringKey(key, value, sizeof value);
      say("%s:%.64s is outside the colour range 0 to 255; it is held to that range", key, value);
    }
    return v[0];
  }

  const char* source_;
  int32_t number_;
};

int32_t kindOf(const char* word) {
  for (const TypeWord& t : kTypes)
    if (std::strcmp(t.word, word) == 0) return t.kind;
  return -1;
}

struct NamedValue {
  const char* word;
  int32_t value;
};
const NamedValue kBlends[] = {{"MULTIPLY", 1}, {"ADD", 6},          {"SUBTRACT", 7},
                              {"ALPHA", 8},    {"MULTIPLYADD", 10}, {"SATURATION", 11}};
const NamedValue kCulls[] = {{"NONE", 0}, {"CCW", 1}, {"CW", 2}};
const NamedValue kAddressModes[] = {{"CLAMP", 1}, {"WRAP", 0}};
const NamedValue kAxes[] = {{"X", 0}, {"Y", 1}, {"Z", 2}};

// The value of the word the key gives; a word of none of them is named and
// changes nothing.
template <size_t N>
void named(const Line& l, const char* key, const NamedValue (&table)[N], int32_t* out) {
  char w[kTokenMax + 1];
  if (!l.word(key, w, sizeof w)) return;
  for (const NamedValue& v : table)
    if (strcasecmp(v.word, w) == 0) {
      *out = v.value;
      return;
    }
  l.unknownValue(key, w);
}

void addressMode(const Line& l, const char* presence, const char* modeKey, int32_t* out) {
  if (l.has(presence)) *out = 1;
  named(l, modeKey, kAddressModes, out);
}

void renderStates(const Line& l, HxPeRenderStates* d) {
  char w[kTokenMax + 1];
  if (l.word("TEXTURE", w, sizeof w)) {
    if (strcasecmp(w, "BACKBUFFER") == 0) {
      const int32_t current = HX_contextGetCurrentId();
      if (HX_contextSelectByName("FX")) {
        d->texture = HX_fxGetTexture();
        d->borrowed = 1;
      }
      HX_contextSelect(current);
    } else if (!d->texture) {
      d->texture = HX_textureGet(w);
    }
  }
  if (l.word("CONTEXT", w, sizeof w)) {
    const int32_t current = HX_contextGetCurrentId();
    if (HX_contextSelectByName(w)) d->contextId = HX_contextGetCurrentId();
    HX_contextSelect(current);
  }
  named(l, "BLEND", kBlends, &d->blend);
  named(l, "CULL", kCulls, &d->cull);
  l.integer("ZTEST", &d->zTest);
  l.integer("PRIORITY", &d->priority);
  l.integer("FOG", &d->fog);
  l.integer("ZWRITE", &d->zWrite);
  l.integer("ALPHATEST", &d->alphaTest);
  int32_t ref;
  if (l.integer("ALPHATHRESHOLD", &ref)) d->alphaRef = static_cast<uint8_t>(ref & 0xff);
  l.integer("LIGHTING", &d->lighting);
  addressMode(l, "CLAMPU", "CLAMPUMODE", &d->addressU);
  addressMode(l, "CLAMPV", "CLAMPVMODE", &d->addressV);
}

void operatorParams(const Line& l, HxPeSystem* s, HxPeOp* op) {
  void* data = op->data;
  switch (op->kind) {
    case HX_PE_POINTEMITTERS: {
      auto* d = static_cast<HxPePointEmitter*>(data);
      l.num("COUNT", &d->rate);
      l.vec3("POSITION", &d->position);
      l.vec3("VELOCITY", &d->velocity);
      l.lifespan(&d->lifespan);
      break;
    }
    case HX_PE_RINGEMITTER: {
      auto* d = static_cast<HxPeRingEmitter*>(data);
      l.num("COUNT", &d->rate);
      l.num("RADIUS", &d->radius);
      l.num("SPIN", &d->spin);
      l.integer("SEGMENTS", &d->segments);
      l.vec3("POSITION", &d->centre);
      VEC3 v = {d->tangential, d->radial, d->axial};
      if (l.vec3("VELOCITY", &v)) d->tangential = v.x, d->radial = v.y, d->axial = v.z;
      l.flagAbove0("DEGENERATE", &d->degenerate);
      l.flagAbove0("CLOSED", &d->closed);
      l.num("INERTIA", &d->inertia);
      l.integer("MATRIX", &d->matrix);
      l.lifespan(&d->lifespan);
      l.link("SYSTEMLINK", s, data);
      break;
    }
    case HX_PE_WIND:
    case HX_PE_STEP:
      l.vec3("DIRECTION", &static_cast<HxPeVector*>(data)->v);
      break;
    case HX_PE_DRAG:
    case HX_PE_PULLALONG:
    case HX_PE_PUSHALONG:
      l.num("POWER", &static_cast<HxPePower*>(data)->power);
      break;
    case HX_PE_KILLBYDISTANCE: {
      auto* d = static_cast<HxPeKillDistance*>(data);
      l.num("DISTANCE", &d->distance);
      if (l.has("INSIDE")) d->compare = hx_PE_compareLess;
      l.comparator(&d->compare);
      l.position("POSITION", &d->link.local);
      l.link("SYSTEMLINK", s, data);
      break;
    }
    case HX_PE_RGBACOLORINIT:
      l.colour("COLOR", static_cast<HxPeColourInit*>(data)->colour);
      break;
    case HX_PE_AXISCOLLIDER: {
      auto* d = static_cast<HxPeAxisCollider*>(data);
      l.vec3("POSITION", &d->position);
      l.num("BOUNCE", &d->bounce);
      named(l, "AXIS", kAxes, &d->axis);
      if (l.has("UNDER")) d->compare = hx_PE_compareLess;
      l.comparator(&d->compare);
      l.link("SYSTEMLINK", s, data);
      break;
    }
    case HX_PE_LINEEMITTERS: {
      auto* d = static_cast<HxPeLineEmitter*>(data);
      l.num("COUNT", &d->rate);
      l.vec3("POINT1", &d->p1);
      l.vec3("POINT2", &d->p2);
      l.vec3("VELOCITY", &d->velocity);
      l.link("SYSTEMLINK", s, data);
      l.num("INERTIA", &d->inertia);
      l.lifespan(&d->lifespan);
      break;
    }
    case HX_PE_PLANEEMITTERS: {
      auto* d = static_cast<HxPePlaneEmitter*>(data);
      l.emitter(&d->lifespan, &d->rate);
      l.vec3("POINT1", &d->c1);
      l.vec3("POINT2", &d->c2);
      l.vec3("VELOCITY", &d->velocity);
      l.link("SYSTEMLINK", s, data);
      break;
    }
    case HX_PE_NOISE2DWIND: {
      auto* d = static_cast<HxPeNoiseWind*>(data);
      l.vec3("POWER", &d->power);
      l.vec3("SCALE", &d->scale);
      l.num("SPEED", &d->speed);
      break;
    }
    case HX_PE_COLORFADEUPDOWN: {
      auto* d = static_cast<HxPeColourFade*>(data);
      l.num("FADEUP", &d->up);
      l.num("FADEDOWN", &d->down);
      l.colour("MINCOLOR", d->min);
      l.colour("MAXCOLOR", d->max);
      break;
    }
    case HX_PE_ALPHAFADEUPDOWN: {
      auto* d = static_cast<HxPeScalarFade*>(data);
      l.num("FADEUP", &d->up);
      l.num("FADEDOWN", &d->down);
      l.colourPart("MINALPHA", &d->min);
      l.colourPart("MAXALPHA", &d->max);
      break;
    }
    case HX_PE_SCALEUPDOWN: {
      auto* d = static_cast<HxPeScalarFade*>(data);
      l.num("SCALEUP", &d->up);
      l.num("SCALEDOWN", &d->down);
      l.num("MINSCALE", &d->min);
      l.num("MAXSCALE", &d->max);
      break;
    }
    case HX_PE_GLOBALINCLUDE:
      l.integer("ID", &static_cast<HxPeGlobalInclude*>(data)->id);
      break;
    case HX_PE_RENDERSTRIP:
      l.num("VTILE", &static_cast<HxPeStrip*>(data)->vTile);
      break;
    case HX_PE_SPHERECOLLIDER: {
      auto* d = static_cast<HxPeSphereCollider*>(data);
      float v = 0.0f;
      if (l.num("OUTSIDE", &v) && v == 0.0f) d->outside = 0;
      if (l.num("MATRIX", &v) && v == 0.0f) d->useSystem = 0;
      l.num("RADIUS", &d->radius);
      l.num("BOUNCE", &d->bounce);
      l.vec3("POSITION", &d->position);
      l.link("SYSTEMLINK", s, data);
      break;
    }
    case HX_PE_RENDERBILLBOARDS: {
      auto* d = static_cast<HxPeBillboards*>(data);
      l.integer("RANDROT", &d->randRot);
      l.size(&d->size);
      l.num("ROTSPEED", &d->rotSpeed);
      break;
    }
    case HX_PE_RENDERSTRIPSEGMENTS: {
      auto* d = static_cast<HxPeStripSegments*>(data);
      l.integer("COUNT", &d->perRing);
      l.num("UTILE", &d->uTile);
      l.num("VTILE", &d->vTile);
      l.num("VSCROLL", &d->vScroll);
      float v = 0.0f;
      if (l.num("CLOSED", &v) && v == 1.0f) d->closed = 1;
      break;
    }
    case HX_PE_GRIDEMITTER: {
      auto* d = static_cast<HxPeGridEmitter*>(data);
      l.vec3("POINT1", &d->p1);
      l.vec3("POINT2", &d->p2);
      l.vec3("SIZE", &d->size);
      l.integer("COLLUMNS", &d->columns);
      l.integer("ROWS", &d->rows);
      l.lifespan(&d->lifespan);
      break;
    }
    case HX_PE_SETRENDERSTATES:
      renderStates(l, static_cast<HxPeRenderStates*>(data));
      break;
    case HX_PE_RENDERTOFFEE: {
      auto* d = static_cast<HxPeToffee*>(data);
      l.size(&d->size);
      l.num("POWER", &d->power);
      l.num("ZBIAS", &d->zBias);
      l.colour("INCOLOR", d->inColour);
      l.colour("OUTCOLOR", d->outColour);
      break;
    }
    case HX_PE_RENDERFLATQUAD: {
      auto* d = static_cast<HxPeFlatQuad*>(data);
      l.size(&d->size);
      l.num("ROTSPEED", &d->rotSpeed);
      break;
    }
    case HX_PE_WINDENTITY: {
      auto* d = static_cast<HxPeWindEntity*>(data);
      l.num("POWER", &d->power);
      l.integer("PERPARTICLE", &d->perParticle);
      break;
    }
    case HX_PE_UVPLANEPROJECT: {
      auto* d = static_cast<HxPeUvPlane*>(data);
      l.vec3("POS", &d->pos);
      l.vec3("UP", &d->up);
      l.vec3("DIR", &d->dir);
      l.num("WIDTH", &d->width);
      l.num("HEIGHT", &d->height);
      l.link("MATRIX", s, data);
      hx_PE_uvPlaneSetup(d);
      break;
    }
    case HX_PE_ARCEMITTER: {
      auto* d = static_cast<HxPeArcEmitter*>(data);
      l.num("COUNT", &d->rate);
      l.num("RADIUS", &d->radius);
      if (l.num("ANGLEFROM", &d->from)) d->from *= 0.017453292f;
      if (l.num("ANGLETO", &d->to)) d->to *= 0.017453292f;
      l.vec3("POSITION", &d->centre);
      VEC3 v = {d->tangential, d->radial, d->axial};
      if (l.vec3("VELOCITY", &v)) d->tangential = v.x, d->radial = v.y, d->axial = v.z;
      l.integer("MATRIX", &d->matrix);
      l.lifespan(&d->lifespan);
      l.link("SYSTEMLINK", s, data);
      break;
    }
    case HX_PE_VORTEX: {
      auto* d = static_cast<HxPeVortex*>(data);
      // The vortex sits where POSITION puts it, attached or not.
      l.position("POSITION", &d->link.local);
      l.position("POSITION", &d->link.world);
      l.num("TANGENT", &d->tangential);
      l.num("AXIAL", &d->axial);
      l.num("ATTRACTOR", &d->attraction);
      l.num("INNER", &d->inner);
      l.num("OUTER", &d->outer);
      l.link("SYSTEMLINK", s, data);
      break;
    }
    case HX_PE_RENDERRAIN: {
      auto* d = static_cast<HxPeRain*>(data);
      l.num("WIDTH", &d->width);
      l.num("HEIGHT", &d->height);
      l.num("USCROLL", &d->uScroll);
      l.num("VSCROLL", &d->vScroll);
      l.num("USTRIDE", &d->uStride);
      l.num("VSTRIDE", &d->vStride);
      l.num("USCALE", &d->uScale);
      l.num("VSCALE", &d->vScale);
      l.num("FADEDISTANCENEAR", &d->nearDist);
      l.num("FADEDISTANCEFAR", &d->farDist);
      l.num("FADEDISTANCEMAX", &d->middleDist);
      l.colour("COLOR", d->colour);
      l.colour("FADECOLOR", d->fadeColour);
      if (l.vec3("DIRECTION", &d->direction)) {
        VEC3 n = d->direction;
        const float len = VEC_length(&n);
        d->direction = len != 0.0f ? VEC3{n.x / len, n.y / len, n.z / len} : VEC3{0, 0, 0};
      }
      l.position("POSITION", &d->link.local);
      l.link("SYSTEMLINK", s, data);
      break;
    }
    case HX_PE_INITVELOCITYSCALE:
    case HX_PE_INITLIFESPANSCALE:
    case HX_PE_INITSCALESCALE: {
      auto* d = static_cast<HxPeInitScale*>(data);
      l.num("MIN", &d->min);
      l.num("MAX", &d->max);
      break;
    }
    case HX_PE_RENDERKITE: {
      auto* d = static_cast<HxPeKite*>(data);
      l.size(&d->size);
      l.num("POWER", &d->power);
      l.num("ZBIAS", &d->zBias);
      break;
    }
    default:
      break;
  }
}

bool keywordIs(const char* text, uint32_t length, uint32_t at, const char* word) {
  const size_t n = std::strlen(word);
  if (at + n > length || std::strncmp(text + at, word, n) != 0) return false;
  return at + n == length || isSpace(text[at + n]) || text[at + n] == 0;
}

const char* const kKeywords[] = {"GROUP",           "SUBGROUP", "SUBGROUPEND", "NEWSYSTEM", "SELFDESTRUCT",
                                 "DUPLICATESYSTEM", "GLOBAL",   "ADDPOP"};

// A line whose first word is no keyword is passed over, as a note is. One
// whose first word is a slip of a keyword is named with the keyword it is
// near, and passed over all the same: a word in capitals, as keywords are
// written, a letter from one (added, dropped or changed, or two neighbours
// swapped); and, on a line that carries parameters as keyword lines do, a
// word in any letters two such edits from one ("GRP NAME:CX00"). Other
// words, prose such as "Groups of sparks follow" among them, begin notes.
// `written` is the first word as the file has it, `capitals` whether it
// holds no small letter.
void unknownKeyword(const Line& l, const char* text, uint32_t length, uint32_t at, const char* written,
                    bool capitals) {
  uint32_t end = at;
  while (end < length && text[end] >= 'A' && text[end] <= 'Z') end++;
  if (end - at < 3 || (end < length && !isSpace(text[end]) && text[end] != 0)) return;
  const char* nearest = nullptr;
  int fewest = 3;
  for (const char* k : kKeywords) {
    const int edits = STR_editsApart(text + at, end - at, k, std::strlen(k), 2);
    if (edits < fewest) fewest = edits, nearest = k;
  }
  if (nearest && ((fewest == 1 && capitals) || l.hasParameter()))
    l.say("\"%s\" is no keyword (%s?); the line is passed over", written, nearest);
}

// The keyword the line at `at` begins with; null for none.
const char* keywordAt(const char* text, uint32_t length, uint32_t at) {
  for (const char* k : kKeywords)
    if (keywordIs(text, length, at, k)) return k;
  return nullptr;
}

// An ADDPOP line: the operator of its TYPE added to the system, with the
// line's parameters. A line without a TYPE, or of a TYPE no step has, makes
// nothing and is named.
void parseOperator(const Line& l, HxPeSystem* system) {
  char type[kTokenMax + 1];
  if (!l.word("TYPE", type, sizeof type)) {
    l.say("ADDPOP without a TYPE makes no step; the line is passed over");
    return;
  }
  const int32_t kind = kindOf(type);
  if (kind < 0) {
    l.say("ADDPOP TYPE:%.64s is no step's TYPE; the line is passed over", type);
    return;
  }
  HxPeOp* op = HX_PE_systemAddOp(system, kind);
  if (!op) return;
  operatorParams(l, system, op);
  int32_t v;
  if (l.integer("PID", &v)) op->key = static_cast<uint16_t>(v);
  l.integer("ENABLED", &op->enabled);
  float f = 0.0f;
  if (l.num("FRAMECOMP", &f) && f == 0.0f) op->frameComp = 0;
  char reader[kTokenMax + 16];
  std::snprintf(reader, sizeof reader, "ADDPOP TYPE:%s", type);
  l.unknownKeys(reader);
}

}  // namespace

int32_t hx_PE_parseFloatKey(const char* text, uint32_t length, uint32_t lineStart, const char* key, float* out) {
  return Tokens(text, length, lineStart).floatKey(key, out);
}

int32_t hx_PE_parseStringKey(const char* text, uint32_t length, uint32_t lineStart, const char* key, char* out,
                             uint32_t outSize) {
  return Tokens(text, length, lineStart).stringKey(key, out, outSize);
}

int32_t hx_PE_parseVec3Key(const char* text, uint32_t length, uint32_t lineStart, const char* key, float* out) {
  return Tokens(text, length, lineStart).vec3Key(key, out);
}

int32_t hx_PE_parseVec4Key(const char* text, uint32_t length, uint32_t lineStart, const char* key, float* out) {
  return Tokens(text, length, lineStart).vec4Key(key, out);
}

void hx_PE_parseOperator(HxPeEngine*, HxPeSystem* system, const char* text, uint32_t length, uint32_t lineStart) {
  parseOperator(Line(text, length, lineStart), system);
}

HxPeGroup* hx_PE_parseText(HxPeEngine* engine, char* text, uint32_t length, const char* source) {
  HxPeGroup* top = HX_PE_groupCreate(engine, nullptr);
  if (!top) return nullptr;
  HxPeGroup* group = top;
  HxPeSystem* system = nullptr;
  // A NEWSYSTEM line that made no system was named, and with it the lines
  // after it that have no system to act on.
  bool systemRefused = false;
  const char* file = source ? source : "effect text";
  int32_t number = 1;  // the line at `counted`
  uint32_t counted = 0;
  // Whether a keyword written in small letters has been named: once a file.
  bool caseNamed = false;
  uint32_t at = 0;
  while (at < length && isSpace(text[at])) at++;
  while (at < length) {
    const uint32_t start = at;
    number += static_cast<int32_t>(std::count(text + counted, text + start, '\n'));
    counted = start;
    // The line is read in capitals, keywords, keys and values alike, and
    // its first word is kept as written, for the keyword rule.
    char written[65];
    bool capitals = true;
    uint32_t n = 0;
    for (uint32_t i = start; i < length && !isSpace(text[i]) && text[i] != 0; ++i) {
      capitals = capitals && !(text[i] >= 'a' && text[i] <= 'z');
      if (n < sizeof written - 1) written[n++] = text[i];
    }
    written[n] = 0;
    for (uint32_t i = start; i < length && text[i] != '\n'; ++i)
      if (text[i] >= 'a' && text[i] <= 'z') text[i] = static_cast<char>(text[i] - 'a' + 'A');
    const Line l(text, length, start, file, number);
    // The format reads keywords in any letters; one not in capitals may be
    // a note that begins with a keyword's word, so the first is named.
    if (const char* keyword = capitals || caseNamed ? nullptr : keywordAt(text, length, at)) {
      caseNamed = true;
      l.say("\"%s\" is the keyword %s written in other letters; it is read as %s, as are the file's later keywords "
            "so written",
            written, keyword, keyword);
    }
    // Lines that act on the current system do nothing without one.
    auto hasSystem = [&](const char* keyword) {
      if (!system && !systemRefused) l.say("%s with no system before it does nothing; the line is passed over", keyword);
      return system != nullptr;
    };
    char name[HX_PE_GROUP_NAME];
    if (keywordIs(text, length, at, "GROUP")) {
      if (l.word("NAME", name, sizeof name)) hx_PE_groupSetName(group, name);
      float e = 0.0f;
      if (l.num("ENABLED", &e) && e > 0.0f) group->enabled = 1;
      l.unknownKeys("GROUP");
    } else if (keywordIs(text, length, at, "SUBGROUP")) {
      HxPeGroup* g = HX_PE_groupCreate(engine, group);
      if (g) {
        group = g;
        if (l.word("NAME", name, sizeof name)) hx_PE_groupSetName(group, name);
        float e = 0.0f;
        if (l.num("ENABLED", &e) && e > 0.0f) group->enabled = 1;
        l.unknownKeys("SUBGROUP");
      }
    } else if (keywordIs(text, length, at, "SUBGROUPEND")) {
      if (group->parent) group = group->parent;
      l.unknownKeys("SUBGROUPEND");
    } else if (keywordIs(text, length, at, "NEWSYSTEM")) {
      // Without a usable COUNT there is no capacity and no system; the
      // ADDPOP lines that follow have none to join.
      float count = 0.0f;
      system = nullptr;
      systemRefused = false;
      const int32_t counted = l.number("COUNT", &count);
      if (counted == 1 && count >= 0.0f && count < 2147483648.0f) l.moreAfter("COUNT", 1, &count);
      if ((counted == 0 || counted == 1) && count >= 0.0f && count < 2147483648.0f) {
        // Each step walks every slot, and a system's streams are taken
        // whole: past the ceiling they could not be had, and the system
        // would wait for them for ever.
        if (count > static_cast<float>(HX_PE_MAX_CAPACITY)) {
          l.say("COUNT:%.0f is cut to %u, the most particles a system holds", static_cast<double>(count),
                static_cast<unsigned>(HX_PE_MAX_CAPACITY));
          count = static_cast<float>(HX_PE_MAX_CAPACITY);
        }
        system = HX_PE_systemCreate(engine, group, static_cast<uint32_t>(count));
        if (system) {
          if (l.word("NAME", name, sizeof name)) hx_PE_systemSetName(system, name);
          l.num("WARMUP", &system->warmup);
          // Every warm-up step runs in the frame the system starts in: a huge
          // count would stall that frame for minutes.
          if (system->warmup > HX_PE_MAX_WARMUP) {
            l.say("WARMUP:%g is cut to %g steps", static_cast<double>(system->warmup),
                  static_cast<double>(HX_PE_MAX_WARMUP));
            system->warmup = HX_PE_MAX_WARMUP;
          }
          l.flagAbove0("ENABLED", &system->active);
          l.flagAbove0("MATRIX", &system->matrixFlag);
          l.position("POSITION", &system->link.local);
          l.unknownKeys("NEWSYSTEM");
        }
      } else if (counted == 2) {
        char value[kTokenMax + 1] = "";
        l.stringKey("COUNT", value, sizeof value);
        l.say("COUNT:%.64s is no number; NEWSYSTEM makes no system and the lines for it are passed over", value);
        systemRefused = true;
      } else {
        l.say("NEWSYSTEM without a COUNT from 0 to 2147483647 makes no system; the lines for it are passed over");
        systemRefused = true;
      }
    } else if (keywordIs(text, length, at, "SELFDESTRUCT")) {
      if (hasSystem("SELFDESTRUCT")) {
        system->selfDestruct = 1;
        l.num("TIME", &system->selfDestructTime);
        l.unknownKeys("SELFDESTRUCT");
      }
    } else if (keywordIs(text, length, at, "DUPLICATESYSTEM")) {
      if (hasSystem("DUPLICATESYSTEM")) {
        HxPeSystem* copy = HX_PE_systemDuplicate(engine, system);
        if (copy) {
          system = copy;
          if (l.word("NAME", name, sizeof name)) hx_PE_systemSetName(system, name);
          float e = 0.0f;
          if (l.num("ENABLED", &e) && e > 0.0f) system->active = 1;
          l.position("POSITION", &system->link.local);
          l.unknownKeys("DUPLICATESYSTEM");
        }
      }
    } else if (keywordIs(text, length, at, "GLOBAL")) {
      int32_t v, enabled;
      if (l.integer("STACK", &v)) {
        system = HX_PE_globalSystemCreate(engine, static_cast<uint32_t>(v));
        systemRefused = false;
      }
      if (l.integer("ENABLED", &enabled) && hasSystem("GLOBAL ENABLED")) system->active = enabled;
      l.unknownKeys("GLOBAL");
    } else if (keywordIs(text, length, at, "ADDPOP")) {
      if (hasSystem("ADDPOP")) parseOperator(l, system);
    } else {
      unknownKeyword(l, text, length, at, written, capitals);
    }
    while (at < length && text[at] != '\n') at++;
    while (at < length && isSpace(text[at])) at++;
  }
  return top;
}

HxPeGroup* HX_PE_fileParse(HxPeEngine* engine, const char* path) {
  if (const char* why = FILE_whyUnreadable(path, nullptr)) {
    FILE_reportNotLoaded("particle effect file", path, "%s", why);
    return nullptr;
  }
  const uint32_t size = FILE_getPathSize(path);
  char* text = static_cast<char*>(HX_alloc("HX_PE_fileParse buffer", size + 1, hx_PE_allocFlags()));
  if (!text) return nullptr;
  const int32_t got = FILE_readToBuffer(path, text, static_cast<int32_t>(size));
  HxPeGroup* top = nullptr;
  if (got > 0) {
    // A NUL byte ends its line's tokens, and a last line without its end may
    // have lost its parameters: either is named with its line.
    FILE_reportTextDamage("effect", path, text, static_cast<uint32_t>(got), "the rest of its line is passed over");
    const size_t mark = FILE_textMark(text, static_cast<size_t>(got));
    top = hx_PE_parseText(engine, text + mark, static_cast<uint32_t>(got - static_cast<int32_t>(mark)), path);
  }
  MEM_free(text);
  return top;
}
