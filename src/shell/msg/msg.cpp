#include "shell/msg/msg.h"

#include <strings.h>

#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "shell/core/blocklist.h"
#include "shell/core/crit.h"
#include "shell/core/hash.h"
#include "shell/core/memory.h"
#include "shell/core/str.h"

// Pool records. The first word of each is the pool's in-use word: bit 31 is
// the mark, the rest the record's own flags.

struct MSG_HANDLER {
  uint32_t flags;
  MSG_HANDLER* next;         // next handler of the same message
  MSG_HANDLER* removedNext;  // link in the removed-handler list
  MsgHandlerFn fn;
  MsgHandlerInfo info;       // what a MsgHandlerHandle points at
};

struct MSG_MESSAGE {
  uint32_t flags;
  MsgDeclaration decl;       // what a MsgHandle points at
  MSG_MESSAGE* retiredNext;  // link in the undeclared-message list
};

struct MSG_BUFFER {
  uint32_t inUse;            // pool mark; bit 0: cancelled
  MSG_BUFFER* next;
  MSG_BUFFER* prev;
  MSG_MESSAGE* message;      // null once delivered
  MsgWord args[4];
  MsgSignature signature;    // the signature the words were collected by
};

namespace {

const uint32_t kInUse = 0x80000000u;
// Handler: taken out of its list; it stays readable until the frame sync.
const uint32_t kHandlerRemoved = 0x40000000u;
// Message: delivered at once until the next delivery (MSG_makeImmediate).
const uint32_t kImmediateUntilDelivery = 0x40000000u;
const uint32_t kPrivateBits = kInUse | 0x40000000u;
const uint32_t kCancelled = 1;

const uint32_t kMessageCount = 128;
const uint32_t kHandlerCount = 128;
const uint32_t kBufferCount = 64;
const uint32_t kStaticSlots = 64;
const int32_t kTableGrowth = 64;

// One walk over a delivery list; nested frame syncs stack their walks.
struct DeliveryWalk {
  MSG_BUFFER* list;     // the whole list, handed back at the end
  MSG_BUFFER* pending;  // the first copy not yet taken
  DeliveryWalk* outer;
};

struct MessageRegistry {
  uint32_t status;
  CritSection* lock;
  HashTable* table;
  int32_t bufferCount;    // nodes taken for the queue
  int32_t deliveryCount;  // nodes in the delivery list
  int32_t queuedCount;    // copies waiting
  MSG_BUFFER* queue;      // first node of the ring of waiting copies
  MSG_BUFFER* spare;      // first node of the ring of spare nodes
  MSG_BUFFER* delivery;   // null-terminated list the delivery copies into
  BLOCKLIST* messages;
  BLOCKLIST* handlers;
  BLOCKLIST* buffers;
  MSG_HANDLER* removed;   // handlers taken out since the last frame sync
  MSG_MESSAGE* retired;   // messages undeclared since the last frame sync
  int lastError;
  int32_t dispatching;    // dispatches running on any thread
  int32_t markedCount;    // messages with kImmediateUntilDelivery
  DeliveryWalk* walks;    // the delivery walks in progress, innermost first
};

MessageRegistry g_msg;
// Raised by every shut-down, so a dispatch whose handler shut the registry
// down notices it and stops touching the registry.
std::atomic<uint32_t> g_msgEpoch{0};

alignas(16) unsigned char g_messageMemory[blocklist_bytesFor(kMessageCount, sizeof(MSG_MESSAGE))];
alignas(16) unsigned char g_handlerMemory[blocklist_bytesFor(kHandlerCount, sizeof(MSG_HANDLER))];
alignas(16) unsigned char g_bufferMemory[blocklist_bytesFor(kBufferCount, sizeof(MSG_BUFFER))];
alignas(16) unsigned char g_tableMemory[HASH_memorySize(kStaticSlots)];

void lock() { CRIT_enter(g_msg.lock); }
void unlock() { CRIT_leave(g_msg.lock); }

void setError(int code) { g_msg.lastError = code; }

MSG_MESSAGE* recordOf(MsgHandle handle) {
  return reinterpret_cast<MSG_MESSAGE*>(reinterpret_cast<char*>(handle) - offsetof(MSG_MESSAGE, decl));
}

MSG_HANDLER* nodeOf(MsgHandlerHandle handle) {
  return reinterpret_cast<MSG_HANDLER*>(reinterpret_cast<char*>(handle) - offsetof(MSG_HANDLER, info));
}

int paramCode(MsgSignature signature, int n) { return static_cast<int>((signature >> (8 * n)) & 0xff); }

// Codes 1 to 4 from the first parameter on, then nothing but zeros.
bool validSignature(MsgSignature signature) {
  bool ended = false;
  for (int i = 0; i < 4; ++i) {
    int code = paramCode(signature, i);
    if (code == 0)
      ended = true;
    else if (ended || code > static_cast<int>(MSG_PARAM_BLOCK))
      return false;
  }
  return true;
}

void freeBlocks(const MsgWord words[4], MsgSignature signature) {
  for (int i = 0; i < 4; ++i)
    if (paramCode(signature, i) == MSG_PARAM_BLOCK && words[i]) MEM_free(reinterpret_cast<void*>(words[i]));
}

// Registry lookups and changes; the caller holds the lock.

MSG_MESSAGE* lookup(const char* name) {
  if (!name || !g_msg.table) return nullptr;
  HashEntry* e = HASH_findEntry(g_msg.table, name);
  return e ? reinterpret_cast<MSG_MESSAGE*>(e->value) : nullptr;
}

// A fresh record entered in the table under `name`; null (error 2) when no
// record or table room can be had.
MSG_MESSAGE* newRecord(const char* name) {
  MSG_MESSAGE* rec = static_cast<MSG_MESSAGE*>(BLOCKLIST_alloc(g_msg.messages));
  if (!rec) {
    setError(MSG_ERR_NO_MEMORY);
    return nullptr;
  }
  int r = HASH_addEntry(g_msg.table, name, reinterpret_cast<uintptr_t>(rec));
  if (r == HASH_FULL) {
    // The table grows where the registry's pools grow, not in whatever pool
    // the sender happens to have current.
    MEM_pushPool(g_msg.messages->poolName);
    HashTable* bigger = HASH_resize(g_msg.table, HASH_getCapacity(g_msg.table) + kTableGrowth);
    MEM_popPool();
    if (bigger) {
      g_msg.table = bigger;
      r = HASH_addEntry(g_msg.table, name, reinterpret_cast<uintptr_t>(rec));
    }
  }
  if (r != HASH_OK) {
    setError(MSG_ERR_NO_MEMORY);
    BLOCKLIST_free(g_msg.messages, rec);
    return nullptr;
  }
  rec->decl.handlers = nullptr;
  rec->retiredNext = nullptr;
  return rec;
}

void setMark(MSG_MESSAGE* rec, bool on) {
  bool marked = rec->flags & kImmediateUntilDelivery;
  if (marked == on) return;
  rec->flags ^= kImmediateUntilDelivery;
  g_msg.markedCount += on ? 1 : -1;
}

// Declaring steps 3 and 4 on a fresh or taken-over record.
MsgHandle fillRecord(MSG_MESSAGE* rec, const char* name, const char* parentName, MsgSignature signature,
                     uint32_t flags) {
  setMark(rec, false);
  rec->flags = (flags & ~kPrivateBits) | kInUse;
  rec->decl.name = name;
  rec->decl.signature = signature;
  rec->decl.userId = 0;
  rec->decl.scriptFormat = nullptr;
  rec->decl.parentName = nullptr;
  rec->decl.parent = nullptr;
  // The table keeps the declarer's text from now on.
  if (HashEntry* e = HASH_findEntry(g_msg.table, name)) e->key = name;
  if (parentName && *parentName) {
    MSG_MESSAGE* parent = lookup(parentName);
    // A parent whose own ancestry leads back here would make dispatch loop.
    for (MSG_MESSAGE* p = parent; p; p = p->decl.parent) {
      if (p == rec) {
        parent = nullptr;
        break;
      }
    }
    if (!parent) {
      setError(MSG_ERR_NO_PARENT);
      return nullptr;
    }
    rec->decl.parent = parent;
    rec->decl.parentName = parent->decl.name;
  }
  return &rec->decl;
}

// The record of `name`, declaring it automatically (immediate, no parameters,
// no parent) when unknown; null when even that fails.
MSG_MESSAGE* lookupOrDeclare(const char* name) {
  MSG_MESSAGE* rec = lookup(name);
  if (rec || !name) return rec;
  setError(MSG_ERR_NO_MESSAGE);
  rec = newRecord(name);
  if (rec) fillRecord(rec, name, nullptr, 0, MSG_IMMEDIATE | MSG_AUTO_DECLARED);
  return rec;
}

void insertHandler(MSG_MESSAGE* rec, MSG_HANDLER* node) {
  MSG_HANDLER*& first = rec->decl.handlers;
  node->next = nullptr;
  if (!first) {
    first = node;
  } else if ((node->flags & MSG_HANDLER_FIRST) || (first->flags & MSG_HANDLER_LAST)) {
    node->next = first;
    first = node;
  } else if (node->flags & MSG_HANDLER_LAST) {
    MSG_HANDLER* tail = first;
    while (tail->next) tail = tail->next;
    tail->next = node;
  } else {
    // Behind the first node and the run of first-class nodes after it: the
    // first normal handler stays first, later ones run newest first.
    MSG_HANDLER* at = first;
    while (at->next && (at->next->flags & MSG_HANDLER_FIRST)) at = at->next;
    node->next = at->next;
    at->next = node;
  }
}

// Unlinks the first node of `rec` that is `handle` or has `fn` (and, when
// asked, carries `userData`) and puts it on the removed list.
int removeHandler(MSG_MESSAGE* rec, MSG_HANDLER* handle, MsgHandlerFn fn, bool matchData, uintptr_t userData) {
  if (!rec) {
    setError(MSG_ERR_NO_MESSAGE);
    return 1;
  }
  for (MSG_HANDLER** link = &rec->decl.handlers; *link; link = &(*link)->next) {
    MSG_HANDLER* h = *link;
    if ((h == handle || (fn && h->fn == fn)) && (!matchData || h->info.userData == userData)) {
      *link = h->next;  // h keeps its own next link for a walk standing on it
      h->flags |= kHandlerRemoved;
      h->removedNext = g_msg.removed;
      g_msg.removed = h;
      return 0;
    }
  }
  setError(MSG_ERR_NO_HANDLER);
  return 1;
}

// Dispatch. Runs with the lock held and the dispatch counted; the lock is
// left around every handler call. Answers false when a handler shut the
// registry down: the lock is then gone and nothing more may be touched.

struct Dispatch {
  MSG_MESSAGE* message;
  MsgWord* args;
  uint32_t epoch;
  int result;
};

bool callHandler(Dispatch& d, MSG_HANDLER* h) {
  uint32_t flags = h->flags;
  MsgHandlerFn fn = h->fn;
  MsgHandle message = &d.message->decl;
  MsgHandlerHandle handle = &h->info;
  int r = 0;
  if (flags & MSG_HANDLER_NO_ARGS) {
    unlock();
    fn(message, handle, nullptr);
  } else if (flags & MSG_HANDLER_RAW) {
    unlock();
    fn(message, handle, d.args);
  } else {
    if (!validSignature(d.message->decl.signature)) {
      setError(MSG_ERR_BAD_SIGNATURE);
      d.result |= 1;
      return true;
    }
    unlock();
    r = fn(message, handle, d.args);
  }
  if (g_msgEpoch.load() != d.epoch) return false;
  lock();
  d.result |= r;
  return true;
}

enum Pass { PASS_FIRST, PASS_NORMAL, PASS_LAST };

bool runPass(Dispatch& d, Pass pass) {
  for (MSG_MESSAGE* m = d.message; m; m = m->decl.parent) {
    for (MSG_HANDLER* h = m->decl.handlers; h; h = h->next) {
      uint32_t f = h->flags;
      bool call;
      if (pass == PASS_FIRST) {
        if (!(f & MSG_HANDLER_FIRST)) break;  // only the leading run
        call = true;
      } else if (pass == PASS_NORMAL) {
        if (f & MSG_HANDLER_LAST) break;      // up to the first last-class node
        call = !(f & MSG_HANDLER_FIRST);
      } else {
        call = f & MSG_HANDLER_LAST;
      }
      // A node removed during this dispatch is passed over, but its next
      // link still leads on.
      if (call && !(f & kHandlerRemoved) && !callHandler(d, h)) return false;
    }
  }
  return true;
}

bool dispatch(Dispatch& d) {
  return runPass(d, PASS_FIRST) && runPass(d, PASS_NORMAL) && runPass(d, PASS_LAST);
}

// Runs an immediate message or a delivered copy: counts the dispatch, calls
// the handlers, and answers the OR of their results. The caller holds the
// lock; on return the lock is held unless the registry was shut down
// (`*alive` false).
int dispatchCounted(MSG_MESSAGE* rec, MsgWord* args, bool* alive) {
  Dispatch d = {rec, args, g_msgEpoch.load(), 0};
  ++g_msg.dispatching;
  *alive = dispatch(d);
  if (*alive) --g_msg.dispatching;
  return d.result;
}

// Queuing; the caller holds the lock.

void ringInsertBefore(MSG_BUFFER* at, MSG_BUFFER* node) {
  node->next = at;
  node->prev = at->prev;
  at->prev->next = node;
  at->prev = node;
}

void ringAppend(MSG_BUFFER*& head, MSG_BUFFER* node) {
  if (!head) {
    node->next = node->prev = node;
    head = node;
  } else {
    ringInsertBefore(head, node);
  }
}

void ringUnlink(MSG_BUFFER*& head, MSG_BUFFER* node) {
  if (node->next == node) {
    head = nullptr;
  } else {
    node->prev->next = node->next;
    node->next->prev = node->prev;
    if (head == node) head = node->next;
  }
}

int queueCopy(MSG_MESSAGE* rec, const MsgWord words[4], MsgSignature signature) {
  MSG_BUFFER* node;
  if (g_msg.queuedCount == g_msg.bufferCount) {
    node = static_cast<MSG_BUFFER*>(BLOCKLIST_alloc(g_msg.buffers));
    if (!node) {
      setError(MSG_ERR_NO_MEMORY);
      return 1;
    }
    ++g_msg.bufferCount;
  } else {
    node = g_msg.spare;
    ringUnlink(g_msg.spare, node);
  }
  node->inUse = kInUse;
  node->message = rec;
  std::memcpy(node->args, words, sizeof node->args);
  node->signature = signature;

  MSG_BUFFER*& first = g_msg.queue;
  if (!first) {
    ringAppend(first, node);
  } else if (rec->flags & MSG_QUEUE_FRONT) {
    ringInsertBefore(first, node);
    first = node;
  } else if (rec->flags & MSG_QUEUE_END) {
    ringInsertBefore(first, node);
  } else {
    // Behind the leading run of front copies, before every other copy.
    MSG_BUFFER* at = first;
    while (at->message && (at->message->flags & MSG_QUEUE_FRONT)) {
      at = at->next;
      if (at == first) break;
    }
    ringInsertBefore(at, node);
    if (at == first && !(first->message && (first->message->flags & MSG_QUEUE_FRONT))) first = node;
  }
  ++g_msg.queuedCount;
  return 0;
}

bool nameMatches(const MSG_MESSAGE* rec, const char* name) {
  return rec && rec->decl.name && strcasecmp(rec->decl.name, name) == 0;
}

int clearMarkOf(BLOCKLIST*, void* elem, void*) {
  static_cast<MSG_MESSAGE*>(elem)->flags &= ~kImmediateUntilDelivery;
  return 0;
}

int dropParentLink(BLOCKLIST*, void* elem, void* parent) {
  MSG_MESSAGE* rec = static_cast<MSG_MESSAGE*>(elem);
  if (rec->decl.parent == parent) {
    rec->decl.parent = nullptr;
    rec->decl.parentName = nullptr;
  }
  return 0;
}

// Converts one argument as given by the caller to the word its code asks for.
MsgWord argWord(const MsgArg& a, int code) {
  switch (code) {
    case MSG_PARAM_INT:
      if (a.kind == MsgArg::FLOAT)
        return std::isfinite(a.f) && std::fabs(a.f) < 2147483648.0 ? MSG_intWord(static_cast<int32_t>(a.f)) : 0;
      if (a.kind == MsgArg::POINTER) return MSG_ptrWord(a.p);
      return MSG_intWord(static_cast<int32_t>(a.i));
    case MSG_PARAM_FLOAT:
      if (a.kind == MsgArg::FLOAT) return MSG_floatWord(static_cast<float>(a.f));
      if (a.kind == MsgArg::INT) return MSG_floatWord(static_cast<float>(a.i));
      return 0;
    case MSG_PARAM_POINTER:
    case MSG_PARAM_BLOCK:
      if (a.kind == MsgArg::POINTER) return MSG_ptrWord(a.p);
      if (a.kind == MsgArg::INT) return static_cast<MsgWord>(static_cast<intptr_t>(a.i));
      return 0;
    default:
      return 0;
  }
}

// Start of every send: takes the lock and finds the record, declaring the
// name when unknown. Null (lock released) when the send cannot go on.
MSG_MESSAGE* beginSend(const char* name) {
  if (!g_msg.lock) return nullptr;
  lock();
  MSG_MESSAGE* rec = lookupOrDeclare(name);
  if (!rec) unlock();
  return rec;
}

// Common tail of every send, entered with the lock held and the record found:
// queues the copy, or dispatches at once and frees the blocks.
int sendRecord(MSG_MESSAGE* rec, MsgWord words[4], MsgSignature signature) {
  if (!(rec->flags & (MSG_IMMEDIATE | kImmediateUntilDelivery))) {
    int r = queueCopy(rec, words, signature);
    unlock();
    return r;
  }
  bool alive;
  int result = dispatchCounted(rec, words, &alive);
  if (alive) unlock();
  freeBlocks(words, signature);
  return result;
}

}  // namespace

