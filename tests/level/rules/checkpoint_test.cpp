// The entity states of a save (gates, context models, breakables) over a
// running location layer, the restore pump's order and holds, and the
// checkpoint commands.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "game/combat/fight.h"
#include "game/hooks/hooks.h"
#include "game/main/gameentity.h"
#include "game/hooks/defaults.h"
#include "game/main/gamestate.h"
#include "game/main/secommands.h"
#include "game/player/player.h"
#include "level/entities/breakables.h"
#include "level/entities/gament.h"
#include "level/entities/gates.h"
#include "level/helpers/contextmodels.h"
#include "level/helpers/helper_fixture.h"
#include "level/rules/flags.h"
#include "level/rules/pickups.h"
#include "level/rules/rules_fixture.h"
#include "level/rules/save.h"
#include "packet_writer.h"
#include "script/core/script.h"
#include "script/se/command.h"
#include "shell/file/file.h"
#include "shell/msg/msg.h"
#include "world/loc/location.h"
#include "world/save/save.h"
#include "world/save/savestate.h"
#include "world/save/slotfile.h"

namespace EMBER_TEST_FILE {

namespace {

// Only the address of this variable is used: the load stub hands it out as the group handle, so a
// load succeeds with a non-null pointer although no effect data stands behind it.
int g_cpEffectGroup = 0;
// The zero is Lua's count of results, so a script that calls note gets no value back.
int cpNote(lua_State*) { return 0; }
int cpLeafActive(LocationBlock*, void*) { return BE_STATE_ACTIVE; }
int cpLeafDormant(LocationBlock*, void*) { return BE_STATE_DORMANT; }
int cpLeafFree(LocationBlock*, void*) { return BE_STATE_NOT_LOADED; }
int cpEnter(LocationBlock*, void*) { return 1; }
int cpLeave() { return 1; }
int cpSwitch(LocationBlock*, void*, LocationBlock*, void*) { return 0; }

// The hierarchy of the location layer's own tests (world W1, level L1,
// segments S1 to S3) with callbacks that only answer the new state; the
// layer leaves the entity lists to the fixture.
BeConfig checkpointLayer() {
  BeConfig c = {};
  c.enter = cpEnter;
  c.leave = cpLeave;
  c.leafActivate = cpLeafActive;
  c.leafDormant = cpLeafDormant;
  c.leafFree = cpLeafFree;
  c.entitySwitch = cpSwitch;
  c.userDataSize = 64;
  return c;
}

// Fixture with the location layer running, segment S1 active and S2 dormant. Tests thus have one
// segment whose entities can be saved and restored at once, and another whose record has to wait
// until the test activates it.
class Checkpoint : public HelperUp {
 protected:
  void SetUp() override {
    // Effect calls end in stubs: load gives the same non-null group, findSystem gives id 0,
    // duplicate returns the id it was handed, and the others do nothing. They are set before the
    // base fixture starts, so its own set-up already runs over them.
    BrkEffectOps ops = {};
    ops.load = [](const char*) -> HxPeGroup* { return reinterpret_cast<HxPeGroup*>(&g_cpEffectGroup); };
    ops.findSystem = [](HxPeGroup*, const char*) -> uint16_t { return 0; };
    ops.destroyGroup = [](HxPeGroup*) {};
    ops.duplicate = [](uint16_t id) -> uint16_t { return id; };
    ops.attach = [](uint16_t, HX_MTXLINK*) {};
    ops.setMatrix = [](uint16_t, const MTX*) {};
    ops.start = [](uint16_t) {};
    ops.stop = [](uint16_t) {};
    ops.selfDestruct = [](uint16_t) {};
    ops.destroy = [](uint16_t) {};
    BRK_setEffectOps(&ops);
    HelperUp::SetUp();
    // A failed ASSERT inside the base SetUp only leaves that function. Without this check the
    // steps below would go on over a half-built fixture.
    if (HasFatalFailure()) return;
    PUP_create();
    PUP_start();
    IV_saveInit();
    // The layer's scripts name each other from the working folder: the
    // copies name them by the fixture's folder instead.
    std::filesystem::create_directories(path("loc"));
    for (const auto& file : std::filesystem::directory_iterator(std::string(EMBER_TEST_DATA) + "/world/loc")) {
      std::ifstream in(file.path());
      std::stringstream text;
      text << in.rdbuf();
      std::string script = text.str();
      // Each match is a quote followed by loc/; the three letters after the quote are replaced and
      // the slash stays, so "loc/game.lua" becomes the fixture's loc folder plus /game.lua. The
      // search resumes one past the quote just handled, so the same place is not matched again
      // after the text has grown.
      for (size_t at = script.find("\"loc/"); at != std::string::npos; at = script.find("\"loc/", at + 1))
        script.replace(at + 1, 3, path("loc"));
      // The stream is a temporary and closes at the end of the statement, so the copy is complete
      // on disk before the layer is started on it.
      std::ofstream(path("loc/" + file.path().filename().string())) << script;
    }
    // The config below takes a bare pointer into this string. Being a member, the string outlives
    // SetUp, which a local would not.
    gameScript_ = path("loc/game.lua");
    lua_State* L = SCRIPT_lock();
    // Registered ahead of BE_init, so the name is defined by the time the layer's scripts run.
    lua_register(L, "note", cpNote);
    SCRIPT_unlock();
    BeConfig c = checkpointLayer();
    c.gameScript = gameScript_.c_str();
    BE_init(&c);
    MSG_send(BE_ENTER);
    // TP1 is the entry point that later tests rely on: it is expected in the back end packet of
    // the active segment and again as the argument of the restart message.
    command(BE_LOC_ACTIVATE, "W1", "L1", "S1", "TP1");
    command(BE_LOC_DORMANT, "W1", "L1", "S2");
    ASSERT_EQ(stateOf("S1"), BE_STATE_ACTIVE);
    ASSERT_EQ(stateOf("S2"), BE_STATE_DORMANT);
  }
  void TearDown() override {
    // The breakables keep their location: they go before it.
    for (EntityRec* e = IV_globals.entityList ? IV_globals.entityList->first : nullptr; e; e = e->next)
      if (GAMENT_kind(e) == GAMENT_KIND_BREAKABLE) MSG_send(ET_KILL, e);
    // The loop above reads e->next after it has sent ET_KILL, so it counts on the killed record
    // staying readable until the walk is over. The upkeep then runs while the layer is still up,
    // ahead of BE_LEAVE.
    upkeep();
    MSG_send(BE_LEAVE);
    BE_shutdown();
    IV_saveShutdown();
    PUP_free();
    HelperUp::TearDown();
    // Taken out last, so effect calls made while the base fixture shuts down still reach the
    // stubs.
    BRK_setEffectOps(nullptr);
  }
  // The files are written before the base step is called, so they are there for whatever that step
  // reads. The script defines the type Clay Vase1 that vase() asks for, and the characters are as
  // small as they can be, with a single bone each.
  void beforeClassInit() override {
    std::filesystem::create_directories(path("objects"));
    std::filesystem::create_directories(path("breakables"));
    std::filesystem::create_directories(path("scripts"));
    std::ofstream(path("scripts/breakable_script.lua"))
        << "BRK.setInfo(\"Clay Vase1\", BRK.flags.player_any_weapon, BRK.flags.player_brush)\n";
    for (const char* name : {"objects/gate", "objects/gate_open", "objects/gate_close"})
      writeCharacter(name, {bone("b1", 0, 0, 1)});
    for (const char* name : {"clayvase01", "clayvase01_breaking", "clayvase01_wobble", "clayvase01_broken"})
      writeCharacter(std::string("breakables/") + name, {bone("b1", 0, 0, 1)});
    HelperUp::beforeClassInit();
  }

