#include "enemy_tuning.h"

#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "env_writer.h"

namespace {

struct Field {
  const char* name;
  size_t offset;
  bool isInt;
};

#define ETF(S, M, I) {#M, offsetof(S, M), I}
const Field kLevelFields[] = {
    ETF(EnemyLevelRow, word0, true),           ETF(EnemyLevelRow, scale, false),
    ETF(EnemyLevelRow, health, false),         ETF(EnemyLevelRow, speedModifier, false),
    ETF(EnemyLevelRow, damageModifier, false), ETF(EnemyLevelRow, maxAttackWeight, false),
    ETF(EnemyLevelRow, minAttackWeight, false), ETF(EnemyLevelRow, maxAttackRange, false),
    ETF(EnemyLevelRow, minAttackRange, false), ETF(EnemyLevelRow, attackArcSpan, false),
    ETF(EnemyLevelRow, lurkRange, false),      ETF(EnemyLevelRow, lurkArcSpan, false),
    ETF(EnemyLevelRow, walkRange, false),      ETF(EnemyLevelRow, lockBreakOffset, false),
    ETF(EnemyLevelRow, minAttackDelay, false), ETF(EnemyLevelRow, maxAttackDelay, false),
    ETF(EnemyLevelRow, attackSpeedModifier, false), ETF(EnemyLevelRow, maxAlerts, true),
    ETF(EnemyLevelRow, alertRadius, false),    ETF(EnemyLevelRow, alertHeight, false),
    ETF(EnemyLevelRow, alertWaitTime, false),  ETF(EnemyLevelRow, walkSpeed, false),
    ETF(EnemyLevelRow, runSpeed, false),       ETF(EnemyLevelRow, lockSpeed, false),
    ETF(EnemyLevelRow, attentionDistance, false), ETF(EnemyLevelRow, lowHealth, false),
    ETF(EnemyLevelRow, separationModifier, false), ETF(EnemyLevelRow, drainModifier, false),
    ETF(EnemyLevelRow, reach, false)};
const Field kDefFields[] = {
    ETF(EnemyAttackDef, kind, true),           ETF(EnemyAttackDef, anim, true),
    ETF(EnemyAttackDef, roar, true),           ETF(EnemyAttackDef, rangeMin, false),
    ETF(EnemyAttackDef, rangeMax, false),      ETF(EnemyAttackDef, swingArc, false),
    ETF(EnemyAttackDef, speedModifier, false), ETF(EnemyAttackDef, predictTime, false),
    ETF(EnemyAttackDef, damageModifier, false), ETF(EnemyAttackDef, pushbackModifier, false),
    ETF(EnemyAttackDef, rotSpeed, false),      ETF(EnemyAttackDef, hitKind, true),
    ETF(EnemyAttackDef, word12, true)};
const Field kSeqFields[] = {
    ETF(EnemyAttackSequence, level, true),     ETF(EnemyAttackSequence, count, true),
    ETF(EnemyAttackSequence, swingArc, true),  ETF(EnemyAttackSequence, probability, false),
    ETF(EnemyAttackSequence, attack1, true),   ETF(EnemyAttackSequence, wait1, false),
    ETF(EnemyAttackSequence, attack2, true),   ETF(EnemyAttackSequence, wait2, false),
    ETF(EnemyAttackSequence, attack3, true),   ETF(EnemyAttackSequence, leadIn, false),
    ETF(EnemyAttackSequence, leadOut, false)};
const Field kReactionFields[] = {ETF(EnemyReactionRow, key, true), ETF(EnemyReactionRow, anim, true),
                                 ETF(EnemyReactionRow, weight, false), ETF(EnemyReactionRow, kind, true)};
const Field kTauntFields[] = {ETF(EnemyTauntRow, key, true), ETF(EnemyTauntRow, anim, true),
                              ETF(EnemyTauntRow, weight, false)};
const Field kKillFields[] = {ETF(EtuneKillNumbers, weaponKind, true), ETF(EtuneKillNumbers, magic, true),
                             ETF(EtuneKillNumbers, weight, false)};
const Field kGibFields[] = {
    ETF(EtuneGibNumbers, kind, true),          ETF(EtuneGibNumbers, scale, false),
    ETF(EtuneGibNumbers, speedMin, false),     ETF(EtuneGibNumbers, speedMax, false),
    ETF(EtuneGibNumbers, rateMin, false),      ETF(EtuneGibNumbers, rateMax, false),
    ETF(EtuneGibNumbers, spread, false),       ETF(EtuneGibNumbers, bounces, false),
    ETF(EtuneGibNumbers, count, true),         ETF(EtuneGibNumbers, evenlySpaced, true),
    ETF(EtuneGibNumbers, x, false),            ETF(EtuneGibNumbers, y, false),
    ETF(EtuneGibNumbers, z, false),            ETF(EtuneGibNumbers, ex, false),
    ETF(EtuneGibNumbers, ey, false),           ETF(EtuneGibNumbers, ez, false)};
#undef ETF

template <size_t N>
constexpr std::pair<const Field*, size_t> fieldsOf(const Field (&f)[N]) {
  return {f, N};
}

// One row's fields from "name=value" words; 0 with the error.
bool readFields(std::istringstream& words, const Field* fields, size_t count, void* row, std::string* error) {
  std::string word;
  while (words >> word) {
    const size_t eq = word.find('=');
    if (eq == std::string::npos || eq == 0 || eq + 1 == word.size()) {
      *error = "\"" + word + "\" is not field=value";
      return false;
    }
    const std::string name = word.substr(0, eq), value = word.substr(eq + 1);
    const Field* f = nullptr;
    for (size_t i = 0; i < count; ++i)
      if (name == fields[i].name) f = &fields[i];
    if (!f) {
      *error = "unknown field \"" + name + "\"";
      return false;
    }
    char* end = nullptr;
    errno = 0;
    char* at = static_cast<char*>(row) + f->offset;
    if (f->isInt) {
      const long v = std::strtol(value.c_str(), &end, 10);
      if (errno || *end || v < INT32_MIN || v > INT32_MAX) {
        *error = "field \"" + name + "\": \"" + value + "\" is not an integer";
        return false;
      }
      const int32_t i = static_cast<int32_t>(v);
      std::memcpy(at, &i, 4);
    } else {
      const float v = std::strtof(value.c_str(), &end);
      if (errno || *end || v != v) {
        *error = "field \"" + name + "\": \"" + value + "\" is not a number";
        return false;
      }
      std::memcpy(at, &v, 4);
    }
  }
  return true;
}

void writeFields(std::string* out, const char* kind, const Field* fields, size_t count, const void* row) {
  *out += kind;
  char buf[64];
  for (size_t i = 0; i < count; ++i) {
    const char* at = static_cast<const char*>(row) + fields[i].offset;
    if (fields[i].isInt) {
      int32_t v;
      std::memcpy(&v, at, 4);
      std::snprintf(buf, sizeof buf, " %s=%" PRId32, fields[i].name, v);
    } else {
      float v;
      std::memcpy(&v, at, 4);
      std::snprintf(buf, sizeof buf, " %s=%.9g", fields[i].name, static_cast<double>(v));
    }
    *out += buf;
  }
  *out += '\n';
}

// A float as a C++ literal ("1f" is not one: an integral value gets ".0").
std::string floatLiteral(float v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.9gf", static_cast<double>(v));
  if (!std::strpbrk(buf, ".eEn")) std::snprintf(buf, sizeof buf, "%.1ff", static_cast<double>(v));
  return buf;
}

// The words of a row: runs of non-blanks, a quoted stretch kept whole with
// its quotes; 0 when a quote is not closed.
bool splitWords(const std::string& text, std::vector<std::string>* words) {
  std::string word;
  bool quoted = false, any = false;
  for (char c : text) {
    if (c == '"') quoted = !quoted;
    if (!quoted && std::isspace(static_cast<unsigned char>(c))) {
      if (any) words->push_back(word);
      word.clear();
      any = false;
      continue;
    }
    word += c;
    any = true;
  }
  if (any) words->push_back(word);
  return !quoted;
}

// A row's named texts from its words (a quoted value without its quotes);
// the other words, the numbers, go to `numbers`. 0 with the error.
struct NamedText {
  const char* name;
  std::string* text;
};
bool readTexts(const std::string& rest, std::initializer_list<NamedText> texts, std::string* numbers,
               std::string* error) {
  std::vector<std::string> words;
  if (!splitWords(rest, &words)) {
    *error = "a quote not closed";
    return false;
  }
  for (const std::string& word : words) {
    const size_t eq = word.find('=');
    const std::string name = eq == std::string::npos ? word : word.substr(0, eq);
    std::string* text = nullptr;
    for (const NamedText& t : texts)
      if (name == t.name) text = t.text;
    if (!text) {
      *numbers += word + " ";
      continue;
    }
    std::string value = word.substr(eq + 1);
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    if (eq == std::string::npos || value.empty()) {
      *error = "field \"" + name + "\" is empty";
      return false;
    }
    // A name is written back between quotes, and the format has no way to
    // write a quote inside one: a text that holds one could not be read again.
    if (value.find('"') != std::string::npos) {
      *error = "field \"" + name + "\" holds a quote inside its text";
      return false;
    }
    *text = value;
  }
  return true;
}

// A gib row from its words: the names (model, link, link2), then the
// numbers; 0 with the error.
bool readGib(const std::string& rest, EtuneGib* gib, std::string* error) {
  std::string numbers;
  if (!readTexts(rest, {{"model", &gib->model}, {"link", &gib->link}, {"link2", &gib->link2}}, &numbers, error))
    return false;
  std::istringstream in(numbers);
  if (!readFields(in, kGibFields, std::size(kGibFields), &gib->n, error)) return false;
  const int32_t kind = gib->n.kind;
  if (kind < GIB_AT_POINT || kind > GIB_BETWEEN_LINKS) {
    *error = "gib kind " + std::to_string(kind) + " is not 0 to 3";
  } else if (gib->model.empty()) {
    *error = "a gib row without a model";
  } else if ((kind >= GIB_AT_LINK && gib->link.empty()) || (kind == GIB_BETWEEN_LINKS && gib->link2.empty())) {
    *error = "gib kind " + std::to_string(kind) + " without its links";
  } else if (gib->link.size() >= GIB_LINK_NAME || gib->link2.size() >= GIB_LINK_NAME) {
    *error = "a gib link name of " + std::to_string(GIB_LINK_NAME) + " characters or more";
  } else {
    return true;
  }
  return false;
}

// A killing-move row from its words: the path, then the numbers; 0 with
// the error.
bool readKillMove(const std::string& rest, EtuneKillMove* move, std::string* error) {
  std::string numbers;
  if (!readTexts(rest, {{"path", &move->path}}, &numbers, error)) return false;
  std::istringstream in(numbers);
  if (!readFields(in, kKillFields, std::size(kKillFields), &move->n, error)) return false;
  if (move->path.empty()) {
    *error = "a killing move without its scene's path";
  } else if (move->n.weaponKind < 1 || move->n.weaponKind > 3) {
    *error = "killing-move weapon kind " + std::to_string(move->n.weaponKind) + " is not 1 to 3";
  } else if (move->n.magic != 0 && move->n.magic != 1) {
    *error = "killing-move magic " + std::to_string(move->n.magic) + " is not 0 or 1";
  } else {
    return true;
  }
  return false;
}

// A gib row's text: its names, quoted, then every number.
void writeGib(std::string* out, const EtuneGib& gib) {
  std::string head = "gib model=\"" + gib.model + "\"";
  if (!gib.link.empty()) head += " link=\"" + gib.link + "\"";
  if (!gib.link2.empty()) head += " link2=\"" + gib.link2 + "\"";
  // Appended whole: a name may hold any byte the text held.
  *out += head;
  writeFields(out, "", kGibFields, std::size(kGibFields), &gib.n);
}

// The type's killing-move rows as C++: path, weapon kind, magic, weight.
void sourceKillMoves(std::string* out, const EtuneType& t) {
  if (t.killingMoves.empty()) return;
  *out += "const EnemyKillingMoveRow g_" + t.name + "KillingMoves[] = {\n";
  for (const EtuneKillMove& k : t.killingMoves)
    *out += "    {" + ENV_quoted(k.path) + ", " + std::to_string(k.n.weaponKind) + ", " + std::to_string(k.n.magic) +
            ", " + floatLiteral(k.n.weight) + "},\n";
  *out += "};\n";
}

// The type's gib rows as C++: each record's geometry of its kind, then the
// records pointing at them.
void sourceGibs(std::string* out, const EtuneType& t) {
  if (t.gibs.empty()) return;
  auto vec = [](float x, float y, float z) {
    return "{" + floatLiteral(x) + ", " + floatLiteral(y) + ", " + floatLiteral(z) + "}";
  };
  std::string records;
  for (size_t i = 0; i < t.gibs.size(); ++i) {
    const EtuneGib& g = t.gibs[i];
    const EtuneGibNumbers& n = g.n;
    const std::string name = "g_" + t.name + "Gib" + std::to_string(i);
    const std::string count = std::to_string(n.count) + ", " + std::to_string(n.evenlySpaced);
    switch (n.kind) {
      case GIB_AT_POINT:
        *out += "GibPoint " + name + " = {" + vec(n.x, n.y, n.z) + ", " + vec(n.ex, n.ey, n.ez) + "};\n";
        break;
      case GIB_ALONG_LINE:
        *out += "GibLine " + name + " = {" + vec(n.x, n.y, n.z) + ", " + vec(n.ex, n.ey, n.ez) + ", " + count + "};\n";
        break;
      case GIB_AT_LINK:
        *out += "GibLink " + name + " = {" + ENV_quoted(g.link) + ", {}};\n";
        break;
      default:
        *out += "GibLinks " + name + " = {" + ENV_quoted(g.link) + ", " + ENV_quoted(g.link2) + ", " + count +
                ", {}};\n";
        break;
    }
    records += "    {" + std::to_string(n.kind) + ", &" + name + ", " + ENV_quoted(g.model) + ", " +
               floatLiteral(n.scale) + ", " + floatLiteral(n.speedMin) + ", " + floatLiteral(n.speedMax) + ", " +
               floatLiteral(n.rateMin) + ", " + floatLiteral(n.rateMax) + ", " + floatLiteral(n.spread) + ", " +
               floatLiteral(n.bounces) + "},\n";
  }
  *out += "GibLaunchRecord g_" + t.name + "Gibs[] = {\n" + records + "};\n";
}

// A C++ initializer of one row: its words in order.
void sourceRow(std::string* out, const Field* fields, size_t count, const void* row) {
  *out += "    {";
  char buf[64];
  for (size_t i = 0; i < count; ++i) {
    const char* at = static_cast<const char*>(row) + fields[i].offset;
    if (fields[i].isInt) {
      int32_t v;
      std::memcpy(&v, at, 4);
      std::snprintf(buf, sizeof buf, "%s%" PRId32, i ? ", " : "", v);
    } else {
      float v;
      std::memcpy(&v, at, 4);
      std::snprintf(buf, sizeof buf, "%s%s", i ? ", " : "", floatLiteral(v).c_str());
    }
    *out += buf;
  }
  *out += "},\n";
}

template <typename Row>
void sourceArray(std::string* out, const char* type, const std::string& name, const std::vector<Row>& rows,
                 std::pair<const Field*, size_t> fields) {
  if (rows.empty()) return;
  *out += type + std::string(" g_") + name + "[] = {\n";
  for (const Row& r : rows) sourceRow(out, fields.first, fields.second, &r);
  *out += "};\n";
}

}  // namespace