void msg_clear() {
  std::memset(&g_msg, 0, sizeof g_msg);
  g_msg.status = 1;
}

void MSG_init() {
  if (g_msg.status & 2) return;
  if (!g_msg.lock) g_msg.lock = CRIT_create();
  if (!g_msg.lock) return;
  lock();
  std::memset(g_messageMemory, 0, sizeof g_messageMemory);
  std::memset(g_handlerMemory, 0, sizeof g_handlerMemory);
  std::memset(g_bufferMemory, 0, sizeof g_bufferMemory);
  g_msg.messages = BLOCKLIST_createNamed(g_messageMemory, kMessageCount, sizeof(MSG_MESSAGE), kInUse,
                                         kMessageCount, BLOCKLIST_KEEP_FIRST, "MSG_MESSAGE");
  g_msg.handlers = BLOCKLIST_createNamed(g_handlerMemory, kHandlerCount, sizeof(MSG_HANDLER), kInUse,
                                         kHandlerCount, BLOCKLIST_KEEP_FIRST, "MSG_HANDLER");
  g_msg.buffers = BLOCKLIST_createNamed(g_bufferMemory, kBufferCount, sizeof(MSG_BUFFER), kInUse, kBufferCount,
                                        BLOCKLIST_KEEP_FIRST, "MSG_BUFFER");
  g_msg.table = HASH_init(sizeof g_tableMemory, g_tableMemory);
  g_msg.status |= 3;
  unlock();
}

