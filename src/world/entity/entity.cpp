/*
 * Keeps entity records in lists sorted by priority and carries them from creation to release.
 * Killing an entity or changing its priority only marks the record; ENTITY_updateList later walks
 * the list, runs the free callbacks, gives records back and moves those with a new priority. The
 * message handlers cover creation, death, dormancy, hijacking and teleporting, and pass most of
 * these on to callbacks along the entity's class chain. The module also remembers the lists alive,
 * so that a pointer from outside can be tested before it is read. ENTITY_init must run before the
 * messages are sent.
 */
#include "world/entity/entity.h"

#include <cstring>

#include "render/scene/mtxlink.h"
#include "script/core/scriptmsg.h"
#include "script/core/scriptvector.h"
#include "script/se/hooks.h"
#include "shell/core/blocklist.h"
#include "shell/core/debug.h"
#include "shell/core/memory.h"
#include <strings.h>
#include "shell/msg/msg.h"
#include "world/entity/entityclass.h"
#include "world/entity/entityscript.h"

namespace {

enum { kMaxLists = 64 };

// The first listCount entries of the array are in use, in no fixed order, since removing a list
// moves the last one into its place.
struct EntityModule {
  bool messagesDeclared;
  uint32_t nextSerial;
  // Lists alive, so that a record handed in from a script value can be
  // checked before it is touched.
  EntityList* lists[kMaxLists];
  int32_t listCount;
};

EntityModule g_ent = {false, ENTITY_FIRST_SERIAL, {}, 0};
// Told of every record given back; kept apart from the module's state, as
// its owner installs and removes it.
void (*g_releaseHook)(EntityRec*) = nullptr;

}  // namespace

// Never cleared (not even between tests), so a value once read is not seen
// again after an edit.
uint32_t g_entityChainStamp = 0;

