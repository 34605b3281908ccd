// The settings file the program reads beside itself ("settings.ini"), as the
// demo runs with it: English and German offered at the language selection
// (or no selection), the start-up movies shown, the HUD on and no camera mode
// cycling in play.
#pragma once
#include <string>

// The file's text; without the language selection the `languagemask` key
// is left out, and the game keeps the language its own settings choose.
std::string DEMO_settingsText(bool languageSelect = true);

// Writes "settings.ini" into `folder` (the folder that holds "data");
// false with a message in `error` when it cannot be written.
bool DEMO_writeSettings(const char* folder, std::string* error, bool languageSelect = true);