EtuneType ETUNE_fromTuning(const char* name, const EnemyTypeTuning* t) {
  EtuneType e;
  e.name = name ? name : "";
  if (!t) return e;
  if (t->levels) e.levels.assign(t->levels, t->levels + t->levelCount);
  if (t->attackDefs) e.defs.assign(t->attackDefs, t->attackDefs + t->attackDefCount);
  if (t->sequences) e.sequences.assign(t->sequences, t->sequences + t->sequenceCount);
  if (t->reactions) e.reactions.assign(t->reactions, t->reactions + t->reactionCount);
  for (int32_t i = 0; t->killingMoves && i < t->killingMoveCount; ++i) {
    const EnemyKillingMoveRow& r = t->killingMoves[i];
    EtuneKillMove k;
    k.n = {r.weaponKind, r.magic, r.weight};
    k.path = r.path ? r.path : "";
    e.killingMoves.push_back(k);
  }
  if (t->taunts) e.taunts.assign(t->taunts, t->taunts + t->tauntCount);
  const GibLaunchRecord* gibs = static_cast<const GibLaunchRecord*>(t->gibs);
  for (int32_t i = 0; gibs && i < t->gibCount; ++i) {
    const GibLaunchRecord& r = gibs[i];
    EtuneGib g;
    g.n = {r.kind, r.scale, r.speedMin, r.speedMax, r.rateMin, r.rateMax, r.spread, r.bounces, 0, 0, 0, 0, 0, 0, 0, 0};
    g.model = r.model ? r.model : "";
    if (!r.geometry) continue;
    switch (r.kind) {
      case GIB_AT_POINT: {
        const GibPoint* p = static_cast<const GibPoint*>(r.geometry);
        g.n.x = p->position.x, g.n.y = p->position.y, g.n.z = p->position.z;
        g.n.ex = p->direction.x, g.n.ey = p->direction.y, g.n.ez = p->direction.z;
        break;
      }
      case GIB_ALONG_LINE: {
        const GibLine* l = static_cast<const GibLine*>(r.geometry);
        g.n.x = l->start.x, g.n.y = l->start.y, g.n.z = l->start.z;
        g.n.ex = l->end.x, g.n.ey = l->end.y, g.n.ez = l->end.z;
        g.n.count = l->count, g.n.evenlySpaced = l->evenlySpaced;
        break;
      }
      case GIB_AT_LINK:
        g.link = static_cast<const GibLink*>(r.geometry)->link;
        break;
      case GIB_BETWEEN_LINKS: {
        const GibLinks* l = static_cast<const GibLinks*>(r.geometry);
        g.link = l->first, g.link2 = l->second;
        g.n.count = l->count, g.n.evenlySpaced = l->evenlySpaced;
        break;
      }
      default:
        break;
    }
    e.gibs.push_back(g);
  }
  return e;
}

