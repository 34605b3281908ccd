// The save flow over a fake save system and a recording overlay layer: every
// request is logged and queued, and the queue's commands finish after the
// flow's update with the results a test scripts per command code (0 when
// none is left). Slot headers, user blocks and the device status are plain
// records the test sets. The frame time is 1/8 second, so the flow's three
// seconds are exactly 24 frames.
#pragma once
#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "frontend/frontend_fixture.h"
#include "frontend/save/saveflow.h"
#include "world/save/save.h"

namespace flowtest {

struct Queued {
  int32_t code, device, slot;
};

struct Fake {
  std::vector<std::string> log;          // requests, overlays and texts in order
  std::deque<Queued> queue;
  std::map<int32_t, std::deque<int32_t>> results;  // per command code
  bool stuck = false;                    // the queue never empties
  bool refuse = false;                   // every request is refused (its queue full)
  SaveStatus status = {};
  SlotHeader headers[3] = {};
  bool hasHeader[3] = {true, true, true};
  uint8_t user[3][64] = {};
  int32_t slotStatus[3] = {};
  int32_t menu[9] = {};
  std::map<int32_t, std::u16string> strings;  // else "s<id>"
  std::u16string scratch;
  int32_t pauses = 0, resumes = 0, titleOn = 0, titleOff = 0;
  std::vector<int32_t> loadGameStates;
  std::vector<int32_t> loadGameDevices;
};
inline Fake* g_fake = nullptr;

inline std::string narrow(const char16_t* s) {
  std::string out;
  for (; s && *s; ++s) out += static_cast<char>(*s);
  return out;
}
inline int queue(int32_t code, int32_t device, int32_t slot, const std::string& what) {
  if (g_fake->refuse) {
    g_fake->log.push_back("refused " + what);
    return 0;
  }
  g_fake->log.push_back(what);
  g_fake->queue.push_back({code, device, slot});
  return 1;
}
inline std::string args(std::initializer_list<int32_t> v) {
  std::string s;
  for (int32_t x : v) s += " " + std::to_string(x);
  return s;
}

inline int check(int32_t d) { return queue(SAVE_CMD_CHECK, d, 0, "check" + args({d})); }
inline int rescan(int32_t d, int32_t f) { return queue(SAVE_CMD_CHECK, d, 0, "rescan" + args({d, f})); }
inline int format(int32_t d, int32_t s) { return queue(SAVE_CMD_FORMAT, d, s, "format" + args({d, s})); }
inline int clear(int32_t d, int32_t s) { return queue(SAVE_CMD_CLEAR, d, s, "clear" + args({d, s})); }
inline int save(int32_t d, int32_t s, int32_t c, int32_t f) {
  return queue(SAVE_CMD_SAVE, d, s, "save" + args({d, s, c, f}));
}
inline int load(int32_t d, int32_t s, int32_t c) { return queue(SAVE_CMD_LOAD, d, s, "load" + args({d, s, c})); }
inline int writeUser(int32_t d, int32_t s, const void*) {
  return queue(SAVE_CMD_WRITE_USER_BLOCK, d, s, "user" + args({d, s}));
}
inline int idle() { return g_fake->queue.empty() && !g_fake->stuck; }
inline SaveStatus* status() { return &g_fake->status; }
inline int slotStatus(int32_t slot, int32_t* out) {
  *out = g_fake->slotStatus[slot];
  return 1;
}
inline void uiActive(int32_t w) { g_fake->log.push_back("active" + args({w})); }
inline SlotHeader* header(int32_t, int32_t slot) {
  return slot >= 0 && slot < 3 && g_fake->hasHeader[slot] ? &g_fake->headers[slot] : nullptr;
}
inline uint8_t* user(int32_t, int32_t slot) { return slot >= 0 && slot < 3 ? g_fake->user[slot] : nullptr; }
inline int capture() {
  g_fake->log.push_back("capture");
  return 1;
}
inline void enable(int on) { g_fake->log.push_back("enable" + args({on})); }
inline void folder() {}
inline void show(const char* name) { g_fake->log.push_back(std::string("show ") + (name ? name : "none")); }
inline void text(const char16_t* t) { g_fake->log.push_back("text " + narrow(t)); }
inline void buttons(const char16_t* a, const char16_t* b) {
  g_fake->log.push_back("buttons " + narrow(a) + "|" + narrow(b));
}
inline const char16_t* string(int32_t id) {
  auto it = g_fake->strings.find(id);
  if (it != g_fake->strings.end()) return it->second.c_str();
  g_fake->scratch = u"s";
  for (char c : std::to_string(id)) g_fake->scratch += static_cast<char16_t>(c);
  return g_fake->scratch.c_str();
}
inline int32_t menu(int32_t action) { return action >= 0 && action < 9 ? g_fake->menu[action] : 0; }
inline void pause() { ++g_fake->pauses; }
inline void resume() { ++g_fake->resumes; }
inline void title(int32_t on) { ++(on ? g_fake->titleOn : g_fake->titleOff); }
inline void loadGame(int32_t state) { g_fake->loadGameStates.push_back(state); }
inline void loadGameDevice(int32_t device) { g_fake->loadGameDevices.push_back(device); }

// The fake in place of the save system and the overlay layer, with a
// present device whose three slots are formatted and empty; the flow
// cleared and its hooks recording.
inline void install(Fake* fake) {
  g_fake = fake;
  const SaveUiCalls calls = {check,  rescan,     format,   clear,  save, load,    writeUser, idle,
                             status, slotStatus, uiActive, header, user, capture, enable,    folder,
                             show,   text,       buttons,  string, menu, pause,   resume};
  SAVEUI_setCalls(&calls);
  const SaveUiHooks hooks = {title, loadGame, loadGameDevice};
  SAVEUI_setHooks(&hooks);
  SAVEUI_clear();
  fake->status.devicePresent = 1;
  fake->status.slotsUsable = 1;
  for (SlotHeader& h : fake->headers) h.flags = SAVE_FLAG_COMPLETE;  // formatted, empty
}
inline void uninstall() {
  SAVEUI_clear();
  SAVEUI_setCalls(nullptr);
  SAVEUI_setHooks(nullptr);
  g_fake = nullptr;
}
// The queued commands finish with their scripted results.
inline void finishQueued() {
  Fake& fake = *g_fake;
  while (!fake.stuck && !fake.queue.empty()) {
    const Queued q = fake.queue.front();
    fake.queue.pop_front();
    SaveCommand c = {};
    c.code = q.code;
    c.device = q.device;
    c.slot = q.slot;
    std::deque<int32_t>& scripted = fake.results[q.code];
    if (!scripted.empty()) {
      c.result = scripted.front();
      scripted.pop_front();
    }
    SAVEUI_commandDone(&c);
  }
}

}  // namespace flowtest