namespace {

// The entity in the first argument word.
EntityRec* argEntity(MsgWord* args) { return args ? static_cast<EntityRec*>(MSG_argPtr(args, 0)) : nullptr; }

// Raises the chain stamp like the other functions that relink a chain, so a reader holding an
// older stamp can tell that links changed. A record that has no prev and is not the head leaves
// the head alone, and clearing both links makes a second unlink harmless to its old neighbours.
void unlink(EntityRec** head, EntityRec* e) {
  ++g_entityChainStamp;
  if (e->prev)
    e->prev->next = e->next;
  else if (*head == e)
    *head = e->next;
  if (e->next) e->next->prev = e->prev;
  e->prev = e->next = nullptr;
}

void insertBefore(EntityRec** head, EntityRec* at, EntityRec* e) {
  ++g_entityChainStamp;
  e->next = at;
  e->prev = at->prev;
  if (at->prev)
    at->prev->next = e;
  else
    *head = e;
  at->prev = e;
}

// The caller must pass the real tail as `last`, or null for an empty chain, in which case the
// record becomes the head.
void append(EntityRec** head, EntityRec* last, EntityRec* e) {
  ++g_entityChainStamp;
  e->next = nullptr;
  e->prev = last;
  if (last)
    last->next = e;
  else
    *head = e;
}

// Merges a sorted chain into the list's sorted chain in one pass: each entry
// goes before the first list entry of strictly greater priority, continuing
// from where the previous one went in.
void mergeChain(EntityRec** head, EntityRec* chain) {
  EntityRec* at = *head;
  EntityRec* last = nullptr;
  while (chain) {
    EntityRec* e = chain;
    // Read before the insertion, which overwrites e->next.
    chain = chain->next;
    // Entries of equal priority already in the list stay in front. Merging 3, 4 into 1, 3, 5 gives
    // 1, 3, 3, 4, 5, with the merged 3 second of the two.
    while (at && at->priority <= e->priority) {
      last = at;
      at = at->next;
    }
    if (at) {
      insertBefore(head, at, e);
    } else {
      append(head, last, e);
    }
    // The entry just placed is now the one before `at`, so it is the tail if the next entry has to
    // be appended.
    last = e;
  }
}

// Serves as the match function of BLOCKLIST_find in ENTITY_destroyList; by never matching it gets
// to visit every record.
int forgetRecord(BLOCKLIST*, void* record, void*) {
  EntityRec* e = static_cast<EntityRec*>(record);
  MSG_cancelNaming(e);
  SCRIPT_unref(e->script);
  e->script = -1;
  return 0;  // on to the next record
}

// The order matters: the record is unlinked and the hook told while its memory is still valid, and
// the block list gets it back last. It returns to the block list it was allocated from, kept in
// e->blocks.
void releaseRecord(EntityList* list, EntityRec* e) {
  // Messages still waiting for the frame sync that name the record would
  // reach their handlers with freed memory, or with the entity that takes
  // the record next: they are cancelled.
  MSG_cancelNaming(e);
  SCRIPT_unref(e->script);
  e->script = -1;
  unlink(&list->first, e);
  if (g_releaseHook) g_releaseHook(e);
  // Giving the record back clears its flags word, which holds the in-use
  // mark (bit 31).
  BLOCKLIST_free(e->blocks, e);
}

int onNew(MsgHandle, MsgHandlerHandle, MsgWord* args) {
  if (!args) return 0;
  entity_scriptNew(static_cast<const char*>(MSG_argPtr(args, 0)), static_cast<const char*>(MSG_argPtr(args, 1)),
                   static_cast<const char*>(MSG_argPtr(args, 2)));
  return 0;
}

// Only clears the live flag. The record stays linked and readable until ENTITY_updateList meets
// it, so code that is walking the list at this moment is not disturbed.
int onKill(MsgHandle, MsgHandlerHandle, MsgWord* args) {
  EntityRec* e = argEntity(args);
  if (e) e->flags &= ~ENTITY_LIVE;
  return 0;
}

// Requests are counted, and only the first one sets the flag and runs the callbacks. After two
// dormant messages it takes two activate messages to wake the entity.
int onDormant(MsgHandle, MsgHandlerHandle, MsgWord* args) {
  EntityRec* e = argEntity(args);
  if (!e || !(e->flags & ENTITY_LIVE)) return 0;
  if (++e->dormantCount == 1) {
    e->flags |= ENTITY_DORMANT;
    entity_runChain(e, &EntityClassDef::dormant);
  }
  return 0;
}

// The dormant flag is tested first, so an activate without a matching dormant cannot take the
// count below zero.
int onActivate(MsgHandle, MsgHandlerHandle, MsgWord* args) {
  EntityRec* e = argEntity(args);
  if (!e || !(e->flags & ENTITY_DORMANT)) return 0;
  if (--e->dormantCount == 0) {
    e->flags &= ~ENTITY_DORMANT;
    entity_runChain(e, &EntityClassDef::activate);
  }
  return 0;
}

int onSetPriority(MsgHandle, MsgHandlerHandle, MsgWord* args) {
  EntityRec* e = argEntity(args);
  if (e) ENTITY_setPriority(e, MSG_argInt(args, 1));
  return 0;
}

int onHijack(MsgHandle, MsgHandlerHandle, MsgWord* args) {
  EntityRec* e = argEntity(args);
  if (!e || !(e->flags & ENTITY_LIVE)) return 0;
  e->flags |= ENTITY_HIJACKED;
  entity_runChain(e, &EntityClassDef::hijack);
  return 0;
}

// The callbacks run while the hijacked flag is still set; it is cleared after them, the reverse of
// the order in onHijack.
int onRelease(MsgHandle, MsgHandlerHandle, MsgWord* args) {
  EntityRec* e = argEntity(args);
  if (!e || !(e->flags & ENTITY_LIVE)) return 0;
  entity_runChain(e, &EntityClassDef::release);
  e->flags &= ~ENTITY_HIJACKED;
  return 0;
}

// The location is replaced only after the callbacks, so each of them, from the entity's own class
// to its root, can still read the old place in e->location and gets the new one as its argument.
int onTeleport(MsgHandle, MsgHandlerHandle, MsgWord* args) {
  EntityRec* e = argEntity(args);
  if (!e) return 0;
  LocationBlock* to = static_cast<LocationBlock*>(MSG_argPtr(args, 1));
  for (EntityClassDef* c = e->cls; c; c = c->base)
    if (c->teleport) c->teleport(e, to);
  e->location = to;
  return 0;
}

struct MessageRow {
  const char* name;
  MsgSignature signature;
  MsgHandlerFn handler;
};

const MessageRow kMessages[] = {
    {ET_NEW, MSG_SIGNATURE(MSG_PARAM_POINTER, MSG_PARAM_POINTER, MSG_PARAM_POINTER, 0), onNew},
    {ET_KILL, MSG_SIGNATURE(MSG_PARAM_POINTER, 0, 0, 0), onKill},
    {ET_DORMANT, MSG_SIGNATURE(MSG_PARAM_POINTER, 0, 0, 0), onDormant},
    {ET_ACTIVATE, MSG_SIGNATURE(MSG_PARAM_POINTER, 0, 0, 0), onActivate},
    {ET_SETPRIORITY, MSG_SIGNATURE(MSG_PARAM_POINTER, MSG_PARAM_INT, 0, 0), onSetPriority},
    {ET_HIJACK, MSG_SIGNATURE(MSG_PARAM_POINTER, 0, 0, 0), onHijack},
    {ET_RELEASE, MSG_SIGNATURE(MSG_PARAM_POINTER, 0, 0, 0), onRelease},
    {ET_TELEPORT, MSG_SIGNATURE(MSG_PARAM_POINTER, MSG_PARAM_POINTER, MSG_PARAM_POINTER, 0), onTeleport},
};

// The scripted events' view of entities.
void seSetState(EntityRec* e, const char* state, int flag) {
  if (e) ENTITY_setStateByName(e, state, flag);
}
int seGetState(EntityRec* e, const char* state) { return e ? ENTITY_getStateByName(e, state) : 0; }
int32_t seScriptRef(EntityRec* e) { return e ? e->script : -1; }
// Points into the transform link rather than to a copy, so it is valid only as long as the link
// is.
MTX* seMatrix(EntityRec* e) { return e && e->transform ? &e->transform->world : nullptr; }
const char* seName(EntityRec* e) { return e ? ENTITY_getName(e) : nullptr; }

}  // namespace

