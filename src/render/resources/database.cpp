/*
 * Keeps shared render resources findable by name and counts their users. A resource is linked into
 * its kind's list, and models, animations and materials are also entered in a name table, so
 * adding or removing one of those has to change both. Releasing a master of a counted kind such as
 * a model first lowers its count and frees it when called again at zero, which is what the purges
 * rely on. Model files have a table and list of their own, and their loads run through a
 * replaceable loader, either at once or step by step from DB_hxdAsyncPump. All of this lives in
 * one global record, so DB_init must come before any lookup or add.
 */
#include "render/resources/database.h"

#include <cstring>
#include <strings.h>

#include "render/core/hooks.h"
#include "render/core/pool.h"
#include "render/resources/anim.h"
#include "render/resources/hxd.h"
#include "render/resources/light.h"
#include "render/resources/material.h"
#include "render/resources/model.h"
#include "render/resources/object.h"
#include "render/resources/shader.h"
#include "render/resources/texture.h"
#include "shell/core/blocklist.h"
#include "shell/core/debug.h"
#include "shell/core/hash.h"
#include "shell/core/memory.h"
#include "shell/core/str.h"
#include "shell/file/file.h"
#include "shell/file/mfs.h"

namespace {

constexpr int32_t kTableSize = 128;  // entries of a new table, and the growth step
constexpr uint32_t kEntryBlock = 64;
constexpr int32_t kFolderSize = 256;

// A name table with the entry count it was built for.
struct NameTable {
  // Replaced whenever the table is rebuilt, so a copy of this pointer must not be kept across an
  // add or a removal.
  HashTable* table;
  int32_t size;
};

struct DbState {
  // List heads by DB_KIND number, untyped because each kind has its own record type; listHead
  // gives the typed view.
  void* lists[DB_KIND_COUNT];
  // Lookups here use the model, animation and material tables. Objects, lights and modifiers are
  // found by walking their lists.
  NameTable tables[DB_KIND_COUNT];
  NameTable files;
  BLOCKLIST* entries;
  HXDInfo* fileList;
  int32_t fileCount;
  int32_t nextLoadId;
  // Owned copies: the first aniNameCount slots are filled without gaps and the rest are null.
  char* aniNames[DB_ANI_NAME_COUNT];
  int32_t aniNameCount;
  char vertexFolder[kFolderSize];
  char pixelFolder[kFolderSize];
  MfsArchive* shaderArchive;
  uint8_t allocateNew;
  // Held by value. DB_init leaves it and the modifier creators as they are, so both can be set
  // before the start.
  HxdLoader loader;
  const HxModifierCreator* creators;
  int32_t creatorCount;
};
DbState g_db;

// Names are cut to 255 characters by a bounded copy, then path-expanded.
struct Name {
  char text[FILE_PATH_SIZE];
};

// Brings a caller's name to the form the tables are keyed by. A null name counts as the empty one.
// The result is returned by value, so its text lasts only as long as the caller's Name.
Name expandName(const char* name) {
  char cut[DB_NAME_SIZE];
  STR_copyN(cut, name ? name : "", DB_NAME_SIZE);
  Name out;
  FILE_expandPath(cut, out.text);
  return out;
}

// The extension is added before the cut to 255 characters, so a name of up to 251 characters keeps
// its full ".ANI".
Name aniPath(const char* name) {
  char path[DB_NAME_SIZE];
  STR_printfN(path, DB_NAME_SIZE, "%s.ANI", name ? name : "");
  return expandName(path);
}

HashTable* createTable(int32_t size) {
  hx_poolPush();
  HashTable* t = HASH_createFlags(size, HASH_CASE_INSENSITIVE);
  hx_poolPop();
  if (!t) DEBUG_ABORT("[HX] Out of memory for a database name table");
  return t;
}

// Used both to grow and to tidy a table: t->size decides, so a caller that wants a larger table
// raises it first.
void rebuild(NameTable* t) {
  hx_poolPush();
  HashTable* bigger = HASH_resize(t->table, t->size);
  hx_poolPop();
  if (!bigger) DEBUG_ABORT("[HX] Out of memory for a database name table");
  t->table = bigger;
}

// Adds the pair (subkey may be null); a full table is rebuilt 128 entries
// larger and the add repeated.
void tableAdd(NameTable* t, const char* key, const char* subkey, void* value) {
  int r = HASH_addPair(t->table, key, subkey, reinterpret_cast<uintptr_t>(value));
  while (r == HASH_FULL) {
    // The size grows in fixed steps, 128 to 256 to 384, and the loop repeats for as long as the
    // add still reports a full table.
    t->size += kTableSize;
    rebuild(t);
    r = HASH_addPair(t->table, key, subkey, reinterpret_cast<uintptr_t>(value));
  }
}

// Removes the pair; a table that advises it is rebuilt at its size.
void tableRemove(NameTable* t, const char* key, const char* subkey) {
  if (HASH_removePair(t->table, key, subkey) == HASH_REBUILD_ADVISED) rebuild(t);
}

void* tableFind(NameTable* t, const char* key, const char* subkey) {
  HashEntry* e = HASH_findPair(t->table, key, subkey);
  return e ? reinterpret_cast<void*>(e->value) : nullptr;
}

// Unlinks `item` from a singly linked list whose link sits at `linkOffset`.
template <class T>
bool unlinkFrom(T** head, T* item) {
  // `at` points at the link rather than the record, so the head and a later record are unlinked by
  // the same assignment. The item's own next pointer is left as it was.
  for (T** at = head; *at; at = &(*at)->next)
    if (*at == item) {
      *at = item->next;
      return true;
    }
  return false;
}

// Returns a reference into the state, so assigning to it moves the list's head. T has to be the
// record type of `kind`; the cast checks nothing.
template <class T>
T*& listHead(int kind) {
  return reinterpret_cast<T*&>(g_db.lists[kind]);
}

// --- Model-file entries -------------------------------------------------------

// The loader set for tests, or the model-file loader.
const HxdLoader& loader() {
  static const HxdLoader hxd = {HX_hxdLoad, hx_hxdLock, hx_hxdUnlock, HX_hxdUnload};
  // The choice is made for the whole record: one without `load` is passed over even if its other
  // slots are set.
  return g_db.loader.load ? g_db.loader : hxd;
}

int runLoad(HXDInfo* entry) { return loader().load(entry); }

// Makes an entry that is in neither the table nor the list yet, so a load that fails can be undone
// with dropEntry alone.
HXDInfo* newEntry(const char* name, int createModel) {
  auto* e = static_cast<HXDInfo*>(BLOCKLIST_alloc(g_db.entries));
  if (!e) DEBUG_ABORT("[HX] Out of memory for a model file entry");
  // The zero fill is the loader's starting state: step 0, no context and no requests.
  std::memset(e, 0, sizeof *e);
  // Zero is a valid load id and a valid queue number, so -1 stands for "none" in both fields.
  e->loadId = -1;
  e->readQueue = -1;
  e->name = HX_strdup("DB: HXDInfo name", name, 0);
  STR_printfN(e->path, sizeof e->path, "%s.hxd", name);
  e->createModel = createModel;
  return e;
}

// New entries go to the head, so the list runs from the newest to the oldest and the pump meets
// the newest load first.
void registerEntry(HXDInfo* e) {
  tableAdd(&g_db.files, e->name, nullptr, e);
  e->next = g_db.fileList;
  g_db.fileList = e;
  g_db.fileCount++;
}

// For an entry that was never registered, or has just been taken out. A registered one must go
// through removeEntry, or the table and list would keep pointing at freed memory.
void dropEntry(HXDInfo* e) {
  MEM_free(e->name);
  BLOCKLIST_free(g_db.entries, e);
}

// Takes a registered entry out of the file table and the list and frees it.
void removeEntry(HXDInfo* e) {
  // The name is still needed as the key here, so the entry is freed last.
  tableRemove(&g_db.files, e->name, nullptr);
  unlinkFrom(&g_db.fileList, e);
  g_db.fileCount--;
  dropEntry(e);
}

HXDInfo* entryById(int32_t id) {
  // Synchronous entries are passed over; they all carry the id -1, which would otherwise match a
  // request for -1.
  for (HXDInfo* e = g_db.fileList; e; e = e->next)
    if (e->async && e->loadId == id) return e;
  return nullptr;
}

// --- Objects ------------------------------------------------------------------

bool isNamed(const HX_OBJECT* o) { return (o->flags & HX_OBJECT_NAMED) != 0; }

// Two null names are equal, while a null and a real name differ. The light lookups use it for
// light names too.
bool sameFile(const char* a, const char* b) {
  if (!a || !b) return a == b;
  return strcasecmp(a, b) == 0;
}

void freeObject(HX_OBJECT* o) { hx_objectFree(o); }

// --- Animations -----------------------------------------------------------------

void forgetAniName(const char* path) {
  // Closes the gap so the names stay in load order: with 5 names and a match at index 1, the 3
  // pointers behind it move down and slot 4 becomes null. A path that was not recorded changes
  // nothing.
  for (int32_t i = 0; i < g_db.aniNameCount; ++i)
    if (strcasecmp(g_db.aniNames[i], path) == 0) {
      MEM_free(g_db.aniNames[i]);
      std::memmove(&g_db.aniNames[i], &g_db.aniNames[i + 1],
                   sizeof(char*) * static_cast<size_t>(g_db.aniNameCount - i - 1));
      g_db.aniNames[--g_db.aniNameCount] = nullptr;
      return;
    }
}

// Releases every master of the list for which `drop` answers true; the walk
// takes the next record first, since a release frees the current one.
template <class T, class Drop, class Release>
void purgeList(int kind, Drop drop, Release release) {
  T* it = listHead<T>(kind);
  while (it) {
    // A release may therefore free only the record it is given; if it freed the following one as
    // well, this pointer would dangle.
    T* next = it->next;
    if (drop(it)) release(it);
    it = next;
  }
}

}  // namespace

