// Movie playback: a full-screen movie while the game waits.
//
// VIDEO_playMovie blocks the caller until the movie ends or, for a skippable
// movie, until a pad button or key 32, 171 or 128 is newly pressed. Pictures
// are decoded, uploaded and drawn on the calling thread (platform/movie.h,
// ui/media/moviedraw.h); the sound plays through the sound stream at the
// music volume. A picture is shown at its presentation time on the audio
// clock (the frames the sound stream has played), or on the platform clock
// for a movie without sound or while audio is off; a picture two frame
// periods late is decoded but not drawn. Between pictures the loop sleeps;
// under the manual clock the sleep moves the clock, so runs are exact.
//
// Each pass of the loop pumps the window: a close request ends the movie as
// a skip, and the game, already told to stop, then ends in order.
#pragma once
#include <cstdint>

// VIDEO_playMovie flags.
enum : uint32_t { VIDEO_LOOP = 0x1, VIDEO_SKIPPABLE = 0x20 };
// Results.
enum : int32_t {
  VIDEO_SKIPPED = 0,
  VIDEO_COMPLETED = 2,
  VIDEO_NOT_OPEN = 3,
  VIDEO_OPEN_FAILED = 7,
};
enum : uint32_t {
  VIDEO_PATH_MAX = 512,          // characters of name + ".wmv"
  VIDEO_REPEAT_DELAY_MS = 60000, // the keyboard's repeat interval while a movie plays
  VIDEO_MAX_WAIT_US = 10000,     // longest sleep between passes of the loop
  VIDEO_MAX_GAP_US = 1000000,    // longest wait of a picture after the one before it
};

// Plays name + ".wmv"; VIDEO_SKIPPED, VIDEO_COMPLETED, VIDEO_NOT_OPEN or
// VIDEO_OPEN_FAILED. The render state is reset afterwards.
int32_t VIDEO_playMovie(const char* name, uint32_t flags);

// The steps of VIDEO_playMovie.
// Opens name + ".wmv" through the file layer: 0, or VIDEO_OPEN_FAILED with
// everything made so far released (a missing or damaged file, no pictures,
// a picture side of 0 or above 4096, a path too long, no texture).
int32_t VIDEO_open(const char* name);
// Decodes what is due, feeds the sound, draws a due picture: 0 while
// playing, VIDEO_NOT_OPEN without a movie, VIDEO_COMPLETED at the end (the
// movie is then rewound in loop mode, closed otherwise).
int32_t VIDEO_poll();
// Releases the movie; 0.
int32_t VIDEO_close();
// Clears the playing flag.
void VIDEO_reset();
// Called on every pass while a movie plays; does nothing.
void VIDEO_update();

// Microseconds until the next picture falls due (0 when one is due or none
// is waiting yet), at most VIDEO_MAX_WAIT_US.
uint32_t video_waitUs();
// The stream of the movie: the movie's own flags | 2 while open.
uint32_t video_modeFlags();
int video_isPlaying();
