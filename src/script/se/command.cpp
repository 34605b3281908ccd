/*
 * Keeps the table of named commands and runs them. Adding a command puts its name and letters in
 * the dictionary, appends a record and enters the lower-cased name in a hash, so a name leads to a
 * handle and a handle to the record. SE_callCommand makes the caller's SeCall current while the
 * command function runs; the function answers and reads its context through the small setters and
 * getters at the end. SE_commandInit has to come before commands are added or looked up.
 */
#include "script/se/command.h"

#include <cstring>
#include <strings.h>

#include "script/se/dictionary.h"
#include "script/se/pool.h"
#include "shell/core/debug.h"
#include "shell/core/hash.h"

namespace {

const int32_t kDefaultCount = 64;
const int32_t kDefaultGrowth = 64;
const int32_t kDefaultHashEntries = 128;

struct CommandState {
  // 1 between init and shutdown, else 0; a second init then frees the old table and hash first,
  // dropping every command added so far.
  uint32_t status;
  SeTable table;    // SeCommand records
  HashTable* hash;  // lower-cased name (dictionary text) -> handle
  SeCall* call;     // the call being run, null between calls
} g_cmd;

SeCommand* recordOf(int32_t handle) { return static_cast<SeCommand*>(se_tableRecord(&g_cmd.table, handle)); }

const char* lettersOf(const SeCommand* c) {
  const char* letters = SE_dictText(c->letters);
  return letters ? letters : "";
}

}  // namespace

void SE_commandInit(int32_t initialCount, int32_t growth, int32_t hashEntries) {
  if (g_cmd.status) SE_commandShutdown();
  std::memset(&g_cmd, 0, sizeof g_cmd);
  se_tableInit(&g_cmd.table, sizeof(SeCommand), initialCount > 0 ? initialCount : kDefaultCount,
               growth > 0 ? growth : kDefaultGrowth);
  g_cmd.hash = se_hashCreate(hashEntries > 0 ? hashEntries : kDefaultHashEntries);
  g_cmd.status = 1;
}

void SE_commandShutdown() {
  se_tableFree(&g_cmd.table);
  if (g_cmd.hash) HASH_destroy(g_cmd.hash);
  std::memset(&g_cmd, 0, sizeof g_cmd);
}

// Each letter counts 1 << i, or twice that for a float, so letter strings of different length or
// float pattern give different sums before the flags are added. "ESF" gives 7 for three letters
// plus 4 for the F at index 2: 11. Without letters the shape is 0, whatever the flags.
int32_t SE_callShape(const char* letters, uint32_t flags) {
  if (!letters || !letters[0]) return 0;
  int32_t n = static_cast<int32_t>(std::strlen(letters));
  int32_t shape = (1 << n) - 1;
  for (int32_t i = 0; i < n; ++i)
    if (letters[i] == 'F' || letters[i] == 'f') shape += 1 << i;
  return shape + static_cast<int32_t>(flags);
}

int32_t SE_addCommand(const char* name, const char* letters, SeCommandFunc func, uint32_t flags) {
  if (std::strlen(name) > SE_NAME_MAX)
    DEBUG_ABORT("SE FATAL: Command name '%s' is longer than %d characters\n", name, SE_NAME_MAX);
  if (!letters) letters = "";
  if (std::strlen(letters) > SE_MAX_ARGS)
    DEBUG_ABORT("SE FATAL: Command '%s' has more than %d argument letters (%s)\n", name, SE_MAX_ARGS, letters);

  int32_t nameOffset = SE_dictAdd(name, SE_DICT_LOWER);
  const char* key = SE_dictText(nameOffset);
  int32_t existing = se_hashFind(g_cmd.hash, key);
  if (existing >= 0) {
    const SeCommand* c = recordOf(existing);
    if (c->letterCount > 0 && strcasecmp(lettersOf(c), letters) != 0)
      DEBUG_ABORT("SE FATAL: Trying to add command '%s' again with different parameters (%s != %s)\n", key,
                  lettersOf(c), letters);
    // Adding a name again with the same function gives back the first handle and makes no second
    // record.
    if (c->func == func) return existing;
    DEBUG_ABORT("SE FATAL: Trying to add command '%s' again with different function address\n", key);
  }

  int32_t handle = se_tableAppend(&g_cmd.table);
  SeCommand* c = recordOf(handle);
  c->name = nameOffset;
  c->letterCount = static_cast<int32_t>(std::strlen(letters));
  c->letters = c->letterCount ? SE_dictAdd(letters, SE_DICT_UPPER) : -1;
  c->callShape = SE_callShape(SE_dictText(c->letters), flags);
  c->flags = flags;
  c->func = func;
  se_hashAdd(&g_cmd.hash, key, handle, "Command");
  return handle;
}

