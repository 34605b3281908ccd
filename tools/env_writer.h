// Writes an environment settings table as Lua 4.0 text from a description:
// each entry a key and a value (a number, a string or a list of numbers).
// The writer writes what it is given, so wrong kinds and counts can be made.
#pragma once
#include <string>
#include <vector>

struct EnvSetting {
  std::string key;
  enum Kind { NUMBER, STRING, LIST } kind = NUMBER;
  double number = 0.0;
  std::string text;
  std::vector<double> items;
};

// The text as a quoted literal, quotes and backslashes escaped (the same in
// Lua and C++ source).
std::string ENV_quoted(const std::string& text);

EnvSetting ENV_number(const std::string& key, double value);
EnvSetting ENV_string(const std::string& key, const std::string& value);
EnvSetting ENV_list(const std::string& key, const std::vector<double>& items);

// The table constructor, e.g. `{ fogNear = 5, fogColor = { 0.1, 0.2, 0.3 } }`.
std::string ENV_settingsLua(const std::vector<EnvSetting>& settings);
// An assignment of the table to `<global>.HXEnvSettings`, creating the global
// table when it is missing.
std::string ENV_assignLua(const std::string& global, const std::vector<EnvSetting>& settings);
