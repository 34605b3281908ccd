/*
 * Keeps the registry of entity classes: a block list holds the class records, a hash table finds
 * them by name, and a chain of copied texts holds strings that must outlive their source. All of
 * it hangs from g_reg, which ENTITY_createClassList has to fill before a class can be made. A new
 * class copies its base's data once and keeps a pointer to the base; entity_runChain later follows
 * those pointers to run callbacks.
 */
#include "world/entity/entityclass.h"

#include <cstring>

#include "script/core/script.h"
#include "shell/core/blocklist.h"
#include "shell/core/debug.h"
#include "shell/core/hash.h"
#include "shell/core/memory.h"
#include "world/entity/entity.h"

namespace {

// A name copied for the registry: texts that come from scripts do not live
// as long as the classes that keep them.
struct KeptText {
  KeptText* next;
  char text[1];
};

struct ClassRegistry {
  BLOCKLIST* classes;
  HashTable* names;
  uint32_t nextId;
  KeptText* texts;
};

ClassRegistry g_reg = {nullptr, nullptr, ENTITY_FIRST_CLASS_ID, nullptr};

// When the table reports HASH_FULL, it is resized and the add is tried once more. If the resize
// fails, the old table stays in use and HASH_FULL is returned.
int addName(const char* name, EntityClassDef* cls) {
  int r = HASH_addEntry(g_reg.names, name, reinterpret_cast<uintptr_t>(cls));
  if (r != HASH_FULL) return r;
  HashTable* larger = HASH_resize(g_reg.names, g_reg.names->count * 2);
  if (!larger) return r;
  g_reg.names = larger;
  return HASH_addEntry(g_reg.names, name, reinterpret_cast<uintptr_t>(cls));
}

}  // namespace

int ENTITY_createClassList(int32_t capacity) {
  // A second call succeeds without looking at its capacity, since the existing registry is kept.
  if (g_reg.classes) return 1;
  if (capacity <= 0) return 0;
  // Bit 31 of a class's flags, set at creation, is its in-use mark.
  g_reg.classes = BLOCKLIST_createNamed(nullptr, static_cast<uint32_t>(capacity), sizeof(EntityClassDef),
                                        0x80000000u, static_cast<uint32_t>(capacity), BLOCKLIST_KEEP_FIRST,
                                        "ENTITY_CLASS_LIST");
  if (!g_reg.classes) return 0;
  g_reg.names = HASH_create(ENTITY_CLASS_HASH_SIZE);
  if (!g_reg.names) {
    // Undone so that g_reg.classes is non-null only with a name table beside it; otherwise a later
    // call would return 1 at once.
    BLOCKLIST_destroy(g_reg.classes);
    g_reg.classes = nullptr;
    return 0;
  }
  return 1;
}

int entityclass_exists() { return g_reg.classes != nullptr; }

// Script references are not released here. ENTITY_releaseClassScripts walks the class list, so it
// must run before this.
void ENTITY_shutdownClasses() {
  if (g_reg.names) HASH_destroy(g_reg.names);
  if (g_reg.classes) BLOCKLIST_destroy(g_reg.classes);
  while (g_reg.texts) {
    KeptText* next = g_reg.texts->next;
    MEM_free(g_reg.texts);
    g_reg.texts = next;
  }
  g_reg = ClassRegistry{nullptr, nullptr, ENTITY_FIRST_CLASS_ID, nullptr};
}

namespace {
int releaseClassScript(BLOCKLIST*, void* elem, void*) {
  EntityClassDef* cls = static_cast<EntityClassDef*>(elem);
  if (cls->scriptClass > 0) SCRIPT_unref(cls->scriptClass);
  // Marks the reference as gone, so a second pass does not release it twice.
  cls->scriptClass = -1;
  return 0;  // on to the next class
}
}  // namespace

void ENTITY_releaseClassScripts() {
  if (g_reg.classes) BLOCKLIST_find(g_reg.classes, releaseClassScript, nullptr);
}

void entityclass_clear() { g_reg = ClassRegistry{nullptr, nullptr, ENTITY_FIRST_CLASS_ID, nullptr}; }

