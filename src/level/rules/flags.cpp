#include "level/rules/flags.h"

#include <strings.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "game/hooks/hooks.h"
#include "level/rules/services.h"
#include "script/se/command.h"
#include "script/se/enumeration.h"
#include "script/se/event.h"
#include "shell/core/blocklist.h"
#include "shell/core/bytes.h"
#include "shell/core/debug.h"
#include "shell/core/hash.h"
#include "shell/core/memory.h"
#include "shell/file/file.h"
#include "world/save/save.h"

namespace {

struct FlagState {
  int32_t initialised;
  int32_t registered;
  int32_t closed;  // flag.createEnd has run: no more flags
  BLOCKLIST* pool;  // the records being created, until flag.createEnd
  int32_t count;
  FlagRecord* table;  // count records, from flag.createEnd on
  HashTable* byName;  // the table's index by name, any letter case (first of a name wins)
};
FlagState g_flags;

uint32_t floatBits(float f) { return std::bit_cast<uint32_t>(f); }
float bitsFloat(uint32_t b) { return std::bit_cast<float>(b); }

FlagRecord* findFlag(const char* name) {
  if (!name || !g_flags.table) return nullptr;
  if (g_flags.byName) {
    const HashEntry* e = HASH_findEntry(g_flags.byName, name);
    return e ? &g_flags.table[e->value] : nullptr;
  }
  for (int32_t i = 0; i < g_flags.count; ++i)
    if (strcasecmp(g_flags.table[i].name, name) == 0) return &g_flags.table[i];
  return nullptr;
}

// Each slip below is named with the event's file and line and the command
// is passed over: a flag left unset leaves the level's progress (an arena
// cleared, a door opened) never counted, and nothing says why otherwise.

// The flag the command's first argument indexes: none outside the table, and
// none before flag.createEnd has made it (named).
FlagRecord* flagArg(const char* command, const SeArg* args, int32_t count) {
  if (count < 1) return nullptr;
  const int32_t index = args[0].v.i;
  if (!g_flags.table) {
    SE_reportAtCommand("flag.%s: there is no flag %d: no flags are made before flag.createEnd; the command is "
                       "passed over", command, static_cast<int>(index));
    return nullptr;
  }
  if (index < 0 || index >= g_flags.count) {
    SE_reportAtCommand("flag.%s: there is no flag %d (the flags are 0 to %d); the command is passed over", command,
                       static_cast<int>(index), static_cast<int>(g_flags.count - 1));
    return nullptr;
  }
  return &g_flags.table[index];
}

// The value argument i in words, for the lines that name it.
void describeValue(const SeArg* args, int32_t count, int32_t i, char* out, size_t size) {
  if (i >= count) {
    std::snprintf(out, size, "no value");
    return;
  }
  const SeArg& a = args[i];
  switch (a.letter) {
    case 'I': std::snprintf(out, size, "the integer %d", static_cast<int>(a.v.i)); return;
    case 'F': std::snprintf(out, size, "the float %g", a.v.d); return;
    case 'S': std::snprintf(out, size, "the word \"%s\"", a.v.s ? a.v.s : ""); return;
    case 'L': std::snprintf(out, size, "a label"); return;
    case 'E': std::snprintf(out, size, "an entity"); return;
    case 'M': std::snprintf(out, size, "a matrix"); return;
    case 'V': std::snprintf(out, size, "a vector"); return;
    case 'U': std::snprintf(out, size, "a pointer"); return;
    case 'G': std::snprintf(out, size, "a global"); return;
    default: std::snprintf(out, size, "a value of type %c", static_cast<char>(a.letter ? a.letter : '0')); return;
  }
}

// The letter of argument i: 0 when it was not given, -1 for a letter other
// than F, I, L and S (no value a flag can hold: an entity, a vector, ...),
// which is named.
int32_t valueLetter(const char* command, const SeArg* args, int32_t count, int32_t i) {
  if (i >= count) return 0;
  const int32_t letter = args[i].letter;
  if (letter == 'F' || letter == 'I' || letter == 'L' || letter == 'S') return letter;
  char given[96];
  describeValue(args, count, i, given, sizeof given);
  SE_reportAtCommand("flag.%s: argument %d is %s where a number or a word is wanted; the command is passed over",
                     command, static_cast<int>(i + 1), given);
  return -1;
}

// "the bool flag "name"", by the flag's type.
void describeFlag(const FlagRecord* f, char* out, size_t size) {
  switch (f->type) {
    case FLAG_TYPE_BOOL: std::snprintf(out, size, "the bool flag \"%s\"", f->name); return;
    case FLAG_TYPE_INT: std::snprintf(out, size, "the int flag \"%s\"", f->name); return;
    case FLAG_TYPE_FLOAT: std::snprintf(out, size, "the float flag \"%s\"", f->name); return;
    default: std::snprintf(out, size, "the flag \"%s\" of type %d", f->name, static_cast<int>(f->type)); return;
  }
}

// Names a value the flag cannot take: `takes` says what it takes.
void reportValue(const char* command, const FlagRecord* f, const SeArg* args, int32_t count, const char* takes) {
  char flag[FLAG_NAME_CHARS + 48], given[96];
  describeFlag(f, flag, sizeof flag);
  if (count < 2) {
    SE_reportAtCommand("flag.%s: no value is given for %s; the command is passed over", command, flag);
    return;
  }
  describeValue(args, count, 1, given, sizeof given);
  SE_reportAtCommand("flag.%s: %s takes %s, not %s; the command is passed over", command, flag, takes, given);
}

void resetFlag(FlagRecord* f) {
  if (f->type == FLAG_TYPE_BOOL || f->type == FLAG_TYPE_INT || f->type == FLAG_TYPE_FLOAT) f->value = f->defaultValue;
}


// --- The commands ------------------------------------------------------------

void cmdCreateEnd(const SeArg*, int32_t) {
  if (g_flags.closed || !g_flags.pool) return;
  if (g_flags.count > 0) {
    g_flags.table = static_cast<FlagRecord*>(
        MEM_alloc(static_cast<uint32_t>(g_flags.count) * static_cast<uint32_t>(sizeof(FlagRecord)), MEM_ZERO_FILL));
    if (!g_flags.table) g_flags.count = 0;
  }
  const int32_t handle = SE_createEnum("flag", g_flags.count);
  for (int32_t i = 0; i < g_flags.count; ++i) {
    const FlagRecord* r = static_cast<const FlagRecord*>(BLOCKLIST_getUsed(g_flags.pool, i));
    if (!r) break;
    g_flags.table[i] = *r;
    SE_addEnumEntry(handle, r->name, i);
    resetFlag(&g_flags.table[i]);
  }
  BLOCKLIST_destroy(g_flags.pool);
  g_flags.pool = nullptr;
  g_flags.closed = 1;
  // Names are looked up by every query and by each entry of a restored
  // packet: an index keeps that from walking the whole table each time. A
  // table that cannot be made leaves the walk, which gives the same flags.
  if (g_flags.count > 0) {
    g_flags.byName = HASH_createFlags(g_flags.count, HASH_CASE_INSENSITIVE);
    for (int32_t i = 0; g_flags.byName && i < g_flags.count; ++i) {
      const int result = HASH_addEntry(g_flags.byName, g_flags.table[i].name, static_cast<uintptr_t>(i));
      if (result != HASH_OK && result != HASH_EXISTS) {
        HASH_destroy(g_flags.byName);
        g_flags.byName = nullptr;
      }
    }
  }
}

void cmdCreate(const SeArg* args, int32_t count) {
  const char* name = count > 0 && args[0].v.s ? args[0].v.s : "";
  const int32_t letter = valueLetter("create", args, count, 2);
  if (letter < 0) return;
  if (count < 4 || args[3].letter != 'I') {
    SE_reportAtCommand("flag.create: the flag \"%s\" is given no integer as its fourth argument; it is not made", name);
    return;
  }
  // Made later, the flag would be in no table and no enumeration: every
  // event that uses it is passed over by name. Named in the flag commands'
  // own error words ("SE FLAG ERROR"), with the event's place; the event
  // goes on.
  if (g_flags.closed) {
    char text[512];
    std::snprintf(text, sizeof text,
                  "flag.create: You can only create flags via flags.se (tried creating '%s'); it is not made, and the "
                  "event goes on",
                  name);
    const char* file = nullptr;
    int32_t line = 0;
    if (SE_getCommandPlace(&file, &line))
      FILE_reportAtLine("SE FLAG ERROR", file, line, "%s", text);
    else
      DEBUG_output("SE FLAG ERROR: %s", text);
    return;
  }
  if (!g_flags.pool) return;
  if (std::strlen(name) >= FLAG_NAME_CHARS) {
    SE_reportAtCommand("flag.create: the flag name \"%s\" has %d letters, %d at most; it is not made", name,
                       static_cast<int>(std::strlen(name)), FLAG_NAME_CHARS - 1);
    return;
  }
  uint32_t value = 0;
  switch (letter) {
    case 'F':
      value = floatBits(static_cast<float>(args[2].v.d));
      break;
    case 'I':
    case 'L':
      value = static_cast<uint32_t>(args[2].v.i);
      break;
    case 'S':
      // A text is no flag value.
      SE_reportAtCommand("flag.create: the flag \"%s\" is given the text \"%s\" as its default; 0 is taken", name,
                         args[2].v.s ? args[2].v.s : "");
      break;
  }
  FlagRecord* r = static_cast<FlagRecord*>(BLOCKLIST_alloc(g_flags.pool));
  if (!r) return;
  r->type = args[1].v.i;
  r->defaultValue = value;
  std::memset(r->name, 0, sizeof r->name);
  std::memcpy(r->name, name, std::strlen(name));
  r->value = 0;
  g_flags.count++;
}

void cmdSet(const SeArg* args, int32_t count) {
  FlagRecord* f = flagArg("set", args, count);
  if (!f) return;
  const int32_t letter = valueLetter("set", args, count, 1);
  if (letter < 0) return;
  const SeArg& v = args[1];
  switch (f->type) {
    case FLAG_TYPE_BOOL:
      if (letter == 'I') {
        f->value = v.v.i != 0;
        return;
      }
      if (letter == 'S' && v.v.s && strcasecmp(v.v.s, "TRUE") == 0) {
        f->value = 1;
        return;
      }
      if (letter == 'S' && v.v.s && strcasecmp(v.v.s, "FALSE") == 0) {
        f->value = 0;
        return;
      }
      reportValue("set", f, args, count, "an integer or the word TRUE or FALSE");
      return;
    case FLAG_TYPE_INT:
      if (letter == 'I') {
        f->value = static_cast<uint32_t>(v.v.i);
        return;
      }
      reportValue("set", f, args, count, "an integer");
      return;
    case FLAG_TYPE_FLOAT:
      if (letter == 'I' || letter == 'F') {
        f->value = floatBits(letter == 'I' ? static_cast<float>(v.v.i) : static_cast<float>(v.v.d));
        return;
      }
      reportValue("set", f, args, count, "a number");
      return;
    default:
      reportValue("set", f, args, count, "no value");
      return;
  }
}

// flag.add (sign 1) and flag.sub (sign -1).
void addSigned(const char* command, const SeArg* args, int32_t count, int32_t sign) {
  FlagRecord* f = flagArg(command, args, count);
  if (!f) return;
  const int32_t letter = valueLetter(command, args, count, 1);
  if (letter < 0) return;
  const SeArg& v = args[1];
  if (f->type == FLAG_TYPE_INT && letter == 'I') {
    // A count past the ends of the flag's range would wrap to the other end
    // (a count of kills turned negative): it is held at the end and named.
    const int64_t was = static_cast<int32_t>(f->value);
    const int64_t sum = was + static_cast<int64_t>(sign) * static_cast<int64_t>(v.v.i);
    const int64_t held = std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX);
    if (held != sum)
      SE_reportAtCommand("flag.%s: the int flag \"%s\" would pass %lld (%lld %c %lld); it is held at %lld", command,
                         f->name, static_cast<long long>(held), static_cast<long long>(was), sign > 0 ? '+' : '-',
                         static_cast<long long>(v.v.i), static_cast<long long>(held));
    f->value = static_cast<uint32_t>(static_cast<int32_t>(held));
  } else if (f->type == FLAG_TYPE_FLOAT && (letter == 'I' || letter == 'F')) {
    const float n = letter == 'I' ? static_cast<float>(v.v.i) : static_cast<float>(v.v.d);
    f->value = floatBits(bitsFloat(f->value) + static_cast<float>(sign) * n);
  } else if (f->type == FLAG_TYPE_BOOL) {
    SE_reportAtCommand("flag.%s: the bool flag \"%s\" is not counted (set it with flag.set); the command is passed "
                       "over", command, f->name);
  } else {
    reportValue(command, f, args, count,
                f->type == FLAG_TYPE_INT ? "an integer" : f->type == FLAG_TYPE_FLOAT ? "a number" : "no value");
  }
}
void cmdAdd(const SeArg* args, int32_t count) { addSigned("add", args, count, 1); }
void cmdSub(const SeArg* args, int32_t count) { addSigned("sub", args, count, -1); }