// The record is copied, so the caller's may go out of scope. Null brings back the model-file
// loader.
void DB_setHxdLoader(const HxdLoader* loader) {
  g_db.loader = loader ? *loader : HxdLoader{nullptr, nullptr, nullptr, nullptr};
}

// --- Start and end ------------------------------------------------------------

void DB_init() {
  // Every kind gets a table, including those whose lookups walk the list, so shutdown can treat
  // all kinds alike.
  for (int k = 0; k < DB_KIND_COUNT; ++k) {
    g_db.lists[k] = nullptr;
    g_db.tables[k] = NameTable{createTable(kTableSize), kTableSize};
  }
  g_db.files = NameTable{createTable(kTableSize), kTableSize};
  g_db.fileList = nullptr;
  g_db.fileCount = 0;
  g_db.nextLoadId = 0;
  std::memset(g_db.aniNames, 0, sizeof g_db.aniNames);
  g_db.aniNameCount = 0;
  hx_poolPush();
  g_db.entries = BLOCKLIST_createNamed(nullptr, kEntryBlock, sizeof(HXDInfo), 0, kEntryBlock, 0, "HXDInfo");
  hx_poolPop();
  if (!g_db.entries) DEBUG_ABORT("[HX] Out of memory for the model file entries");
  g_db.allocateNew = 1;
  // An archive of an earlier start was unmounted with the file layer.
  g_db.shaderArchive = nullptr;
}

