// Environment path variables: a small table of named texts that file paths
// refer to as $(NAME). Names are kept in capitals, so they match without
// regard to case; values are kept as given.
#pragma once
#include <cstdint>

struct HashTable;
struct HashEntry;
struct CritSection;

// Result codes.
enum {
  ENV_OK = 0,
  ENVERROR_UNKNOWN = 1,             // the hash table refused the entry for another reason
  ENVERROR_ALREADY_EXISTS = 2,      // the name exists and could not be replaced
  ENVERROR_TABLE_FULL = 3,          // 50 variables exist, or no room is left
  ENVERROR_VALUE_TOO_LONG = 4,      // a value of 128 characters or more
  ENVERROR_VAR_NAME_TOO_LONG = 5,   // a name of 32 characters or more
  ENVERROR_VAR_NAME_ZERO = 6,       // an empty name
  ENVERROR_CANT_FIND_VAR = 7,       // no such variable, or the table is not open
};

enum {
  ENV_MAX_VARS = 50,
  ENV_NAME_SIZE = 32,    // a name and its terminator
  ENV_VALUE_SIZE = 128,  // a value and its terminator
  ENV_PATH_SIZE = 260,   // an expanded path and its terminator
};

struct EnvTable {
  uint32_t flags;  // bit 0 configured, bit 1 opened
  int32_t maxVars;
  int32_t nameSize;
  int32_t valueSize;
  int32_t count;
  HashTable* hash;    // key: a slot's name; value: the slot's index
  char* strings;      // maxVars slots: the name, then the value
  uint32_t stringsSize;
  CritSection* lock;  // queries come from worker threads too
};

void ENV_init();
void ENV_open();
void ENV_close();
int ENV_set(const char* name, const char* value);
int ENV_remove(const char* name);
// The value, owned by the table and valid until the variable is replaced or
// removed; null when there is no such variable.
const char* ENV_get(const char* name);
// Iterates the variables in the hash table's slot order: null starts; answers
// the next entry and fills the name (in capitals) and the value, or null at the end.
HashEntry* ENV_next(HashEntry* iterator, const char** name, const char** value);

// One pass of variable replacement from `in` into `out` (ENV_PATH_SIZE
// bytes): each $(NAME) becomes the variable's value, or nothing when the name
// is unknown. Answers 1 when the pass met a "$(" marker, 0 otherwise and for
// a marker without its ")". The output holds at most 259 characters.
int ENV_expand(const char* in, char* out);
// The same pass; *overflow becomes 1 when text or a value had to be left out
// for want of room, so that a caller can refuse a cut path.
int env_expandPass(const char* in, char* out, int* overflow);