enum Compare { kEq, kNe, kLt, kLe, kGt, kGe };

template <typename T>
bool holds(Compare c, T value, T given) {
  switch (c) {
    case kEq:
      return value == given;
    case kNe:
      return !(value == given);
    case kLt:
      return value < given;
    case kLe:
      return value <= given;
    case kGt:
      return value > given;
    case kGe:
      return value >= given;
  }
  return false;
}

// The first of the family's three names, for the lines that name a slip.
const char* compareName(Compare c) {
  static const char* const kNames[] = {"ifEqual",     "ifNotEqual",    "ifLessThan",
                                       "ifLessThanOrEqual", "ifGreaterThan", "ifGreaterThanOrEqual"};
  return kNames[c];
}

// The comparison families: an int or float flag against an integer, jumping
// to the label when the comparison holds. A bool flag, or a value other than
// an integer, never holds: named.
template <Compare C>
void cmdCompare(const SeArg* args, int32_t count) {
  const char* command = compareName(C);
  FlagRecord* f = flagArg(command, args, count);
  if (!f) return;
  const int32_t letter = valueLetter(command, args, count, 1);
  if (letter < 0 || count < 3 || args[2].letter != 'L') return;
  if (f->type == FLAG_TYPE_BOOL) {
    SE_reportAtCommand("flag.%s: the bool flag \"%s\" is never compared (test it with flag.ifTrue or flag.ifFalse); "
                       "the command is passed over", command, f->name);
    return;
  }
  if (f->type != FLAG_TYPE_INT && f->type != FLAG_TYPE_FLOAT) {
    reportValue(command, f, args, count, "no value");
    return;
  }
  if (letter != 'I') {
    reportValue(command, f, args, count, "an integer to be compared with");
    return;
  }
  const int32_t given = args[1].v.i;
  bool yes = false;
  if (f->type == FLAG_TYPE_INT) yes = holds(C, static_cast<int32_t>(f->value), given);
  if (f->type == FLAG_TYPE_FLOAT) yes = holds(C, bitsFloat(f->value), static_cast<float>(given));
  if (yes) RULES_seJump(args[2]);
}