void MSG_shutdown() {
  if (!g_msg.lock) return;
  CritSection* section = g_msg.lock;
  lock();
  // Waiting copies and copies not yet dispatched by a delivery give their
  // blocks back; the records themselves go with the pools.
  if (MSG_BUFFER* q = g_msg.queue) {
    do {
      if (q->message) freeBlocks(q->args, q->signature);
      q = q->next;
    } while (q != g_msg.queue);
  }
  for (DeliveryWalk* w = g_msg.walks; w; w = w->outer)
    for (MSG_BUFFER* d = w->pending; d && d->message; d = d->next) freeBlocks(d->args, d->signature);
  if (g_msg.messages) BLOCKLIST_destroy(g_msg.messages);
  if (g_msg.handlers) BLOCKLIST_destroy(g_msg.handlers);
  if (g_msg.buffers) BLOCKLIST_destroy(g_msg.buffers);
  if (g_msg.table) HASH_destroy(g_msg.table);
  std::memset(&g_msg, 0, sizeof g_msg);
  g_msgEpoch.fetch_add(1);
  CRIT_leave(section);
  CRIT_destroy(section);
}

MsgHandle MSG_declare(const char* name, const char* parentName, MsgSignature signature, uint32_t flags) {
  if (!g_msg.lock || !name) return nullptr;
  lock();
  MSG_MESSAGE* rec = lookup(name);
  MsgHandle handle = nullptr;
  if (rec && !(rec->flags & MSG_AUTO_DECLARED)) {
    setError(MSG_ERR_DECLARED);
  } else {
    if (!rec) rec = newRecord(name);
    if (rec) handle = fillRecord(rec, name, parentName, signature, flags);
  }
  unlock();
  return handle;
}

