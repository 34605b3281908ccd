// Feedback sequences: feedback files (scripts of the cut-scene format)
// registered under integer keys, or by name under the key 9999, and run by
// the cut-scene manager as scenes that are not skippable. This module keeps
// the registered list and fills the manager's feedback table; the effects
// themselves are feedbackfx's. Main thread only.
#pragma once
#include <cstdint>

#include "ui/cutscene/csm.h"

enum { FEEDBACK_KEY_BY_NAME = 9999 };

struct FeedbackEntry {
  FeedbackEntry* next;
  CsmSceneEntry* entry;  // null when registered while scenes were off
  int32_t key;
  char* file;            // the name with its path variables expanded
};

// Clears the state and registers the script library FEEDBACK.
void FEEDBACK_openScriptLib();
// Makes the screen objects, adds the frame handlers and fills the cut-scene
// manager's feedback table.
void FEEDBACK_start();
// Frees the registered list, empties the manager's table, clears the state.
void FEEDBACK_shutdown();
// Parses the file and appends it under the key (several may share a key).
// A file that cannot be read, or whose scene has no "stop" and so would never
// end, is named on the debug output and registered as a scene that ends at
// once: running it ends at the next updates, and its done function runs.
void FEEDBACK_register(const char* path, int32_t key);
// Starts the first feedback registered under the key: its running scene, or
// null for an unknown key. While disabled nothing starts, `done` is never
// called and the answer is not null.
void* FEEDBACK_run(int32_t key, void* done, void* user);
// Starts the file's feedback, registering it under 9999 on first use (names
// compared without case after expansion); answers its key, null while
// disabled.
void* FEEDBACK_runFile(const char* name);
void* feedback_runFileWith(const char* name, CsmDoneFn done, void* user);
// The last frame of the file's feedback (registered on first use), 0 when it
// could not be used.
int32_t FEEDBACK_getLength(const char* name);
void FEEDBACK_setDisabled(int32_t flag);
// Ends every running feedback scene at once (done functions run as at any
// scene end) and stops shake, zoom and the screen feedback ramp where they
// are; fade and bar colours stay.
void FEEDBACK_stopAll();

// Tests: the registered list.
FeedbackEntry* feedback_entries();
