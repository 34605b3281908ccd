// The AI fixture with the path pools and a written waypoint network made the
// current level's, so the enemies' routes run on it.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "enemies/ai/ai_fixture.h"
#include "game/combat/worldcoll.h"
#include "game/main/gameentity.h"
#include "shell/msg/msg.h"
#include "streamfile.h"
#include "wnd_writer.h"
#include "world/collision/pool.h"
#include "world/path/network.h"
#include "world/path/nodes.h"
#include "world/path/route.h"

class EnemyRouteUp : public EnemyAiUp {
 protected:
  void SetUp() override {
    EnemyAiUp::SetUp();
    if (HasFatalFailure()) return;
    savedLevel_ = ECOLL_currentLevel();
    PATH_init();
  }
  // The reset message as the level declares it, before the enemy class adds
  // its handler.
  void beforeClassInit() override {
    resetDeclared_ =
        MSG_declare(GAMENT_RESET, nullptr, MSG_SIGNATURE(MSG_PARAM_POINTER, 0, 0, 0), MSG_IMMEDIATE) != nullptr;
  }
  void TearDown() override {
    if (resetDeclared_) MSG_undeclare(GAMENT_RESET);
    // The enemies give their nodes back while the network is still there.
    killAll();
    ECOLL_setCurrentLevel(savedLevel_);
    if (net_) PATH_free(net_);
    net_ = nullptr;
    PATH_shutdown();
    EnemyAiUp::TearDown();
  }

  // Writes and loads the network and makes it the current level's.
  bool loadNetwork(const WndNetwork& w, const char* map = "route") {
    if (net_) PATH_free(net_);
    net_ = nullptr;
    if (TOOLS_writeFile(path(std::string(map) + ".wnd").c_str(), WND_build(w)) != 1) return false;
    net_ = PATH_load(path(map).c_str());
    level_.waypoints = net_;
    ECOLL_setCurrentLevel(&level_);
    return net_ != nullptr;
  }

  // Six nodes 2 apart along +x from the origin, linked both ways, one region.
  static WndNetwork routeLine() {
    WndNetwork w;
    for (int i = 0; i < 6; ++i) {
      WndRecord r;
      r.x = 2.0f * static_cast<float>(i);
      w.nodes.push_back(r);
    }
    for (uint16_t i = 0; i + 1 < 6; ++i) {
      w.nodes[i].links.push_back({static_cast<uint16_t>(i + 1), 2.0f});
      w.nodes[i + 1].links.push_back({i, 2.0f});
    }
    WND_deriveRegions(&w);
    WND_buildGrid(&w, 4.0f);
    return w;
  }

  bool resetDeclared_ = false;
  PathNetwork* net_ = nullptr;
  EcollLevel level_ = {};
  EcollLevel* savedLevel_ = nullptr;
};