int MSG_undeclare(const char* name) {
  if (!g_msg.lock) return 1;
  lock();
  MSG_MESSAGE* rec = lookup(name);
  if (!rec) {
    setError(MSG_ERR_NO_MESSAGE);
    unlock();
    return 1;
  }
  rec->flags |= MSG_UNDECLARING;
  while (rec->decl.handlers) removeHandler(rec, rec->decl.handlers, nullptr, false, 0);
  HASH_removeEntry(g_msg.table, rec->decl.name);
  // Waiting copies are dropped now, with their blocks; copies a running
  // delivery has not reached yet are cancelled.
  if (MSG_BUFFER* q = g_msg.queue) {
    do {
      if (q->message == rec) {
        freeBlocks(q->args, q->signature);
        q->message = nullptr;
      }
      q = q->next;
    } while (q != g_msg.queue);
  }
  for (DeliveryWalk* w = g_msg.walks; w; w = w->outer)
    for (MSG_BUFFER* d = w->pending; d && d->message; d = d->next)
      if (d->message == rec) d->inUse |= kCancelled;
  BLOCKLIST_find(g_msg.messages, dropParentLink, rec);
  setMark(rec, false);
  // The record stays readable until the frame sync: a dispatch may stand on it.
  rec->retiredNext = g_msg.retired;
  g_msg.retired = rec;
  unlock();
  return 0;
}

