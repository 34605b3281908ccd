// Spawn points and managers: the helpers' fixture with a current object list
// for the spawned enemies (the fixture Swordman class), frames of 50 ms of
// the manual clock (game-clock step 0.05 s) that send the frame sync, and
// counts of the enemies alive.
#pragma once
#include <string>
#include <vector>

#include "level/helpers/helper_fixture.h"
#include "level/spawn/manager.h"
#include "level/spawn/spawnpoint.h"
#include "platform/clock.h"
#include "shell/msg/sysmsg.h"
#include "world/clock/gameclock.h"

class SpawnUp : public HelperUp {
 protected:
  void SetUp() override {
    HelperUp::SetUp();
    if (HasFatalFailure()) return;
    CLOCK_reset();
    run("beGameInfo = {currObjList = {}}");
    // Two frames so the managers run from the next one.
    tick();
    tick();
  }
  void TearDown() override {
    CLOCK_reset();
    HelperUp::TearDown();
  }

  // A point of the fixture's enemy class at (x, y, 0) with the script lines
  // given (the point is "self").
  EntityRec* point(const char* name, float x = 0.0f, float y = 0.0f, const std::string& setUp = "") {
    EntityRec* p = make(name, "SpawnPoint");
    EXPECT_NE(p, nullptr);
    if (!p) return nullptr;
    run("local self = Global." + std::string(name) + "\nself:setCreateType('SwordmanClass')\n" +
        "self:setPos(vector(" + std::to_string(x) + ", " + std::to_string(y) + ", 0))\n" + setUp);
    return p;
  }
  EntityRec* manager(const char* name, std::vector<const char*> fields = {}) {
    EntityRec* m = make(name, "SpawnPointManager", fields);
    EXPECT_NE(m, nullptr);
    return m;
  }

  // One frame: the clock, the frame sync (managers, deferred messages),
  // the list upkeep.
  void tick() {
    PF_clockAdvance(50);
    CLOCK_update(nullptr);
    SYS_frameSync();
    upkeep();
  }
  void ticks(int n) {
    for (int i = 0; i < n; ++i) tick();
  }
  // The live enemies of the game list.
  std::vector<EntityRec*> enemies() {
    std::vector<EntityRec*> out;
    for (EntityRec* e = gameList_->first; e; e = e->next)
      if (e->cls && e->cls->typeCode == 2 && (e->flags & ENTITY_LIVE)) out.push_back(e);
    return out;
  }
  int count() { return static_cast<int>(enemies().size()); }
  std::string text(const char* global) {
    lua_State* L = SCRIPT_lock();
    lua_getglobal(L, global);
    const std::string v = lua_isstring(L, -1) ? lua_tostring(L, -1) : "<nil>";
    lua_pop(L, 1);
    SCRIPT_unlock();
    return v;
  }
};
