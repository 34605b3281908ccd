// Sound slots and the pooled animation-frame sound lists.
#include "frontend/audio_fixture.h"
#include "world/collision/pool.h"

namespace EMBER_TEST_FILE {

namespace {

// Drives sound slots against banks written by the fixture, on a headless device whose clock the
// tests advance by hand. A slot is initialised, given a bank and then a cue, and played; the tests
// then read its voice ids and the reference count of the bank's row. Stopping ends its voices,
// while freeing gives its bank reference back. The last test makes whole lists of slots, drawn
// from two chained pools, and compares the pools before and after.
MTX slotsAt(float x) {
  MTX m = {};
  for (int i = 0; i < 4; ++i) m.m[i][i] = 1.0f;
  m.m[3][0] = x;
  return m;
}

class Slots : public AudioUp {
 protected:
  void TearDown() override {
    // The slot is freed while the banks and engine are still up, as the base teardown shuts them
    // down. Some tests have already freed it, so a second free has to be harmless.
    AUDIO_slotFree(&slot_);
    AudioUp::TearDown();
  }
  // All zero is not the empty state: cue 0 is a valid index, and AUDIO_slotInit sets -1 for none.
  SoundSlot slot_ = {};
};

TEST_F(Slots, ASlotPlaysItsCueOnceUntilItsVoiceEndsAndRestartsOnPlayAt) {
  AUDIO_slotInit(&slot_);
  EXPECT_EQ(slot_.cue, -1);
  EXPECT_EQ(slot_.bank, nullptr);
  AUDIO_slotSetBank(&slot_, "Weapons");
  // "hum" loops, so its voice cannot end by itself and any change of voice below comes from the
  // slot calls.
  AUDIO_slotSetSound(&slot_, "hum");
  ASSERT_NE(slot_.bank, nullptr);
  ASSERT_GE(slot_.cue, 0);
  EXPECT_STREQ(AUDIO_slotGetBank(&slot_), "Weapons");
  const MTX at = slotsAt(3.0f);
  AUDIO_slotPlay3D(&at, &slot_);
  const uint32_t first = slot_.voice;
  ASSERT_NE(first, 0u);
  tick();
  AUDIO_slotPlay3D(&at, &slot_);
  EXPECT_EQ(slot_.voice, first);
  EXPECT_EQ(audiotest::voicesInUse(), 1);
  AUDIO_slotPlayAt(&at, &slot_);
  EXPECT_NE(slot_.voice, first);
  EXPECT_FALSE(SOUND_isPlaying(static_cast<int32_t>(first)));
  // A changed sound keeps the playing voice as the previous one; stopping
  // ends both.
  const uint32_t second = slot_.voice;
  AUDIO_slotSetSound(&slot_, "hit");
  EXPECT_EQ(slot_.previousVoice, second);
  EXPECT_EQ(slot_.voice, 0u);
  AUDIO_slotPlay3D(&at, &slot_);
  const uint32_t third = slot_.voice;
  ASSERT_NE(third, 0u);
  EXPECT_TRUE(SOUND_isPlaying(static_cast<int32_t>(second)));
  // No tick has run since "hit" started, so the stop is what ends it, not its short length.
  AUDIO_slotStop(&slot_);
  EXPECT_EQ(slot_.voice, 0u);
  EXPECT_EQ(slot_.previousVoice, 0u);
  EXPECT_FALSE(SOUND_isPlaying(static_cast<int32_t>(second)));
  EXPECT_FALSE(SOUND_isPlaying(static_cast<int32_t>(third)));
}

TEST_F(Slots, AMissingBankOrCuePlaysNothing) {
  struct Case {
    const char* bank;
    const char* sound;
  };
  const Case cases[] = {{"nothing", "hit"}, {"Weapons", "nothing"}, {"Weapons", nullptr}, {nullptr, "hit"}, {"", "hit"}};
  const MTX at = slotsAt(0.0f);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.bank ? c.bank : "null") + "/" + (c.sound ? c.sound : "null"));
    AUDIO_slotInit(&slot_);
    AUDIO_slotSetBank(&slot_, c.bank);
    AUDIO_slotSetSound(&slot_, c.sound);
    AUDIO_slotPlay3D(&at, &slot_);
    AUDIO_slotPlayAt(&at, &slot_);
    EXPECT_EQ(slot_.voice, 0u);
    EXPECT_EQ(audiotest::voicesInUse(), 0);
    // The case with a real bank and an unknown cue still set a bank, so each pass frees the slot
    // before the next init.
    AUDIO_slotFree(&slot_);
  }
}