const char* entity_keepText(const char* text) {
  if (!text) return nullptr;
  size_t n = std::strlen(text);
  // The one-char array in KeptText already makes room for the terminator, so adding n is enough.
  KeptText* kept = static_cast<KeptText*>(MEM_alloc(static_cast<uint32_t>(sizeof(KeptText) + n), 0));
  if (!kept) return nullptr;
  std::memcpy(kept->text, text, n + 1);
  kept->next = g_reg.texts;
  g_reg.texts = kept;
  return kept->text;
}

EntityClassDef* ENTITY_newClass(const char* name, const char* baseName, int32_t physicalIndex) {
  if (!g_reg.classes || !name) return nullptr;
  EntityClassDef* base = nullptr;
  // Resolved before a record is allocated, so an unknown base uses up neither a record nor an id.
  if (baseName) {
    base = ENTITY_findClass(baseName);
    if (!base) {
      DEBUG_output("entity class \"%s\" not made: its base class \"%s\" is not registered", name, baseName);
      return nullptr;
    }
  }
  EntityClassDef* cls = static_cast<EntityClassDef*>(BLOCKLIST_alloc(g_reg.classes));
  if (!cls) return nullptr;
  std::memset(cls, 0, sizeof *cls);
  cls->flags = 0x80000000u;
  // The first class gets 7266, the next 7267; numbering restarts only when the registry is reset.
  cls->id = g_reg.nextId++;
  // Kept by pointer, so the text must outlive the class; entity_keepText makes such a copy.
  cls->name = name;
  cls->scriptClass = -1;
  cls->base = base;
  cls->physicalIndex = base ? base->physicalIndex : physicalIndex;
  addName(name, cls);
  if (base) {
    cls->typeCode = base->typeCode;
    cls->stateCount = base->stateCount;
    // A snapshot: states added to the base afterwards do not reach this class. With three
    // inherited states, the class's own first state gets index 3.
    std::memcpy(cls->stateNames, base->stateNames, sizeof cls->stateNames);
  }
  return cls;
}

EntityClassDef* ENTITY_registerClass(const char* name, const char* baseName) {
  EntityClassDef* cls = ENTITY_newClass(name, baseName, -1);
  if (cls) cls->scriptClass = entity_makeScriptClass(cls);
  return cls;
}

EntityClassDef* ENTITY_findClass(const char* name) {
  if (!name || !g_reg.names) return nullptr;
  HashEntry* slot = HASH_findEntry(g_reg.names, name);
  return slot ? reinterpret_cast<EntityClassDef*>(slot->value) : nullptr;
}

void ENTITY_addState(EntityClassDef* cls, const char* stateName) {
  if (!cls || !stateName) return;
  if (cls->stateCount >= ENTITY_MAX_STATES) {
    DEBUG_output("entity class \"%s\" holds %d states already; the state \"%s\" is passed over", cls->name,
                 ENTITY_MAX_STATES, stateName);
    return;
  }
  cls->stateNames[cls->stateCount++] = stateName;
}

EntityClassDef* ENTITY_rootClass(EntityClassDef* cls) {
  while (cls && cls->base) cls = cls->base;
  return cls;
}

// A class without this callback is skipped and the walk goes on to its base.
void entity_runChain(EntityRec* e, EntityCallback EntityClassDef::* slot) {
  for (EntityClassDef* c = e->cls; c; c = c->base)
    if (c->*slot) (c->*slot)(e);
}

// Classes outlive lists, so a pointer left in place would dangle.
void entityclass_forgetList(EntityList* list) {
  if (!g_reg.classes) return;
  for (int i = 0;; ++i) {
    EntityClassDef* c = static_cast<EntityClassDef*>(BLOCKLIST_getUsed(g_reg.classes, i));
    if (!c) break;
    if (c->list == list) c->list = nullptr;
  }
}

void ENTITY_addMethods(EntityClassDef* cls, const ScriptLibEntry* methods, int count) {
  if (!cls) return;
  lua_State* L = SCRIPT_lock();
  if (L) {
    const int top = lua_gettop(L);
    if (lua_getref(L, cls->scriptClass) && lua_istable(L, -1)) {
      for (int i = 0; i < count; ++i) {
        lua_pushstring(L, methods[i].name);
        lua_pushcfunction(L, methods[i].func);
        // The key and value lie above the class table, which puts it at -3; the call pops both, so
        // the next round finds it there again.
        lua_settable(L, -3);
      }
    }
    lua_settop(L, top);
  }
  // Reached even when SCRIPT_lock returned null, so each lock call is paired.
  SCRIPT_unlock();
}
