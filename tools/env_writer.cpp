/*
 * Builds setting entries and prints them as Lua text. The three builders fill the member their
 * kind uses, and the printer picks that member back by kind, so a hand-made entry needs the two to
 * agree. The assignment wraps the printed constructor in a statement of its own.
 */
#include "env_writer.h"

#include <cstdio>

namespace {

// Nine significant digits bring a float back exactly but may round a double: 1234567891 prints as
// 1.23456789e+09.
std::string num(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.9g", v);
  return b;
}

}  // namespace

std::string ENV_quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

EnvSetting ENV_number(const std::string& key, double value) {
  EnvSetting s;
  s.key = key;
  s.number = value;
  return s;
}

EnvSetting ENV_string(const std::string& key, const std::string& value) {
  EnvSetting s;
  s.key = key;
  s.kind = EnvSetting::STRING;
  s.text = value;
  return s;
}

EnvSetting ENV_list(const std::string& key, const std::vector<double>& items) {
  EnvSetting s;
  s.key = key;
  s.kind = EnvSetting::LIST;
  s.items = items;
  return s;
}

std::string ENV_settingsLua(const std::vector<EnvSetting>& settings) {
  std::string out = "{";
  for (size_t i = 0; i < settings.size(); i++) {
    const EnvSetting& s = settings[i];
    out += i ? ",\n  " : "\n  ";
    // The key goes out bare, so it must be a valid Lua name.
    out += s.key + " = ";
    switch (s.kind) {
      case EnvSetting::NUMBER: out += num(s.number); break;
      case EnvSetting::STRING: out += ENV_quoted(s.text); break;
      case EnvSetting::LIST:
        out += "{";
        // Two items give "{ 0.1, 0.2 }", none gives "{ }".
        for (size_t j = 0; j < s.items.size(); j++) out += (j ? ", " : " ") + num(s.items[j]);
        out += " }";
        break;
    }
  }
  return out + "\n}";
}

std::string ENV_assignLua(const std::string& global, const std::vector<EnvSetting>& settings) {
  return "if " + global + " == nil then " + global + " = {} end\n" + global + ".HXEnvSettings = " +
         ENV_settingsLua(settings) + "\n";
}