// Ends the database without releasing the resources themselves: apart from the modifiers, list
// heads are just cleared. Modifiers go first because hx_modifiersFree walks a list whose head the
// loop below sets to null.
void DB_shutdown() {
  hx_modifiersFree();
  for (int k = 0; k < DB_KIND_COUNT; ++k) {
    g_db.lists[k] = nullptr;
    HASH_destroy(g_db.tables[k].table);
    g_db.tables[k].table = nullptr;
  }
  // The entries' names are separate allocations, so they are freed while the table can still be
  // walked and before the block list drops the entries.
  for (HashEntry* e = HASH_nextEntry(g_db.files.table, nullptr); e; e = HASH_nextEntry(g_db.files.table, e))
    MEM_free(reinterpret_cast<HXDInfo*>(e->value)->name);
  HASH_destroy(g_db.files.table);
  g_db.files.table = nullptr;
  BLOCKLIST_destroy(g_db.entries);
  g_db.entries = nullptr;
  g_db.fileList = nullptr;
  g_db.fileCount = 0;
  for (int32_t i = 0; i < g_db.aniNameCount; ++i) MEM_free(g_db.aniNames[i]);
  std::memset(g_db.aniNames, 0, sizeof g_db.aniNames);
  g_db.aniNameCount = 0;
}