// Can be called again: the class list is created only when there is none, and the messages are
// declared once. Answers 0 only when the class list cannot be created.
int ENTITY_init(int32_t classCapacity) {
  if (!entityclass_exists() && !ENTITY_createClassList(classCapacity)) return 0;
  if (g_ent.messagesDeclared) return 1;
  // All messages are declared before the first handler is attached to one.
  for (const MessageRow& row : kMessages) MSG_declare(row.name, nullptr, row.signature, MSG_IMMEDIATE);
  SCRIPT_setMessageFormat(ET_KILL, "=e");
  for (const MessageRow& row : kMessages) MSG_addHandler(row.handler, row.name, 0);
  g_ent.messagesDeclared = true;
  return 1;
}

// Undoes only the message part of ENTITY_init; entity lists and classes are left as they are, and
// without declared messages nothing happens.
void ENTITY_shutdown() {
  if (!g_ent.messagesDeclared) return;
  for (const MessageRow& row : kMessages) {
    MSG_removeHandler(row.handler, row.name);
    MSG_undeclare(row.name);
  }
  g_ent.messagesDeclared = false;
}

// The list's name is also the name of its class, which is looked up or created here and pointed at
// the list; ENTITY_create finds the list through that class. Records may be larger than EntityRec
// to carry extra data, but not smaller. The list is returned even when no class could be had.
EntityList* ENTITY_newList(uint32_t initialCount, uint32_t growCount, uint32_t recordSize, const char* name,
                           int32_t physicalIndex) {
  if (g_ent.listCount >= kMaxLists || recordSize < sizeof(EntityRec)) return nullptr;
  EntityList* list = static_cast<EntityList*>(MEM_alloc(sizeof(EntityList), MEM_ZERO_FILL));
  if (!list) return nullptr;
  // Bit 31 of a record's flags, set for as long as the record lives, is its
  // in-use mark in the block list.
  list->blocks = BLOCKLIST_createNamed(nullptr, initialCount, recordSize, ENTITY_CREATED, growCount,
                                       BLOCKLIST_KEEP_FIRST, name);
  if (!list->blocks) {
    MEM_free(list);
    return nullptr;
  }
  list->recordSize = recordSize;
  list->initialCount = initialCount;
  EntityClassDef* cls = ENTITY_findClass(name);
  if (!cls) cls = ENTITY_newClass(name, nullptr, physicalIndex);
  if (cls) {
    // A class met again (the level entered once more) gets a new script
    // class: the old one's reference goes.
    if (cls->scriptClass > 0) SCRIPT_unref(cls->scriptClass);
    cls->scriptClass = entity_makeScriptClass(cls);
    cls->list = list;
  }
  g_ent.lists[g_ent.listCount++] = list;
  return list;
}

