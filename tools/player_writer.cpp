/*
 * Supplies the player's bone names, weapon model list and a ready skeleton for the animation
 * writer. PLW_boneNames is the shared source: PLW_skeleton turns each name into a bone under the
 * root and derives collision nodes and variables from the name itself. The weapon bones are
 * spelled out separately in PLW_weaponBone and must match that list.
 */
#include "player_writer.h"

const std::vector<std::string>& PLW_boneNames() {
  static const std::vector<std::string> names = {
      "cpBipDorran Pelvis",     "cpBipDorran Head",       "cpBipDorran Sword",
      "COLL:cpBipDorran Sword", "cpBipDorran R Axe",      "COLL:cpBipDorran R Axe",
      "cpBipDorran R Gauntlet", "COLL:cpBipDorran R Forearm", "cpBipDorran L Gauntlet",
      "COLL:cpBipDorran L Forearm", "COLL:cpBipDorran Body", "COLL:cpBipDorran Capsule",
  };
  return names;
}

// Any slot outside 0..3 gives null.
const char* PLW_weaponBone(int slot) {
  static const char* const bones[4] = {"cpBipDorran Sword", "cpBipDorran R Axe", "cpBipDorran R Gauntlet",
                                       "cpBipDorran Head"};
  return slot >= 0 && slot < 4 ? bones[slot] : nullptr;
}

const std::vector<PlwModel>& PLW_weaponModels() {
  static const std::vector<PlwModel> models = [] {
    const char* const files[4][5] = {
        {"sword", "sword01", "sword03", "sword04", "sword02"},
        {"axe", "axe01", "axe02", "axe03", "axe04"},
        {"gauntlets", "gauntlets4", "gauntlets2", "gauntlets3", "gauntlets5"},
        {"helm", nullptr, nullptr, nullptr, nullptr},
    };
    std::vector<PlwModel> out;
    for (int slot = 0; slot < 4; slot++)
      for (const char* file : files[slot])
        if (file) out.push_back({file, PLW_weaponBone(slot)});
    return out;
  }();
  return models;
}

AnwAnim PLW_skeleton(float length) {
  AnwAnim a = ANW_withRoot(length);
  a.bones[0].name = "DorranPivot";
  float x = 0.1f;
  for (const std::string& name : PLW_boneNames()) {
    AnwBone b;
    b.name = name;
    b.parent = 0;
    AnwKey k;
    k.v[0] = x;
    k.v[2] = 1.0f;
    x += 0.1f;
    b.pos.push_back(k);
    b.rot.push_back(AnwKey());
    // Taken before the push, so it is the index the new bone is about to get; the collision node
    // and the variable refer to it.
    const int32_t index = static_cast<int32_t>(a.bones.size());
    a.bones.push_back(b);
    // Matches the prefix only at the start of the name.
    if (name.rfind("COLL:", 0) == 0) {
      AnwColl c;
      c.bone = index;
      const bool capsule = name == "COLL:cpBipDorran Capsule";
      c.shape = name == "COLL:cpBipDorran Body" || capsule ? 2 : 1;
      c.a = 0.3f;
      c.b = 1.0f;
      a.coll.push_back(c);
      // The capsule is the fighter's body volume: a plain node, no variable.
      if (capsule) continue;
      AnwVar v;
      v.bone = index;
      v.id = name == "COLL:cpBipDorran Body" ? 12 : 13;
      v.keys.push_back({2.0f, 1.0f, 0, 0});
      a.vars.push_back(v);
    }
  }
  return a;
}
