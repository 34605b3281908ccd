// Collision surfaces: the tags that faces of a world collision mesh carry,
// the game's bindings of surface keys to messages and blocking, and the
// messages a mover receives when it enters, stays on, leaves or bumps into
// faces with bound surfaces.
//
// The surface chunk of a ".wcd" file (little-endian 32-bit words):
//   R, the number of face records, then items read until R end marks:
//     0  n, n keys              tag set A (one entry per distinct key)
//     1  n, n (key, value)      tag set B (one entry per distinct pair)
//     2  n, n (key, integer)    surfaces (one per distinct key and value)
//     3  n, n (key, float)      surfaces with a float value (exact match)
//     -1                        end of the current face record
//     other                     skipped (one word)
// Keys are four characters, the first in the high byte ('watr' is
// 0x77617472). Entry bits are 1 << (index mod 32): the 33rd entry of a kind
// shares the bit of the first.
#pragma once
#include <cstdint>

struct WcollMesh;
struct WorldCollideState;

enum : uint32_t {
  WCOLL_SURFACE_CHUNK = 0x4350414C,  // "LAPC" in file order
  WCOLL_SURFACE_SIGNATURE = 0x10303,  // entity, surface, integer code
};

// Surface item codes and the codes surface messages are sent with.
enum : int32_t {
  WCOLL_ITEM_TAG_A = 0,
  WCOLL_ITEM_TAG_B = 1,
  WCOLL_ITEM_SURFACE = 2,
  WCOLL_ITEM_SURFACE_FLOAT = 3,
  WCOLL_ITEM_END = -1,

  WCOLL_SURF_ENTER = 1,
  WCOLL_SURF_STAY = 2,
  WCOLL_SURF_LEAVE = 3,
  WCOLL_SURF_CONTACT = 4,
};

// Results of WCOLL_surfaceContact.
enum : int32_t {
  WCOLL_CONTACT_ACTIVE = 1,  // a surface of the face blocks
  WCOLL_CONTACT_NONE = 2,
  WCOLL_CONTACT_FLAGGED = 3,  // a surface of the face has its flag set
};

// Binding flags.
enum : uint32_t {
  WCOLL_BIND_MESSAGE = 1,  // the surface's message is sent to movers
  WCOLL_BIND_ACTIVE = 2,   // the surface blocks the walk
};

constexpr uint32_t WCOLL_KEY(char a, char b, char c, char d) {
  return (static_cast<uint32_t>(static_cast<uint8_t>(a)) << 24) | (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 8) | static_cast<uint32_t>(static_cast<uint8_t>(d));
}

struct WcollTagA {
  int32_t index;
  uint32_t bit;
  uint32_t key;
};

struct WcollTagB {
  int32_t index;
  uint32_t bit;
  uint32_t key;
  uint32_t value;
};

struct WcollSurface {
  int32_t index;
  uint32_t bit;
  uint32_t key;
  uint32_t value;  // as read: an integer (code 2) or the bits of a float (code 3)
  const char* message;  // given by a binding, or null
  int32_t active;       // 1 while the surface blocks the walk
  int32_t flag;         // 0 as loaded; 1 makes a contact report 3
};

struct WcollFaceRecord {
  uint32_t reserved;
  uint32_t maskA;
  uint32_t maskB;
  uint32_t surfaceMask;
};

// One block: this header, then the four arrays.
struct WcollSurfaceTable {
  int32_t countA;
  WcollTagA* tagsA;
  int32_t countB;
  WcollTagB* tagsB;
  int32_t surfaceCount;
  WcollSurface* surfaces;
  int32_t recordCount;
  WcollFaceRecord* records;
};

// A row of the game's binding table; the table ends with a row of key 0.
struct SurfaceBinding {
  uint32_t key;
  uint32_t flags;
  const char* message;
};

float WCOLL_surfaceFloat(const WcollSurface* surface);

// The surface table of a ".wcd" file held in `buffer`: null when the file has
// no surface chunk, when the chunk ends before its R end marks (or holds a
// count running past it), or when memory cannot be had.
WcollSurfaceTable* WCOLL_buildSurfaceTable(const void* buffer, uint32_t size);
// Finds the surface of the key and value or adds it at the end. Kind 0
// matches the integer value, kind 1 the float value (exact). The table must
// have room for the addition (the builder's working table has).
WcollSurface* WCOLL_findOrAddSurface(WcollSurfaceTable* table, uint32_t key, int kind, int32_t intValue,
                                     float floatValue);
void WCOLL_freeSurfaceTable(WcollSurfaceTable* table);

// The first surface of the key whose value, read as a float, equals `value`.
WcollSurface* WCOLL_findSurface(const WcollMesh* mesh, uint32_t key, float value);

// The game's binding table, kept by the module.
void WCOLL_setSurfaceBindings(const SurfaceBinding* bindings);
const SurfaceBinding* WCOLL_getSurfaceBindings();

// Binds the table's keys to the mesh's surfaces for one mover: the state's
// message and active masks are rebuilt; messages of rows with
// WCOLL_BIND_MESSAGE are declared (immediate, entity, surface, integer) when
// not declared yet or declared without parameters.
void WCOLL_bindSurfaces(WcollMesh* mesh, WorldCollideState* state, const SurfaceBinding* bindings);
// Undeclares the declared messages of the rows with WCOLL_BIND_MESSAGE.
void WCOLL_unbindSurfaces(const SurfaceBinding* bindings);
void WCOLL_surfaceOn(WcollMesh* mesh, WorldCollideState* state, WcollSurface* surface);
void WCOLL_surfaceOff(WcollMesh* mesh, WorldCollideState* state, WcollSurface* surface);

// The surface mask of a face record; 0 without a table or for an index
// outside it (-1: no record).
uint32_t WCOLL_recordSurfaceMask(const WcollMesh* mesh, int32_t record);
// 1 when the record has no surface bit of the state's active mask.
int WCOLL_facePassable(const WcollMesh* mesh, const WorldCollideState* state, int32_t record);
// The mover bumped into a face: sends contact (4) for each messaged surface
// of the face; answers 1 when one of its surfaces is active, else 3 when one
// has its flag set, else 2. 2 at once when no surface of the face is
// messaged for the state.
int WCOLL_surfaceContact(WcollMesh* mesh, void* entity, WorldCollideState* state, int32_t record);
// The mover moved from the face record `from` (-1: none) to `to`: enter (1),
// stay (2) and leave (3) for the messaged surfaces, in table order.
void WCOLL_surfaceTransition(WcollMesh* mesh, void* entity, WorldCollideState* state, int32_t from, int32_t to);
