/*
 * Turns a layout held as sections of named keys into the text of a screen layout, and builds a
 * sample layout to feed it. SLF_write walks the screen keys and then the sections in list order;
 * keyLine writes each key and has token quote its values where needed. SLF_object and SLF_key only
 * collect keys in memory. Nothing is sorted, merged or checked against the format, so order and
 * duplicates reach the text as given.
 */
#include "slf_writer.h"

namespace {

// Quotes go around a value that would not stay whole as a bare word: main menu holds a blank and
// is wrapped, while -5 passes unchanged. An empty value becomes a pair of quotes, since otherwise
// nothing would mark its place on the line.
std::string token(const std::string& v) {
  if (!v.empty() && v.find_first_of(" \t,=];\"") == std::string::npos) return v;
  return "\"" + v + "\"";
}

// The first value follows " = " and later ones ", ", so align with the values 16 and 0 gives
// "align = 16, 0". A key without values leaves just its name on the line, with no equals sign. The
// name itself is not quoted.
void keyLine(std::string& out, const SlfKey& k) {
  out += k.name;
  for (size_t i = 0; i < k.values.size(); ++i) out += (i == 0 ? " = " : ", ") + token(k.values[i]);
  out += "\n";
}

}  // namespace

std::string SLF_write(const SlfLayout& layout) {
  std::string out;
  if (!layout.screen.empty()) {
    out += "[screen]\n";
    for (const SlfKey& k : layout.screen) keyLine(out, k);
  }
  for (const SlfSection& s : layout.sections) {
    // The leading line break sets a blank line before each section; without a screen section the
    // text therefore opens with a blank line. The header is copied between the brackets as it
    // stands.
    out += "\n[" + s.header + "]\n";
    for (const SlfKey& k : s.keys) keyLine(out, k);
  }
  return out;
}

// The two identifying keys go in first, so whatever the caller appends comes after them in the
// text.
SlfSection SLF_object(const std::string& header, const std::string& name, const std::string& type) {
  SlfSection s;
  s.header = header;
  s.keys.push_back({"objectname", {name}});
  s.keys.push_back({"objecttype", {type}});
  return s;
}

// A name the section already holds is not replaced: a second call with it adds a second line.
void SLF_key(SlfSection* section, const std::string& name, const std::vector<std::string>& values) {
  section->keys.push_back({name, values});
}