MsgHandle MSG_find(const char* name) {
  if (!g_msg.lock) return nullptr;
  lock();
  MSG_MESSAGE* rec = lookup(name);
  unlock();
  return rec ? &rec->decl : nullptr;
}

MsgHandle MSG_findDeclaredNear(const char* name) {
  if (!g_msg.lock || !name) return nullptr;
  lock();
  MSG_MESSAGE* found = nullptr;
  int32_t fewest = 0;
  for (HashEntry* e = g_msg.table ? HASH_nextEntry(g_msg.table, nullptr) : nullptr; e;
       e = HASH_nextEntry(g_msg.table, e)) {
    auto* rec = reinterpret_cast<MSG_MESSAGE*>(e->value);
    if (!rec || (rec->flags & (MSG_AUTO_DECLARED | MSG_UNDECLARING))) continue;
    const int32_t slips = STR_nameSlips(name, rec->decl.name);
    if (slips > 0 && (!found || slips < fewest)) {
      found = rec;
      fewest = slips;
    }
  }
  unlock();
  return found ? &found->decl : nullptr;
}

MsgHandlerHandle MSG_addHandler(MsgHandlerFn fn, const char* name, uint32_t flags) {
  if (!fn || !g_msg.lock) return nullptr;
  lock();
  MsgHandlerHandle handle = nullptr;
  if (MSG_MESSAGE* rec = lookupOrDeclare(name)) {
    MSG_HANDLER* node = static_cast<MSG_HANDLER*>(BLOCKLIST_alloc(g_msg.handlers));
    if (!node) {
      setError(MSG_ERR_NO_MEMORY);
    } else {
      node->flags = (flags & ~kPrivateBits) | kInUse;
      node->removedNext = nullptr;
      node->fn = fn;
      node->info.message = &rec->decl;
      node->info.userData = 0;
      insertHandler(rec, node);
      handle = &node->info;
    }
  }
  unlock();
  return handle;
}