// May be called again with other paths: the archive mounted earlier is unmounted first, so one at
// most is held. It also registers the modifier kinds, after the folders are set.
void DB_setShaderPaths(const char* archivePath, const char* vertexShaderFolder, const char* pixelShaderFolder) {
  if (g_db.shaderArchive) MFS_unmount(g_db.shaderArchive);
  g_db.shaderArchive = MFS_mount(archivePath);
  // The game goes on without the archive; the debug output says why.
  if (!g_db.shaderArchive && archivePath)
    FILE_reportUnreadable("vertex-shader archive", archivePath);
  char cut[DB_NAME_SIZE];
  // The vertex folder has its variables expanded before it is stored; the pixel folder is stored
  // as given.
  STR_copyN(cut, vertexShaderFolder, DB_NAME_SIZE);
  char expanded[FILE_PATH_SIZE];
  FILE_expandVars(cut, expanded);
  STR_copyN(g_db.vertexFolder, expanded, kFolderSize);
  STR_copyN(g_db.pixelFolder, pixelShaderFolder, kFolderSize);
  hx_modifiersRegister();
}

const char* DB_getVertexShaderFolder() { return g_db.vertexFolder; }
const char* DB_getPixelShaderFolder() { return g_db.pixelFolder; }

// --- Model files ----------------------------------------------------------------

int DB_loadHxd(const char* name, int createModel) {
  // Loads the whole file before returning. A file that already has an entry answers 1 at once, and
  // its first createModel choice stands. Registration follows a successful load, so a failed one
  // leaves no entry and can be tried again.
  const Name n = expandName(name);
  if (tableFind(&g_db.files, n.text, nullptr)) return 1;
  HXDInfo* e = newEntry(n.text, createModel);
  // HX_hxdLoad clears this while it works; with a replacement loader that leaves it alone the
  // entry counts as finished.
  e->complete = 1;
  if (!runLoad(e)) {
    dropEntry(e);
    return 0;
  }
  registerEntry(e);
  return 1;
}

// Registers the entry at once and leaves the reading to the pump. If the file already has an
// entry, 1 is returned with *id unwritten and the callback not recorded, so the caller should
// preset *id.
int DB_loadHxdAsync(const char* name, int createModel, int32_t* id, HxdCallback callback, void* userData) {
  const Name n = expandName(name);
  if (tableFind(&g_db.files, n.text, nullptr)) return 1;
  const int32_t loadId = g_db.nextLoadId++;
  if (id) *id = loadId;
  HXDInfo* e = newEntry(n.text, createModel);
  e->loadId = loadId;
  e->callback = callback;
  e->userData = userData;
  e->async = 1;
  // With the model-file loader this first call just moves step 0 to 1; no file is touched yet.
  runLoad(e);
  registerEntry(e);
  return 1;
}

// Like resume and unload below, it just sets a mark for the pump to act on. An unknown id is
// ignored.
void DB_hxdAsyncPause(int32_t id) {
  if (HXDInfo* e = entryById(id)) e->pauseRequest = 1;
}

void DB_hxdAsyncResume(int32_t id) {
  if (HXDInfo* e = entryById(id)) e->resumeRequest = 1;
}

void DB_hxdAsyncUnload(int32_t id) {
  if (HXDInfo* e = entryById(id)) e->unloadRequest = 1;
}

// Advances one unfinished load per call. Entries on the way to it that have completed get their
// callback, once each, and synchronous ones are skipped.
void DB_hxdAsyncPump() {
  HXDInfo* e = g_db.fileList;
  while (e) {
    // Read first, because the unload branch frees the entry.
    HXDInfo* next = e->next;
    if (!e->async) {
      e = next;
      continue;
    }
    if (e->complete) {
      // A load that failed is complete too, so its callback also runs and reports complete; the
      // entry's null model is how a failure shows when a model was asked for.
      if (e->callback && !e->callbackDone) {
        e->callback(HxdCompletion{e->loadId, e->stepCount, 0, e->complete, e->userData});
        e->callbackDone = 1;
      }
      e = next;
      continue;
    }
    // When several marks are set, resume wins over pause and pause over unload. Acting on one
    // clears the weaker ones.
    if (!e->pauseRequest && !e->resumeRequest && !e->unloadRequest) {
      runLoad(e);
    } else if (e->resumeRequest) {
      if (loader().unlock) loader().unlock(e);
      e->pauseRequest = e->resumeRequest = e->unloadRequest = 0;
    } else if (e->pauseRequest) {
      // pauseRequest stays set, which keeps the entry from being stepped until a resume clears it.
      if (loader().lock) loader().lock(e);
      e->resumeRequest = e->unloadRequest = 0;
    } else {
      // The loader gives back what the load made; the entry itself belongs to the database and
      // goes afterwards.
      if (loader().unload) loader().unload(e);
      removeEntry(e);
    }
    // Leaving here limits a call to one step. Entries further down the list wait, also behind a
    // paused one.
    return;
  }
}

