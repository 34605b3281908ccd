// Collision surfaces: the surface table read from the file, bindings, the
// on and off switches, contact results and the enter, stay and leave
// messages.
#include <vector>

#include "world/wcoll_fixture.h"

namespace EMBER_TEST_FILE {

namespace {

// One message as the handler saw it. The name is kept as a pointer, not copied, because the
// contact test also compares its address with the one held by the surface.
struct Received {
  const char* message;
  void* entity;
  WcollSurface* surface;
  int32_t code;
};
// The handler is a plain function without access to the fixture, so what it records has to live at
// file scope.
std::vector<Received> g_received;

int recordMessage(MsgHandle message, MsgHandlerHandle, MsgWord* args) {
  // The argument order is that of the surface messages: entity, surface, then the code for
  // contact, enter, stay or leave.
  g_received.push_back(Received{message->name, MSG_argPtr(args, 0), static_cast<WcollSurface*>(MSG_argPtr(args, 1)),
                                MSG_argInt(args, 2)});
  return 0;
}

// The letters are packed with the first one in the highest byte: 'w', 'a', 't', 'r' gives
// 0x77617472.
constexpr uint32_t kWatr = WCOLL_KEY('w', 'a', 't', 'r');
constexpr uint32_t kDoor = WCOLL_KEY('d', 'o', 'o', 'r');
constexpr uint32_t kLava = WCOLL_KEY('l', 'a', 'v', 'a');
constexpr uint32_t kGrnd = WCOLL_KEY('g', 'r', 'n', 'd');

class WcollSurfaceTest : public WcollTest {
 protected:
  // The list outlives a single test, so it is emptied here or a test would see the messages of the
  // one before.
  void SetUp() override {
    WcollTest::SetUp();
    g_received.clear();
  }

  // A mesh of `faces` single triangles side by side (not joined), each with
  // the items given for it.
  WcollMesh* faces(const std::vector<std::vector<WcdItems>>& items) {
    WcdMesh m;
    for (size_t i = 0; i < items.size(); ++i) {
      // Each triangle is 1 wide and starts 2 after the last, so neighbours have no vertex in
      // common and can't become twins.
      const float x = 2.0f * static_cast<float>(i);
      // Vertices are stored as three floats each, so this is the index of the first vertex about
      // to be added.
      const int32_t v = static_cast<int32_t>(m.vertices.size() / 3);
      for (float c : {x, 0.0f, 0.0f, x, 1.0f, 0.0f, x + 1, 0.0f, 0.0f}) m.vertices.push_back(c);
      m.triangles.push_back(WcdTriangle{{v, v + 1, v + 2}, items[i]});
    }
    // Forcing the chunk gives a record even to faces with an empty item list. The tests rely on it
    // when they use the face number as the record number.
    m.surfaceChunk = 1;
    return load(m);
  }

