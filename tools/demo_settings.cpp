/*
 * Composes the settings text in memory, then writes it over any existing file.
 */
#include "demo_settings.h"

#include <fstream>

std::string DEMO_settingsText(bool languageSelect) {
  std::string text = "[options]\n";
  if (languageSelect) text += "languagemask = uk, germany\n";
  text += "showFMV = 1\nHUD = 1\ncamButtons = 0\n";
  return text;
}

bool DEMO_writeSettings(const char* folder, std::string* error, bool languageSelect) {
  const std::string path = std::string(folder) + "/settings.ini";
  std::ofstream out(path, std::ios::binary);
  out << DEMO_settingsText(languageSelect);
  // The flush makes buffered write errors show here; a failed open ends in the error path too.
  if (out.flush()) return true;
  if (error) *error = "cannot write " + path;
  return false;
}