  // Location commands are only queued by the message. Flushing here lets a test check the new
  // state on its next line, without running a frame.
  template <class... A>
  static void command(const char* name, A... args) {
    MSG_send(name, args...);
    BE_flushDeferred();
  }
  // The 99 stands for a segment that was not found, so a comparison with a real state fails with a
  // visible number instead of a null block being read.
  static uint32_t stateOf(const char* segment) {
    LocationBlock* b = nullptr;
    return BE_findLocBlock(&b, nullptr, "W1", "L1", segment) && b ? b->state : 99u;
  }

  // The path is kept in a local because the property list holds only its c_str(), which has to
  // stay valid until make() returns.
  EntityRec* gate(const char* name, const char* initial) {
    const std::string file = model("gate");
    return make(name, "GateClass", {"modelFile", file.c_str(), "initialState", initial});
  }
  EntityRec* vase(const char* name) { return make(name, "BreakableClass", {"Type", "Clay Vase1"}); }
  EntityRec* contextModel(const char* name) {
    const std::string file = model("prop");
    return make(name, "ContextModelClass", {"modelFile", file.c_str()});
  }
  // The context model's saved word.
  static uint32_t contextWord(EntityRec* e) {
    // The four bytes are put together lowest first, so 4, 0, 1, 0 reads as 0x00010004. The last
    // byte is widened to unsigned before its shift, since a promoted int shifted by 24 could run
    // into the sign bit.
    uint8_t word[4] = {};
    CONTEXT_stateFunction(CONTEXT_STATE_SAVE, e, 1, word, 4);
    return word[0] | word[1] << 8 | word[2] << 16 | static_cast<uint32_t>(word[3]) << 24;
  }
  // The bits go in through the model's own restore path, with a word made by the packet writer, so
  // a test changes the state in the same way as a load does.
  static void setContextBits(EntityRec* e, bool usable, bool usedUp) {
    std::vector<uint8_t> word = PKTW_contextState(usable, usedUp);
    CONTEXT_stateFunction(CONTEXT_STATE_RESTORE, e, 0, word.data(), 4);
  }

  // Copies the packet's bytes out and then releases the buffer if the packet says it is to be
  // freed. After that packet->data may dangle, so call this once for a packet and use the returned
  // copy from then on.
  static std::vector<uint8_t> written(SavePacketRecord* packet) {
    const uint8_t* d = static_cast<const uint8_t*>(packet->data);
    std::vector<uint8_t> out(d, d + packet->size);
    if (packet->freeData) MEM_free(packet->data);
    return out;
  }
  // Reads once, over a private copy of the bytes, and puts the version in both value fields. That
  // suits a read which finishes in one call; the test that waits for a dormant segment keeps a
  // single record over its calls instead.
  static int32_t readEntities(std::vector<uint8_t> bytes, uint16_t version = 1) {
    SaveRestoreRecord r = {SAVE_tag("BENT"), bytes.data(), static_cast<uint32_t>(bytes.size()), version, version};
    return IV_entitiesRead(&r);
  }