void ENTITY_destroyList(EntityList* list) {
  if (!list) return;
  // A record whose script object is collected only after the first pass went by it can still be
  // released by the second. Live records are not freed by either pass.
  ENTITY_updateList(list);
  ENTITY_updateList(list);
  // The list leaves the array before its blocks are destroyed, because entity_isRecord reads the
  // blocks of every list found there.
  for (int32_t i = 0; i < g_ent.listCount; ++i) {
    if (g_ent.lists[i] == list) {
      g_ent.lists[i] = g_ent.lists[--g_ent.listCount];
      break;
    }
  }
  entityclass_forgetList(list);
  ++g_entityChainStamp;
  if (g_releaseHook)
    for (EntityRec* e = list->first; e; e = e->next) g_releaseHook(e);
  // Records still in use go with the list, whatever chain holds them:
  // messages naming them are cancelled and their script objects released,
  // as when a record is freed.
  BLOCKLIST_find(list->blocks, forgetRecord, nullptr);
  BLOCKLIST_destroy(list->blocks);
  MEM_free(list);
}

// A derived class has its records in the list of its root class. The new record is linked at once,
// behind those of equal priority.
EntityRec* ENTITY_create(EntityClassDef* cls) {
  if (!cls) return nullptr;
  EntityClassDef* root = ENTITY_rootClass(cls);
  EntityList* list = root->list;
  if (!list) return nullptr;
  EntityRec* e = static_cast<EntityRec*>(BLOCKLIST_alloc(list->blocks));
  if (!e) return nullptr;
  // Clears the full record size, with any data beyond EntityRec. This also wipes the flags word
  // that holds the in-use mark, so the flags must be set again right after.
  std::memset(e, 0, list->recordSize);
  e->flags = ENTITY_NEW_FLAGS;
  e->priority = ENTITY_DEFAULT_PRIORITY;
  // Each creation takes a new serial, by which ENTITY_isSameEntity can tell an entity from a later
  // one in the same slot.
  e->serial = g_ent.nextSerial++;
  e->cls = cls;
  e->script = -1;
  e->blocks = list->blocks;
  entity_listInsert(&list->first, e);
  return e;
}

void ENTITY_refuse(EntityRec* e) {
  if (e) e->flags &= ~ENTITY_LIVE;
}

// Keeps the chain in ascending priority and, among equals, in order of insertion: a new 5 goes
// behind the existing 5s and before the first 6.
void entity_listInsert(EntityRec** head, EntityRec* e) {
  EntityRec* last = nullptr;
  for (EntityRec* at = *head; at; at = at->next) {
    if (at->priority > e->priority) {
      insertBefore(head, at, e);
      return;
    }
    last = at;
  }
  append(head, last, e);
}