// The counts in the keys and the sections built below are kept in step by hand, as nothing derives
// one from the other: a further object also needs a higher numobjects.
SlfLayout SLF_everyKey() {
  SlfLayout l;
  // The 5 in numobjects covers object1 to object5; the sub-type and sub-shape sections are not
  // counted in it. The doubled backslashes are C++ escapes, so the text gets single ones.
  l.screen = {{"numobjects", {"5"}},     {"numclusters", {"0"}},        {"screenheight", {"480"}},
              {"screenwidth", {"640"}},  {"fadetime", {"10"}},          {"fadespeed", {"2"}},
              {"desc", {"main menu"}},   {"startgoto", {"title"}},      {"backgroundpath", {"ui\\menus"}},
              {"backgroundfilename", {"back.tga"}}, {"hilite", {"1"}}, {"backgoto", {"title"}},
              {"fadetype", {"cross"}},   {"markerpath", {"ui\\menus"}}, {"markerfilename", {"marker.tga"}}};
  SlfSection shape = SLF_object("object1", "back", "SHAPE");
  // The vector type is spelled out because a bare nested list has no type the loop could deduce;
  // the temporary lives until the loop ends. The keys land behind the objectname and objecttype
  // that SLF_object put in.
  for (const SlfKey& k : std::vector<SlfKey>{{"xposition", {"10"}},
                                             {"yposition", {"20"}},
                                             {"zposition", {"-5"}},
                                             {"width", {"100"}},
                                             {"height", {"50"}},
                                             {"texture", {"ui\\menus\\back.tga"}},
                                             {"uvs", {"0", "0", "1", "1"}},
                                             {"flipx", {"1"}},
                                             {"flipy", {"0"}},
                                             {"desc", {"background"}},
                                             {"vpath", {"ui"}},
                                             {"fname", {"back"}},
                                             {"xoffset", {"0"}},
                                             {"yoffset", {"0"}},
                                             {"cliprect", {"0", "0", "640", "480"}},
                                             {"alpha", {"255", "255", "255"}},
                                             {"overlay", {"0"}},
                                             {"tiletexture", {"N"}},
                                             {"gotoscreen", {"options"}}})
    shape.keys.push_back(k);
  SlfSection rect = SLF_object("object2", "fade", "RECTANGLE");
  for (const SlfKey& k : std::vector<SlfKey>{{"xposition", {"0"}},
                                             {"yposition", {"0"}},
                                             {"zposition", {"-250"}},
                                             {"width", {"640"}},
                                             {"height", {"480"}},
                                             {"rectcolour", {"255", "0", "0", "128"}}})
    rect.keys.push_back(k);
  SlfSection text = SLF_object("object3", "titl", "TEXT");
  for (const SlfKey& k : std::vector<SlfKey>{{"xposition", {"100"}},
                                             {"yposition", {"40"}},
                                             {"zposition", {"-10"}},
                                             {"width", {"200"}},
                                             {"height", {"30"}},
                                             {"text", {"1"}},
                                             {"align", {"16", "0"}},
                                             {"textscaleX", {"1.5"}},
                                             {"textscaleY", {"1.5"}},
                                             {"textwrap", {"1"}},
                                             {"textxy", {"0", "0"}},
                                             {"helptext", {"0"}},
                                             {"fontspace", {"0"}},
                                             {"textscale", {"1"}},
                                             {"fontpath", {"fonts"}},
                                             {"fontfilename", {"english"}}})
    text.keys.push_back(k);
  SlfSection textEx = SLF_object("object4", "help", "TEXT_EX");
  for (const SlfKey& k : std::vector<SlfKey>{
           {"xposition", {"100"}}, {"yposition", {"400"}}, {"width", {"300"}}, {"text", {"2"}}, {"align", {"2"}}})
    textEx.keys.push_back(k);
  SlfSection group = SLF_object("object5", "icon", "MULT_SHAPES");
  // The 1 in numsubtypes and the 2 in numsubobjects match the sections subtype, sub1 and sub2
  // below. The word icons links them: it is the subtype value here and in the sub-type section,
  // and the role in both sub-shape headers.
  for (const SlfKey& k : std::vector<SlfKey>{{"xposition", {"100"}},
                                             {"yposition", {"50"}},
                                             {"zposition", {"-100"}},
                                             {"subtype", {"icons"}},
                                             {"numsubtypes", {"1"}},
                                             {"numsubobjects", {"2"}}})
    group.keys.push_back(k);
  SlfSection subtype{"object 6 subtype", {{"subtype", {"icons"}}}};
  SlfSection sub1{"object 7 icons",
                  {{"sname", {"ico1"}},
                   {"texture", {"ui\\icons\\sword.tga"}},
                   {"scalexoffset", {"10"}},
                   {"scaleyoffset", {"5"}},
                   {"scalewidth", {"32"}},
                   {"scaleheight", {"32"}},
                   {"uvs", {"0", "0", "1", "1"}},
                   {"zposition", {"-300"}}}};
  SlfSection sub2{"object 8 icons",
                  {{"sname", {"ico2"}}, {"scalexoffset", {"50"}}, {"scalewidth", {"32"}}, {"scaleheight", {"32"}},
                   {"flipy", {"1"}}}};
  // List order is file order, which keeps the headers numbered 1 to 8 and the group directly ahead
  // of its sub-type and sub-shapes.
  l.sections = {shape, rect, text, textEx, group, subtype, sub1, sub2};
  return l;
}
