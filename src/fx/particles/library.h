// Particle library files (".psy", binary, little-endian): a list of named
// groups, each with its systems, each system with an emitter shape, an
// optional sprite, an emission curve and an optional force. The records on
// disk are 32-bit memory images whose pointer words are ignored: the loader
// reads them field by field into native records from particle memory and
// rebuilds every link.
//
// Layout: u32 format (1 is the other console's and refused), char[260]
// library name, u32 group count; per group a 208-byte record and its systems;
// per system a 192-byte record, then when its emitter word is set a 76-byte
// shape and the payload of its type, when its sprite word is set a 12-byte
// render record and for render type 2 a 164-byte sprite (its curves, then
// its frames of 80 + 16 bytes), then always the emission curve (88 bytes and
// 28 per point), then when its force word is set a 28-byte force and the
// payload of its type. The record layouts are written out in
// tools/psy_writer.h.
//
// Every count read from the file is checked against the bytes left before
// anything is read or allocated for it. A group, system, shape, payload,
// render, sprite or force record that cannot be read whole is not linked to
// its owner; what was read whole before it is kept (a group whose record was
// read whole keeps the systems read before the bytes end, a curve or a
// sprite the points or frames), and the load ends there. A system whose
// particles pass the particle memory or overflow, and a path force that
// counts a negative number of points, are refused with one line each naming
// the file, the group and the system; the system is left out, the force
// kept without its path, and loading goes on.
#pragma once
#include <cstdint>

#include "fx/particles/records.h"

// Sizes of the file's records.
enum : uint32_t {
  PSY_HEADER_SIZE = 268,
  PSY_NAME_SIZE = 260,
  PSY_GROUP_SIZE = 208,
  PSY_SYSTEM_SIZE = 192,
  PSY_SHAPE_SIZE = 76,
  PSY_RENDER_SIZE = 12,
  PSY_SPRITE_SIZE = 164,
  PSY_CURVE_SIZE = 88,
  PSY_POINT_SIZE = 28,
  PSY_FRAME_SIZE = 80,
  PSY_RECT_SIZE = 16,
  PSY_FORCE_SIZE = 28,
  PSY_PATH_POINT_SIZE = 12,
  PSY_FORMAT_NGC = 1,  // the other console's format word
};

enum : int32_t { PART_PATH_SIZE = 260 };

// Bytes of a shape type's payload in the file (0: none).
uint32_t PSY_shapePayloadSize(uint32_t type);
// Bytes of a force type's payload record in the file (0: none); a path's
// point records follow it.
uint32_t PSY_forcePayloadSize(uint32_t type);

// The groups of base path + name with ids 0, 1, 2 ... in file order; null
// when the file is missing, cannot be opened or holds no group.
PartGroup* PART_loadLibrary(const char* name);
// The groups of a library file already in memory, read as PART_loadLibrary
// reads the file's bytes; `name` is the file the fail routine names. Bytes
// that end inside a group's records (a file cut short) keep the groups
// before it and what was read whole of that group, and one line names the
// file and the group (counted from 1):
// `particle library "<name>" not loaded whole: it ends inside group N`.
// Nothing points into `bytes` afterwards.
PartGroup* PART_readLibrary(const uint8_t* bytes, uint32_t size, const char* name);
// Gives back the texture references of the sprites of a list of groups:
// every sprite of a loaded group holds one, taken by the loader; copies
// share their source's sprites and hold none. A released sprite forgets its
// texture, so nothing is given back twice.
void PART_releaseTextures(PartGroup* list);
// Creates the particles of every system of a loaded group or copy.
void PART_allocParticles(PartGroup* group);
// Sets the base path; a non-empty one also makes the texture path
// path + "Textures\" and answers 1; an empty one answers 0.
int32_t PART_setBasePath(const char* path);
const char* PART_basePath();
const char* PART_texturePath();
// destination = a followed by b, cut to PART_PATH_SIZE bytes with the
// terminator.
void PART_joinPath(char* destination, const char* a, const char* b);

// The loader's fail routine for a damaged file: names the file being loaded
// on the debug output, then ends the program with the text. With a hook it
// calls the hook with the text and returns, and the load ends (the fuzz
// target's way through).
typedef void (*PartFailHook)(const char* text);
void PART_setLibraryFailHook(PartFailHook hook);
void part_libraryFail(const char* text);
