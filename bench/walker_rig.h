// Pieces the benchmarks of characters share: the walker (a one-object model
// whose animation carries one "COLL:" cylinder, the hit volume of the
// collision code) and one frame of entity collision.
#pragma once
#include <cstdlib>
#include <string>
#include <vector>

#include "anim_writer.h"
#include "game/combat/contact.h"
#include "game/combat/worldcoll.h"
#include "hxd_writer.h"
#include "streamfile.h"

namespace benchrig {

// Writes "<dir>/walker.hxd" and "<dir>/walker.ANI"; ends the program when
// either cannot be written.
inline void writeWalker(const std::string& dir) {
  if (!TOOLS_writeFile((dir + "/walker.hxd").c_str(), HXD_write(HXD_oneObject("body")))) std::abort();
  AnwAnim a = ANW_withRoot(30);
  AnwBone b;
  b.name = "COLL:body";
  b.parent = 0;
  b.pos.push_back(AnwKey());
  b.rot.push_back(AnwKey());
  a.bones.push_back(b);
  AnwColl c;
  c.bone = 1;
  c.shape = 2;
  c.a = 0.4f;
  c.b = 1.8f;
  a.coll.push_back(c);
  if (!ANW_writeFile((dir + "/walker.ANI").c_str(), ANW_build(a, AnwOptions()))) std::abort();
}

// One frame of entity collision over the entities: each joins the frame,
// the contacts are resolved, each walks the level mesh, the frame closes.
inline void collideFrame(const std::vector<EntityRec*>& entities) {
  for (EntityRec* e : entities) ECOLL_addToFrame(e);
  ECOLL_resolveFrame();
  for (EntityRec* e : entities) ECOLL_worldUpdate(e);
  ECOLL_closeFrame();
}

}  // namespace benchrig
