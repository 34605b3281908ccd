// The message registry: the system's event bus.
//
// A message is declared once under a name, with an optional parent message, a
// parameter signature and flags; handlers are added to it by name; senders
// send it by name with up to four arguments. An immediate message runs its
// handlers inside the send, on the sending thread; any other message is
// queued with its arguments and delivered on the main thread at the next frame
// sync. Handlers on a parent message also receive its children's messages.
//
// The registry keeps the caller's name texts by pointer: they must outlive the
// declaration (also for names declared automatically by a send or a handler
// addition).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

// One argument word. Integers are 32-bit values (sign-extended), floats are
// the bits of a 32-bit float in the low half, pointers are pointers.
typedef uintptr_t MsgWord;

// Up to four one-byte parameter codes, the first parameter in the low byte;
// 0 ends the list.
typedef uint32_t MsgSignature;
enum : uint32_t {
  MSG_PARAM_INT = 1,
  MSG_PARAM_FLOAT = 2,   // 32-bit float
  MSG_PARAM_POINTER = 3,
  MSG_PARAM_BLOCK = 4,   // allocated block, freed (MEM_free) after delivery
};
#define MSG_SIGNATURE(a, b, c, d) \
  ((uint32_t)(a) | ((uint32_t)(b) << 8) | ((uint32_t)(c) << 16) | ((uint32_t)(d) << 24))

// Message flags.
enum : uint32_t {
  MSG_IMMEDIATE = 0x01,
  MSG_QUEUE_FRONT = 0x02,
  MSG_QUEUE_END = 0x04,
  MSG_AUTO_DECLARED = 0x08,  // declared by a handler addition or a send
  MSG_SHELL_OWN = 0x40,      // the shell's own families; stored only
  MSG_UNDECLARING = 0x80,
};

// Handler flags. Other bits are kept and ignored.
enum : uint32_t {
  MSG_HANDLER_FIRST = 0x08,   // runs in the first pass
  MSG_HANDLER_LAST = 0x10,    // runs in the last pass
  MSG_HANDLER_NO_ARGS = 0x20, // called without arguments; its result is ignored
  MSG_HANDLER_RAW = 0x40,     // called with the argument words; its result is ignored
};

// Last-error codes.
enum {
  MSG_ERR_NONE = 0,
  MSG_ERR_BAD_SIGNATURE = 1,
  MSG_ERR_NO_MEMORY = 2,
  MSG_ERR_NO_MESSAGE = 3,
  MSG_ERR_NO_PARENT = 4,
  MSG_ERR_NO_HANDLER = 5,
  MSG_ERR_DECLARED = 7,
};

struct MSG_MESSAGE;
struct MSG_HANDLER;

// The public part of a declared message; a MsgHandle points at it (at the
// name). Other modules read and set the user id and the script format here.
struct MsgDeclaration {
  const char* name;
  const char* parentName;      // null without a parent
  int32_t userId;              // free for the declaring module; 0 after declaring
  const char* scriptFormat;    // set by the script bridge; null after declaring
  MsgSignature signature;
  MSG_MESSAGE* parent;
  MSG_HANDLER* handlers;
};
typedef MsgDeclaration* MsgHandle;

// The public part of an added handler; a MsgHandlerHandle points at it. The
// user word is the adder's own (never set by the registry) and is what
// MSG_removeHandlerData matches.
struct MsgHandlerInfo {
  MsgHandle message;  // the message it was added to
  uintptr_t userData;
};
typedef MsgHandlerInfo* MsgHandlerHandle;

// Every handler has this one form. `message` is the message sent (also when
// the handler sits on a parent); `handler` is the handler's own handle;
// `args` holds the four argument words, read as the signature says (null for
// handlers added with MSG_HANDLER_NO_ARGS). The result counts (OR-ed into the
// send's result) only for handlers without MSG_HANDLER_NO_ARGS and
// MSG_HANDLER_RAW.
typedef int (*MsgHandlerFn)(MsgHandle message, MsgHandlerHandle handler, MsgWord* args);

// Argument words.
inline MsgWord MSG_intWord(int32_t v) { return static_cast<MsgWord>(static_cast<intptr_t>(v)); }
inline MsgWord MSG_floatWord(float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}
inline MsgWord MSG_ptrWord(const void* p) { return reinterpret_cast<MsgWord>(p); }
inline int32_t MSG_argInt(const MsgWord* args, int n) { return static_cast<int32_t>(args[n]); }
inline float MSG_argFloat(const MsgWord* args, int n) {
  uint32_t bits = static_cast<uint32_t>(args[n]);
  float v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}
inline void* MSG_argPtr(const MsgWord* args, int n) { return reinterpret_cast<void*>(args[n]); }