  std::string gameScript_;
};

// Works in both directions: the bytes of IV_entitiesWrite have to equal a packet built
// independently by the packet writer, and reading those same bytes has to undo changes made after
// the save. The wobbling vase is the exception, being written but not brought back.
TEST_F(Checkpoint, TheEntityStatesAreThePacketWritersAndComeBack) {
  EntityRec* door = gate("door", "open");
  EntityRec* lever = contextModel("lever");
  EntityRec* broken = vase("broken");
  EntityRec* wobbling = vase("wobbling");
  ASSERT_TRUE(door && lever && broken && wobbling);
  BRK_setState(broken, BRK_BROKEN);
  BRK_setState(wobbling, BRK_WOBBLE);
  setContextBits(lever, true, false);

  SavePacketRecord packet = {};
  ASSERT_EQ(IV_entitiesWrite(&packet), 1);
  EXPECT_EQ(packet.valueA, 1);
  EXPECT_EQ(packet.valueB, 1);
  // Only the active segment holds saved entities: the dormant one has no
  // record.
  PacketWriterEntityLocation s1;
  s1.names = {"W1", "L1", "S1"};
  // The comparison is byte for byte, so the order counts too: the entries stand in the order in
  // which the entities were made.
  s1.entities = {{GAMENT_KIND_GATE, 1, "door", PKTW_gateState(GATE_OPEN)},
                 {CONTEXT_TYPE_CODE, 1, "lever", PKTW_contextState(true, false)},
                 {GAMENT_KIND_BREAKABLE, 1, "broken", PKTW_breakableState(BRK_BROKEN)},
                 {GAMENT_KIND_BREAKABLE, 1, "wobbling", PKTW_breakableState(BRK_WOBBLE)}};
  const std::vector<uint8_t> bytes = written(&packet);
  EXPECT_EQ(bytes, PKTW_entities({{s1}}));

  // Everything changes after the save.
  GATE_setState(door, GATE_CLOSED);
  // Both flags are the reverse of the saved ones, so a restore that missed either of them would
  // show in the word.
  setContextBits(lever, false, true);
  BRK_setState(broken, BRK_IDLE);
  BRK_setState(wobbling, BRK_IDLE);
  ASSERT_EQ(readEntities(bytes), SAVE_STATE_DONE);
  EXPECT_EQ(GATE_state(door), GATE_OPEN);
  // The word for usable and not used up has bits 2 and 16 set, which is 0x00010004.
  EXPECT_EQ(contextWord(lever), 4u | 1u << 16);
  EXPECT_EQ(BRK_state(broken), BRK_BROKEN);
  // A breakable saved in any other state is left as it is.
  EXPECT_EQ(BRK_state(wobbling), BRK_IDLE);
}

TEST_F(Checkpoint, LocationsWithoutSavedKindsWriteNothing) {
  // A helper is none of the saved kinds. The write still answers 1, with null data and size 0, so
  // having nothing to save counts as success and leaves no buffer to free.
  make("plain", "HelperClass");
  SavePacketRecord packet = {};
  EXPECT_EQ(IV_entitiesWrite(&packet), 1);
  EXPECT_EQ(packet.data, nullptr);
  EXPECT_EQ(packet.size, 0u);
}

TEST_F(Checkpoint, TheReaderWaitsForItsLocationsAndPassesOverWhatIsGone) {
  EntityRec* door = gate("door", "open");
  ASSERT_NE(door, nullptr);
  // It stands first in the packet, so the reader has to step over it to reach the others. If it
  // waited for this segment as it does for a dormant one, the read could not end in
  // SAVE_STATE_DONE below.
  PacketWriterEntityLocation gone;  // a segment the game does not have
  gone.names = {"W9", "L9", "S9"};
  gone.entities = {{GAMENT_KIND_GATE, 1, "door", PKTW_gateState(GATE_CLOSED)}};
  PacketWriterEntityLocation here;
  here.names = {"W1", "L1", "S1"};
  // Three entries around a single gate: an unknown name, the gate's name under the breakable kind,
  // and one that fits in name and kind. Only the last may act, and the two misses before it must
  // not end the walk through the record.
  here.entities = {{GAMENT_KIND_GATE, 1, "nobody", PKTW_gateState(GATE_CLOSED)},
                   {GAMENT_KIND_BREAKABLE, 1, "DOOR", PKTW_breakableState(BRK_BROKEN)},  // wrong kind
                   {GAMENT_KIND_GATE, 1, "DOOR", PKTW_gateState(GATE_CLOSED)}};
  PacketWriterEntityLocation later;
  later.names = {"W1", "L1", "S2"};
  later.entities = {{GAMENT_KIND_GATE, 1, "door", PKTW_gateState(GATE_OPEN)}};
  const std::vector<uint8_t> bytes = PKTW_entities({{gone, here, later}});
  // The same record is passed to all three reads, as it would be over successive frames of a
  // restore that waits.
  SaveRestoreRecord r = {SAVE_tag("BENT"), const_cast<uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()),
                         1, 1};
  // S1 restores at once (the name matched in any case); S2 is dormant.
  EXPECT_EQ(IV_entitiesRead(&r), SAVE_STATE_FRAMESYNC);
  EXPECT_EQ(GATE_state(door), GATE_CLOSED);
  // Nothing has changed since the first call, so the answer has to stay the same: the reader
  // neither gives up on S2 nor reports itself done.
  EXPECT_EQ(IV_entitiesRead(&r), SAVE_STATE_FRAMESYNC);
  command(BE_LOC_ACTIVATE, "W1", "L1", "S2", "TP2");
  ASSERT_EQ(stateOf("S2"), BE_STATE_ACTIVE);
  // S1 is not restored twice; S2's record now applies.
  EXPECT_EQ(IV_entitiesRead(&r), SAVE_STATE_DONE);
  EXPECT_EQ(GATE_state(door), GATE_OPEN);
}

// The pot's entry comes before the door's, and several rows damage only the second entry. The pot
// staying idle therefore shows that the packet is checked to its end before any entry is applied.
TEST_F(Checkpoint, AMalformedOrForeignEntityPacketIsIgnoredWhole) {
  EntityRec* door = gate("door", "open");
  EntityRec* pot = vase("pot");
  ASSERT_TRUE(door && pot);
  PacketWriterEntityLocation loc;
  loc.names = {"W1", "L1", "S1"};
  loc.entities = {{GAMENT_KIND_BREAKABLE, 1, "pot", PKTW_breakableState(BRK_BROKEN)},
                  {GAMENT_KIND_GATE, 1, "door", PKTW_gateState(GATE_CLOSED)}};
  // The base of the rows below. It is also read unchanged at the end, which shows that a row had
  // no effect because of its own change and not because the packet could never apply.
  const PacketWriterEntities good{{loc}};
  struct Row {
    const char* what;
    PacketWriterEntities packet;
  };
  std::vector<Row> rows;
  // Each row starts from a fresh copy of the good packet, so it carries exactly one fault and the
  // rows do not add up.
  auto add = [&](const char* what, auto change) {
    Row row{what, good};
    change(row.packet);
    rows.push_back(row);
  };
  // A size this close to the top wraps if it is added to an offset in 32 bits: 0xfffffff0 plus 16
  // is 0. A check of the sum alone would then let it through.
  add("record size past the end", [](PacketWriterEntities& p) { p.locations[0].statedSize = 0xfffffff0; });
  add("record size below its head", [](PacketWriterEntities& p) { p.locations[0].statedSize = 8; });
  add("count beyond the entries", [](PacketWriterEntities& p) { p.locations[0].statedCount = 3; });
  add("huge count", [](PacketWriterEntities& p) { p.locations[0].statedCount = 0xffffffff; });
  // A name byte counts itself, the text and the closing zero, so W1 and L1 state 1 + 2 + 1 = 4,
  // correctly. The third byte, 250, claims far more than the record holds.
  add("name byte past the record", [](PacketWriterEntities& p) { p.locations[0].statedNameBytes = {4, 4, 250}; });
  add("name byte below 2", [](PacketWriterEntities& p) { p.locations[0].statedNameBytes = {1}; });
  // The true count for W1xx is 1 + 4 + 1 = 6. With 5 stated, the last counted byte is an x and the
  // name has no end inside its own span.
  add("name without its zero", [](PacketWriterEntities& p) { p.locations[0].names[0] = "W1xx"; p.locations[0].statedNameBytes = {5}; });
  add("entry size past the record", [](PacketWriterEntities& p) { p.locations[0].entities[1].statedSize = 400; });
  add("entry size below its head", [](PacketWriterEntities& p) { p.locations[0].entities[0].statedSize = 8; });
  add("head byte past the entry", [](PacketWriterEntities& p) { p.locations[0].entities[1].statedHead = 200; });
  // Of 3 counted bytes the head byte takes one, which leaves room for two letters of door and none
  // for its zero.
  add("head byte cutting the name", [](PacketWriterEntities& p) { p.locations[0].entities[1].statedHead = 3; });
  add("list index 2", [](PacketWriterEntities& p) { p.locations[0].entities[1].list = 2; });
  add("cut short", [](PacketWriterEntities& p) { p.cutTo = 60; });
  add("cut inside the record head", [](PacketWriterEntities& p) { p.cutTo = 6; });
  // The rows share one pot and one gate that are not reset in between, so anything applied by one
  // row would also fail the rows after it. The row's text names the first culprit.
  for (const Row& row : rows) {
    EXPECT_EQ(readEntities(PKTW_entities(row.packet)), SAVE_STATE_DONE) << row.what;
    EXPECT_EQ(BRK_state(pot), BRK_IDLE) << row.what;
    EXPECT_EQ(GATE_state(door), GATE_OPEN) << row.what;
  }
  // A packet of another version is skipped.
  EXPECT_EQ(readEntities(PKTW_entities(good), 2), SAVE_STATE_DONE);
  EXPECT_EQ(GATE_state(door), GATE_OPEN);
  // The unchanged packet applies.
  EXPECT_EQ(readEntities(PKTW_entities(good)), SAVE_STATE_DONE);
  EXPECT_EQ(BRK_state(pot), BRK_BROKEN);
  EXPECT_EQ(GATE_state(door), GATE_CLOSED);
}

TEST_F(Checkpoint, LongNamesAreSavedWholeAndOnesBeyondTheHeadByteLeftOut) {
  // 70 characters: more than the entity record keeps, still within the
  // head byte; 300: beyond it.
  const std::string longName(70, 'g'), tooLong(300, 'h');
  // All three gates are live in S1, yet only the first two are expected in the packet. The one
  // with 300 characters is dropped without failing the write or disturbing its neighbours.
  EntityRec* door = gate("door", "open");
  EntityRec* wide = gate(longName.c_str(), "open");
  EntityRec* huge = gate(tooLong.c_str(), "open");
  ASSERT_TRUE(door && wide && huge);
  SavePacketRecord packet = {};
  ASSERT_EQ(IV_entitiesWrite(&packet), 1);
  PacketWriterEntityLocation s1;
  s1.names = {"W1", "L1", "S1"};
  s1.entities = {{GAMENT_KIND_GATE, 1, "door", PKTW_gateState(GATE_OPEN)},
                 {GAMENT_KIND_GATE, 1, longName, PKTW_gateState(GATE_OPEN)}};
  const std::vector<uint8_t> bytes = written(&packet);
  EXPECT_EQ(bytes, PKTW_entities({{s1}}));
  // The long name is found again by its whole name.
  GATE_setState(wide, GATE_CLOSED);
  ASSERT_EQ(readEntities(bytes), SAVE_STATE_DONE);
  EXPECT_EQ(GATE_state(wide), GATE_OPEN);
}

TEST_F(Checkpoint, ANameBeyondTheHeadByteIsLeftOut) {
  struct Row {
    size_t length;
    // Zero means that no head fits. A name of 3 needs 1 + 3 + 1 = 5 bytes, padded to 8. A name of
    // 250 needs 252, already a multiple of 4, while 251 needs 253, which pads to 256 and no longer
    // fits a byte.
    int32_t head;
  };
  // The head byte counts itself, the name, its zero and the padding that
  // puts the state data on a multiple of 4.
  const Row rows[] = {{0, 4}, {1, 4}, {2, 4}, {3, 8}, {63, 68}, {250, 252}, {251, 0}, {300, 0}};
  for (const Row& row : rows) EXPECT_EQ(IV_entityEntryHead(row.length), row.head) << row.length;
}

}  // namespace

