/*
 * Turns one character text into a skeleton with clips, and such a character into its set of files.
 * Parsing first cuts the text at its "skeleton" and "clip" lines, then hands each part to the
 * animation text parser and moves any error's line number back to the whole text. The skeleton has
 * to be parsed first because each clip is laid over it. Writing builds every file in memory before
 * the first one goes to disk.
 */
#include "character_writer.h"

#include <cstdio>
#include <filesystem>
#include <sstream>

#include "demo_writer.h"

namespace {

// Splits the text into its parts: the skeleton and each clip, with the line
// each part starts on.
struct Part {
  std::string role;  // empty for the skeleton
  std::string text;
  // Counted from 1 in the whole text: the line after the part's heading, since the heading itself
  // is not kept in the text.
  int firstLine;
};

bool splitParts(const std::string& text, std::vector<Part>* parts, std::string* error) {
  std::istringstream in(text);
  std::string line;
  int number = 0;
  Part* current = nullptr;
  while (std::getline(in, line)) {
    ++number;
    std::istringstream words(line);
    std::string first, role, extra;
    words >> first;
    if (first == "skeleton" || first == "clip") {
      words >> role >> extra;
      // The skeleton heading takes no further word and must open the list; a clip heading takes
      // exactly one word and needs a part before it.
      if (first == "skeleton" ? (!parts->empty() || !role.empty()) : (parts->empty() || role.empty() || !extra.empty())) {
        *error = "line " + std::to_string(number) + ": " +
                 (first == "skeleton" ? "the skeleton comes first, once" : "a clip needs one role after the skeleton");
        return false;
      }
      // Roles must differ because the role is what tells the clips' file names apart.
      for (const Part& p : *parts)
        if (!role.empty() && p.role == role) {
          *error = "line " + std::to_string(number) + ": a second clip " + role;
          return false;
        }
      parts->push_back({role, std::string(), number + 1});
      // Taken again after each push_back, which may move the parts and leave the old pointer
      // dangling.
      current = &parts->back();
      continue;
    }
    if (!current) {
      if (first.empty() || first[0] == '#') continue;
      *error = "line " + std::to_string(number) + ": the text starts with \"skeleton\"";
      return false;
    }
    // Blank and comment lines are kept too, so that line numbers within the part still match the
    // whole text.
    current->text += line + "\n";
  }
  if (parts->empty()) {
    *error = "no skeleton";
    return false;
  }
  return true;
}

// The animation text's own error ("line N: ...") with the line counted in
// the whole text.
std::string shifted(const Part& part, const std::string& why) {
  int n = 0;
  if (why.rfind("line ", 0) == 0 && std::sscanf(why.c_str() + 5, "%d", &n) == 1) {
    const size_t colon = why.find(':');
    return (part.role.empty() ? std::string("skeleton") : "clip " + part.role) + " line " +
           std::to_string(n + part.firstLine - 1) + why.substr(colon == std::string::npos ? why.size() : colon);
  }
  return (part.role.empty() ? std::string("skeleton") : "clip " + part.role) + ": " + why;
}

}  // namespace

int CHW_parse(const std::string& text, ChwCharacter* out, std::string* error) {
  std::vector<Part> parts;
  if (!splitParts(text, &parts, error)) return 0;
  ChwCharacter c;
  std::string why;
  if (!ANW_parseText(parts[0].text, &c.skeleton, &c.options, &why)) {
    *error = shifted(parts[0], why);
    return 0;
  }
  // Results gather in a local character, so a bad clip leaves the caller's `out` untouched.
  for (size_t i = 1; i < parts.size(); ++i) {
    AnwAnim motion;
    AnwOptions options;
    if (!ANW_parseText(parts[i].text, &motion, &options, &why)) {
      *error = shifted(parts[i], why);
      return 0;
    }
    c.clips.emplace_back(parts[i].role, DEMO_clip(motion, c.skeleton));
  }
  *out = std::move(c);
  return 1;
}

std::string CHW_clipFile(const std::string& name, const std::string& role) { return name + "_" + role + ".ANI"; }

int CHW_write(const ChwCharacter& c, const std::string& folder, const std::string& name, const std::string& texture,
              std::string* error) {
  std::error_code made;
  // The error code is not looked at: if the folder could not be made, the writes below fail and
  // report the file.
  std::filesystem::create_directories(folder, made);
  const std::string base = folder + "/";
  struct File {
    std::string path;
    std::vector<uint8_t> bytes;
  };
  std::vector<File> files;
  files.push_back({base + name + ".ANI", ANW_build(c.skeleton, c.options)});
  files.push_back({base + name + ".hxd", HXD_write(DEMO_figure(c.skeleton, texture))});
  // Clips are built with the skeleton's options; those parsed from a clip's own text are not kept.
  for (const auto& clip : c.clips) files.push_back({base + CHW_clipFile(name, clip.first), ANW_build(clip.second, c.options)});
  for (const File& f : files) {
    // Stops at the first failure; files already written stay in the folder.
    if (!ANW_writeFile(f.path.c_str(), f.bytes)) {
      *error = f.path + ": cannot write";
      return 0;
    }
  }
  return 1;
}

// The text goes through CHW_parse like any other, so it must keep the part order and unique roles.
// The clips list only the bones they move; attack does not loop, and its Hand turns to -90 at 15
// and is back at 0 by 30.
const char* CHW_swordsmanText() {
  return "skeleton\n"
         "length 1\n"
         "bone SwordmanPivot -\n"
         "bone Pelvis SwordmanPivot\n"
         "pos Pelvis 0 0 0 1\n"
         "bone Head Pelvis\n"
         "pos Head 0 0 0 0.7\n"
         "bone Hand Pelvis\n"
         "pos Hand 0 0.4 -0.3 0.2\n"
         "bone \"COLL:body\" Pelvis\n"
         "coll \"COLL:body\" 1 0.5 0.5\n"
         "bone \"COLL:blade\" Hand\n"
         "pos \"COLL:blade\" 0 0 -0.6 0\n"
         "coll \"COLL:blade\" 0 0.1 0.6 0.1\n"
         "var \"COLL:blade\" 1 0 0\n"
         "var \"COLL:blade\" 1 10 1\n"
         "var \"COLL:blade\" 1 20 0\n"
         "clip idle\n"
         "length 30\n"
         "loop\n"
         "bone SwordmanPivot -\n"
         "pos SwordmanPivot 0 0 0 0\n"
         "clip walk\n"
         "length 20\n"
         "loop\n"
         "bone SwordmanPivot -\n"
         "pos SwordmanPivot 0 0 0 0\n"
         "pos SwordmanPivot 20 0 -1 0\n"
         "clip attack\n"
         "length 30\n"
         "bone SwordmanPivot -\n"
         "bone Hand SwordmanPivot\n"
         "turn Hand 0 0 0 0\n"
         "turn Hand 15 -90 0 0\n"
         "turn Hand 30 0 0 0\n";
}