  WorldCollideState state_ = freshState();
  // Only its address matters: it stands for the entity and is compared with the pointer that
  // arrives in the messages.
  int entity_ = 0;
};

TEST_F(WcollSurfaceTest, TheSameKeyAndValueOnManyFacesMakeOneSurface) {
  WcdMesh g = WCD_gridMesh(4, 4, 1.0f);
  // 4 x 4 squares make 32 triangles, all with the same key and value, so 32 records must share
  // surface 0 and its bit 1.
  for (WcdTriangle& t : g.triangles) t.items.push_back(WCD_surface("watr", 3));
  WcollMesh* m = load(g);
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->surfaces->surfaceCount, 1);
  const WcollSurface& s = m->surfaces->surfaces[0];
  EXPECT_EQ(s.key, 0x77617472u);
  EXPECT_EQ(s.value, 3u);
  EXPECT_EQ(s.bit, 1u);
  EXPECT_EQ(s.message, nullptr);
  EXPECT_EQ(s.active, 0);
  EXPECT_EQ(s.flag, 0);
  ASSERT_EQ(m->surfaces->recordCount, 32);
  for (int32_t i = 0; i < 32; ++i) EXPECT_EQ(m->surfaces->records[i].surfaceMask, 1u);
}

TEST_F(WcollSurfaceTest, FloatValuesAreMatchedExactly) {
  WcollMesh* m = faces({{WCD_floatSurface("grnd", 1.0f)}, {WCD_floatSurface("grnd", 2.0f)},
                        {WCD_floatSurface("grnd", 1.0f)}, {WCD_surface("grnd", 1)}});
  ASSERT_NE(m, nullptr);
  // Values are compared by their bits. The float 1.0 is 0x3F800000 and the integer 1 is
  // 0x00000001, so the last face adds a third surface, while the third face reuses the first.
  ASSERT_EQ(m->surfaces->surfaceCount, 3);
  EXPECT_EQ(m->surfaces->records[0].surfaceMask, 1u);
  EXPECT_EQ(m->surfaces->records[1].surfaceMask, 2u);
  EXPECT_EQ(m->surfaces->records[2].surfaceMask, 1u);
  EXPECT_EQ(m->surfaces->records[3].surfaceMask, 4u);  // the integer 1 is another value
  EXPECT_EQ(WCOLL_findSurface(m, kGrnd, 2.0f), &m->surfaces->surfaces[1]);
  EXPECT_EQ(WCOLL_surfaceFloat(WCOLL_findSurface(m, kGrnd, 1.0f)), 1.0f);
  EXPECT_EQ(WCOLL_findSurface(m, kGrnd, 3.0f), nullptr);
  EXPECT_EQ(WCOLL_findSurface(m, kWatr, 1.0f), nullptr);
}

TEST_F(WcollSurfaceTest, The33rdDistinctEntryOfAKindSharesTheFirstBit) {
  // The first member picks the kind: 0 is a plain tag, 1 a tag with a value, 2 a surface. Each
  // kind gets 33 entries, one more than a 32-bit mask can tell apart.
  WcdItems a{0, {}}, b{1, {}}, s{2, {}};
  for (uint32_t i = 0; i < 33; ++i) {
    const uint32_t key = WCOLL_KEY('k', 'e', 'y', static_cast<char>('A' + i));
    a.tags.push_back(WcdTag{key, 0});
    // The key stays the same here and the value changes, so these entries are distinct by value
    // alone; the other two lists vary the key.
    b.tags.push_back(WcdTag{kGrnd, i});
    s.tags.push_back(WcdTag{key, 5});
  }
  WcollMesh* m = faces({{a, b, s}, {WcdItems{0, {{WCOLL_KEY('k', 'e', 'y', 'A' + 32), 0}}}}});
  ASSERT_NE(m, nullptr);
  const WcollSurfaceTable* t = m->surfaces;
  ASSERT_EQ(t->countA, 33);
  ASSERT_EQ(t->countB, 33);
  ASSERT_EQ(t->surfaceCount, 33);
  // Entry 31 has the top bit, 1 << 31. Entry 32 wraps round to bit 1 but keeps its own index and
  // value, so the mask no longer separates it from entry 0.
  EXPECT_EQ(t->tagsA[31].bit, 0x80000000u);
  EXPECT_EQ(t->tagsA[32].bit, t->tagsA[0].bit);
  EXPECT_EQ(t->tagsA[32].index, 32);
  EXPECT_EQ(t->tagsB[32].bit, 1u);
  EXPECT_EQ(t->tagsB[32].value, 32u);
  EXPECT_EQ(t->surfaces[32].bit, 1u);
  EXPECT_EQ(t->records[0].maskA, 0xFFFFFFFFu);
  EXPECT_EQ(t->records[1].maskA, 1u);  // the 33rd key alone: the first key's bit
  EXPECT_EQ(t->records[1].maskB, 0u);
}

TEST_F(WcollSurfaceTest, UnknownCodesAreSkippedAndItemsAfterTheLastRecordIgnored) {
  WcdLayout l = WCD_layout(WCD_gridMesh(1, 1, 1.0f));
  // The grid has no items, so the chunk and the record numbers of both faces are set by hand to
  // match the words below.
  l.hasSurfaces = true;
  l.faces[0].surface = 0;
  l.faces[1].surface = 1;
  const uint32_t end = 0xFFFFFFFFu;
  // The first word is the record count. A record is a run of code words closed by the end mark;
  // code 2 is followed by a count and that many key and value pairs. An unknown code is passed
  // over as a single word, or the 2 after the 7 would be lost.
  l.surfaceWords = {2, 7, 2, 1, kWatr, 1, 99, end,  // face 0: an unknown 7 and 99 around watr
                    end,                             // face 1: nothing
                    2, 1, kLava, 1};                 // past the last record
  WcollMesh* m = loadBytes(WCD_write(l));
  ASSERT_NE(m, nullptr);
  // lava comes after the second end mark, so it must not enter the table.
  EXPECT_EQ(m->surfaces->surfaceCount, 1);
  EXPECT_EQ(m->surfaces->records[0].surfaceMask, 1u);
  EXPECT_EQ(m->surfaces->records[1].surfaceMask, 0u);
}

TEST_F(WcollSurfaceTest, BindingDeclaresMessagesAndSetsTheMasks) {
  WcollMesh* m = faces({{WCD_surface("watr", 1)}, {WCD_surface("door", 1)}, {WCD_surface("watr", 2)}});
  ASSERT_NE(m, nullptr);
  // A handler added first declares WATER without parameters; binding
  // declares it properly and keeps the handler.
  MSG_addHandler(recordMessage, "WATER", 0);
  const SurfaceBinding bindings[] = {
      {kWatr, WCOLL_BIND_MESSAGE, "WATER"},
      {kDoor, WCOLL_BIND_MESSAGE | WCOLL_BIND_ACTIVE, "DOOR"},
      {0, WCOLL_BIND_MESSAGE, "NEVER"},  // after the end
  };
  // Stale bits are planted in both masks to show that binding replaces them instead of adding to
  // them.
  state_.messageMask = state_.activeMask = 0xF0;
  WCOLL_bindSurfaces(m, &state_, bindings);
  // The surfaces are watr 1, door 1 and watr 2 with bits 1, 2 and 4. A binding matches by key
  // whatever the value, so all three are messaged (7) and door alone is active (2).
  EXPECT_EQ(state_.messageMask, 7u);
  EXPECT_EQ(state_.activeMask, 2u);
  const WcollSurface* s = m->surfaces->surfaces;
  EXPECT_STREQ(s[0].message, "WATER");
  EXPECT_STREQ(s[2].message, "WATER");
  EXPECT_STREQ(s[1].message, "DOOR");
  EXPECT_EQ(s[1].active, 1);
  for (const char* name : {"WATER", "DOOR"}) {
    MsgHandle h = MSG_find(name);
    ASSERT_NE(h, nullptr) << name;
    EXPECT_EQ(h->signature, WCOLL_SURFACE_SIGNATURE) << name;
    EXPECT_EQ(MSG_getFlags(h) & MSG_IMMEDIATE, MSG_IMMEDIATE) << name;
  }
  EXPECT_EQ(MSG_find("NEVER"), nullptr);
  // The handler stayed: a transition reaches it.
  WCOLL_surfaceTransition(m, &entity_, &state_, -1, 0);
  // Going from no record (-1) to face 0 enters its one messaged surface, watr 1.
  ASSERT_EQ(g_received.size(), 1u);

  WCOLL_setSurfaceBindings(bindings);
  EXPECT_EQ(WCOLL_getSurfaceBindings(), bindings);
  WCOLL_unbindSurfaces(bindings);
  // WATER is gone although it still had a handler, so unbinding removes the message itself.
  EXPECT_EQ(MSG_find("WATER"), nullptr);
  EXPECT_EQ(MSG_find("DOOR"), nullptr);
  WCOLL_unbindSurfaces(bindings);  // nothing left to undeclare
}

TEST_F(WcollSurfaceTest, SwitchingASurfaceOnAndOffChangesWhatIsPassable) {
  WcollMesh* m = faces({{WCD_surface("door", 1)}, {WCD_surface("door", 2)}, {}});
  ASSERT_NE(m, nullptr);
  // 1.4e-45f is the smallest positive float, whose bits are 0x00000001. The lookup takes a float
  // and compares bits, so this finds the surface stored with the integer 1.
  WcollSurface* door = WCOLL_findSurface(m, kDoor, 1.4e-45f);  // the integer 1 read as a float
  ASSERT_EQ(door, &m->surfaces->surfaces[0]);
  EXPECT_EQ(WCOLL_facePassable(m, &state_, 0), 1);
  WCOLL_surfaceOn(m, &state_, door);
  EXPECT_EQ(door->active, 1);
  EXPECT_EQ(WCOLL_facePassable(m, &state_, 0), 0);
  // door 2 is a separate surface with its own bit, so closing door 1 leaves face 1 open.
  EXPECT_EQ(WCOLL_facePassable(m, &state_, 1), 1);
  EXPECT_EQ(WCOLL_facePassable(m, &state_, 2), 1);
  WCOLL_surfaceOff(m, &state_, door);
  EXPECT_EQ(door->active, 0);
  EXPECT_EQ(WCOLL_facePassable(m, &state_, 0), 1);
  WCOLL_surfaceOn(m, &state_, nullptr);  // unknown surfaces are skipped
  EXPECT_EQ(state_.activeMask, 0u);
}

TEST_F(WcollSurfaceTest, ContactSendsToMessagedSurfacesAndReportsActiveAndFlagged) {
  WcollMesh* m = faces({
      {WCD_surface("door", 1)},                          // 0: active, not messaged
      {WCD_surface("lava", 1)},                          // 1: messaged, flagged
      {WCD_surface("watr", 1), WCD_surface("door", 1)},  // 2: messaged, and the door
      {WCD_surface("lava", 1), WCD_surface("door", 2)},  // 3: flagged and active
      {},                                                // 4: nothing
  });
  ASSERT_NE(m, nullptr);
  MSG_addHandler(recordMessage, "WATER", 0);
  MSG_addHandler(recordMessage, "LAVA", 0);
  const SurfaceBinding bindings[] = {{kWatr, WCOLL_BIND_MESSAGE, "WATER"},
                                     {kLava, WCOLL_BIND_MESSAGE, "LAVA"},
                                     {kDoor, WCOLL_BIND_ACTIVE, nullptr},
                                     {0, 0, nullptr}};
  WCOLL_bindSurfaces(m, &state_, bindings);
  // The flag isn't part of a binding, so it is set on the surface directly.
  WCOLL_findSurface(m, kLava, 1.4e-45f)->flag = 1;
  struct Case {
    int32_t record;
    int result;
    std::vector<const char*> messages;
  };
  // The bits are door 1 = 1, lava = 2, watr = 4 and door 2 = 8, so the message mask is 6 and the
  // active mask 9. Face 0 has 1 & 6 = 0 and reports none although its door is active. Face 3 has
  // 10: 10 & 6 = 2 sends LAVA, and 10 & 9 = 8 makes it active, which outranks the flag on lava.
  const Case cases[] = {
      {0, WCOLL_CONTACT_NONE, {}},  // bits only outside the message mask: 2 even though active
      {1, WCOLL_CONTACT_FLAGGED, {"LAVA"}},
      {2, WCOLL_CONTACT_ACTIVE, {"WATER"}},
      {3, WCOLL_CONTACT_ACTIVE, {"LAVA"}},
      {4, WCOLL_CONTACT_NONE, {}},
      {-1, WCOLL_CONTACT_NONE, {}},
  };
  for (const Case& c : cases) {
    g_received.clear();
    EXPECT_EQ(WCOLL_surfaceContact(m, &entity_, &state_, c.record), c.result) << c.record;
    ASSERT_EQ(g_received.size(), c.messages.size()) << c.record;
    for (size_t i = 0; i < c.messages.size(); ++i) {
      EXPECT_STREQ(g_received[i].message, c.messages[i]);
      EXPECT_EQ(g_received[i].entity, &entity_);
      EXPECT_EQ(g_received[i].code, WCOLL_SURF_CONTACT);
      // This compares addresses, not letters: the surface must hold the same name string as the
      // message it sends.
      EXPECT_EQ(g_received[i].surface->message, g_received[i].message);
    }
  }
}

TEST_F(WcollSurfaceTest, TransitionsSendEnterStayEveryFrameAndLeave) {
  WcollMesh* m = faces({{WCD_surface("watr", 1)}, {WCD_surface("watr", 1), WCD_surface("lava", 1)}, {}, {WCD_surface("door", 1)}});
  ASSERT_NE(m, nullptr);
  MSG_addHandler(recordMessage, "WATER", 0);
  MSG_addHandler(recordMessage, "LAVA", 0);
  const SurfaceBinding bindings[] = {
      {kWatr, WCOLL_BIND_MESSAGE, "WATER"}, {kLava, WCOLL_BIND_MESSAGE, "LAVA"}, {0, 0, nullptr}};
  WCOLL_bindSurfaces(m, &state_, bindings);
  struct Frame {
    int32_t from, to;
    std::vector<std::pair<const char*, int32_t>> sent;
  };
  // A record of -1 means no face. A surface in both records stays, one just in the new record
  // enters and one just in the old leaves. For 0 -> 1 the masks go from 1 to 3, so watr stays and
  // lava enters; messages come in table order.
  const Frame frames[] = {
      {-1, 2, {}},
      {2, 0, {{"WATER", WCOLL_SURF_ENTER}}},
      {0, 0, {{"WATER", WCOLL_SURF_STAY}}},
      {0, 0, {{"WATER", WCOLL_SURF_STAY}}},
      {0, 1, {{"WATER", WCOLL_SURF_STAY}, {"LAVA", WCOLL_SURF_ENTER}}},  // faces sharing water
      {1, 3, {{"WATER", WCOLL_SURF_LEAVE}, {"LAVA", WCOLL_SURF_LEAVE}}},
      {3, 3, {}},  // the door is not messaged
  };
  for (const Frame& f : frames) {
    g_received.clear();
    WCOLL_surfaceTransition(m, &entity_, &state_, f.from, f.to);
    // This has to be an ASSERT, since the loop below indexes g_received by the expected count.
    ASSERT_EQ(g_received.size(), f.sent.size()) << f.from << " -> " << f.to;
    for (size_t i = 0; i < f.sent.size(); ++i) {
      EXPECT_STREQ(g_received[i].message, f.sent[i].first);
      EXPECT_EQ(g_received[i].code, f.sent[i].second);
      EXPECT_EQ(g_received[i].entity, &entity_);
    }
  }
}

TEST_F(WcollSurfaceTest, AMeshWithoutSurfacesHasNoneToBindOrBlock) {
  WcollMesh* m = load(WCD_gridMesh(2, 2, 1.0f));
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->surfaces, nullptr);
  const SurfaceBinding bindings[] = {{kWatr, WCOLL_BIND_MESSAGE | WCOLL_BIND_ACTIVE, "WATER"}, {0, 0, nullptr}};
  // Both masks start with bits set, so the zeros below show that binding clears them even when the
  // mesh has no surface table.
  state_.messageMask = state_.activeMask = 3;
  WCOLL_bindSurfaces(m, &state_, bindings);
  EXPECT_EQ(state_.messageMask, 0u);
  EXPECT_EQ(state_.activeMask, 0u);
  EXPECT_EQ(WCOLL_findSurface(m, kWatr, 0.0f), nullptr);
  // The face's record is -1 here, which counts as passable.
  EXPECT_EQ(WCOLL_facePassable(m, &state_, m->faces[0].surface), 1);
  EXPECT_EQ(WCOLL_surfaceContact(m, &entity_, &state_, -1), WCOLL_CONTACT_NONE);
  WCOLL_surfaceTransition(m, &entity_, &state_, -1, -1);
  EXPECT_TRUE(g_received.empty());
}

}  // namespace

}  // namespace EMBER_TEST_FILE
