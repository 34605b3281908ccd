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

// The walker's animation: a root and the bone "COLL:body" carrying one
// cylinder (radius 0.4, height 1.8), 30 frames.
inline AnwAnim walkerAnim() {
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
  return a;
}

// Writes "<dir>/<name>.hxd" (one object) and "<dir>/<name>.ANI"; ends the
// program when either cannot be written.
inline void writeCharacter(const std::string& dir, const std::string& name, const AnwAnim& anim) {
  if (!TOOLS_writeFile((dir + "/" + name + ".hxd").c_str(), HXD_write(HXD_oneObject("body")))) std::abort();
  if (!ANW_writeFile((dir + "/" + name + ".ANI").c_str(), ANW_build(anim, AnwOptions()))) std::abort();
}

// Writes "<dir>/walker.hxd" and "<dir>/walker.ANI".
inline void writeWalker(const std::string& dir) { writeCharacter(dir, "walker", walkerAnim()); }

// One frame of entity collision over the entities: each joins the frame,
// the contacts are resolved, each walks the level mesh, the frame closes.
inline void collideFrame(const std::vector<EntityRec*>& entities) {
  for (EntityRec* e : entities) ECOLL_addToFrame(e);
  ECOLL_resolveFrame();
  for (EntityRec* e : entities) ECOLL_worldUpdate(e);
  ECOLL_closeFrame();
}

}  // namespace benchrig