// flag.ifTrue (on 1) and flag.ifFalse (on 0): bool flags only; another
// flag never jumps, named.
void ifBool(const char* command, const SeArg* args, int32_t count, bool on) {
  FlagRecord* f = flagArg(command, args, count);
  if (!f || count < 2) return;
  if (f->type != FLAG_TYPE_BOOL) {
    char flag[FLAG_NAME_CHARS + 48];
    describeFlag(f, flag, sizeof flag);
    SE_reportAtCommand("flag.%s: %s is no bool flag (compare it with flag.ifEqual and its kin); the command is "
                       "passed over", command, flag);
    return;
  }
  if ((f->value != 0) == on) RULES_seJump(args[1]);
}
void cmdIfTrue(const SeArg* args, int32_t count) { ifBool("ifTrue", args, count, true); }
void cmdIfFalse(const SeArg* args, int32_t count) { ifBool("ifFalse", args, count, false); }

// The debug output of this build is empty.
void cmdPrint(const SeArg*, int32_t) {}

struct EnumRow {
  const char* name;
  int32_t value;
};
const EnumRow kFlagTypes[] = {{"bool", FLAG_TYPE_BOOL}, {"int", FLAG_TYPE_INT}, {"float", FLAG_TYPE_FLOAT}};

}  // namespace

