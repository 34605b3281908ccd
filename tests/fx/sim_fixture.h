// Running the particle simulation in tests: systems that emit from a point at
// a constant rate (library files written by psy_writer), groups started on
// the manual game clock, and a step that runs one update and counts the
// frame as the effects layer does.
#pragma once
#include <gtest/gtest.h>

#include "fx/particles/system.h"
#include "fx/particles/update.h"
#include "fx/psy_fixture.h"
#include "world/clock/gameclock.h"

namespace simtest {

// A point emitter of `count` particles emitting `rate` per frame at step 1
// while the curve's input runs from 0 to `rangeEnd`, living `life` frames.
inline PsySystem emitter(const std::string& name, int32_t count, float rate, float rangeEnd, int32_t life = 1000,
                         uint32_t flags = 0) {
  PsySystem s = psySystem(name, count);
  s.life = life;
  s.flags = flags;
  PsyShape shape;
  shape.type = 1;
  shape.points = {{0, 0, 0}};
  shape.maxSpeed = 1.0f;
  s.shape = shape;
  s.emission.rangeEnd = rangeEnd;
  s.emission.points = {{0, rate, 0, 0}};
  if (rangeEnd > 0) s.emission.points.push_back({rangeEnd, rate, 0, 1});
  return s;
}

// The frame time of the game clock at that many frames per second.
inline void framesPerSecond(float fps) { g_clockTiming.step60 = 60.0f / fps; }

// One frame of the effects layer: a simulation step, then the clock.
inline void step() {
  PART_update();
  ++*PART_particleClock();
}

// Makes the group the list, creates its particles and starts it.
inline PartGroup* start(PartGroup* g) {
  *PART_groupList() = g;
  PART_allocParticles(g);
  PART_setGroupStatus(g, 1);
  return g;
}

// Moves the free list's front particle to the live list at a place.
inline PartParticle* liven(PartSystem* s, VEC3 pos, VEC3 vel) {
  PartParticle* p = s->free;
  if (!p) return nullptr;
  s->free = p->next;
  if (s->free) s->free->prev = nullptr;
  PART_particleLink(p, s, 0);
  s->freeCount--;
  s->liveCount++;
  p->pos = pos;
  p->vel = vel;
  return p;
}

}  // namespace simtest

// Particles on the manual game clock at 60 frames per second.
class SimUp : public PsyUp {
 protected:
  void SetUp() override {
    PsyUp::SetUp();
    if (HasFatalFailure()) return;
    saved_ = g_clockTiming;
    simtest::framesPerSecond(60);
  }
  void TearDown() override {
    g_clockTiming = saved_;
    PsyUp::TearDown();
  }
  // A group of hand-made systems of n particles each that live for ever, run
  // and emit nothing: the tests place the particles.
  PartGroup* still(int32_t systems, int32_t n) {
    std::vector<PsySystem> list;
    for (int32_t k = 0; k < systems; ++k) {
      PsySystem s = psySystem("s" + std::to_string(k), n);
      s.life = -1;
      list.push_back(s);
    }
    return simtest::start(load(psyOneGroup("still", list)));
  }
  GameClockTiming saved_ = {};
};