namespace {

// The restore pump over the real readers: each reader call is logged with
// its tag (and, for IVBE, the step it starts in); PLAY holds the first two
// frames of its hand-back.
struct PumpLog {
  std::vector<std::string> calls;
  // Noted on entry, before the real reader runs, so each value is the step that the call before it
  // left behind.
  std::vector<int32_t> backEndSteps;
  std::vector<std::string> restarts;  // the entry points of BE_locRestartTP
  std::vector<std::string> screens;
  // The readers taken out of the module table, under the index of their module, which is also the
  // template argument of pumpRead.
  SaveReadFn real[6] = {};
  // Counts down, one for each held call; at zero the real reader takes over.
  int32_t playHolds = 0;
};
// Readers, message handler and screen hook are plain functions without a context argument, so they
// reach the log through this pointer. They do not test it for null, so it has to be set before the
// first of them can run.
PumpLog* g_pump = nullptr;

// One instance for each module index. The restore signature carries only the packet, so the index
// has to be part of the function for it to find the reader it replaced.
template <int I>
int pumpRead(SaveRestoreRecord* packet) {
  char tag[5] = {};
  // The tag holds its first letter in the top byte, so shifts of 24, 16, 8 and 0 give the letters
  // in reading order. The fifth char stays zero and ends the string.
  for (int32_t b = 0; b < 4; ++b) tag[b] = static_cast<char>(packet->tag >> (24 - 8 * b));
  g_pump->calls.push_back(tag);
  if (std::string(tag) == "IVBE") g_pump->backEndSteps.push_back(IV_backEndStep());
  // A held call is logged but does not reach the real reader, so the hand-back sees a packet that
  // asks for another frame and nothing of PLAY has been applied yet.
  if (std::string(tag) == "PLAY" && g_pump->playHolds > 0) {
    --g_pump->playHolds;
    return SAVE_STATE_FRAMESYNC;
  }
  return g_pump->real[I](packet);
}
const SaveReadFn kPumpReaders[6] = {pumpRead<0>, pumpRead<1>, pumpRead<2>, pumpRead<3>, pumpRead<4>, pumpRead<5>};

int pumpRestartTP(MsgHandle, MsgHandlerHandle, MsgWord* args) {
  // A restart may come without arguments or with a null name; both are logged as an empty string,
  // so the call still counts.
  const char* tp = args ? static_cast<const char*>(MSG_argPtr(args, 0)) : nullptr;
  g_pump->restarts.push_back(tp ? tp : "");
  return 0;
}

// Puts the logging readers between the save system and the real ones and adds the checkpoint
// commands, so a test can run a script command, step frames with gameFrame() and then read from
// the log what ran and when.
class CheckpointPump : public Checkpoint {
 protected:
  void SetUp() override {
    Checkpoint::SetUp();
    if (HasFatalFailure()) return;
    g_pump = &log_;
    SaveState* s = save_state();
    // The log and the reader table both have six places, so a different module count has to stop
    // the test before the loop below.
    ASSERT_EQ(s->moduleCount, 6);
    for (int32_t i = 0; i < 6; ++i) {
      log_.real[i] = s->modules[i].restore;
      s->modules[i].restore = kPumpReaders[i];
    }
    restartHandler_ = MSG_addHandler(pumpRestartTP, BE_LOC_RESTART_TP, MSG_HANDLER_RAW);
    // The game's rows of the checkpoint, as its command table holds them.
    for (const SeCommandDef& row : IV_seCommands)
      if (std::string(row.name).rfind("save.", 0) == 0 && std::string(row.name).find("Checkpoint") != std::string::npos)
        rows_.push_back(row);
    ASSERT_EQ(rows_.size(), 2u);
    SE_addCommands(nullptr, static_cast<int32_t>(rows_.size()), rows_.data());
    // Starts from the hooks in place and replaces two, so the others stay as the base fixture left
    // them.
    GameUiHooks ui = g_gameHooks.ui;
    ui.FEEDBACK_run = GAME_defaultFeedbackRun;
    ui.UI_gotoScreen = [](const char* name) -> void* {
      g_pump->screens.push_back(name);
      return nullptr;
    };
    GAME_setUiHooks(&ui);
  }
  void TearDown() override {
    // The handle is still null if SetUp stopped early, since TearDown runs in that case too.
    if (restartHandler_) MSG_removeHandle(restartHandler_);
    g_pump = nullptr;
    Checkpoint::TearDown();
  }
  // One in-game frame: the pump first, the location commands, then the
  // frame sync with the save system's hand-back.
  static void gameFrame() {
    // The pump goes ahead of the flush, so location commands it issues are carried out within the
    // same frame and their outcome is there for the hand-back.
    IV_checkpointRestore();
    BE_flushDeferred();
    SAVE_handBack();
  }
  static int32_t callRow(const char* name, std::vector<SeArg> args, int32_t* target) {
    return rulestest::callCommand(name, std::move(args), target);
  }
  // The first and last index of a tag's calls in the log (-1 none).
  int32_t first(const char* tag) const {
    for (size_t i = 0; i < log_.calls.size(); ++i)
      if (log_.calls[i] == tag) return static_cast<int32_t>(i);
    return -1;
  }
  // The index is lowered inside the condition, which lets an unsigned count run down to 0 without
  // wrapping. An empty log falls straight through to -1.
  int32_t last(const char* tag) const {
    for (size_t i = log_.calls.size(); i-- > 0;)
      if (log_.calls[i] == tag) return static_cast<int32_t>(i);
    return -1;
  }

