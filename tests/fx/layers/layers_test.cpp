// The three layers: the game file, level files and segment slots, their drops
// back to the reserve marks, and the references they hold.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "fx/layers_fixture.h"
#include "fx/particles/forces.h"
#include "fx/particles/groups.h"
#include "fx/particles/memory.h"
#include "world/loc/location.h"

namespace EMBER_TEST_FILE {

using namespace layertest;

namespace {

PsyLibrary library(const std::string& group, int32_t groups = 1) {
  PsyLibrary lib;
  lib.name = group;
  for (int32_t k = 0; k < groups; ++k) {
    PsyGroup g;
    g.name = group + std::to_string(k);
    g.systems = {spriteEmitter("s", 2)};
    lib.groups.push_back(g);
  }
  return lib;
}

class Layers : public LayersUp {
 protected:
  // Writes the library as "<name>.psy".
  std::string file(const std::string& name, int32_t groups = 1) {
    writeFile(name + ".psy", PSY_build(library(name, groups)));
    return name + ".psy";
  }
};

TEST_F(Layers, TheFatalTextsOfTheLayers) {
  const std::string game = file("game"), seg = file("seg");
  PART_HX_loadGameFile(game.c_str());
  EXPECT_EXIT(PART_HX_loadGameFile(game.c_str()), testing::ExitedWithCode(1),
              "PARTICLE_HX: Game File not loaded first\\?\\?\\?");
  ASSERT_EQ(0, PART_HX_loadSegmentFile(seg.c_str(), "A"));
  ASSERT_EQ(1, PART_HX_setCurrentData("A"));
  EXPECT_EXIT(PART_HX_setCurrentData("A"), testing::ExitedWithCode(1),
              "PART_HX_setCurrentData, already data initialised\\?");
}

// A game file that is missing, empty or cut short gives no groups (its
// loader names it), as does one of no groups, and so does no game file at
// all: the level's groups begin the list, numbered from 0, and the segments
// follow them; dropping the level leaves the list empty.
TEST_F(Layers, ALevelFileAfterAGameFileThatGaveNothingBeginsTheList) {
  const std::string level = file("level", 2), seg = file("seg");
  std::ofstream(dir_ + "/empty.psy", std::ios::binary).close();
  writeFile("byte.psy", {0x50});
  writeFile("none.psy", PSY_build(library("none", 0)));
  const struct {
    const char* game;  // null: no game file asked for
    const char* said;  // what its loader says
  } cases[] = {{"missing.psy", "particle library \"missing.psy\" not loaded: the file is missing\n"},
               {"empty.psy", "particle library \"empty.psy\" not loaded: the file is empty\n"},
               {"byte.psy", "particle library \"byte.psy\" not loaded whole: it ends inside its header\n"},
               {"none.psy", ""},
               {nullptr, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.game ? c.game : "no game file");
    PART_HX_shutdown();  // empties particle memory too
    testing::internal::CaptureStderr();
    if (c.game) PART_HX_loadGameFile(c.game);
    PART_memSetReserveLower();
    PART_HX_loadLevelFile(level.c_str());
    ASSERT_EQ(0, PART_HX_loadSegmentFile(seg.c_str(), "CX00"));
    PART_memSetReserveUpper();
    // What the loaders say of the libraries (their textures are not here).
    std::istringstream said(testing::internal::GetCapturedStderr());
    std::string libraries;
    for (std::string line; std::getline(said, line);)
      if (line.rfind("texture ", 0) != 0) libraries += line + "\n";
    EXPECT_EQ(c.said, libraries);
    EXPECT_EQ(2u, PART_HX_layers()->gameLevelCount);
    EXPECT_EQ(2u, PART_HX_layers()->levelCount);
    ASSERT_EQ(1, PART_HX_setCurrentData("CX00"));
    std::vector<std::string> names;
    std::vector<int32_t> ids;
    for (PartGroup* g : psytest::listOf(*PART_groupList())) {
      names.push_back(g->name);
      ids.push_back(g->id);
    }
    EXPECT_EQ((std::vector<std::string>{"level0", "level1", "seg0"}), names);
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2}), ids);
    PART_HX_createParticles();
    EXPECT_EQ(1, PART_HX_removeSegmentData());
    PART_HX_removeLevelData();
    EXPECT_EQ(nullptr, *PART_groupList());
    EXPECT_EQ(0u, PART_HX_layers()->gameLevelCount);
  }
}