TEST_F(Slots, ASlotWhoseBankWasUnloadedUnderItNeverPlaysTheOldHandle) {
  AUDIO_slotInit(&slot_);
  AUDIO_slotSetBank(&slot_, "miscRome");
  AUDIO_slotSetSound(&slot_, "hit");
  ASSERT_NE(slot_.bank, nullptr);
  SoundBank* rome = AUDIO_bankGet("miscRome");
  AUDIO_bankGet("miscRome");
  // The count runs one above the holders: the slot and two gets make 3, and the load itself makes
  // 4.
  ASSERT_EQ(AUDIO_bankRow(42)->references, 4);
  ASSERT_NE(AUDIO_bankGet("miscCave"), nullptr);  // unloads miscRome
  ASSERT_EQ(AUDIO_bankRow(42)->loaded, 0);
  const MTX at = slotsAt(1.0f);
  AUDIO_slotPlay3D(&at, &slot_);
  AUDIO_slotPlayAt(&at, &slot_);
  EXPECT_EQ(slot_.voice, 0u);
  EXPECT_EQ(audiotest::voicesInUse(), 0);
  // Its free drops no reference of a later load of the row.
  EXPECT_EQ(AUDIO_bankRelease(rome), 0);
  SoundBank* again = AUDIO_bankGet("miscRome");
  ASSERT_NE(again, nullptr);
  // The load and this get make 2; the slot's reference to the earlier load is not carried over.
  EXPECT_EQ(AUDIO_bankRow(42)->references, 2);
  // Loaded again, the slot takes a reference of its own and plays.
  AUDIO_slotPlay3D(&at, &slot_);
  EXPECT_NE(slot_.voice, 0u);
  EXPECT_EQ(slot_.bank, again);
  EXPECT_EQ(AUDIO_bankRow(42)->references, 3);
  AUDIO_slotStop(&slot_);
  AUDIO_slotFree(&slot_);
  EXPECT_EQ(AUDIO_bankRow(42)->references, 2);
}

// The blocks of a pool's chain and their free elements.
std::pair<int, int> slotsPoolState(ElemPool* pool) {
  int blocks = 0, free = 0;
  for (ElemPool* b = pool; b; b = b->next) {
    ++blocks;
    free += b->freeCount;
  }
  return {blocks, free};
}

TEST_F(Slots, SoundListsComeFromTwoPoolsThatGrowAndShrinkBack) {
  const auto headers = slotsPoolState(audio_headerPool());
  const auto slots = slotsPoolState(audio_slotPool());
  EXPECT_EQ(headers, std::make_pair(1, static_cast<int>(AUDIO_LIST_HEADERS)));
  EXPECT_EQ(slots, std::make_pair(1, static_cast<int>(AUDIO_LIST_SLOTS)));
  struct Case {
    int32_t capacity;
    bool made;
  };
  // Capacities from 1 to 255 give a list; 0, -1 and 256 sit just outside and give null.
  const Case cases[] = {{0, false}, {1, true}, {100, true}, {101, true}, {255, true}, {256, false}, {-1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.capacity);
    AnimSoundList* list = AUDIO_newSoundList(c.capacity);
    EXPECT_EQ(list != nullptr, c.made);
    if (!list) continue;
    EXPECT_EQ(list->capacity, c.capacity);
    EXPECT_EQ(list->count, 0);
    for (int32_t i = 0; i < c.capacity; ++i) EXPECT_EQ(list->slots[i].cue, -1);
    AUDIO_freeSoundList(list);
  }
  std::vector<AnimSoundList*> lists;
  // Thirty lists need 30 headers and 120 slots, enough to outgrow the first block of both pools.
  for (int i = 0; i < 30; ++i) {
    AnimSoundList* list = AUDIO_newSoundList(4);
    ASSERT_NE(list, nullptr) << i;
    lists.push_back(list);
  }
  // Used slots give their bank references back with the list.
  AUDIO_slotSetBank(&lists[0]->slots[0], "Weapons");
  // The slot was filled directly, so the count is raised by hand to mark it as used.
  lists[0]->count = 1;
  EXPECT_EQ(AUDIO_bankRow(24)->references, 2);
  EXPECT_GT(slotsPoolState(audio_headerPool()).first, 1);
  EXPECT_GT(slotsPoolState(audio_slotPool()).first, 1);
  for (AnimSoundList* list : lists) AUDIO_freeSoundList(list);
  EXPECT_EQ(AUDIO_bankRow(24)->references, 1);
  EXPECT_EQ(slotsPoolState(audio_headerPool()), headers);
  EXPECT_EQ(slotsPoolState(audio_slotPool()), slots);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