  PumpLog log_;
  MsgHandlerHandle restartHandler_ = nullptr;
  // The command system is given the address of these rows, so they live in the fixture and not in
  // SetUp.
  std::vector<SeCommandDef> rows_;
};

TEST_F(CheckpointPump, TheBackEndPacketIsThePacketWritersOverTheLiveLayer) {
  SavePacketRecord packet = {};
  ASSERT_EQ(IV_backEndWrite(&packet), 1);
  PacketWriterBackEnd expected;
  expected.locations.resize(2);
  expected.locations[0].state = BE_STATE_ACTIVE;
  // The active segment carries a fourth name, its entry point, which is where a restore restarts
  // it. The dormant one below has only its three location names.
  expected.locations[0].names = {"W1", "L1", "S1", "TP1"};
  expected.locations[1].state = BE_STATE_DORMANT;
  expected.locations[1].names = {"W1", "L1", "S2"};
  EXPECT_EQ(written(&packet), PKTW_backEnd(expected));
}

TEST_F(CheckpointPump, ACheckpointInTheCurrentSegmentComesBackInThePumpsOrder) {
  EntityRec* door = gate("door", "open");
  ASSERT_NE(door, nullptr);
  // Without an in-memory copy the command does nothing and the jump is taken.
  int32_t target = 0;
  EXPECT_EQ(callRow("save.ifNotCheckpointGoto", {{'L', {.i = 7}}}, &target), SE_RESULT_JUMP);
  EXPECT_EQ(target, 7);
  callRow("save.loadCheckpoint", {}, nullptr);
  EXPECT_EQ(IV_isCheckpointActive(), 0);
  EXPECT_TRUE(log_.screens.empty());

  ASSERT_EQ(SAVE_capture(), 1);
  target = 0;
  EXPECT_EQ(callRow("save.ifNotCheckpointGoto", {{'L', {.i = 7}}}, &target), SE_RESULT_NEXT);
  // Changed after the capture, so finding the gate open at the end can only come from the entity
  // packet.
  GATE_setState(door, GATE_CLOSED);
  log_.playHolds = 2;
  callRow("save.loadCheckpoint", {}, nullptr);
  EXPECT_EQ(IV_isCheckpointActive(), 1);
  EXPECT_EQ(IV_mainState.pauseAllowed, 0);
  EXPECT_EQ(SAVE_isEnabled(), 1);
  EXPECT_EQ(log_.screens, std::vector<std::string>{"BEQuickLoading"});
  int32_t frames = 0;
  // Packets need not be waiting before the first frame has run, so that frame is always taken. The
  // limit of 100 turns a restore that never ends into a failure instead of a hang.
  while (frames < 100 && (SAVE_hasLoadedPackets() || frames == 0)) {
    gameFrame();
    ++frames;
  }
  ASSERT_LT(frames, 100);
  // GAST, FLAG, PLAY (held), PUPS, IVBE, then BENT.
  for (const char* tag : {"GAST", "FLAG", "PLAY", "PUPS", "IVBE", "BENT"}) EXPECT_GE(first(tag), 0) << tag;
  EXPECT_LT(first("GAST"), first("FLAG"));
  EXPECT_LT(first("FLAG"), first("PLAY"));
  // Measured against the last PLAY call and not the first: while PLAY is held, the packets behind
  // it must not be read.
  EXPECT_GT(first("PUPS"), last("PLAY"));
  EXPECT_GT(first("IVBE"), first("PUPS"));
  // Entities are matched inside their locations, so the entity reader may start only once the back
  // end reader has made its last call.
  EXPECT_GT(first("BENT"), last("IVBE"));
  EXPECT_EQ(log_.playHolds, 0);
  // Two held calls, then the reader's own.
  EXPECT_GE(std::count(log_.calls.begin(), log_.calls.end(), "PLAY"), 3) << ::testing::PrintToString(log_.calls);
  // The IVBE reader's steps: 0, 1, four calls of 4, then the hook's 3 (the
  // restart ends within its frame).
  ASSERT_GE(log_.backEndSteps.size(), 7u);
  EXPECT_EQ(std::vector<int32_t>(log_.backEndSteps.begin(), log_.backEndSteps.begin() + 6),
            (std::vector<int32_t>{0, 1, 4, 4, 4, 4}));
  EXPECT_EQ(log_.backEndSteps.back(), 3);
  // The current segment restarted at its saved entry point.
  EXPECT_EQ(log_.restarts, std::vector<std::string>{"TP1"});
  EXPECT_EQ(GATE_state(door), GATE_OPEN);
  EXPECT_EQ(IV_isCheckpointActive(), 0);
  EXPECT_EQ(IV_mainState.pauseAllowed, 1);
  EXPECT_EQ(SAVE_isEnabled(), 0);
}

// A checkpoint load whose restore the full save queue refuses holds
// nothing: no loading screen, the game not frozen for it, and the refusal
// said once for the burst. One that comes while an autosave runs brings the
// checkpoint back and leaves saving on for the autosave's write.
TEST_F(CheckpointPump, ACheckpointLoadRefusedHoldsNothingAndOneUnderAnAutosaveLeavesSavingOn) {
  ASSERT_EQ(SAVE_capture(), 1);
  SAVE_enable(1);
  testing::internal::CaptureStderr();
  // Checks are requested until one is refused, which fills the queue whatever its size.
  while (SAVE_requestCheck(0)) {
  }
  callRow("save.loadCheckpoint", {}, nullptr);
  callRow("save.loadCheckpoint", {}, nullptr);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(log_.screens.empty());
  EXPECT_EQ(IV_isCheckpointActive(), 0);
  EXPECT_EQ(IV_mainState.pauseAllowed, 1);
  // Equal first and last positions mean that the text does not occur a second time, although the
  // command ran twice.
  EXPECT_EQ(said.find("the request is refused"), said.rfind("the request is refused")) << "once: " << said;
  EXPECT_FALSE(SAVE_hasLoadedPackets());
  SAVE_enable(1);
  for (int i = 0; i < 20; ++i) gameFrame();  // the queue empties

  // Set by hand to stand for a running autosave; none is really under way. This flag is what
  // changes the outcome: after an ordinary checkpoint load saving ends up disabled, here it has to
  // stay enabled.
  IV_mainState.saveInProgress = 1;
  callRow("save.loadCheckpoint", {}, nullptr);
  EXPECT_EQ(log_.screens, std::vector<std::string>{"BEQuickLoading"});
  int32_t frames = 0;
  while (frames < 100 && (SAVE_hasLoadedPackets() || frames == 0)) {
    gameFrame();
    ++frames;
  }
  EXPECT_EQ(IV_isCheckpointActive(), 0);
  EXPECT_EQ(SAVE_isEnabled(), 1) << "the autosave's write is not refused";
  IV_mainState.saveInProgress = 0;
}

}  // namespace