TEST_F(Layers, LevelAndSegmentGroupsAreNumberedAfterTheGameGroups) {
  PART_HX_loadGameFile(file("game", 2).c_str());
  PART_memSetReserveLower();
  PART_HX_loadLevelFile(file("level", 2).c_str());
  ASSERT_EQ(0, PART_HX_loadSegmentFile(file("seg", 2).c_str(), "CX00"));
  PART_memSetReserveUpper();
  EXPECT_EQ(4u, PART_HX_layers()->gameLevelCount);
  EXPECT_EQ(2u, PART_HX_layers()->levelCount);
  EXPECT_EQ(0, PART_HX_setCurrentData("CX01"));
  EXPECT_EQ(1, PART_HX_setCurrentData("CX00"));
  std::vector<std::string> names;
  std::vector<int32_t> ids;
  for (PartGroup* g : psytest::listOf(*PART_groupList())) {
    names.push_back(g->name);
    ids.push_back(g->id);
  }
  EXPECT_EQ((std::vector<std::string>{"game0", "game1", "level0", "level1", "seg0", "seg1"}), names);
  EXPECT_EQ((std::vector<int32_t>{0, 1, 2, 3, 4, 5}), ids);
  PartGroup* seg = PART_findGroup("seg0");
  EXPECT_EQ(1, PART_HX_removeSegmentData());
  EXPECT_EQ(0, PART_HX_removeSegmentData());
  EXPECT_EQ(4u, psytest::listOf(*PART_groupList()).size());
  EXPECT_EQ(0, seg->id);  // renumbered from 0 in its slot
  EXPECT_EQ(nullptr, seg->prev);
  EXPECT_EQ(1, PART_HX_setCurrentData("CX00"));  // the slot kept its data
  PART_HX_removeLevelData();
  EXPECT_EQ(2u, psytest::listOf(*PART_groupList()).size());
  EXPECT_EQ(2u, PART_HX_layers()->gameLevelCount);
  EXPECT_EQ(0u, PART_HX_layers()->levelCount);
  EXPECT_EQ(0, PART_HX_setCurrentData("CX00"));  // every slot emptied
}

// Whatever links groups into the list or cuts them off changes the list's
// serial (what remembers a group by it looks it up again); loading a slot
// that is not linked, or a drop with nothing to cut, leaves it.
TEST_F(Layers, EveryEditOfTheListChangesItsSerial) {
  const std::string game = file("game"), level = file("level"), seg = file("seg");
  struct Step {
    const char* what;
    std::function<void()> run;
    bool edits;
  };
  const Step steps[] = {
      {"game file",
       [&] {
         PART_HX_loadGameFile(game.c_str());
         PART_memSetReserveLower();
       },
       true},
      {"level file", [&] { PART_HX_loadLevelFile(level.c_str()); }, true},
      {"segment slot loaded",
       [&] {
         PART_HX_loadSegmentFile(seg.c_str(), "A");
         PART_memSetReserveUpper();
       },
       false},
      {"segment linked", [&] { PART_HX_setCurrentData("A"); }, true},
      {"segment cut", [&] { PART_HX_removeSegmentData(); }, true},
      {"nothing to cut", [&] { PART_HX_removeSegmentData(); }, false},
      {"level cut", [&] { PART_HX_removeLevelData(); }, true},
      {"shut down", [&] { PART_HX_shutdown(); }, true},
  };
  for (const Step& step : steps) {
    const uint32_t before = PART_groupListSerial();
    step.run();
    EXPECT_EQ(step.edits, PART_groupListSerial() != before) << step.what;
  }
}

TEST_F(Layers, SegmentNamesTakeTheFirstMatchingOrFreeSlotWhole) {
  PART_HX_loadGameFile(file("game").c_str());
  const std::string seg = file("seg");
  for (const char* name : {"A", "B", "C", "D"}) PART_HX_loadSegmentFile(seg.c_str(), name);
  SegmentSlot* slots = PART_HX_layers()->slots;
  slots[1] = SegmentSlot();
  EXPECT_EQ(1, PART_HX_loadSegmentFile(seg.c_str(), "D"));  // slot 3 holds it; slot 1 is free first
  EXPECT_EQ(2, PART_HX_loadSegmentFile(seg.c_str(), "C"));
  const int32_t long1 = PART_HX_loadSegmentFile(seg.c_str(), "Greenhouse");
  const int32_t long2 = PART_HX_loadSegmentFile(seg.c_str(), "Greenhous");
  EXPECT_EQ(4, long1);
  EXPECT_EQ(5, long2);
  EXPECT_STREQ("Greenhouse", slots[4].name);
  EXPECT_EQ(PART_HX_SLOTS, PART_HX_loadSegmentFile(seg.c_str(), std::string(PART_HX_SLOT_NAME, 'x').c_str()));
  ASSERT_EQ(1, PART_HX_setCurrentData("Greenhouse"));
  EXPECT_EQ(slots[4].data, (*PART_groupList())->next);
  for (int32_t k = 6; k < PART_HX_SLOTS; ++k) ASSERT_EQ(k, PART_HX_loadSegmentFile(seg.c_str(), std::to_string(k).c_str()));
  EXPECT_EQ(PART_HX_SLOTS, PART_HX_loadSegmentFile(seg.c_str(), "full"));
}