int ETUNE_parse(const std::string& text, std::vector<EtuneType>* out, std::string* error) {
  out->clear();
  std::istringstream lines(text);
  std::string line;
  int lineNo = 0;
  EtuneType* open = nullptr;
  auto fail = [&](const std::string& what) {
    *error = "line " + std::to_string(lineNo) + ": " + what;
    out->clear();
    return 0;
  };
  while (std::getline(lines, line)) {
    ++lineNo;
    const size_t hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    std::string kind;
    if (!(words >> kind)) continue;
    std::string why;
    if (kind == "type") {
      if (open) return fail("type \"" + open->name + "\" not ended");
      std::string name, extra;
      if (!(words >> name) || (words >> extra)) return fail("\"type\" takes one name");
      for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) return fail("type name \"" + name + "\" is not letters and digits");
      out->push_back(EtuneType());
      open = &out->back();
      open->name = name;
      continue;
    }
    if (!open) return fail("\"" + kind + "\" outside a type block");
    if (kind == "end") {
      std::string extra;
      if (words >> extra) return fail("\"end\" takes nothing");
      open = nullptr;
      continue;
    }
    bool ok = false;
    if (kind == "level") {
      open->levels.push_back(EnemyLevelRow());
      ok = readFields(words, kLevelFields, std::size(kLevelFields), &open->levels.back(), &why);
    } else if (kind == "def") {
      open->defs.push_back(EnemyAttackDef());
      ok = readFields(words, kDefFields, std::size(kDefFields), &open->defs.back(), &why);
    } else if (kind == "seq") {
      open->sequences.push_back(EnemyAttackSequence());
      ok = readFields(words, kSeqFields, std::size(kSeqFields), &open->sequences.back(), &why);
    } else if (kind == "reaction") {
      open->reactions.push_back(EnemyReactionRow());
      ok = readFields(words, kReactionFields, std::size(kReactionFields), &open->reactions.back(), &why);
    } else if (kind == "killmove") {
      open->killingMoves.push_back(EtuneKillMove());
      std::string rest;
      std::getline(words, rest);
      ok = readKillMove(rest, &open->killingMoves.back(), &why);
    } else if (kind == "taunt") {
      open->taunts.push_back(EnemyTauntRow());
      ok = readFields(words, kTauntFields, std::size(kTauntFields), &open->taunts.back(), &why);
    } else if (kind == "gib") {
      open->gibs.push_back(EtuneGib());
      std::string rest;
      std::getline(words, rest);
      ok = readGib(rest, &open->gibs.back(), &why);
    } else {
      why = "unknown row kind \"" + kind + "\"";
    }
    if (!ok) return fail(why);
  }
  if (open) return fail("type \"" + open->name + "\" not ended");
  return 1;
}