void SE_addCommands(const char* prefix, int32_t count, const SeCommandDef* rows) {
  size_t prefixLength = prefix ? std::strlen(prefix) : 0;
  for (int32_t i = 0; i < count; ++i) {
    size_t nameLength = std::strlen(rows[i].name);
    // Checked before copying, since the buffer holds SE_NAME_MAX characters and the terminator.
    if (prefixLength + nameLength > SE_NAME_MAX)
      DEBUG_ABORT("SE FATAL: Command name '%s%s' is longer than %d characters\n", prefix ? prefix : "",
                  rows[i].name, SE_NAME_MAX);
    char name[SE_NAME_MAX + 1];
    if (prefixLength) std::memcpy(name, prefix, prefixLength);
    std::memcpy(name + prefixLength, rows[i].name, nameLength + 1);
    SE_addCommand(name, rows[i].letters, rows[i].func, rows[i].flags);
  }
}

int32_t SE_findCommand(const char* name) {
  char lower[SE_NAME_MAX + 1];
  int i = 0;
  for (; name[i]; ++i) {
    // No command has a longer name, so the search can stop before the buffer overflows.
    if (i == SE_NAME_MAX) return -1;
    char c = name[i];
    lower[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  lower[i] = 0;
  return se_hashFind(g_cmd.hash, lower);
}

const SeCommand* SE_getCommand(int32_t handle) { return recordOf(handle); }

int32_t SE_callCommand(int32_t handle, const SeArg* args, int32_t count, SeCall* call) {
  const SeCommand* c = recordOf(handle);
  if (!c) DEBUG_ABORT("SE ERROR: Unknown command handle %d\n", handle);
  // Copied out because the command may itself add commands, and a growing table may move its
  // records.
  SeCommandFunc func = c->func;
  int32_t name = c->name;
  // Kept so that a command run from within another gives the outer one its call back.
  SeCall* outer = g_cmd.call;
  g_cmd.call = call;
  // A command that sets no result simply goes on to the next instruction.
  call->result = SE_RESULT_NEXT;
  func(args, count);
  g_cmd.call = outer;
  if (call->result < SE_RESULT_NEXT || call->result > SE_RESULT_JUMP)
    DEBUG_ABORT("SE ERROR: Unknown return value from command '%s'\n", SE_dictText(name));
  return call->result;
}

void SE_setResult(int32_t code) {
  if (g_cmd.call) g_cmd.call->result = code;
}

// Only stores the target; the jump also needs SE_RESULT_JUMP as the result. Between calls it does
// nothing.
void SE_setJumpTarget(int32_t offset) {
  if (g_cmd.call) g_cmd.call->jumpTarget = offset;
}

const char* SE_getArgTypes() { return g_cmd.call ? g_cmd.call->argTypes : nullptr; }

void* SE_getProcessScratch() { return g_cmd.call ? g_cmd.call->scratch : nullptr; }

void SE_setProcessGlobal() {
  if (g_cmd.call) g_cmd.call->makeGlobal = 1;
}

const char* SE_getCurrentEventName() { return g_cmd.call ? g_cmd.call->eventName : nullptr; }