// Game file, lower mark, level file, a segment, upper mark, another segment:
// dropping the segment data forgets what lay above the upper mark and keeps
// what lay below it.
TEST_F(Layers, ADropEmptiesTheSlotsAndCopiesAboveItsMark) {
  PART_HX_loadGameFile(file("game").c_str());
  PART_memSetReserveLower();
  PART_HX_loadLevelFile(file("level").c_str());
  ASSERT_EQ(0, PART_HX_loadSegmentFile(file("below").c_str(), "Below"));
  PartGroup* game = *PART_groupList();
  ASSERT_EQ(1, PART_makeGroupCopy(game));
  PART_memSetReserveUpper();
  ASSERT_EQ(1, PART_HX_loadSegmentFile(file("above").c_str(), "Above"));
  ASSERT_EQ(1, PART_makeGroupCopy(game));
  ASSERT_EQ(2u, psytest::listOf(game->copies).size());
  PART_HX_createParticles();

  EXPECT_EQ(0, PART_HX_removeSegmentData());
  EXPECT_EQ(0, PART_HX_setCurrentData("Above"));
  EXPECT_EQ(nullptr, PART_HX_layers()->slots[1].data);
  EXPECT_EQ(1u, psytest::listOf(game->copies).size());
  ASSERT_EQ(1, PART_HX_setCurrentData("Below"));
  PART_HX_createSegParticles();
  PartGroup* below = PART_findGroup("below0");
  ASSERT_NE(nullptr, below);
  EXPECT_EQ(2, below->id);
  PART_setGroupStatus(below, 1);
  render();
  EXPECT_EQ(2, below->systems->liveCount);

  // Slots loaded again above the mark work until the next drop.
  ASSERT_EQ(1, PART_HX_removeSegmentData());
  ASSERT_EQ(1, PART_HX_loadSegmentFile(file("above").c_str(), "Above"));
  ASSERT_EQ(1, PART_HX_setCurrentData("Above"));
  PART_HX_createParticles();
  PART_setGroupStatus(PART_findGroup("above0"), 1);
  render();
  EXPECT_EQ(2, PART_findGroup("above0")->systems->liveCount);
}

TEST_F(Layers, EveryTextureReferenceIsGivenBackByTheDropsAndShutDown) {
  PART_HX_loadGameFile(file("game", 2).c_str());
  const int32_t game = layertest::textureReferences() - references_;
  EXPECT_EQ(2, game);
  PART_memSetReserveLower();
  PART_HX_loadLevelFile(file("level", 3).c_str());
  PART_HX_loadSegmentFile(file("a", 2).c_str(), "A");
  PART_memSetReserveUpper();
  PART_HX_loadSegmentFile(file("b", 3).c_str(), "B");
  PART_HX_loadSegmentFile(file("c", 1).c_str(), "C");
  ASSERT_EQ(1, PART_HX_setCurrentData("B"));
  EXPECT_EQ(references_ + 11, layertest::textureReferences());
  PART_HX_removeSegmentData();  // B and C lay above the upper mark
  EXPECT_EQ(references_ + 7, layertest::textureReferences());
  PART_HX_removeLevelData();
  EXPECT_EQ(references_ + game, layertest::textureReferences());
  PART_HX_loadLevelFile(file("level", 3).c_str());
  PART_HX_loadSegmentFile(file("a", 2).c_str(), "A");
  PART_HX_shutdown();
  EXPECT_EQ(references_, layertest::textureReferences());
  EXPECT_EQ(nullptr, *PART_groupList());
}

TEST_F(Layers, AResetGroupWaitsForNewParticles) {
  PART_HX_loadGameFile(file("game").c_str());
  PartGroup* g = *PART_groupList();
  ASSERT_EQ(1, PART_makeGroupCopy(g));
  PART_HX_createParticles();
  MTX m;
  MTX_identity(&m);
  ASSERT_EQ(g, PART_addRefMatrix(g, &m));
  PART_setGroupStatus(g, 1);
  VEC3 target = {1, 0, 0};
  PART_setEntityLink(g->systems, &target, 0.005f, 10, 0, 0, 1, 0.3f);
  render();
  ASSERT_EQ(2, g->systems->liveCount);
  PART_resetGroup(g, 0);
  EXPECT_EQ(0, g->status);
  EXPECT_EQ(nullptr, g->matrices[0]);
  EXPECT_EQ(nullptr, g->systems->force);
  EXPECT_EQ(2, g->systems->toCreate);
  EXPECT_EQ(0, g->systems->liveCount + g->systems->freeCount);
  EXPECT_EQ(2, g->copies->systems->toCreate);
  PART_HX_createParticles();
  EXPECT_EQ(2, g->systems->freeCount);
  PART_resetGroup(g, 1);
  EXPECT_EQ(nullptr, g->copies);
}

TEST_F(Layers, ADormantActiveLocationClearsTheLayersWordOfEverySystem) {
  PART_HX_loadGameFile(file("game").c_str());
  PartSystem* s = (*PART_groupList())->systems;
  LocationBlock block = {};
  for (uint32_t state : {2u, 1u}) {
    s->layerWord = 7;
    block.state = state;
    PART_HX_onDormant(&block, nullptr);
    EXPECT_EQ(state == 1 ? 0u : 7u, s->layerWord);
  }
}

}  // namespace

}  // namespace EMBER_TEST_FILE