uint32_t DB_getHxdLightCount(const char* name) {
  const HXDInfo* e = DB_findHxd(name);
  return e ? e->lightCount : 0;
}

HXDInfo* DB_findHxd(const char* name) {
  const Name n = expandName(name);
  return static_cast<HXDInfo*>(tableFind(&g_db.files, n.text, nullptr));
}

// --- Models -----------------------------------------------------------------------

void DB_addModel(HX_MODEL* model) {
  // The name is used as it stands, so it must already be in expanded form. A model whose name is
  // taken is not added and the caller is not told.
  if (tableFind(&g_db.tables[DB_KIND_MODEL], model->name, nullptr)) return;
  tableAdd(&g_db.tables[DB_KIND_MODEL], model->name, nullptr, model);
  model->next = listHead<HX_MODEL>(DB_KIND_MODEL);
  listHead<HX_MODEL>(DB_KIND_MODEL) = model;
}

// With addReference the caller owes one DB_releaseModel; without it the pointer is good only until
// the next release or purge frees the model.
HX_MODEL* DB_getModelEx(const char* name, int addReference) {
  const Name n = expandName(name);
  auto* m = static_cast<HX_MODEL*>(tableFind(&g_db.tables[DB_KIND_MODEL], n.text, nullptr));
  if (m && addReference) m->refCount++;
  return m;
}

HX_MODEL* DB_getModel(const char* name) { return DB_getModelEx(name, 1); }
HX_MODEL* DB_findModel(const char* name) { return DB_getModelEx(name, 0); }

HX_MODEL* DB_instanceModel(const char* name) {
  HX_MODEL* master = DB_findModel(name);
  return master ? MODEL_createInstance(master) : nullptr;
}

// An instance is freed at once and its master's count lowered. A master with count 2 survives two
// releases, which bring it to 0, and is freed by the third.
void DB_releaseModel(HX_MODEL* model) {
  if (!model->master) {
    if (model->masterModel && model->masterModel->refCount > 0) model->masterModel->refCount--;
    MODEL_free(model);
    return;
  }
  if (model->refCount > 0) {
    model->refCount--;
    return;
  }
  // The file's entry goes with the model, so a later DB_loadHxd reads the file again instead of
  // answering that it is loaded. All three removals come before MODEL_free, since they need the
  // name and the link.
  if (auto* e = static_cast<HXDInfo*>(tableFind(&g_db.files, model->name, nullptr))) removeEntry(e);
  tableRemove(&g_db.tables[DB_KIND_MODEL], model->name, nullptr);
  unlinkFrom(&listHead<HX_MODEL>(DB_KIND_MODEL), model);
  MODEL_free(model);
}

// The second pass takes objects loaded without a model, which no model's release would reach.
// Objects that belong to a model are left to it.
void DB_purgeModels() {
  purgeList<HX_MODEL>(DB_KIND_MODEL, [](HX_MODEL* m) { return m->master && m->refCount == 0; }, DB_releaseModel);
  purgeList<HX_OBJECT>(DB_KIND_OBJECT, [](HX_OBJECT* o) { return o->refCount == 0 && !o->model; },
                       DB_releaseObject);
}

// --- Objects ----------------------------------------------------------------------

void DB_addObject(HX_OBJECT* object) {
  // An object is a duplicate when its file matches and, within that file, its name (named objects)
  // or its key (others). A named and an unnamed object never count as the same. A duplicate is not
  // linked.
  for (HX_OBJECT* o = listHead<HX_OBJECT>(DB_KIND_OBJECT); o; o = o->next) {
    if (!sameFile(o->fileName, object->fileName) || isNamed(o) != isNamed(object)) continue;
    if (isNamed(o) ? strcasecmp(o->name, object->name) == 0 : o->key == object->key) return;
  }
  object->next = listHead<HX_OBJECT>(DB_KIND_OBJECT);
  listHead<HX_OBJECT>(DB_KIND_OBJECT) = object;
}

// Raises the count on success, so the caller owes a release. The object name is cut but not
// path-expanded, as it is no file name.
HX_OBJECT* DB_getNamedObject(const char* fileName, const char* objectName) {
  const Name f = expandName(fileName);
  char cut[DB_NAME_SIZE];
  STR_copyN(cut, objectName, DB_NAME_SIZE);
  for (HX_OBJECT* o = listHead<HX_OBJECT>(DB_KIND_OBJECT); o; o = o->next)
    if (isNamed(o) && sameFile(o->fileName, f.text) && strcasecmp(o->name, cut) == 0) {
      o->refCount++;
      return o;
    }
  return nullptr;
}

