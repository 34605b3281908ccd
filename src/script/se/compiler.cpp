#include "script/se/compiler.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "script/se/command.h"
#include "script/se/dictionary.h"
#include "script/se/enumeration.h"
#include "script/se/pool.h"
#include "shell/core/debug.h"
#include "shell/file/file.h"

namespace {

// Longest enumeration or entry name in an enum#entry token.
const size_t kEnumNameMax = 127;
// Words of the longest instruction: a type-loose header and six records.
const int kMaxInstrWords = 4 + 2 * SE_MAX_ARGS;

struct CompilerState {
  int32_t dependencies[SE_MAX_DEPENDENCIES];
  int32_t dependencyCount;
  SeGlobalFinder findGlobal;
  uint16_t lines[SE_LINE_SLOTS];  // of the last compile, by code offset / 8
} g_comp;

// One compile in progress.
struct Compile {
  const char* eventName;
  SeEventDecl* decl;
  const char* paramTypes;  // declared letters, "" without parameters
  uint32_t* code;
  int32_t size;            // bytes written
  int32_t runEvent;        // handles of the commands that start events by name
  int32_t runEventWait;
  int32_t line;            // of the line being compiled, from 1
  int32_t labelLines[SE_MAX_LABELS];  // where each label is first written
  bool full;               // the code passed SE_CODE_BYTES at `line`
};

// Outcome of compiling one argument: taken, dropped (its line with it), or
// dropped and already named.
enum ArgResult { ARG_OK, ARG_DROP, ARG_DROP_NAMED };

// Why an argument was dropped, for the line that names it.
const size_t kWhySize = 320;  // room for two names of an enum#entry token

struct ArgOut {
  uint32_t kind;
  uint32_t value;
  char letter;  // actual letter
};

bool isSeparator(char c) { return c == ' ' || c == '\t' || c == '\r' || c == ','; }
bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isLineEnd(char c) { return c == '\n' || c == '\r' || c == 0; }

// Reads the line at *cursor into `line` (at most SE_MAX_LINE characters; the
// rest of a longer line is not read) and moves the cursor past its line end.
// Answers false at the end of the text.
bool readLine(const char** cursor, char* line) {
  const char* p = *cursor;
  if (!*p) return false;
  const char* start = p;
  while (!isLineEnd(*p)) ++p;
  size_t length = static_cast<size_t>(p - start);
  if (length > SE_MAX_LINE) length = SE_MAX_LINE;
  std::memcpy(line, start, length);
  line[length] = 0;
  if (p[0] == '\r' && p[1] == '\n')
    p += 2;
  else if (*p)
    ++p;
  *cursor = p;
  return true;
}

// Splits a line in place into at most SE_MAX_TOKENS tokens and returns how
// many stand before a comment.
int tokenize(char* line, char** tokens) {
  int n = 0;
  char* p = line;
  while (n < SE_MAX_TOKENS) {
    while (isSeparator(*p)) ++p;
    if (!*p) break;
    char* start;
    if (*p == '"' || *p == '\'') {
      char quote = *p++;
      start = p;
      while (*p && *p != quote) ++p;
    } else {
      start = p;
      while (*p && !isSeparator(*p)) ++p;
    }
    if (*p) *p++ = 0;
    tokens[n++] = start;
  }
  for (int i = 0; i < n; ++i) {
    const char* t = tokens[i];
    if ((t[0] == '-' && t[1] == '-') || (t[0] == '/' && t[1] == '/') || t[0] == ';') return i;
  }
  return n;
}

// A number literal: an optional sign, digits with at most one point, and an
// optional final f or F. *isFloat tells whether it has a point or the suffix.
bool isNumber(const char* t, bool* isFloat) {
  const char* p = t;
  if (*p == '+' || *p == '-') ++p;
  int digits = 0, points = 0;
  bool suffix = false;
  for (; *p; ++p) {
    if (*p >= '0' && *p <= '9') {
      ++digits;
    } else if (*p == '.') {
      if (++points > 1) return false;
    } else if ((*p == 'f' || *p == 'F') && p[1] == 0) {
      suffix = true;
    } else {
      return false;
    }
  }
  if (!digits) return false;
  *isFloat = points > 0 || suffix;
  return true;
}

// Text to integer as the runtime converts it: reading stops at the first
// character that is no digit, and the value saturates at the 32-bit range.
int32_t toInt(const char* t) {
  long long v = std::strtoll(t, nullptr, 10);
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

uint32_t floatBits(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

float toFloat(const char* t) {
  double d = std::strtod(t, nullptr);
  if (d > FLT_MAX) return HUGE_VALF;
  if (d < -FLT_MAX) return -HUGE_VALF;
  return static_cast<float>(d);
}

// Index of the declared parameter or label whose name is the token (any case),
// or -1.
int findName(const int32_t* names, int32_t count, const char* token) {
  if (std::strlen(token) > SE_NAME_MAX) return -1;
  int32_t offset = SE_dictFind(token, SE_DICT_LOWER);
  if (offset < 0) return -1;
  for (int32_t i = 0; i < count; ++i)
    if (names[i] == offset) return i;
  return -1;
}

// The label name of a label line's first token: the text before its first
// colon, cut into `name`. Answers false when the token is no label line or
// names nothing (colon first, or a name too long to be one).
bool isLabelLine(const char* first) { return std::strchr(first, ':') != nullptr; }

bool labelName(const char* first, char* name) {
  const char* colon = std::strchr(first, ':');
  size_t length = static_cast<size_t>(colon - first);
  if (length == 0 || length > SE_NAME_MAX) return false;
  std::memcpy(name, first, length);
  name[length] = 0;
  return true;
}

// What a command letter asks for, in words.
const char* letterWanted(char letter) {
  switch (letter) {
    case 'I': return "an integer";
    case 'F': return "a float";
    case 'S': return "a text";
    case 'E': return "an entity";
    case 'M': return "a matrix";
    case 'V': return "a vector";
    case 'U': return "a pointer";
    case 'L': return "a label";
    case 'G': return "a global";
    default: return "a value";
  }
}

// A parameter or global given for a command letter, by its type. `plainKind`
// and `entityKind` are the parameter kinds (3, 7) or the global kinds (8, 9).
ArgResult typedReferenceOf(char letter, char type, uint32_t plainKind, uint32_t entityKind, uint32_t value,
                           ArgOut* out) {
  out->value = value;
  out->letter = type;
  out->kind = plainKind;
  switch (letter) {
    case '?':
      return ARG_OK;
    case 'I':
    case 'F':
      return type == letter ? ARG_OK : ARG_DROP;
    case 'S':
      return (type == 'S' || type == 'U') ? ARG_OK : ARG_DROP;
    case 'U':
      return (type == 'E' || type == 'M' || type == 'U' || type == 'V') ? ARG_OK : ARG_DROP;
    case 'E':
      if (type == 'E') return ARG_OK;
      out->kind = entityKind;
      return type == 'S' ? ARG_OK : ARG_DROP;
    case 'M':
    case 'V':
      if (type == letter || type == 'U') return ARG_OK;
      out->kind = entityKind;
      return (type == 'E' || type == 'S') ? ARG_OK : ARG_DROP;
    case 'L':
    case 'G':
      // A label is written by its name, a global for G as global.<name>.
      return ARG_DROP;
    default:
      DEBUG_ABORT("Unknown parameter type '%c'\n", letter);
  }
}

ArgResult typedReference(char letter, char type, uint32_t plainKind, uint32_t entityKind, uint32_t value,
                         ArgOut* out, const char* what, char* why) {
  const ArgResult result = typedReferenceOf(letter, type, plainKind, entityKind, value, out);
  if (result == ARG_DROP)
    std::snprintf(why, kWhySize, "%s of type %c where %s is wanted", what, type ? type : '0', letterWanted(letter));
  return result;
}

// What an enum#entry token names.
enum EnumToken {
  ENUM_NOT,       // no such token (no # inside, or names too long)
  ENUM_ENTRY,     // an entry found: its value
  ENUM_NO_ENTRY,  // the enumeration is there, the entry is not
  ENUM_UNKNOWN,   // no enumeration of that name
};

// Looks an enum#entry token up; `enumName` (kEnumNameMax + 1 bytes) receives
// the enumeration's name.
EnumToken enumValue(const char* token, int32_t* value, char* enumName) {
  const char* hash = std::strchr(token, '#');
  if (!hash || hash == token || hash[1] == 0) return ENUM_NOT;
  size_t enumLength = static_cast<size_t>(hash - token);
  if (enumLength > kEnumNameMax || std::strlen(hash + 1) > kEnumNameMax) return ENUM_NOT;
  std::memcpy(enumName, token, enumLength);
  enumName[enumLength] = 0;
  if (SE_findEnumEntry(enumName, hash + 1, value)) return ENUM_ENTRY;
  return SE_hasEnum(enumName) ? ENUM_NO_ENTRY : ENUM_UNKNOWN;
}

bool wantsNumber(char letter) { return letter == 'I' || letter == 'F'; }

// Compiles one argument; one that is dropped says why in `why` (kWhySize),
// unless it was named here already.
ArgResult compileArg(Compile* c, char letter, const char* token, ArgOut* out, char* why) {
  // A parameter of the event.
  if (token[0] == '%') {
    int index = findName(c->decl->paramNames, c->decl->paramCount, token + 1);
    if (index < 0) {
      std::snprintf(why, kWhySize, "the event declares no parameter of that name");
      return ARG_DROP;
    }
    return typedReference(letter, c->paramTypes[index], SE_ARG_PARAM, SE_ARG_PARAM_ENTITY,
                          static_cast<uint32_t>(index), out, "a parameter", why);
  }
  // A scripted-event global.
  if (strncasecmp(token, "global.", 7) == 0) {
    const char* name = token + 7;
    std::snprintf(why, kWhySize, "no global of that name");
    if (!g_comp.findGlobal || std::strlen(name) > SE_NAME_MAX) return ARG_DROP;
    char lower[SE_NAME_MAX + 1];
    size_t i = 0;
    for (; name[i]; ++i) lower[i] = (name[i] >= 'A' && name[i] <= 'Z') ? static_cast<char>(name[i] + 32) : name[i];
    lower[i] = 0;
    int32_t type = 0;
    int32_t handle = g_comp.findGlobal(lower, &type);
    if (handle < 0) return ARG_DROP;
    if (letter == 'G') {
      out->kind = SE_ARG_GLOBAL_HANDLE;
      out->value = static_cast<uint32_t>(handle);
      out->letter = 'G';
      return ARG_OK;
    }
    return typedReference(letter, static_cast<char>(type), SE_ARG_GLOBAL, SE_ARG_GLOBAL_ENTITY,
                          static_cast<uint32_t>(handle), out, "a global", why);
  }
  // An entry of an enumeration. One the enumeration lacks (a misspelt entry)
  // is never read as 0 for a number: that would write a flag or a state
  // nobody asked for.
  int32_t entry = 0;
  char enumName[kEnumNameMax + 1];
  const EnumToken named = enumValue(token, &entry, enumName);
  if (named == ENUM_NO_ENTRY && (wantsNumber(letter) || letter == '?')) {
    std::snprintf(why, kWhySize, "the enumeration \"%s\" has no entry \"%s\"", enumName,
                  std::strchr(token, '#') + 1);
    return ARG_DROP;
  }
  if (named == ENUM_UNKNOWN && wantsNumber(letter)) {
    std::snprintf(why, kWhySize, "there is no enumeration \"%s\"", enumName);
    return ARG_DROP;
  }
  if (named == ENUM_ENTRY) {
    out->kind = SE_ARG_VALUE;
    switch (letter) {
      case 'I':
      case '?':
        out->value = static_cast<uint32_t>(entry);
        out->letter = 'I';
        return ARG_OK;
      case 'F':
        out->value = floatBits(static_cast<float>(entry));
        out->letter = 'F';
        return ARG_OK;
      default:
        std::snprintf(why, kWhySize, "an enumeration entry where %s is wanted", letterWanted(letter));
        return ARG_DROP;
    }
  }
  // An ordinary token.
  bool isFloat = false;
  bool number = isNumber(token, &isFloat);
  out->letter = letter;
  switch (letter) {
    case '?':
      if (number) {
        out->kind = SE_ARG_VALUE;
        out->letter = isFloat ? 'F' : 'I';
        out->value = isFloat ? floatBits(toFloat(token)) : static_cast<uint32_t>(toInt(token));
      } else {
        out->kind = SE_ARG_TEXT;
        out->letter = 'S';
        out->value = static_cast<uint32_t>(SE_dictAdd(token, SE_DICT_AS_GIVEN));
      }
      return ARG_OK;
    case 'I':
    case 'F':
      // A word is not read as 0: a wait would not wait, a state nobody asked
      // for would be set.
      if (!number) {
        std::snprintf(why, kWhySize, "a word where %s is wanted", letterWanted(letter));
        return ARG_DROP;
      }
      out->kind = SE_ARG_VALUE;
      out->value = letter == 'I' ? static_cast<uint32_t>(toInt(token)) : floatBits(toFloat(token));
      return ARG_OK;
    case 'S':
      out->kind = SE_ARG_TEXT;
      out->value = static_cast<uint32_t>(SE_dictAdd(token, SE_DICT_AS_GIVEN));
      return ARG_OK;
    case 'E':
    case 'M':
    case 'V':
      if (number) {
        std::snprintf(why, kWhySize, "a number where %s is wanted", letterWanted(letter));
        return ARG_DROP;
      }
      out->kind = SE_ARG_ENTITY_NAME;
      out->value = static_cast<uint32_t>(SE_dictAdd(token, SE_DICT_AS_GIVEN));
      return ARG_OK;
    case 'L': {
      int index = findName(c->decl->labelNames, c->decl->labelCount, token);
      if (index < 0) {
        // Without its record the instruction would be short, and the process
        // would read the next instruction's words as arguments.
        FILE_reportAtLine("SE ERROR", c->eventName, c->line, "unknown label \"%s\"; the line is passed over",
                          token);
        return ARG_DROP_NAMED;
      }
      out->kind = SE_ARG_LABEL;
      out->value = static_cast<uint32_t>(index);
      return ARG_OK;
    }
    case 'U':
      std::snprintf(why, kWhySize, "a pointer cannot be written in a script");
      return ARG_DROP;
    case 'G':
      std::snprintf(why, kWhySize, "a %s where a global is wanted (written global.<name>)", number ? "number" : "word");
      return ARG_DROP;
    default:
      DEBUG_ABORT("Unknown argument type '%c'\n", letter);
  }
}

// Appends words to the code, checking the room left first: code that would
// pass it marks the compile full at the current line and writes nothing.
void emit(Compile* c, const uint32_t* words, int count) {
  if (c->size + count * 4 > SE_CODE_BYTES) {
    c->full = true;
    return;
  }
  std::memcpy(reinterpret_cast<char*>(c->code) + c->size, words, count * sizeof(uint32_t));
  c->size += count * 4;
}

// Every instruction that names an event takes four words at least, so the
// code of one event never names more texts than the list holds.
static_assert(SE_MAX_DEPENDENCIES * 16 >= SE_CODE_BYTES, "the dependency list holds every name code can hold");

void addDependency(const ArgOut& first) {
  switch (first.kind) {
    case SE_ARG_TEXT: {
      // A text the event names again (70 lines starting one event) is one
      // dependency: the dictionary gives one offset per text.
      const int32_t text = static_cast<int32_t>(first.value);
      for (int32_t i = 0; i < g_comp.dependencyCount; ++i)
        if (g_comp.dependencies[i] == text) return;
      if (g_comp.dependencyCount >= SE_MAX_DEPENDENCIES)
        DEBUG_ABORT("SE ERROR: more than %d events started by name in one event's code\n", SE_MAX_DEPENDENCIES);
      g_comp.dependencies[g_comp.dependencyCount++] = text;
      return;
    }
    case SE_ARG_PARAM:
    case SE_ARG_GLOBAL:
      // Known only when the event runs: nothing to load in advance.
      return;
    default:
      DEBUG_ABORT("Unknown identifier type '%d'\n", static_cast<int>(first.kind));
  }
}

// Compiles one command line (`name` as written). A line that does not fit
// its command is dropped, and named: what it was to do silently never
// happens otherwise (a wave never switched on, a wait that does not wait).
void compileCommand(Compile* c, int32_t handle, const char* name, char** args, int count) {
  const SeCommand* command = SE_getCommand(handle);
  const char* letters = command->letterCount ? SE_dictText(command->letters) : "";
  int32_t letterCount = command->letterCount;
  uint32_t flags = command->flags;
  bool loose = std::strchr(letters, '?') != nullptr;
  int32_t required = letterCount;
  while (required > 0 && letters[required - 1] == '?') --required;
  if (count < required || count > letterCount) {
    char wanted[48];
    if (required == letterCount)
      std::snprintf(wanted, sizeof wanted, "%d argument%s", static_cast<int>(required), required == 1 ? "" : "s");
    else
      std::snprintf(wanted, sizeof wanted, "%d to %d arguments", static_cast<int>(required),
                    static_cast<int>(letterCount));
    FILE_reportAtLine("SE ERROR", c->eventName, c->line, "\"%s\" takes %s, %d given; the line is passed over", name,
                      wanted, count);
    return;
  }

  uint32_t words[kMaxInstrWords];
  int n = 0;
  words[n++] = loose ? SE_OP_CALL_LOOSE : SE_OP_CALL;
  words[n++] = static_cast<uint32_t>(handle);
  if (loose) n += 2;  // actual letters and call shape, filled below

  char actual[SE_MAX_ARGS + 1];
  ArgOut first = {};
  for (int i = 0; i < count; ++i) {
    ArgOut out = {};
    char why[kWhySize] = "";
    const ArgResult result = compileArg(c, letters[i], args[i], &out, why);
    if (result == ARG_DROP)
      FILE_reportAtLine("SE ERROR", c->eventName, c->line,
                        "argument %d \"%s\" of \"%s\": %s; the line is passed over", i + 1, args[i], name, why);
    if (result != ARG_OK) return;
    words[n++] = out.kind;
    words[n++] = out.value;
    actual[i] = out.letter;
    if (i == 0) first = out;
  }
  actual[count] = 0;
  if (loose) {
    words[2] = static_cast<uint32_t>(SE_dictAdd(actual, SE_DICT_AS_GIVEN));
    words[3] = static_cast<uint32_t>(SE_callShape(actual, flags));
  }
  emit(c, words, n);
  if (c->full) return;
  if (count > 0 && (handle == c->runEvent || handle == c->runEventWait)) addDependency(first);
}

// Type letter of a declaration's type text: any leading part of a type name,
// in any case, the names tried in order ("" gives int); 0 when none matches.
char declType(const char* type) {
  static const struct {
    const char* name;
    char letter;
  } kTypes[] = {{"int", 'I'},    {"float", 'F'},  {"pointer", 'U'}, {"string", 'S'},
                {"entity", 'E'}, {"matrix", 'M'}, {"vector", 'V'}};
  size_t length = std::strlen(type);
  for (const auto& t : kTypes)
    if (length <= std::strlen(t.name) && strncasecmp(type, t.name, length) == 0) return t.letter;
  return 0;
}

// Records the declarations of a parameter line (the text after "[PARAMS]").
void readParams(Compile* c, char* rest) {
  char letters[SE_MAX_PARAMS + 1];
  int32_t count = 0;
  char* p = rest;
  while (*p && count < SE_MAX_PARAMS) {
    while (isBlank(*p) || *p == ',' || *p == '\r') ++p;
    if (!*p) break;
    char* decl = p;
    while (*p && !isBlank(*p) && *p != ',' && *p != '\r') ++p;
    if (*p) *p++ = 0;
    char* colon = std::strchr(decl, ':');
    if (!colon || std::strchr(colon + 1, ':')) continue;  // not exactly two parts
    *colon = 0;
    char type = declType(colon + 1);
    if (!type || decl[0] == 0 || std::strlen(decl) > SE_NAME_MAX) continue;
    c->decl->paramNames[count] = SE_dictAdd(decl, SE_DICT_LOWER);
    letters[count++] = type;
  }
  letters[count] = 0;
  c->decl->paramCount = count;
  c->decl->paramTypes = count ? SE_dictAdd(letters, SE_DICT_UPPER) : -1;
}

// Finds the parameter line, records its declarations and returns where the
// body starts: after the parameter line, or the whole text without one.
const char* paramPass(Compile* c, const char* text) {
  char line[SE_MAX_LINE + 1];
  const char* cursor = text;
  while (readLine(&cursor, line)) {
    char* p = line;
    while (isBlank(*p)) ++p;
    if (strncasecmp(p, "[PARAMS", 7) != 0) continue;
    // The eighth character (normally "]") is skipped too, unless the line ends
    // right after the seventh.
    p += 7;
    if (*p) ++p;
    readParams(c, p);
    return cursor;
  }
  return text;
}

// `firstLine` is the number of the body's first line in the text. A label
// written twice is named at its second place: jumps go to the last place
// it is written, which the writer of the first seldom means.
void labelPass(Compile* c, const char* body, int32_t firstLine) {
  char line[SE_MAX_LINE + 1];
  char* tokens[SE_MAX_TOKENS];
  char name[SE_NAME_MAX + 1];
  SeEventDecl* d = c->decl;
  const char* cursor = body;
  for (int32_t number = firstLine; readLine(&cursor, line); ++number) {
    if (tokenize(line, tokens) == 0 || !labelName(tokens[0], name)) continue;
    const int index = findName(d->labelNames, d->labelCount, name);
    if (index >= 0) {
      FILE_reportAtLine("SE ERROR", c->eventName, number,
                        "the label \"%s\" is written again (first at line %d); jumps to it go to the last place "
                        "it is written",
                        name, static_cast<int>(c->labelLines[index]));
      continue;
    }
    if (d->labelCount == SE_MAX_LABELS) continue;
    c->labelLines[d->labelCount] = number;
    d->labelNames[d->labelCount++] = SE_dictAdd(name, SE_DICT_LOWER);
  }
}

// The number of the line (from 1) that starts at `at`, a line start of `text`.
int32_t lineAt(const char* text, const char* at) {
  char line[SE_MAX_LINE + 1];
  int32_t number = 1;
  for (const char* cursor = text; cursor < at && readLine(&cursor, line);) ++number;
  return number;
}

// `firstLine` is the number of the body's first line in the text.
void codePass(Compile* c, const char* body, int32_t firstLine) {
  char line[SE_MAX_LINE + 1];
  char* tokens[SE_MAX_TOKENS];
  char name[SE_NAME_MAX + 1];
  const char* cursor = body;
  for (int32_t number = firstLine; readLine(&cursor, line); ++number) {
    int count = tokenize(line, tokens);
    if (count == 0) continue;
    if (isLabelLine(tokens[0])) {
      if (!labelName(tokens[0], name)) continue;
      int index = findName(c->decl->labelNames, c->decl->labelCount, name);
      if (index >= 0) c->decl->labelOffsets[index] = c->size;
      continue;
    }
    int32_t handle = SE_findCommand(tokens[0]);
    if (handle >= 0) {
      const int32_t start = c->size;
      c->line = number;
      compileCommand(c, handle, tokens[0], tokens + 1, count - 1);
      if (c->full) return;
      // Every instruction is two words at least, so its offset / 8 is its own.
      if (c->size > start) g_comp.lines[start / 8] = static_cast<uint16_t>(number < 0xffff ? number : 0xffff);
    } else  // the line is passed over, and whatever it was to do with it
      FILE_reportAtLine("SE ERROR", c->eventName, number, "unknown command \"%s\"", tokens[0]);
  }
}

}  // namespace

void SE_compilerInit() {
  std::memset(&g_comp, 0, sizeof g_comp);
  SE_clearDependencies();
}

void SE_compilerShutdown() { SE_compilerInit(); }

void SE_setGlobalFinder(SeGlobalFinder finder) { g_comp.findGlobal = finder; }

int32_t SE_compile(const char* eventName, const char* text, SeEventDecl* decl, uint32_t* code) {
  std::memset(decl, 0, sizeof *decl);
  decl->paramTypes = -1;
  for (int32_t& n : decl->paramNames) n = -1;
  for (int32_t& n : decl->labelNames) n = -1;

  std::memset(g_comp.lines, 0, sizeof g_comp.lines);
  Compile c = {};
  c.eventName = eventName ? eventName : "";
  c.decl = decl;
  c.code = code;
  c.runEvent = SE_findCommand("runEvent");
  c.runEventWait = SE_findCommand("runEventWait");

  const char* body = paramPass(&c, text);
  c.paramTypes = decl->paramTypes >= 0 ? SE_dictText(decl->paramTypes) : "";
  const int32_t firstLine = lineAt(text, body);
  labelPass(&c, body, firstLine);
  codePass(&c, body, firstLine);
  if (c.full) {
    // Refused as a missing event is: the game goes on without it.
    FILE_reportNotLoaded("scripted event", c.eventName, "its code passes %d bytes at line %d", SE_CODE_BYTES,
                         static_cast<int>(c.line));
    return -1;
  }
  return c.size;
}

int32_t SE_compileFile(const char* path, SeEventDecl* decl, uint32_t* code) {
  if (const char* why = FILE_whyUnreadable(path, nullptr)) {
    // Callers go on without the event: whatever it was to do (an autosave, a
    // death) silently never happens unless the file is named here.
    FILE_reportNotLoaded("scripted event", path, "%s", why);
    return -1;
  }
  const uint32_t size = FILE_getPathSize(path);
  // The text is taken whole from the system's pool: a file the pool has no
  // room for is passed over like a missing one rather than ending the game.
  // Zero-filled, so the text ends with a terminating zero.
  char* text = size < UINT32_MAX ? static_cast<char*>(se_tryAlloc(size + 1)) : nullptr;
  if (!text) {
    FILE_reportNotLoaded("scripted event", path, "its %u bytes do not fit in %s", size, SE_POOL_NAME);
    return -1;
  }
  if (FILE_readToBuffer(path, text, static_cast<int32_t>(size)) != static_cast<int32_t>(size))
    DEBUG_ABORT("SE ERROR: Failed to load scripted event '%s'\n", path);
  // A file's text that holds a NUL byte, or that ends inside a line, was
  // most likely damaged or cut short: the compiler reads up to the NUL only,
  // and the last line may have lost its end. Either is said with the file
  // and the line; what can be compiled still is.
  FILE_reportTextDamage("SE ERROR", path, text, size, "nothing from there on is compiled");
  int32_t bytes = SE_compile(path, text + FILE_textMark(text, size), decl, code);
  se_free(text);
  return bytes;
}

const int32_t* SE_getDependencies() { return g_comp.dependencies; }

int32_t SE_getDependencyCount() { return g_comp.dependencyCount; }

const uint16_t* SE_getLines() { return g_comp.lines; }

void SE_clearDependencies() {
  for (int32_t& slot : g_comp.dependencies) slot = -1;
  g_comp.dependencyCount = 0;
}