const SeCommandDef FLAG_commands[FLAG_COMMAND_COUNT] = {
    {"createEnd", "", cmdCreateEnd, 0},
    {"create", "SI?I", cmdCreate, SE_TYPE_LOOSE},
    {"set", "I?", cmdSet, SE_TYPE_LOOSE},
    {"add", "I?", cmdAdd, SE_TYPE_LOOSE},
    {"sub", "I?", cmdSub, SE_TYPE_LOOSE},
    {"ifEqual", "I?L", cmdCompare<kEq>, SE_TYPE_LOOSE},
    {"if.=", "I?L", cmdCompare<kEq>, SE_TYPE_LOOSE},
    {"ifeq", "I?L", cmdCompare<kEq>, SE_TYPE_LOOSE},
    {"ifNotEqual", "I?L", cmdCompare<kNe>, SE_TYPE_LOOSE},
    {"if.!=", "I?L", cmdCompare<kNe>, SE_TYPE_LOOSE},
    {"ifne", "I?L", cmdCompare<kNe>, SE_TYPE_LOOSE},
    {"ifLessThan", "I?L", cmdCompare<kLt>, SE_TYPE_LOOSE},
    {"if.<", "I?L", cmdCompare<kLt>, SE_TYPE_LOOSE},
    {"iflt", "I?L", cmdCompare<kLt>, SE_TYPE_LOOSE},
    {"ifLessThanOrEqual", "I?L", cmdCompare<kLe>, SE_TYPE_LOOSE},
    {"if.<=", "I?L", cmdCompare<kLe>, SE_TYPE_LOOSE},
    {"ifle", "I?L", cmdCompare<kLe>, SE_TYPE_LOOSE},
    {"ifGreaterThan", "I?L", cmdCompare<kGt>, SE_TYPE_LOOSE},
    {"if.>", "I?L", cmdCompare<kGt>, SE_TYPE_LOOSE},
    {"ifgt", "I?L", cmdCompare<kGt>, SE_TYPE_LOOSE},
    {"ifGreaterThanOrEqual", "I?L", cmdCompare<kGe>, SE_TYPE_LOOSE},
    {"if.>=", "I?L", cmdCompare<kGe>, SE_TYPE_LOOSE},
    {"ifge", "I?L", cmdCompare<kGe>, SE_TYPE_LOOSE},
    {"ifTrue", "IL", cmdIfTrue, 0},
    {"ifFalse", "IL", cmdIfFalse, 0},
    {"print", "I", cmdPrint, 0},
    {"printAll", "", cmdPrint, 0},
};