HX_OBJECT* DB_getObject(const char* fileName, uintptr_t key) {
  const Name f = expandName(fileName);
  for (HX_OBJECT* o = listHead<HX_OBJECT>(DB_KIND_OBJECT); o; o = o->next)
    if (!isNamed(o) && sameFile(o->fileName, f.text) && o->key == key) {
      o->refCount++;
      return o;
    }
  return nullptr;
}

// Masters are counted and unlinked; an instance was never in the list, so it gives back its
// master's reference and is freed.
void DB_releaseObject(HX_OBJECT* object) {
  if (object->flags & HX_OBJECT_MASTER) {
    if (object->refCount > 0) {
      object->refCount--;
      return;
    }
    unlinkFrom(&listHead<HX_OBJECT>(DB_KIND_OBJECT), object);
    freeObject(object);
    return;
  }
  if (object->masterObject && object->masterObject->refCount > 0) object->masterObject->refCount--;
  freeObject(object);
}

// --- Lights -----------------------------------------------------------------------

void DB_addLight(HX_LIGHT* light) {
  // File, name and index must all match for a light to be refused as a duplicate.
  for (HX_LIGHT* l = listHead<HX_LIGHT>(DB_KIND_LIGHT); l; l = l->next)
    if (sameFile(l->name, light->name) && sameFile(l->fileName, light->fileName) && l->index == light->index)
      return;
  light->next = listHead<HX_LIGHT>(DB_KIND_LIGHT);
  listHead<HX_LIGHT>(DB_KIND_LIGHT) = light;
}

HX_LIGHT* DB_getLight(const char* fileName, int32_t index) {
  const Name f = expandName(fileName);
  for (HX_LIGHT* l = listHead<HX_LIGHT>(DB_KIND_LIGHT); l; l = l->next)
    if (sameFile(l->fileName, f.text) && l->index == index) {
      l->refCount++;
      return l;
    }
  return nullptr;
}

// Adds a reference, unlike DB_findModel and DB_findAni.
HX_LIGHT* DB_findLight(const char* fileName, const char* lightName) {
  const Name f = expandName(fileName);
  char cut[DB_NAME_SIZE];
  STR_copyN(cut, lightName, DB_NAME_SIZE);
  for (HX_LIGHT* l = listHead<HX_LIGHT>(DB_KIND_LIGHT); l; l = l->next)
    if (sameFile(l->fileName, f.text) && sameFile(l->name, cut)) {
      l->refCount++;
      return l;
    }
  return nullptr;
}

void DB_releaseLight(HX_LIGHT* light) {
  unlinkFrom(&listHead<HX_LIGHT>(DB_KIND_LIGHT), light);
  // Keeps the count DB_getHxdLightCount reports in step with the lights left. The count is
  // unsigned, so it is not lowered past zero.
  if (light->fileName)
    if (auto* e = static_cast<HXDInfo*>(tableFind(&g_db.files, light->fileName, nullptr)))
      if (e->lightCount > 0) e->lightCount--;
  HX_lightFree(light);
}

// --- Materials and textures ---------------------------------------------------------

void DB_addMaterial(HX_MATERIAL* material) {
  // The key is the pair of material name and file name, so two files may each have a material of
  // the same name.
  NameTable* t = &g_db.tables[DB_KIND_MATERIAL];
  if (tableFind(t, material->name, material->parentName)) return;
  tableAdd(t, material->name, material->parentName, material);
  material->next = listHead<HX_MATERIAL>(DB_KIND_MATERIAL);
  listHead<HX_MATERIAL>(DB_KIND_MATERIAL) = material;
}

HX_MATERIAL* DB_getMaterial(const char* fileName, const char* materialName) {
  char cut[DB_NAME_SIZE];
  STR_copyN(cut, materialName, DB_NAME_SIZE);
  // An empty file name means the same as none: the lookup then uses a null second key, as for a
  // material added without a parent name.
  const bool hasFile = fileName && *fileName;
  const Name f = expandName(fileName);
  auto* m = static_cast<HX_MATERIAL*>(tableFind(&g_db.tables[DB_KIND_MATERIAL], cut, hasFile ? f.text : nullptr));
  if (m) m->refCount++;
  return m;
}