namespace {

// Lets the captureless hook reach the fixture's list of code and result pairs. The hook does not
// test it for null, so save commands may finish only while the fixture has it set.
std::vector<std::pair<int32_t, int32_t>>* g_cpResults = nullptr;

// Adds the slot commands and the default autosave and autoload to the pump fixture, so a save goes
// through a slot file and returns by way of the same logged readers.
class CheckpointSlot : public CheckpointPump {
 protected:
  void SetUp() override {
    CheckpointPump::SetUp();
    if (HasFatalFailure()) return;
    g_cpResults = &results_;
    GameFrontHooks front = g_gameHooks.front;
    front.UTIL_autoSave = GAME_defaultAutoSave;
    front.UTIL_autoLoad = GAME_defaultAutoLoad;
    front.SAVEUI_commandDone = [](const SaveCommand* c) { g_cpResults->emplace_back(c->code, c->result); };
    GAME_setFrontHooks(&front);
    for (const SeCommandDef& row : IV_seCommands)
      if (std::string(row.name) == "save.autosave" || std::string(row.name) == "save.autoload") slotRows_.push_back(row);
    ASSERT_EQ(slotRows_.size(), 2u);
    SE_addCommands(nullptr, 2, slotRows_.data());
  }
  void TearDown() override {
    g_cpResults = nullptr;
    CheckpointPump::TearDown();
  }
  // Frames until the save system is idle with no packet waiting.
  void settle() {
    // A fixed number of frames, not a wait on a condition: a command that took more than 50 would
    // show up as a missing result in the checks that follow.
    for (int32_t i = 0; i < 50; ++i) gameFrame();
  }
  // Gives the first result with this code, so a test that repeats a command has to clear results_
  // before it. The -1 means that no such command has finished.
  int32_t resultOf(int32_t code) const {
    for (const auto& r : results_)
      if (r.first == code) return r.second;
    return -1;
  }
  std::vector<std::pair<int32_t, int32_t>> results_;
  std::vector<SeCommandDef> slotRows_;
};

TEST_F(CheckpointSlot, AnAutosaveWritesSlotZeroAndTheAutoloadHandsTheSixPacketsBackInThePumpsOrder) {
  EntityRec* door = gate("door", "open");
  ASSERT_NE(door, nullptr);
  SAVE_enable(1);
  ASSERT_EQ(SAVE_requestFormat(0, -2), 1);
  settle();
  callRow("save.autosave", {}, nullptr);
  settle();
  EXPECT_EQ(resultOf(SAVE_CMD_SAVE), SAVE_OK);
  // The save system's own check finds slot 0 whole.
  results_.clear();
  SAVE_enable(1);
  ASSERT_EQ(SAVE_requestCheck(0), 1);
  settle();
  EXPECT_EQ(resultOf(SAVE_CMD_CHECK), SAVE_OK);
  int32_t status = -1;
  ASSERT_EQ(SAVE_getSlotStatus(0, &status), 1);
  EXPECT_EQ(status, SAVE_OK);

  GATE_setState(door, GATE_CLOSED);
  log_.calls.clear();
  SAVE_enable(1);
  callRow("save.autoload", {}, nullptr);
  settle();
  EXPECT_EQ(resultOf(SAVE_CMD_LOAD), SAVE_OK);
  // A reader can be called over several frames, so only the first appearance of each tag is kept
  // before the order is compared.
  std::vector<std::string> order;
  for (const std::string& tag : log_.calls)
    if (std::find(order.begin(), order.end(), tag) == order.end()) order.push_back(tag);
  EXPECT_EQ(order, (std::vector<std::string>{"GAST", "FLAG", "PLAY", "PUPS", "IVBE", "BENT"}));
  EXPECT_EQ(GATE_state(door), GATE_OPEN);
  EXPECT_FALSE(SAVE_hasLoadedPackets());
  EXPECT_EQ(SAVE_isEnabled(), 0);
}

// A slot whose entity packet is of another version loads without it (the
// level's objects start as they are), and says so with the slot's name.
TEST_F(CheckpointSlot, AnEntityPacketOfAnotherVersionIsSkippedAndNamedWithTheSlot) {
  EntityRec* door = gate("door", "open");
  ASSERT_NE(door, nullptr);
  SAVE_enable(1);
  ASSERT_EQ(SAVE_requestFormat(0, -2), 1);
  settle();
  callRow("save.autosave", {}, nullptr);
  settle();
  ASSERT_EQ(resultOf(SAVE_CMD_SAVE), SAVE_OK);

  // The slot's BENT packet marked as version 2, the CRC made good again.
  std::string file;
  char folder[FILE_PATH_SIZE];
  ASSERT_TRUE(FILE_expandPath(save_state()->folder, folder));
  // The expanded path may hold backslashes, which are turned round in place so that the directory
  // walk accepts it on platforms where only the slash separates folders.
  std::replace(folder, folder + std::strlen(folder), '\\', '/');
  for (const auto& e : std::filesystem::directory_iterator(folder))
    if (e.path().filename() == "Game1") file = e.path().string();
  ASSERT_FALSE(file.empty());
  std::ifstream in(file, std::ios::binary);
  std::vector<uint8_t> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  // The length is settled first because the packet walk and the seal below work on raw offsets
  // into the image.
  ASSERT_EQ(image.size(), static_cast<size_t>(IV_SAVE_SLOT_SIZE) + 2);
  SlotHeader header;
  SLOT_getHeader(image.data(), &header);
  // The first packet header lies behind the slot header and the summary. From there each header's
  // total leads to the next one.
  size_t at = static_cast<size_t>(SAVE_SLOT_HEADER_SIZE) + IV_SAVE_SUMMARY_SIZE;
  bool marked = false;
  // The packet count shares its word with other flags, so it has to be masked out before it can
  // bound the loop.
  for (uint32_t i = 0; i < (header.flags & SAVE_FLAG_COUNT_MASK); ++i) {
    SavePacketHeader ph;
    SLOT_getPacketHeader(image.data() + at, &ph);
    if (ph.tag == SAVE_tag("BENT")) {
      ph.valueA = ph.valueB = 2;
      // The header was unpacked into a local, so the change has to be packed back into the image.
      // Its total is untouched, which keeps the step to the next packet right.
      SLOT_putPacketHeader(image.data() + at, &ph);
      marked = true;
    }
    at += ph.total;
  }
  ASSERT_TRUE(marked);
  // Has to follow the last change to the image, because the checksum is taken over the finished
  // bytes.
  SLOT_seal(image.data(), IV_SAVE_SLOT_SIZE);
  std::ofstream(file, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));

