// The headless sound driver: no sound card. It mixes on demand, as the
// platform clock advances (the manual clock under test), and on explicit
// mix calls; it can keep everything it mixed so that tests check what was
// heard.
#pragma once
#include <cstdint>

// Output rate used from the next PF_soundOpen on (44100 until set).
void PF_headlessSoundSetRate(uint32_t rate);
// While set, opening the device fails (as without a sound card).
void PF_headlessSoundFailOpen(int fail);
// Mixes `frames` further frames at once, besides those the clock has owed.
void PF_headlessSoundMix(uint32_t frames);
// Starts (clearing what was kept) or stops keeping the mixed frames.
void PF_headlessSoundCapture(int on);
// Frames kept so far (after catching up with the clock).
uint32_t PF_headlessSoundCaptureFrames();
// Copies up to `frames` kept stereo frames from `first` on into `out`
// (interleaved left, right); answers the frames copied.
uint32_t PF_headlessSoundReadCapture(uint32_t first, int16_t* out, uint32_t frames);
// Frames mixed since the device was opened.
uint64_t PF_headlessSoundMixedFrames();
