// The body node of an enemy: the link of its reference name on its model,
// remembered by the enemy and looked up again when the model, the model's
// links or the name change.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "enemies/core/enemy.h"
#include "enemies/enemy_fixture.h"
#include "game/main/setup.h"
#include "render/resources/model.h"

namespace EMBER_TEST_FILE {

namespace {

class EnemyBodyNode : public EnemyUp {
 protected:
  void writeFigure(const std::string& name) {
    writeCharacter(name, {CombatBone{"pelvis", {0, 0, 1}, 0, 0.1f, 0.1f, 0.1f, {}},
                          CombatBone{"chest", {0, 0, 1.4f}, 0, 0.1f, 0.1f, 0.1f, {}}});
  }
};

TEST_F(EnemyBodyNode, TheNodeIsFoundAgainWhenTheModelItsLinksOrTheNameChange) {
  writeFigure("nodefirst");
  writeFigure("nodesecond");
  EntityRec* e = enemy("noded");
  ASSERT_NE(e, nullptr);
  GameEntityExt* x = GAME_ext(e);
  IV_entitySetModel(e, path("nodefirst").c_str(), 1, nullptr);
  ASSERT_NE(x->model, nullptr);
  const std::string first = path("nodefirst"), second = path("nodesecond");
  struct Step {
    const char* what;
    std::function<void()> change;
    const char* name;
  };
  const Step steps[] = {
      {"found", [] {}, "chest"},
      {"another name", [&] { x->referenceLink = "pelvis"; }, "pelvis"},
      // Binding again makes the model's links anew.
      {"links bound again", [&] { IV_modelBindAnim(first.c_str(), x->model, 0); }, "pelvis"},
      {"another model", [&] { IV_entitySetModel(e, second.c_str(), 1, nullptr); }, "pelvis"},
  };
  x->referenceLink = "chest";
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.change();
    HX_MTXLINK* expected = MODEL_findLink(x->model, s.name);
    ASSERT_NE(expected, nullptr);
    EXPECT_EQ(ENEMY_getNode(e), expected);
    EXPECT_EQ(ENEMY_getNode(e), expected);  // remembered
    EXPECT_EQ(block(e)->node, expected);
  }
  // Without a model or a name there is none.
  x->referenceLink = nullptr;
  EXPECT_EQ(ENEMY_getNode(e), nullptr);
  IV_entityFreeModel(e);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
