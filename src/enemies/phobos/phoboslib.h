// The Phobos encounters' script side: the library "PhobosLib" that the level
// scripts call to set each encounter up, light its arena and close it, the
// note handler "BOSS:" that plays the Phobos cues its animations mark, and
// the scripted-event commands "PhobosSE." that its events call.
//
// A set-up holds until its own close: a second set-up of any kind does
// nothing, and so does a close without its set-up.
//
// Main thread only.
#pragma once
#include <cstdint>

struct Animator;
struct EntityRec;

// The messages the set-ups declare (the lit entity, a float, the light; and
// one entity).
#define PHOBOS_MSG_LIGHT "MESS_PHOBOS_LIGHT"
#define PHOBOS_MSG_DROLM_TEMP "MSG_DROLM_TEMP"
// The note prefix of the Phobos animations.
#define PHOBOS_NOTE_PREFIX "BOSS:"

// The library's functions (the script names without the prefix).
void PHOBOS_phobos1Setup();
void PHOBOS_phobos1Close();
void PHOBOS_phobos2Setup();
void PHOBOS_phobos2Close();
void PHOBOS_phobos3Setup();
void PHOBOS_phobos3Close();
// The arena camera once PhobosSE.PhobosCreate made the closing fight's boss.
void PHOBOS_phobos3Cam();
// Three full arena lights, their nodes closed around the beams (cavern);
// one follow light (closing fight). The closes free them.
void PHOBOS_phobos2LightsInit();
void PHOBOS_phobos3LightsInit();
void PHOBOS_phobos2LightsClose();
void PHOBOS_phobos3LightsClose();

// The note handler: the cue of a note of the Phobos note table, on the
// animator's owner, once the player was found; "walk" and "run" also run
// their feedback files.
void PHOBOS_noteHandler(Animator* animator, int32_t bone, const char* text, void* owner);

// Registers the library "PhobosLib" and the commands "PhobosSE." (the
// Phobos kinds' class set-up calls it; registering again is harmless).
void PHOBOS_registerScripting();