void FLAG_create() {
  FLAG_clear();
  g_flags.pool = BLOCKLIST_createNamed(nullptr, 64, sizeof(FlagRecord), 0, 8, 0, "IV_FLAG_DATA");
  g_flags.initialised = 1;
}

void FLAG_registerCommands() {
  if (g_flags.registered) return;
  SE_addCommands("flag.", FLAG_COMMAND_COUNT, FLAG_commands);
  const int32_t handle = SE_createEnum("flagType", 3);
  for (const EnumRow& row : kFlagTypes) SE_addEnumEntry(handle, row.name, row.value);
  g_flags.registered = 1;
}

void FLAG_shutdown() {
  if (g_flags.pool) BLOCKLIST_destroy(g_flags.pool);
  g_flags.pool = nullptr;
  g_flags.registered = 0;
}

void FLAG_clear() {
  if (g_flags.pool) BLOCKLIST_destroy(g_flags.pool);
  if (g_flags.table) MEM_free(g_flags.table);
  if (g_flags.byName) HASH_destroy(g_flags.byName);
  g_flags = FlagState();
}

int32_t FLAG_getValue(const char* name) {
  const FlagRecord* f = findFlag(name);
  return f ? static_cast<int32_t>(f->value) : 0;
}

void FLAG_setBool(const char* name, int32_t on) {
  if (FlagRecord* f = findFlag(name)) f->value = on != 0;
}