int ETUNE_sameGibs(const std::vector<EtuneGib>& a, const std::vector<EtuneGib>& b) {
  if (a.size() != b.size()) return 0;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::memcmp(&a[i].n, &b[i].n, sizeof a[i].n) != 0 || a[i].model != b[i].model || a[i].link != b[i].link ||
        a[i].link2 != b[i].link2)
      return 0;
  return 1;
}

int ETUNE_sameKillMoves(const std::vector<EtuneKillMove>& a, const std::vector<EtuneKillMove>& b) {
  if (a.size() != b.size()) return 0;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::memcmp(&a[i].n, &b[i].n, sizeof a[i].n) != 0 || a[i].path != b[i].path) return 0;
  return 1;
}

std::string ETUNE_write(const std::vector<EtuneType>& types) {
  std::string out;
  for (const EtuneType& t : types) {
    out += "type " + t.name + "\n";
    for (const EnemyLevelRow& r : t.levels) writeFields(&out, "level", kLevelFields, std::size(kLevelFields), &r);
    for (const EnemyAttackDef& r : t.defs) writeFields(&out, "def", kDefFields, std::size(kDefFields), &r);
    for (const EnemyAttackSequence& r : t.sequences) writeFields(&out, "seq", kSeqFields, std::size(kSeqFields), &r);
    for (const EnemyReactionRow& r : t.reactions)
      writeFields(&out, "reaction", kReactionFields, std::size(kReactionFields), &r);
    for (const EtuneKillMove& k : t.killingMoves) {
      out += "killmove path=\"" + k.path + "\"";
      writeFields(&out, "", kKillFields, std::size(kKillFields), &k.n);
    }
    for (const EnemyTauntRow& r : t.taunts) writeFields(&out, "taunt", kTauntFields, std::size(kTauntFields), &r);
    for (const EtuneGib& g : t.gibs) writeGib(&out, g);
    out += "end\n";
  }
  return out;
}

