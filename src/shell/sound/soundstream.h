// One stream of 16-bit PCM that the caller writes while it plays (a movie's
// sound): a looping device buffer of half a second, refilled as a ring just
// behind the play cursor. What has been played is cleared at once, so a
// stream the caller stops feeding plays silence rather than old sound, and
// its clock (SOUND_streamPlayed) runs on with the device. The caller looks
// at the stream (writes or asks its clock) at least every half second, or
// the ring plays its old sound again.
//
// Nothing happens while audio is off (the sound engine not started, or
// started without a device): SOUND_streamOpen then answers 0. Main thread.
#pragma once
#include <cstdint>

// The rate a stream plays at without resampling (the device's output rate);
// 0 while audio is off.
uint32_t SOUND_streamDeviceRate();
// Opens the stream at `rate` frames per second with 1 or 2 channels and
// starts it playing (silence until written). Answers 1, or 0 while audio is
// off or for a format the device does not take. An open stream is closed
// first.
int SOUND_streamOpen(uint32_t rate, uint32_t channels);
// Copies up to `frames` frames (interleaved) into the ring after what was
// written before; answers the frames taken (0 while the ring is full or no
// stream is open). The caller offers the rest again later.
uint32_t SOUND_streamWrite(const int16_t* samples, uint32_t frames);
// The frames the device has played since the stream opened: the audio clock.
uint64_t SOUND_streamPlayed();
// Volume in hundredths of a decibel (0 full level, -10000 silent).
void SOUND_streamSetVolume(int32_t volume);
// The stream buffer's volume; 0 while no stream is open.
int32_t SOUND_streamGetVolume();
void SOUND_streamClose();
int SOUND_streamIsOpen();
// The stream's rate, 0 while none is open.
uint32_t SOUND_streamRate();