int MSG_removeHandler(MsgHandlerFn fn, const char* name) {
  if (!g_msg.lock) return 1;
  lock();
  int r = removeHandler(lookup(name), nullptr, fn, false, 0);
  unlock();
  return r;
}

int MSG_removeHandlerData(MsgHandlerFn fn, uintptr_t userData, const char* name) {
  if (!g_msg.lock) return 1;
  lock();
  int r = removeHandler(lookup(name), nullptr, fn, true, userData);
  unlock();
  return r;
}

int MSG_removeHandle(MsgHandlerHandle handle) {
  if (!g_msg.lock) return 1;
  lock();
  int r = handle && handle->message ? removeHandler(recordOf(handle->message), nodeOf(handle), nullptr, false, 0)
                                    : removeHandler(nullptr, nullptr, nullptr, false, 0);
  unlock();
  return r;
}

int msg_sendList(const char* name, const MsgArg* args, int count) {
  MSG_MESSAGE* rec = beginSend(name);
  if (!rec) return 1;
  MsgSignature signature = rec->decl.signature;
  MsgWord words[4] = {0, 0, 0, 0};
  for (int i = 0; i < 4 && i < count; ++i) words[i] = argWord(args[i], paramCode(signature, i));
  return sendRecord(rec, words, signature);
}

