// Game audio's start-up and end, the sound messages, the `audio.` commands,
// the listener that follows the game camera, and the voices that follow an
// entity.
//
// A voice that follows an entity never reads the entity: it follows a
// position game audio owns, written once a frame (after the camera's
// update, under the audio lock) from the entity's model while the entity is
// the one the voice was started for. An entity killed or made dormant stops
// its followed voices first; one whose record went since stops them at the
// next frame.
//
// Main thread only.
#pragma once
#include <cstdint>

struct MTX;
struct EntityRec;

// The sound messages (immediate): PLAYENTITYSOUND (entity or null, bank name,
// sound name) and PLAYSOUND (bank name, sound name).
#define AUDIO_PLAYENTITYSOUND "PLAYENTITYSOUND"
#define AUDIO_PLAYSOUND "PLAYSOUND"

enum { AUDIO_FOLLOWED_VOICES = 32 };

// The listener step on CAMERA_POST_UPDATE, the two messages, the resident
// banks (rows 24 to 28), the `audio.` commands and the enumeration `bank`.
void AUDIO_init();
// Stops the followed voices, removes the handlers, unloads the resident
// banks, then clears the table's state and gives the slot pools back.
void AUDIO_shutdown();

// Plays a cue of a row as a 2-D voice, keeping the reference it takes.
// The voice's key, 0 when nothing plays.
int32_t AUDIO_playBankSound(int32_t row, const char* sound);
// Every voice ended with its fade-out (the followed ones forgotten).
void AUDIO_stopAll();
void AUDIO_pauseAll();
void AUDIO_resumeAll();
// Ends a voice with its tracks' fade-out.
void AUDIO_fadeVoice(int32_t key);

// Plays a cue of a bank as a 3-D voice that follows the entity (its position
// copied once a frame, the voice stopped when the entity leaves). The voice's
// key, 0 when nothing plays (no model, no free record).
struct SoundBank;
int32_t AUDIO_playFollowing(SoundBank* bank, int32_t cue, EntityRec* entity);
// A uniform number in [0, 1) from the shared generator.
float AUDIO_randomUnit();
// The entity's model position (three floats), null without a model.
const float* AUDIO_entityPosition(EntityRec* entity);

// The listener set from the game camera and the followed positions written:
// what runs after every camera update.
void AUDIO_frameStep();
// Voices that follow entities (tests).
int32_t audio_followedCount();