// A dead record is handled in up to two stages. When it is first met, it is taken out of the
// script table and its free callbacks run. If the removal succeeded and the script object is not
// collected yet, the record stays linked until a later update finds ENTITY_OBJECT_COLLECTED set;
// otherwise it is released in the same pass.
void ENTITY_updateList(EntityList* list) {
  if (!list) return;
  EntityRec* moved = nullptr;
  EntityRec* next = nullptr;
  for (EntityRec* e = list->first; e; e = next) {
    // Read first, because unlinking or releasing the record clears its links.
    next = e->next;
    if (e->flags & ENTITY_LIVE) {
      if (e->flags & ENTITY_PRIORITY_PENDING) {
        // Records with a new priority are gathered in a sorted side chain and merged after the
        // walk, so none of them is met twice in one pass.
        unlink(&list->first, e);
        e->priority = e->pendingPriority;
        e->flags &= ~ENTITY_PRIORITY_PENDING;
        entity_listInsert(&moved, e);
      }
      continue;
    }
    // This flag also keeps the free callbacks from running again while a record waits for its
    // script object to be collected.
    if (!(e->flags & ENTITY_REMOVED_FROM_TABLE)) {
      if (!(e->flags & ENTITY_OBJECT_COLLECTED) && entity_removeFromTable(e))
        e->flags |= ENTITY_REMOVED_FROM_TABLE;
      // The free callbacks, own class first; the root class stands in for
      // the entity's class while its script object may still be collected.
      EntityClassDef* c = e->cls;
      while (c) {
        if (c->free) c->free(e);
        if (!c->base) {
          if (!(e->flags & ENTITY_OBJECT_COLLECTED)) e->cls = c;
          break;
        }
        c = c->base;
      }
    }
    // A record that was never taken out of the script table has no collection to wait for.
    if ((e->flags & ENTITY_OBJECT_COLLECTED) || !(e->flags & ENTITY_REMOVED_FROM_TABLE)) releaseRecord(list, e);
  }
  mergeChain(&list->first, moved);
}

void ENTITY_setReleaseHook(void (*hook)(EntityRec* e)) { g_releaseHook = hook; }

// The position in the list does not change until the next ENTITY_updateList, so calling this
// during a walk of the list does not disturb it.
void ENTITY_setPriority(EntityRec* e, int32_t priority) {
  if (!e || priority == e->priority) return;
  e->pendingPriority = priority;
  e->flags |= ENTITY_PRIORITY_PENDING;
}

// The link is kept by address, and seMatrix hands out a pointer into it, so it must stay valid
// while the entity refers to it.
void ENTITY_setMatrix(EntityRec* e, HX_MTXLINK* link) {
  if (!e) return;
  e->transform = link;
  if (link) entity_setMatrixField(e, &link->world);
}

// The index is taken modulo 32: index 33 reads the same bit as index 1. The record must not be
// null.
int ENTITY_getState(const EntityRec* e, int32_t i) { return (e->states >> (static_cast<uint32_t>(i) & 31)) & 1; }

void ENTITY_setState(EntityRec* e, int32_t i, int value) {
  uint32_t bit = 1u << (static_cast<uint32_t>(i) & 31);
  if (value)
    e->states |= bit;
  else
    e->states &= ~bit;
}

// Names are compared without regard to case, and the first match counts. -1 stands for an unknown
// name as well as for a null class or name.
int32_t ENTITY_stateIndex(const EntityClassDef* cls, const char* name) {
  if (!cls || !name) return -1;
  for (int32_t i = 0; i < cls->stateCount; ++i)
    if (strcasecmp(cls->stateNames[i], name) == 0) return i;
  return -1;
}

int ENTITY_getStateByName(const EntityRec* e, const char* name) {
  int32_t i = ENTITY_stateIndex(e->cls, name);
  return i < 0 ? 0 : ENTITY_getState(e, i);
}

// Sets every state of that name, where ENTITY_getStateByName reads only the first. The answer is
// the number of states of the class, whether or not one matched.
int32_t ENTITY_setStateByName(EntityRec* e, const char* name, int value) {
  const EntityClassDef* cls = e->cls;
  if (!cls) return 0;
  for (int32_t i = 0; i < cls->stateCount; ++i)
    if (name && strcasecmp(cls->stateNames[i], name) == 0) ENTITY_setState(e, i, value);
  return cls->stateCount;
}

// Passing the previous result as `after` continues the search behind it, null starts at the head.
// Only the entity's own class is compared, with case, so entities of derived classes are not found
// under a base name.
EntityRec* ENTITY_findByName(EntityList* list, EntityRec* after, const char* className) {
  if (!list || !className) return nullptr;
  for (EntityRec* e = after ? after->next : list->first; e; e = e->next)
    if (e->cls && e->cls->name && std::strcmp(e->cls->name, className) == 0) return e;
  return nullptr;
}

