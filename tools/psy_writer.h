// Writes particle library files (".psy"): groups of particle systems, each
// with its emitter shape and payload, sprite with curves and frames,
// emission curve and force with payload, as 32-bit little-endian memory
// images. Pointer words hold whatever `pointerWord` says (the reader ignores
// them); a non-zero word says that the optional record follows. Names fill
// their fields; one as long as its field or longer is written without its
// terminator.
//
// Records (offsets in bytes):
//   header 268: u32 format, char[260] name, u32 group count
//   group 208: +0 next, +4 previous, +8 copies (pointer words), +12 char[64]
//     name, +76 i32 id, +80 first system, +84 u32 system count, +88 20
//     matrices, +168 2 reserved, +176 f32 centre x y z, +188 f32 radius,
//     +192 f32 radius scale, +196 u32 start time, +200 i32 status, +204
//     reserved
//   system 192: +0 next, +4 previous, +8 char[64] name, +72 live list, +76
//     free list, +80 i32 live count, +84 i32 free count, +88 i32 particle
//     count, +92 table, +96 reserved, +100 emission curve word, +104 f32
//     remainder, +108 i32 life, +112 i32 pre-age %, +116 f32 base size, +120
//     f32 size variation, +124 f32 gravity, +128 f32 damping, +132 f32
//     growth, +136 reserved, +140 i32 restart mode, +144 emitter word, +148
//     sprite word, +152 force word, +156 6 x f32 box, +180 u32 flags, +184
//     collider list, +188 layer word
//   shape 76: +0 type, +4 mode, +8 azimuth centre, +12 polar centre, +16
//     azimuth spread, +20 polar spread, +24 min speed, +28 max speed, +32
//     speed range switch, +36 9 payload words, +72 direction mode; then the
//     payload: 1 point 12, 2 line 24, 3 and 9 points 32 x 12 + i32 count,
//     4 quad 48, 5 ellipse 48, 6 box 96, 7 sphere 16, 10 links 260
//   render 12: type, sprite word, reserved; type 2: sprite 164: +0 width,
//     +4 height, +8 size mode, +12 scale mode, +16 colour mode, +20 spin mode,
//     +24..44 six curve words (size, scale, red, green, blue, alpha), +48 i32
//     start-angle range, +52 full-input speed, +56 keep area, +60 spin min,
//     +64 spin max, +68 spin by speed, +72 i32 frame count, +76 frame list,
//     +80 blend source, +84 blend destination, +88 frame mode, +92 i32 frame
//     step, +96 texture word, +100 char[64] texture name; then its curves,
//     then the frames (80 bytes: +0 rectangle word, 17 content words, +72 and
//     +76 list words; then the 16-byte rectangle)
//   curve 88: +0 f32 range end, +4 f32 constant, +8 word, +12 type, +16 i32
//     point count, +20 first point, +24 64 bytes kept; points 28: f32 x, f32
//     first value, f32 second value, i32 index, 3 list words
//   force 28: +0 type, +4..20 payload words (types 1, 2, 3, 0, 4), +24
//     enabled; payload: 0 path 32 (pull, keep direction, look-ahead, maximum
//     distance, end mode, nearest start, point table, i32 segments) and
//     segments + 1 points of 12; 1 attractor 40 (strength, range, lead,
//     target, previous x y z, moving, kill, kill radius); 2 line attractor
//     48 (strength, range, lead, two ends, previous ends x y z twice,
//     moving); 3 wander 16 (strength, jitter, table, i32 period); 4 vortex 32
//     (reserved, two axis ends, axial, swirl, radius, speed factor, limit)
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

using PsyVec = std::array<float, 3>;

struct PsyPoint {
  float x = 0, v1 = 0, v2 = 0;
  int32_t index = 0;
};

struct PsyCurve {
  float rangeEnd = 1.0f;
  float constant = 0.0f;
  uint32_t word8 = 0;
  uint32_t type = 0;  // 0 linear, 1 B-spline, 2 Catmull-Rom
  std::vector<PsyPoint> points;
  std::array<uint8_t, 64> rest = {};
  int32_t countOverride = -1;  // written in place of the point count when >= 0
};

