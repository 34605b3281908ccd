// The script library FEEDBACK: load, loadScript, run, stop and stopAll do
// nothing; runName "S" runs a feedback file by name.
#pragma once

// Registers the library in the script state (nothing without one).
void feedback_registerLibrary();