// First pass of the start-up: clears the registry record.
void msg_clear();
// Creates the lock (once), the three pools and the static table.
void MSG_init();
// Destroys the pools, the table and the lock and clears the record. Blocks of
// waiting copies are freed. May be called by a handler during a dispatch;
// that dispatch then ends after the handler.
void MSG_shutdown();

MsgHandle MSG_declare(const char* name, const char* parentName, MsgSignature signature, uint32_t flags);
// 0 done, 1 no such message.
int MSG_undeclare(const char* name);
MsgHandle MSG_find(const char* name);

// The message a module or a script declared (not one declared only by a send
// or a handler addition) whose name is nearest `name` (STR_nameSlips): the
// name a misspelt one was likely meant to be. Null when none is near.
MsgHandle MSG_findDeclaredNear(const char* name);

MsgHandlerHandle MSG_addHandler(MsgHandlerFn fn, const char* name, uint32_t flags);
// 0 removed, 1 not found.
int MSG_removeHandler(MsgHandlerFn fn, const char* name);
int MSG_removeHandlerData(MsgHandlerFn fn, uintptr_t userData, const char* name);
int MSG_removeHandle(MsgHandlerHandle handle);

// Sends with the four argument words already in place (words past the
// signature are ignored). Result: immediate, the OR of the handlers' results;
// deferred, 0 when queued; 1 when the registry is not built or the send fails.
int MSG_sendArgs(const char* name, const MsgWord args[4]);

int MSG_getParamType(MsgHandle handle, int n);
// The message's declared flags (MSG_IMMEDIATE, MSG_SHELL_OWN, ...); 0 for null.
uint32_t MSG_getFlags(MsgHandle handle);
int MSG_getParamCount(MsgHandle handle);

// Drops the waiting copies of the named message (name compared ignoring
// case): they are never dispatched, and their blocks are freed at the next
// delivery. When copies were dropped, the message is delivered at once until
// that delivery; afterwards it keeps its declared delivery mode.
void MSG_makeImmediate(const char* name);

// Cancels the waiting copies that carry `p` as a pointer argument (not as an
// allocated block): they are never dispatched, and their blocks are freed at
// the next delivery. Answers the number cancelled. Used when the memory `p`
// names is released, so that no handler reads it or a later owner of it.
int MSG_cancelNaming(const void* p);

// The code of the last failure.
int MSG_getLastError();

// Frame sync only (main thread): delivers the waiting copies; the OR of the
// handlers' results.
int msg_deliverQueued();
// Frame sync only: returns the handlers removed (and messages undeclared)
// since the last frame sync to their pools, unless a dispatch is still running.
void msg_freeRemoved();

// One argument of MSG_send as the caller gave it; MSG_send converts it to the
// word its parameter code asks for (an integer to a float parameter becomes
// that float, -1 to a pointer parameter becomes the all-ones pointer).
struct MsgArg {
  enum Kind : uint8_t { INT, FLOAT, POINTER } kind;
  union {
    int64_t i;
    double f;
    const void* p;
  };
};
template <class T>
inline MsgArg msg_arg(T v) {
  MsgArg a;
  if constexpr (std::is_floating_point_v<T>) {
    a.kind = MsgArg::FLOAT;
    a.f = static_cast<double>(v);
  } else if constexpr (std::is_integral_v<T> || std::is_enum_v<T>) {
    a.kind = MsgArg::INT;
    a.i = static_cast<int64_t>(v);
  } else if constexpr (std::is_null_pointer_v<T>) {
    a.kind = MsgArg::POINTER;
    a.p = nullptr;
  } else if constexpr (std::is_pointer_v<T> && std::is_function_v<std::remove_pointer_t<T>>) {
    a.kind = MsgArg::POINTER;
    a.p = reinterpret_cast<const void*>(v);
  } else {
    static_assert(std::is_pointer_v<T>, "message arguments are numbers or pointers");
    a.kind = MsgArg::POINTER;
    a.p = static_cast<const void*>(v);
  }
  return a;
}
int msg_sendList(const char* name, const MsgArg* args, int count);

// Sends a message by name with up to four arguments, read by its signature.
// Immediate: dispatched at once, blocks freed, result the OR of the handlers'
// results (0 without handlers). Deferred: queued, 0 (1 when no node could be
// had). An unknown name is declared automatically (immediate, no parameters).
template <class... A>
inline int MSG_send(const char* name, A... args) {
  static_assert(sizeof...(A) <= 4, "a message has at most four arguments");
  const MsgArg list[sizeof...(A) + 1] = {msg_arg(args)..., MsgArg{MsgArg::INT, {0}}};
  return msg_sendList(name, list, static_cast<int>(sizeof...(A)));
}
