// The Diemos encounters' script side: the library "DiemosLib" that the level
// scripts call to set each encounter up, light its arena and close it, and
// the scripted-event commands "DiemosSE." that its events call.
//
// A set-up holds until its own close: a second set-up of any kind does
// nothing, and so does a close without its set-up.
//
// Main thread only.
#pragma once

struct EntityRec;

// The library's functions (the script names without the prefix).
void DIEMOS_diemos1Setup();
void DIEMOS_diemos2Setup();
void DIEMOS_diemos3Setup();
void DIEMOS_diemos1Close();
void DIEMOS_diemos2Close();
void DIEMOS_diemos3Close();
// The group entity that receives the spawned enemies (none: no group).
void DIEMOS_setEnemiesGroup(EntityRec* group);
// One arena light (Diemos1); four (Diemos2: 0 the big light, 1 to 3 the
// switch lights). The closes free them.
void DIEMOS_diemos1LightsInit();
void DIEMOS_diemos2LightsInit();
void DIEMOS_diemos1LightsClose();
void DIEMOS_diemos2LightsClose();

// Registers the library "DiemosLib" (the Diemos kinds' class set-up calls it
// once).
void DIEMOS_registerLib();
// Registers the commands "DiemosSE." (registering again is harmless).
void DIEMOS_registerSECommands();
