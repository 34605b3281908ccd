// Writes movies (".wmv"): an ASF file with WMV2 pictures and, when asked,
// WMA2 sound, encoded in memory with the same FFmpeg libraries the movie
// driver decodes with.
//
// Every picture is one flat colour that codes its index (MOVIE_frameColour),
// so a reader can tell which picture it was given; the sound is a sine tone
// on both channels.
#pragma once
#include <cstdint>
#include <vector>

struct MovieDesc {
  uint32_t width = 64, height = 48;  // even sides
  uint32_t frames = 30;
  uint32_t framesPerSecond = 30;
  uint32_t audioRate = 44100;  // 0: no sound stream
  float toneHz = 440.0f;
  float toneLevel = 0.5f;  // peak, of full scale
};

// 1 when this build can write movies (it has the encoder libraries).
int MOVIE_canWrite();
// The movie's bytes into `out`; 0 when the build cannot encode or an encoder
// refuses the description.
int MOVIE_write(const MovieDesc& desc, std::vector<uint8_t>* out);

// The colour of picture `index` as A8R8G8B8 (opaque).
uint32_t MOVIE_frameColour(uint32_t index);
// The index below `frames` whose colour lies nearest to `argb`.
uint32_t MOVIE_frameIndex(uint32_t argb, uint32_t frames);