struct PsyShape {
  uint32_t type = 1;
  uint32_t mode = 0;
  float azCentre = 0, polarCentre = 0, azSpread = 0, polarSpread = 0;
  float minSpeed = 0, maxSpeed = 0;
  uint32_t speedRange = 0;
  uint32_t dirMode = 0;
  std::vector<PsyVec> points;   // the payload's points in order (unused ones zero)
  float radius = 0;             // sphere
  int32_t pointCount = -1;      // types 3 and 9: written count (default: points given)
};

struct PsyFrame {
  std::array<uint32_t, 17> words = {};
  std::array<float, 4> rect = {0, 0, 1, 1};
};

struct PsySprite {
  float width = 1, height = 1;
  uint32_t sizeMode = 0, scaleMode = 0, colourMode = 0, spinMode = 0;
  std::optional<PsyCurve> size, scale, red, green, blue, alpha;
  int32_t startAngleRange = 0;
  float fullSpeed = 1;
  uint32_t keepArea = 0;
  float spinMin = 0, spinMax = 0;
  uint32_t spinBySpeed = 0;
  std::vector<PsyFrame> frames;
  int32_t frameCountOverride = -1;
  uint32_t blendSrc = 0, blendDst = 0, frameMode = 0;
  int32_t frameStep = 0;
  std::string texture;
};

struct PsyRender {
  uint32_t type = 2;
  std::optional<PsySprite> sprite;  // written for type 2
};

struct PsyForce {
  uint32_t type = 1;
  uint32_t enabled = 1;
  // Path.
  float pull = 0, keepDirection = 0, lookAhead = 0, maxDistance = 0;
  uint32_t endMode = 0, nearestStart = 0;
  int32_t segments = 0;          // written; that many + 1 points follow
  std::vector<PsyVec> pathPoints;  // written as given (default: segments + 1 zero points)
  bool pathPointsGiven = false;
  // Attractors.
  float strength = 0, range = 0, lead = 0;
  PsyVec previous = {}, previous2 = {};
  uint32_t moving = 0, kill = 0;
  float killRadius = 0;
  // Wander.
  float jitter = 0;
  int32_t period = 0;
  // Vortex.
  float reserved = 0, axial = 0, swirl = 0, vortexRadius = 0, speedFactor = 1, speedLimit = 0;
};

struct PsySystem {
  std::string name;
  int32_t live = 0, free = 0, count = 0;
  uint32_t reserved96 = 0, reserved136 = 0;
  float remainder = 0;
  int32_t life = 60, preAge = 0;
  float baseSize = 1, sizeVariation = 0, gravity = 0, damping = 1, growth = 1;
  int32_t restart = 0;
  uint32_t flags = 0;
  std::array<float, 6> box = {};
  std::optional<PsyShape> shape;
  std::optional<PsyRender> render;
  PsyCurve emission;  // always written
  std::optional<PsyForce> force;
};

struct PsyGroup {
  std::string name;
  int32_t id = 0;  // written; the reader numbers groups itself
  std::vector<PsySystem> systems;
  int32_t systemCountOverride = -1;
  std::array<uint32_t, 2> reserved = {};
  PsyVec centre = {};
  float radius = 0, radiusScale = 1;
  uint32_t startTime = 0;
  int32_t status = 0;
  uint32_t reserved204 = 0;
};

struct PsyLibrary {
  uint32_t format = 0;  // this platform's; 1 is the other console's
  std::string name;
  std::vector<PsyGroup> groups;
  int64_t groupCountOverride = -1;
  uint32_t pointerWord = 0xc0ffee00u;  // written in every pointer word that is not a presence flag
};

// The file's bytes; `truncateAt` >= 0 keeps that many.
std::vector<uint8_t> PSY_build(const PsyLibrary& library, int64_t truncateAt = -1);

// A library from its text form (see tools/cmd/psytext.cpp); 0 with the line
// and the reason in `error`.
int PSY_fromText(const char* text, PsyLibrary* out, std::string* error);

// A small library with a system of every shape type, a sprite with all six
// curves and frames, and a force of every type: the seed of the tests, the
// fuzz target and the benchmark.
PsyLibrary PSY_sampleLibrary();

// Damaged files made from the sample: counts past the file's end, curve
// points stored 0, 2, 1, a point-list count of 40, a record cut short.
struct PsyDamaged {
  std::string what;
  std::vector<uint8_t> bytes;
};
std::vector<PsyDamaged> PSY_damagedFiles();