void DB_releaseMaterial(HX_MATERIAL* material) {
  if (material->refCount > 0) {
    material->refCount--;
    return;
  }
  tableRemove(&g_db.tables[DB_KIND_MATERIAL], material->name, material->parentName);
  unlinkFrom(&listHead<HX_MATERIAL>(DB_KIND_MATERIAL), material);
  HX_materialRelease(material);
}

// Materials go before textures, so a texture whose last references came from those materials can
// go in the same purge.
void DB_purgeMaterials() {
  purgeList<HX_MATERIAL>(DB_KIND_MATERIAL, [](HX_MATERIAL* m) { return m->refCount == 0; }, DB_releaseMaterial);
  purgeList<HX_TEXTURE>(DB_KIND_TEXTURE, [](HX_TEXTURE* t) { return t->refCount == 0; }, HX_textureRelease);
}

// --- Animations -------------------------------------------------------------------

void DB_addAnim(HX_ANIM* anim) {
  NameTable* t = &g_db.tables[DB_KIND_ANIM];
  if (tableFind(t, anim->fileName, nullptr)) return;
  tableAdd(t, anim->fileName, nullptr, anim);
  anim->next = listHead<HX_ANIM>(DB_KIND_ANIM);
  listHead<HX_ANIM>(DB_KIND_ANIM) = anim;
}

int DB_loadAni(const char* name, uint32_t nodeFlags, float rate) { return DB_loadAniEx(name, nodeFlags, rate, 0); }

// The answer tells whether the clip is registered or its file exists, not whether it could be
// loaded: a file HX_animLoad refuses still gives 1. `keep` protects the clip from DB_purgeAnims.
int DB_loadAniEx(const char* name, uint32_t nodeFlags, float rate, int keep) {
  const Name path = aniPath(name);
  if (tableFind(&g_db.tables[DB_KIND_ANIM], path.text, nullptr)) return 1;
  if (!FILE_exists(path.text)) return 0;
  // Past the table's size the load goes on without its name recorded.
  if (g_db.aniNameCount < DB_ANI_NAME_COUNT)
    g_db.aniNames[g_db.aniNameCount++] = HX_strdup("DB: ANI filename", path.text, 0);
  HX_ANIM* anim = HX_animLoad(path.text, nodeFlags, rate);
  if (anim) {
    anim->keep = keep;
    if (AnimNode* node = anim->node) {
      const HxHooks* h = HX_getHooks();
      // The key has to be taken while the node is alive. The free callback is cleared before the
      // node is freed, so this release does not trigger it.
      anim->cacheKey = h->nodeCacheKey(node);
      h->nodeSetFreeCallback(node, nullptr, nullptr);
      h->freeNode(node);
      anim->node = nullptr;
    }
  }
  return 1;
}

int DB_loadNeededAni(const char* what, const char* name, uint32_t nodeFlags, float rate, int keep) {
  const int loaded = DB_loadAniEx(name, nodeFlags, rate, keep);
  if (!loaded) FILE_reportUnreadable(what, aniPath(name).text);
  return loaded;
}

HX_ANIM* DB_instanceAni(const char* name, uint32_t nodeFlags) {
  HX_ANIM* master = DB_findAni(name);
  return master ? HX_animInstanceCreate(master, nodeFlags) : nullptr;
}

HX_ANIM* DB_getAni(const char* name) {
  HX_ANIM* a = DB_findAni(name);
  if (a) a->refCount++;
  return a;
}

HX_ANIM* DB_findAni(const char* name) {
  const Name path = aniPath(name);
  return static_cast<HX_ANIM*>(tableFind(&g_db.tables[DB_KIND_ANIM], path.text, nullptr));
}

// Works as DB_releaseModel does: instances go at once, masters when released at zero.
void DB_releaseAni(HX_ANIM* anim) {
  if (!anim->master) {
    if (anim->masterAnim && anim->masterAnim->refCount > 0) anim->masterAnim->refCount--;
    HX_animFree(anim, 0);
    return;
  }
  if (anim->refCount > 0) {
    anim->refCount--;
    return;
  }
  // The recorded name is dropped too, so the name list does not keep a clip that is gone.
  forgetAniName(anim->fileName);
  tableRemove(&g_db.tables[DB_KIND_ANIM], anim->fileName, nullptr);
  unlinkFrom(&listHead<HX_ANIM>(DB_KIND_ANIM), anim);
  HX_animFree(anim, 1);
}