void FLAG_resetAll() {
  for (int32_t i = 0; g_flags.table && i < g_flags.count; ++i) resetFlag(&g_flags.table[i]);
}

int32_t FLAG_count() { return g_flags.table ? g_flags.count : 0; }

const FlagRecord* FLAG_get(int32_t index) {
  if (!g_flags.table || index < 0 || index >= g_flags.count) return nullptr;
  return &g_flags.table[index];
}

// --- The FLAG packet ---------------------------------------------------------

namespace {

enum { kEntryHead = 9 };

uint32_t entrySize(uint32_t nameLength) { return (kEntryHead + nameLength + 3u) & ~3u; }

}  // namespace

int FLAG_packetWrite(SavePacketRecord* packet) {
  const int32_t n = FLAG_count();
  uint32_t size = 4;
  for (int32_t i = 0; i < n; ++i) size += entrySize(static_cast<uint32_t>(std::strlen(g_flags.table[i].name)));
  uint8_t* data = static_cast<uint8_t*>(MEM_alloc(size, MEM_ZERO_FILL));
  if (!data) return 0;
  BYTES_putU32(data, static_cast<uint32_t>(n));
  uint32_t at = 4;
  for (int32_t i = 0; i < n; ++i) {
    const FlagRecord& f = g_flags.table[i];
    const uint32_t length = static_cast<uint32_t>(std::strlen(f.name));
    BYTES_putU32(data + at, static_cast<uint32_t>(f.type));
    BYTES_putU32(data + at + 4, f.value);
    data[at + 8] = static_cast<uint8_t>(length);
    std::memcpy(data + at + kEntryHead, f.name, length);
    at += entrySize(length);
  }
  packet->data = data;
  packet->size = size;
  packet->freeData = 1;
  packet->valueA = 1;
  packet->valueB = 0;
  return 1;
}

int FLAG_packetRead(SaveRestoreRecord* packet) {
  const uint8_t* data = static_cast<const uint8_t*>(packet->data);
  const uint32_t size = data ? packet->size : 0;
  // Every entry must lie inside the packet before any is applied: a packet
  // cut short or with a lying count or name length changes nothing.
  bool whole = size >= 4;
  const uint32_t n = whole ? BYTES_getU32(data) : 0;
  uint32_t at = 4;
  for (uint32_t i = 0; whole && i < n; ++i) {
    if (size - at < kEntryHead || size - at - kEntryHead < data[at + 8]) {
      whole = false;
      break;
    }
    at += entrySize(data[at + 8]);
    if (at > size) at = size;
  }
  if (!whole) {
    DEBUG_output("save \"%s\": the flag packet's entries run past its end (%u bytes); the flags keep their values",
                 SAVE_loadedSlotName(), size);
  } else {
    at = 4;
    for (uint32_t i = 0; i < n; ++i) {
      const uint32_t length = data[at + 8];
      char name[256];
      std::memcpy(name, data + at + kEntryHead, length);
      name[length] = 0;
      if (FlagRecord* f = findFlag(name)) f->value = BYTES_getU32(data + at + 4);
      at += entrySize(length);
      if (at > size) at = size;
    }
    g_gameHooks.enemies.ENEMY_calcDifficulty();
  }
  return SAVE_STATE_DONE;
}
