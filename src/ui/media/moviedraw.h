// Movie pictures on the renderer's device: each picture is uploaded into an
// A8R8G8B8 texture of the movie's size (sides raised to powers of two when
// the device's caps ask for it, the quad's texture coordinates then ending at
// video size / texture size) and drawn as one full-screen quad over a back
// buffer cleared to opaque black, then presented.
//
// The texture is made again after the device's resources were (a reset
// during the movie). Main thread, outside the renderer's frames.
#pragma once
#include <cstdint>

struct PfGfxTexture;

struct MovieDraw {
  PfGfxTexture* texture;
  uint32_t videoWidth, videoHeight;
  uint32_t textureWidth, textureHeight;
  float uMax, vMax;
  uint32_t resetCount;  // the device's reset count when the texture was made
  uint32_t texturesMade;
  uint32_t uploads;  // pictures uploaded since the open
};

// Makes the texture for pictures of that size; 1, or 0 without a device or
// when the texture cannot be made.
int MOVIEDRAW_open(uint32_t width, uint32_t height);
// Uploads the picture (rows of A8R8G8B8, `pitch` bytes apart) and draws it;
// 1 when it was drawn.
int MOVIEDRAW_frame(const uint8_t* pixels, int32_t pitch);
// Releases the texture; the renderer's state cache is told that the device's
// states were changed behind it.
void MOVIEDRAW_close();
const MovieDraw* MOVIEDRAW_get();
