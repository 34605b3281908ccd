// The player character's skeleton and the models of its weapons, shared by
// the game's tests and the demo-data builder: the bones the player code looks
// up after the root "DorranPivot" (head, pelvis, the weapon bones and their
// "COLL:" volumes, whose variables 12 (body) and 13 (the rest) switch them),
// and the model files of each weapon level and of the helmet, each carrying
// one object named after the bone it rides on.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "anim_writer.h"

// The skeleton's bones after its root "DorranPivot".
const std::vector<std::string>& PLW_boneNames();

// The bone a weapon slot's models ride on: 0 sword, 1 axe, 2 gauntlets,
// 3 helmet.
const char* PLW_weaponBone(int slot);

// The weapon and helmet models: file name (no ".hxd") and the bone of the
// object they carry.
struct PlwModel {
  const char* file;
  const char* bone;
};
const std::vector<PlwModel>& PLW_weaponModels();

// A skeleton of `length` frames: each bone a child of the root, at x = 0.1,
// 0.2, ... and z = 1 in the order of PLW_boneNames; each "COLL:" bone a
// collision node (a capsule of 0.3 by 1, the body's and the plain capsule's
// a shape 2) and, but for the capsule, a variable (12 for the body, 13
// otherwise) with one key (2, 1). The capsule is the body volume of a
// fighter, whose vulnerability the body's variable 12 gives.
AnwAnim PLW_skeleton(float length = 10.0f);
