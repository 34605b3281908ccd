// Characters for tests and the demo tree from one text description: the
// skeleton in the animation text format (anim_writer.h: bones, "coll" nodes
// and "var" keys on its "COLL:" bones), then clips by role, each started by
// a line "clip <role>" and written in the same format, laid over the
// skeleton's rest pose (DEMO_clip). The figure is one box per bone
// (DEMO_figure).
//
//   skeleton
//   length 1
//   bone root -
//   ...
//   clip idle
//   length 30
//   loop
//   ...
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "anim_writer.h"
#include "hxd_writer.h"

struct ChwCharacter {
  AnwAnim skeleton;
  AnwOptions options;
  std::vector<std::pair<std::string, AnwAnim>> clips;  // role, the clip over the skeleton
};

// Answers 1 with the character, or 0 with "<part> line N: reason" in
// `error` (the line counted in the whole text).
int CHW_parse(const std::string& text, ChwCharacter* out, std::string* error);
// Writes <folder>/<name>.ANI (the skeleton), <name>.hxd (the figure on the
// texture) and <name>_<role>.ANI for each clip; the folder is made when
// missing. 1 on success, 0 with the file in `error`.
int CHW_write(const ChwCharacter& character, const std::string& folder, const std::string& name,
              const std::string& texture, std::string* error);
// The file of a clip's role as CHW_write names it.
std::string CHW_clipFile(const std::string& name, const std::string& role);

// The fixture swordsman: a root, pelvis, head and sword hand, a "COLL:" body
// volume and a "COLL:" blade volume with an attack variable, and the clips
// "idle", "walk" and "attack".
const char* CHW_swordsmanText();
