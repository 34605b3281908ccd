// The Diemos encounters' script side: the library "DiemosLib" that the level
// scripts call to set each encounter up, light its arena and close it, and
// the scripted-event commands "DiemosSE." that its events call.
//
// Main thread only.
#pragma once

// Registers the library "DiemosLib" (the Diemos kinds' class set-up calls it
// once).
void DIEMOS_registerLib();
// Registers the commands "DiemosSE." (registering again is harmless).
void DIEMOS_registerSECommands();