int MSG_sendArgs(const char* name, const MsgWord args[4]) {
  MSG_MESSAGE* rec = beginSend(name);
  if (!rec) return 1;
  MsgWord words[4] = {0, 0, 0, 0};
  if (args) std::memcpy(words, args, sizeof words);
  return sendRecord(rec, words, rec->decl.signature);
}

int MSG_getParamType(MsgHandle handle, int n) {
  if (!handle || n < 0 || n > 3) return 0;
  return paramCode(handle->signature, n);
}

uint32_t MSG_getFlags(MsgHandle handle) {
  if (!handle) return 0;
  return recordOf(handle)->flags & ~kPrivateBits;
}

int MSG_getParamCount(MsgHandle handle) {
  if (!handle) return 0;
  int count = 0;
  for (int i = 0; i < 4; ++i)
    if (paramCode(handle->signature, i)) ++count;
  return count;
}

void MSG_makeImmediate(const char* name) {
  if (!g_msg.lock || !name) return;
  lock();
  if (MSG_BUFFER* q = g_msg.queue) {
    do {
      if (!(q->inUse & kCancelled) && nameMatches(q->message, name)) {
        q->inUse |= kCancelled;
        setMark(q->message, true);
      }
      q = q->next;
    } while (q != g_msg.queue);
  }
  for (DeliveryWalk* w = g_msg.walks; w; w = w->outer) {
    for (MSG_BUFFER* d = w->pending; d && d->message; d = d->next) {
      if (!(d->inUse & kCancelled) && nameMatches(d->message, name)) {
        d->inUse |= kCancelled;
        setMark(d->message, true);
      }
    }
  }
  unlock();
}

namespace {

bool namesPointer(const MSG_BUFFER* b, const void* p) {
  for (int i = 0; i < 4; ++i)
    if (paramCode(b->signature, i) == MSG_PARAM_POINTER && b->args[i] == MSG_ptrWord(p)) return true;
  return false;
}

}  // namespace

int MSG_cancelNaming(const void* p) {
  if (!g_msg.lock || !p) return 0;
  int count = 0;
  lock();
  if (MSG_BUFFER* q = g_msg.queue) {
    do {
      if (q->message && !(q->inUse & kCancelled) && namesPointer(q, p)) {
        q->inUse |= kCancelled;
        ++count;
      }
      q = q->next;
    } while (q != g_msg.queue);
  }
  for (DeliveryWalk* w = g_msg.walks; w; w = w->outer) {
    for (MSG_BUFFER* d = w->pending; d && d->message; d = d->next) {
      if (!(d->inUse & kCancelled) && namesPointer(d, p)) {
        d->inUse |= kCancelled;
        ++count;
      }
    }
  }
  unlock();
  return count;
}

