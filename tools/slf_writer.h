// Writes screen layouts (".slf"): a "[screen]" section with its keys, then
// one section per object ("[object<n>]" headers, "[object <n> <role>]" for
// the sub-type and sub-shape sections of a group, or any header given), each
// key line "key = value, value". Values holding a separator (blank, tab,
// ",", "=", "]", ";") or a quote-free empty text are written in double
// quotes. For tests, fuzz seeds and the demo tree's layouts.
#pragma once
#include <string>
#include <vector>

struct SlfKey {
  std::string name;
  std::vector<std::string> values;
};

struct SlfSection {
  std::string header;  // what stands between "[" and "]"
  std::vector<SlfKey> keys;
};

struct SlfLayout {
  std::vector<SlfKey> screen;  // no "[screen]" section when empty
  std::vector<SlfSection> sections;
};

std::string SLF_write(const SlfLayout& layout);

// An object section with its objectname and objecttype keys.
SlfSection SLF_object(const std::string& header, const std::string& name, const std::string& type);
// Appends a key line to a section.
void SLF_key(SlfSection* section, const std::string& name, const std::vector<std::string>& values);
// A layout that uses every screen key and every object key the format has:
// a SHAPE, a RECTANGLE, a TEXT, a TEXT_EX and a MULT_SHAPES group with a
// sub-type and two sub-shapes.
SlfLayout SLF_everyKey();