std::string ETUNE_source(const std::vector<EtuneType>& types) {
  std::string out =
      "// Made by enemytune from the texts of src/enemies/types/tuning/: do not edit.\n"
      "#include <strings.h>\n\n#include \"enemies/types/typetuning.h\"\n#include \"game/hooks/gibrows.h\"\n\n"
      "namespace {\n\n";
  for (const EtuneType& t : types) {
    sourceArray(&out, "EnemyLevelRow", t.name + "Levels", t.levels, fieldsOf(kLevelFields));
    sourceArray(&out, "EnemyAttackDef", t.name + "Defs", t.defs, fieldsOf(kDefFields));
    sourceArray(&out, "EnemyAttackSequence", t.name + "Seqs", t.sequences, fieldsOf(kSeqFields));
    sourceArray(&out, "const EnemyReactionRow", t.name + "Reactions", t.reactions, fieldsOf(kReactionFields));
    sourceKillMoves(&out, t);
    sourceArray(&out, "const EnemyTauntRow", t.name + "Taunts", t.taunts, fieldsOf(kTauntFields));
    sourceGibs(&out, t);
  }
  auto pair = [](const std::string& name, size_t n) {
    return n ? "g_" + name + ", " + std::to_string(n) : std::string("nullptr, 0");
  };
  out += "\nstruct Named {\n  const char* name;\n  EnemyTypeTuning tuning;\n};\n\nNamed g_tunings[] = {\n";
  for (const EtuneType& t : types) {
    out += "    {\"" + t.name + "\", {" + pair(t.name + "Levels", t.levels.size()) + ", " +
           pair(t.name + "Defs", t.defs.size()) + ", " + pair(t.name + "Seqs", t.sequences.size()) + ", " +
           pair(t.name + "Reactions", t.reactions.size()) + ", " +
           pair(t.name + "KillingMoves", t.killingMoves.size()) + ", " +
           pair(t.name + "Taunts", t.taunts.size()) + ", " + pair(t.name + "Gibs", t.gibs.size()) + "}},\n";
  }
  out += "};\n\n}  // namespace\n\n"
         "EnemyTypeTuning* ENEMY_compiledTuning(const char* shortName) {\n"
         "  if (!shortName) return nullptr;\n"
         "  for (Named& n : g_tunings)\n"
         "    if (strcasecmp(n.name, shortName) == 0) return &n.tuning;\n"
         "  return nullptr;\n}\n";
  return out;
}