void DB_purgeAnims() {
  purgeList<HX_ANIM>(DB_KIND_ANIM, [](HX_ANIM* a) { return a->master && a->refCount == 0 && !a->keep; },
                     DB_releaseAni);
}

int32_t DB_getAniNameCount() { return g_db.aniNameCount; }

const char* DB_getAniName(int32_t index) {
  return index >= 0 && index < g_db.aniNameCount ? g_db.aniNames[index] : nullptr;
}

// --- Whole database -----------------------------------------------------------------

void DB_purgeAll() {
  // Users go before what they use: lights hold references to textures and object batches to
  // materials, so both are purged ahead of those two kinds.
  purgeList<HX_LIGHT>(DB_KIND_LIGHT, [](HX_LIGHT* l) { return l->refCount == 0; }, DB_releaseLight);
  DB_purgeModels();
  DB_purgeAnims();
  DB_purgeMaterials();
  purgeList<HX_VSHADER>(DB_KIND_VSHADER, [](HX_VSHADER* v) { return v->refCount == 0; }, HX_vshaderRelease);
}

void DB_walkLists() {
  for (HX_MODEL* m = listHead<HX_MODEL>(DB_KIND_MODEL); m; m = m->next) {}
  for (HX_ANIM* a = listHead<HX_ANIM>(DB_KIND_ANIM); a; a = a->next) {}
  for (HX_OBJECT* o = listHead<HX_OBJECT>(DB_KIND_OBJECT); o; o = o->next) {}
  for (HX_LIGHT* l = listHead<HX_LIGHT>(DB_KIND_LIGHT); l; l = l->next) {}
  for (HX_MATERIAL* m = listHead<HX_MATERIAL>(DB_KIND_MATERIAL); m; m = m->next) {}
  for (HX_TEXTURE* t = listHead<HX_TEXTURE>(DB_KIND_TEXTURE); t; t = t->next) {}
  for (HX_MODIFIER* m = listHead<HX_MODIFIER>(DB_KIND_MODIFIER); m; m = m->next) {}
  for (HX_VSHADER* v = listHead<HX_VSHADER>(DB_KIND_VSHADER); v; v = v->next) {}
}

int DB_getAllocateNew() { return g_db.allocateNew; }
void DB_setAllocateNew(int mode) { g_db.allocateNew = static_cast<uint8_t>(mode); }

// Gives the address of the head, not its value, so the caller can link and unlink at the front.
// The kind is not range-checked.
void** DB_getList(int kind) { return &g_db.lists[kind]; }

// --- Vertex-modifier kinds ------------------------------------------------------------

void hx_setModifierCreators(const HxModifierCreator* creators, int32_t count) {
  // The array is not copied and has to stay valid until hx_modifiersRegister has run. A null array
  // forces the count to 0.
  g_db.creators = creators;
  g_db.creatorCount = creators ? count : 0;
}

void DB_addModifier(HX_MODIFIER* modifier) {
  modifier->next = listHead<HX_MODIFIER>(DB_KIND_MODIFIER);
  listHead<HX_MODIFIER>(DB_KIND_MODIFIER) = modifier;
}

// All creators run before the first init, so an init can already find the other kinds.
void hx_modifiersRegister() {
  for (int32_t i = 0; i < g_db.creatorCount; ++i) g_db.creators[i]();
  for (HX_MODIFIER* m = listHead<HX_MODIFIER>(DB_KIND_MODIFIER); m; m = m->next)
    if (m->init) m->init(m);
}

// Each record's shutdown runs while the record is still whole, and the next pointer is read before
// it is freed. The records must come from the allocator MEM_free serves.
void hx_modifiersFree() {
  HX_MODIFIER* m = listHead<HX_MODIFIER>(DB_KIND_MODIFIER);
  while (m) {
    HX_MODIFIER* next = m->next;
    if (m->shutdown) m->shutdown(m);
    MEM_free(m);
    m = next;
  }
  listHead<HX_MODIFIER>(DB_KIND_MODIFIER) = nullptr;
}

HX_MODIFIER* HX_modifierFind(const char* name) {
  char cut[DB_NAME_SIZE];
  STR_copyN(cut, name, DB_NAME_SIZE);
  for (HX_MODIFIER* m = listHead<HX_MODIFIER>(DB_KIND_MODIFIER); m; m = m->next)
    if (strcasecmp(m->name, cut) == 0) return m;
  return nullptr;
}