class SaveFlow : public FrontUp {
 protected:
  void SetUp() override {
    FrontUp::SetUp();
    if (HasFatalFailure()) return;
    SYS_frameTiming.frameTime = 0.125f;
    flowtest::install(&fake_);
    SAVEUI_enter(nullptr);
    fake_.log.clear();
  }
  void TearDown() override {
    SAVEUI_exit(nullptr);
    flowtest::uninstall();
    FrontUp::TearDown();
  }
  // One frame: the flow's update, then the queued commands finish.
  int32_t frame() {
    const int32_t r = SAVEUI_update(nullptr, 0);
    finishQueued();
    return r;
  }
  void finishQueued() { flowtest::finishQueued(); }
  // Frames until the state changes (at most `limit`); the count run.
  int32_t framesInState(int32_t limit = 1000) {
    const int32_t state = SAVEUI_getState();
    int32_t n = 0;
    while (n < limit && SAVEUI_getState() == state) {
      frame();
      ++n;
    }
    return n;
  }
  // Runs until the flow ends (at most `limit` frames); the states it went
  // through in order, without repeats.
  std::vector<int32_t> runToEnd(int32_t limit = 2000) {
    std::vector<int32_t> states = {SAVEUI_getState()};
    for (int32_t n = 0; n < limit && SAVEUI_getState() != SAVEUI_NO_STATE; ++n) {
      frame();
      if (IV_mainState.frozen) frozenSeen_ = true;
      if (SAVEUI_getState() != states.back()) states.push_back(SAVEUI_getState());
    }
    return states;
  }
  // The next code the flow asks for once a command ends with the result.
  static int32_t nextAfter(int32_t code, int32_t result) {
    SaveCommand c = {};
    c.code = code;
    c.result = result;
    SAVEUI_commandDone(&c);
    return saveui_vars()->next;
  }
  size_t countLog(const std::string& prefix) const {
    size_t n = 0;
    for (const std::string& s : fake_.log) n += s.rfind(prefix, 0) == 0;
    return n;
  }

  flowtest::Fake fake_;
  bool frozenSeen_ = false;
};
