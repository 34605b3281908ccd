// Enemies of the registered types on writer-made characters: each type's rig
// (pivot, pelvis, head, first weapon and its collision node) with an idle
// clip, written under the folder its variant row 0 names, so that the type's
// own instance init runs in full.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "enemies/core/enemy.h"
#include "enemies/res/res_fixture.h"
#include "enemies/types/typeinfo.h"
#include "render/scene/mtxlink.h"

namespace typetest {

// A character with the given rig's pivot, pelvis, head, weapon and its
// collision node, an idle clip of 30 frames and, when asked, a clip of that
// name of 60 frames.
inline std::string rigText(const EnemyTypeRig& rig, const char* clip = nullptr) {
  auto q = [](const char* s) { return std::string("\"") + s + "\""; };
  std::string t = "skeleton\nlength 1\n";
  t += "bone " + q(rig.rootBone) + " -\n";
  t += "bone " + q(rig.pelvis) + " " + q(rig.rootBone) + "\n";
  t += "pos " + q(rig.pelvis) + " 0 0 0 1\n";
  t += "bone " + q(rig.head) + " " + q(rig.pelvis) + "\n";
  t += "pos " + q(rig.head) + " 0 0 0 0.7\n";
  t += "bone " + q(rig.tracked[0].node) + " " + q(rig.pelvis) + "\n";
  t += "pos " + q(rig.tracked[0].node) + " 0 0.4 -0.3 0.2\n";
  t += "bone " + q(rig.tracked[0].collision) + " " + q(rig.tracked[0].node) + "\n";
  t += "coll " + q(rig.tracked[0].collision) + " 0 0.1 0.6 0.1\n";
  t += "clip idle\nlength 30\nloop\nbone " + q(rig.rootBone) + " -\npos " + q(rig.rootBone) + " 0 0 0 0\n";
  if (clip) t += std::string("clip ") + clip + "\nlength 60\nbone " + q(rig.rootBone) + " -\npos " + q(rig.rootBone) + " 0 0 0 0\n";
  return t;
}

// Writes the type's rig (with the extra clip when named) as `name` in the
// folder `dir`, its figure on the texture `texture`.
inline void writeRigFiles(int32_t type, const std::string& dir, const std::string& name, const std::string& texture,
                          const char* clip = nullptr) {
  ChwCharacter c;
  std::string error;
  ASSERT_EQ(1, CHW_parse(rigText(ENEMY_typeInfo(type)->rig, clip), &c, &error)) << error;
  ASSERT_EQ(1, CHW_write(c, dir, name, texture, &error)) << error;
}

// Writes the type's rig where its normal variant row looks for its model and
// skeleton (one file name for both), `global` being the folder $(GLOBAL)
// names: an enemy of the type made by its class then carries its model.
inline void writeRowRig(int32_t type, const std::string& global) {
  const EnemyVariantRow* row = ENEMY_findVariantRow(ENEMY_typeInfo(type)->rows, 0);
  ASSERT_NE(row, nullptr) << type;
  ASSERT_NE(row->model, nullptr) << type;
  ASSERT_STREQ(row->model, row->text) << type;
  const std::string prefix = "$(GLOBAL)/";
  std::string file = row->model;
  ASSERT_EQ(0u, file.rfind(prefix, 0)) << file;
  file.erase(0, prefix.size());
  const size_t slash = file.rfind('/');
  ASSERT_NE(std::string::npos, slash) << file;
  writeRigFiles(type, global + "/" + file.substr(0, slash), file.substr(slash + 1), "data/" + file);
}

}  // namespace typetest

class TypeUp : public ResUp {
 protected:
  void SetUp() override {
    ResUp::SetUp();
    if (HasFatalFailure()) return;
    // The Swordman's own instance init again (the fixture set its own).
    ENTITY_findClass("SwordmanClass")->init = ENEMY_typeCreateCallback(ENEMY_TYPE_SWORDMAN);
  }

  // Writes the type's rig (with the extra clip when named) as `name` in
  // `folder` (under $(GLOBAL)).
  void writeRig(int32_t type, const std::string& folder, const std::string& name, const char* clip = nullptr) {
    typetest::writeRigFiles(type, path(folder), name, "data/" + folder + "/" + name, clip);
  }

  EntityRec* make(const char* name, const char* cls) {
    MSG_send(ET_NEW, name, cls, static_cast<const char*>(nullptr));
    return ENTITY_findGlobal(name);
  }

  // Places an entity's model root at (x, y, 0).
  static void placeAt(EntityRec* e, float x, float y) {
    HX_MODEL* m = GAME_ext(e)->model;
    if (!m) return;
    MODEL_getRootLink(m)->local.m[3][0] = x;
    MODEL_getRootLink(m)->local.m[3][1] = y;
    HX_mtxLinkUpdate(MODEL_getRootLink(m));
  }
};
