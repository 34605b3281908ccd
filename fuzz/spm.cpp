// Feeds arbitrary text to the spawn-manager list parser and runs the list
// for 50 frames against a fake manager: the spawner's own rows (names and
// argument types) with handlers that record the spawns they would make over
// three fake points, wait, loop and run on as the real ones do. Script lines
// run a fixed harmless text, so that no fuzzed script can loop for ever.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "level/spawn/manager.h"
#include "level/spawn/spmlist.h"
#include "platform/system.h"
#include "script_fuzz.h"
#include "standalone.h"

namespace {

constexpr int kFrames = 50;
// Fifty frames of this step cover about 1.67 seconds, so longer waits do not finish within one
// input.
constexpr float kStep = 1.0f / 30.0f;

// Handed to the list code cast to EntityRec*, and cast back by the handlers through fake().
struct FakeManager {
  SpmList* list;
  int32_t runOn;
  float timer;
  int32_t remaining;
  int32_t pointLimits[3];
  int32_t spawns[3];
  int32_t groupLive;
};
FakeManager g_fake;

FakeManager* fake(EntityRec* manager) { return reinterpret_cast<FakeManager*>(manager); }

void checkArgs(const SpmArg* args) {
  for (int i = 0; i < SPM_ARGS; ++i)
    if (args[i].type == SPM_ARG_STRING && (!args[i].s || std::strlen(args[i].s) > 1u << 20)) __builtin_trap();
}

// The first call only sets the delay and the count; later calls run the timer down and record at
// most one spawn each.
int fakeSpawn(EntityRec* manager, const SpmArg* a, const SpmList* list) {
  checkArgs(a);
  FakeManager* m = fake(manager);
  if (list->waitCount == 0) {
    m->timer = a[2].f;
    m->remaining = a[1].i == 0 ? 1 : a[1].i;
    return 0;
  }
  m->timer -= kStep;
  if (m->timer <= 0.0f && m->remaining != 0) {
    // The point moves on with waitCount: cursor 1 and waitCount 4 give point 2. The unsigned cast
    // keeps the index from going negative.
    const int point = static_cast<int>(static_cast<uint32_t>(list->cursor + list->waitCount) % 3);
    // At a used-up point the timer stays expired, so the next call tries again.
    if (m->pointLimits[point] != 0) {
      m->pointLimits[point]--;
      m->spawns[point]++;
      m->groupLive++;
      m->remaining--;
      m->timer = a[3].f;
    }
  }
  // The points may run out before the count does, or the count may be negative, so the waitCount
  // cap also ends the row.
  const int done = m->remaining == 0 || list->waitCount > 200;
  if (done) m->runOn = 1;
  return done;
}

// The timer drops on the first call too: a wait of 0.05 ends on the second call. Each call also
// retires one live spawn.
int fakeWait(EntityRec* manager, const SpmArg* a, const SpmList* list) {
  FakeManager* m = fake(manager);
  if (list->waitCount == 0) m->timer = a[0].f;
  m->timer -= kStep;
  if (m->groupLive > 0) m->groupLive--;
  return m->timer <= 0.0f;
}

int fakeDone(EntityRec*, const SpmArg* a, const SpmList*) {
  checkArgs(a);
  return 1;
}

int fakeRunOn(EntityRec* manager, const SpmArg* a, const SpmList*) {
  checkArgs(a);
  fake(manager)->runOn = 1;
  return 1;
}

int fakeRestart(EntityRec* manager, const SpmArg*, const SpmList*) {
  FakeManager* m = fake(manager);
  SPM_resetList(m->list);
  // Clearing runOn ends the frame here, so a list that restarts itself goes on in the next frame.
  m->runOn = 0;
  for (int32_t& limit : m->pointLimits) limit = 2;
  return 0;
}

std::vector<SpmCommand> g_rows;

void bringUp() {
  static bool up = false;
  if (up) return;
  standalone::startMemory(PF_allocRoot, 16u << 20);
  scriptfuzz::startScript();
  int32_t count = 0;
  const SpmCommand* rows = SPM_commandRows(&count);
  for (int32_t i = 0; i < count; ++i) {
    // Works on a copy of the row, so the name and argument types stay real and only the handler
    // changes.
    SpmCommand row = rows[i];
    const char* name = row.name;
    if (std::strncmp(name, "spawn", 5) == 0)
      row.handler = fakeSpawn;
    else if (std::strncmp(name, "wait", 4) == 0)
      row.handler = fakeWait;
    else if (std::strncmp(name, "restart", 7) == 0)
      row.handler = fakeRestart;
    else if (std::strcmp(name, "setvar") == 0 || name[0] == '@')
      row.handler = fakeRunOn;
    else
      row.handler = fakeDone;
    g_rows.push_back(row);
  }
  // The table is handed over only once complete, since push_back can move the rows.
  SPM_setCommandTable(g_rows.data(), static_cast<int32_t>(g_rows.size()));
  up = true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  bringUp();
  if (size > (1u << 16)) return 0;
  SpmList* list = SPM_listFromText(reinterpret_cast<const char*>(data), static_cast<int32_t>(size));
  if (!list) return 0;
  for (int32_t i = 0; i < list->count; ++i) {
    SpmEntry& e = list->entries[i];
    if (!e.command && !e.text) __builtin_trap();
    if (e.text) {
      if (e.text[0] != '!') __builtin_trap();
      // The replacement comes from SPM_copyText so that SPM_freeList can release it like the
      // parsed text.
      std::free(e.text);
      static const char kHarmless[] = "!spmFuzz = 1";
      e.text = SPM_copyText(kHarmless, sizeof kHarmless - 1);
    }
    checkArgs(e.args);
  }
  g_fake = FakeManager();
  g_fake.list = list;
  for (int32_t& limit : g_fake.pointLimits) limit = 2;
  EntityRec* manager = reinterpret_cast<EntityRec*>(&g_fake);
  for (int frame = 0; frame < kFrames; ++frame) {
    // At most count + 1 calls per frame, so rows that keep setting runOn cannot hold the loop:
    // three entries allow four calls.
    for (int guard = 0; guard <= list->count; ++guard) {
      g_fake.runOn = 0;
      SPM_runList(manager, list);
      // A cursor equal to count is legal and means the list has run past its last entry.
      if (list->cursor < 0 || list->cursor > list->count) __builtin_trap();
      if (!g_fake.runOn) break;
    }
  }
  SPM_freeList(list);
  return 0;
}