EntityRec* ENTITY_findByType(EntityList* list, EntityRec* after, int32_t typeCode) {
  if (!list) return nullptr;
  for (EntityRec* e = after ? after->next : list->first; e; e = e->next)
    if (e->cls && e->cls->typeCode == typeCode) return e;
  return nullptr;
}

// Replaces the head pointer only; the links of the records are the caller's concern.
void ENTITY_setListHead(EntityList* list, EntityRec* head) {
  ++g_entityChainStamp;
  if (list) list->first = head;
}

int ENTITY_moveToList(EntityRec* e, EntityList* from, EntityRec** toHead, int unlinkIt) {
  if (!e || !from || !toHead) return 0;
  // The record is looked for first, so one that is not in `from` is answered with 0 and neither
  // chain is changed.
  EntityRec* at = from->first;
  while (at && at != e) at = at->next;
  if (!at) return 0;
  if (unlinkIt) unlink(&from->first, e);
  entity_listInsert(toHead, e);
  return 1;
}

void entity_listSendDormant(EntityRec* head) {
  EntityRec* next = nullptr;
  for (EntityRec* e = head; e; e = next) {
    // Read before sending, so a handler that unlinks or moves this record does not lead the walk
    // astray.
    next = e->next;
    if (e->flags & ENTITY_LIVE) MSG_send(ET_DORMANT, static_cast<void*>(e));
  }
}

void entity_listSendActivate(EntityRec* head) {
  EntityRec* next = nullptr;
  for (EntityRec* e = head; e; e = next) {
    next = e->next;
    // Each entity gets one activate message, so one that was made dormant twice stays dormant with
    // its count lowered to 1.
    if ((e->flags & (ENTITY_LIVE | ENTITY_DORMANT)) == (ENTITY_LIVE | ENTITY_DORMANT))
      MSG_send(ET_ACTIVATE, static_cast<void*>(e));
  }
}

// Compares the pointer with the address range of each block before the slot is examined, so a
// stray value from a script is not followed. Freed slots answer 0.
int entity_isRecord(const void* p) {
  if (!p) return 0;
  for (int32_t i = 0; i < g_ent.listCount; ++i) {
    BLOCKLIST* chain = g_ent.lists[i]->blocks;
    for (BLOCKLIST* b = chain; b; b = b->next) {
      const unsigned char* first = blocklist_element(b, 0);
      const unsigned char* q = static_cast<const unsigned char*>(p);
      uint32_t cap = blocklist_capacity(b);
      if (q < first || q >= first + static_cast<size_t>(cap) * b->elemSize) continue;
      // Inside a block, only the start of an element counts: with elements of 200 bytes, offset
      // 400 is slot 2, while offset 410 is refused.
      if ((q - first) % b->elemSize != 0) return 0;
      return blocklist_slotInUse(b, blocklist_slotOf(b, q)) ? 1 : 0;
    }
  }
  return 0;
}

// The record test must come before the serial is read, as the pointer may be stale. The serial
// then rules out a newer entity that has taken over the slot.
int ENTITY_isSameEntity(const EntityRec* e, uint32_t serial) {
  return e && entity_isRecord(e) && e->serial == serial ? 1 : 0;
}

void ENTITY_installSeHooks() {
  // Starts from a copy of the current hooks, so those not assigned below stay in force.
  SeHooks hooks = *SE_getHooks();
  hooks.findEntity = ENTITY_findGlobal;
  hooks.entityName = seName;
  hooks.getEntityState = seGetState;
  hooks.setEntityState = seSetState;
  hooks.entityScriptRef = seScriptRef;
  hooks.entityMatrix = seMatrix;
  SE_setHooks(&hooks);
}

uint32_t entity_nextSerial() { return g_ent.nextSerial; }

// Forgets the lists without freeing them and restarts the serials; the chain stamp and the release
// hook lie outside this record and keep their values.
void entity_clear() { g_ent = EntityModule{false, ENTITY_FIRST_SERIAL, {}, 0}; }