int MSG_getLastError() {
  if (!g_msg.lock) return g_msg.lastError;
  lock();
  int e = g_msg.lastError;
  unlock();
  return e;
}

int msg_deliverQueued() {
  if (!g_msg.lock) return 0;
  lock();
  // 1. The delivery list as long as the nodes taken for the queue.
  while (g_msg.deliveryCount < g_msg.bufferCount) {
    MSG_BUFFER* node = static_cast<MSG_BUFFER*>(BLOCKLIST_alloc(g_msg.buffers));
    if (!node) {
      setError(MSG_ERR_NO_MEMORY);
      unlock();
      return 1;
    }
    node->inUse = kInUse;
    node->message = nullptr;
    node->prev = nullptr;
    node->next = g_msg.delivery;
    if (g_msg.delivery) g_msg.delivery->prev = node;
    g_msg.delivery = node;
    ++g_msg.deliveryCount;
  }
  // 2. Copies of messages still declared go into the delivery list in queue
  // order. 3. The queue nodes become spare.
  MSG_BUFFER* out = g_msg.delivery;
  while (MSG_BUFFER* q = g_msg.queue) {
    if (q->message && !(q->message->flags & MSG_UNDECLARING)) {
      out->message = q->message;
      out->inUse = kInUse | (q->inUse & kCancelled);
      std::memcpy(out->args, q->args, sizeof out->args);
      out->signature = q->signature;
      out = out->next;
    }
    q->message = nullptr;
    q->inUse = kInUse;
    ringUnlink(g_msg.queue, q);
    ringAppend(g_msg.spare, q);
  }
  g_msg.queuedCount = 0;
  // The messages marked by MSG_makeImmediate go back to their own mode: the
  // copies they dropped are in this delivery.
  if (g_msg.markedCount) {
    BLOCKLIST_find(g_msg.messages, clearMarkOf, nullptr);
    g_msg.markedCount = 0;
  }
  // This walk owns the list; a frame sync run by one of its handlers builds
  // its own.
  DeliveryWalk walk = {g_msg.delivery, g_msg.delivery, g_msg.walks};
  int32_t walkCount = g_msg.deliveryCount;
  g_msg.delivery = nullptr;
  g_msg.deliveryCount = 0;
  g_msg.walks = &walk;

  // 4. Dispatch in order, outside the lock but for the bookkeeping.
  int result = 0;
  while (MSG_BUFFER* d = walk.pending) {
    MSG_MESSAGE* rec = d->message;
    if (!rec) break;
    walk.pending = d->next;
    MsgWord words[4];
    std::memcpy(words, d->args, sizeof words);
    MsgSignature signature = d->signature;
    bool cancelled = d->inUse & kCancelled;
    d->message = nullptr;
    d->inUse = kInUse;
    if (!cancelled) {
      bool alive;
      result |= dispatchCounted(rec, words, &alive);
      if (!alive) {
        freeBlocks(words, signature);
        return result;
      }
    }
    unlock();
    freeBlocks(words, signature);
    lock();
  }
  g_msg.walks = walk.outer;
  // Hand the list back, or to the pool when a nested delivery made a new one.
  if (!g_msg.delivery) {
    g_msg.delivery = walk.list;
    g_msg.deliveryCount = walkCount;
  } else {
    while (MSG_BUFFER* d = walk.list) {
      walk.list = d->next;
      BLOCKLIST_free(g_msg.buffers, d);
    }
  }
  unlock();
  return result;
}

void msg_freeRemoved() {
  if (!g_msg.lock) return;
  lock();
  if (g_msg.dispatching == 0) {
    while (MSG_HANDLER* h = g_msg.removed) {
      g_msg.removed = h->removedNext;
      uint32_t first = h->flags;
      std::memset(h, 0, sizeof *h);
      h->flags = first;
      BLOCKLIST_free(g_msg.handlers, h);
    }
    while (MSG_MESSAGE* rec = g_msg.retired) {
      g_msg.retired = rec->retiredNext;
      BLOCKLIST_free(g_msg.messages, rec);
    }
  }
  unlock();
}