  // The slot holds an open gate. If it is still closed after a load that reports SAVE_OK, only the
  // entity packet was left out, not the whole slot.
  GATE_setState(door, GATE_CLOSED);
  SAVE_enable(1);
  testing::internal::CaptureStderr();
  callRow("save.autoload", {}, nullptr);
  settle();
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(resultOf(SAVE_CMD_LOAD), SAVE_OK);
  EXPECT_NE(said.find("save \"Game1\": the entity packet is of version 2, not 1; the level's objects start as new\n"),
            std::string::npos)
      << said;
  EXPECT_EQ(GATE_state(door), GATE_CLOSED) << "the saved state was not brought back";
  EXPECT_FALSE(SAVE_hasLoadedPackets());
}

}  // namespace

namespace {

TEST_F(Checkpoint, ABrokenBreakableGivesItsPickupThroughThePickups) {
  EntityRec* player = spawn();
  EntityRec* pot = vase("pot");
  ASSERT_TRUE(player && pot);
  const int32_t sword = 0, object = 2;  // a sword level: owned at the next frame
  GAME_ext(pot)->hasPickup = 1;
  GAME_ext(pot)->pickupType = sword;
  GAME_ext(pot)->pickupObject = object;
  // Makes sure the pickup is not owned beforehand, so the owned state at the end can be put down
  // to the broken pot.
  ASSERT_EQ(PUP_state(sword, object), PUP_STATE_FREE);
  // Zero-filled, so the fields not set below have a defined value. The record goes out with the
  // message, and the test neither reads nor frees it afterwards.
  auto* r = static_cast<FightDamageRecord*>(MEM_alloc(sizeof(FightDamageRecord), MEM_ZERO_FILL));
  r->damage = 1.0f;
  r->attacker = player;
  r->attackerSerial = player->serial;
  r->attackerVolume = -1;
  MSG_send(FMESS_DAMAGED, static_cast<void*>(pot), static_cast<void*>(r));
  // The damage message is only queued when sent. The state changes here, to breaking and not yet
  // to broken, and the pickup is already given from that state.
  msg_deliverQueued();
  ASSERT_EQ(BRK_state(pot), BRK_BREAK);
  // The hit alone does not make the pickup owned; that happens in the pickups' frame sync, so the
  // checks have to come after it.
  PUP_frameSync();
  EXPECT_EQ(PUP_state(sword, object), PUP_STATE_OWNED);
  EXPECT_EQ(PUP_countOwned(sword, 0), 1);
  EXPECT_TRUE(PLAYER_ownsWeapon(player, 1));
}

}  // namespace

}  // namespace EMBER_TEST_FILE
