/*
 * Runs the entity system against a live script core: a message makes a script object and a C++
 * record together, and the tests check both sides of the pair. EntityTest builds the world anew
 * for each test, with one list, a root class and a class derived from it, and the tests drive it
 * through messages, script text or direct calls. Kills and priority changes only mark a record;
 * ENTITY_updateList then carries them out, so most checks come after that call. Callbacks write to
 * one shared log, g_calls, which shows which of them ran and in what order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "render/scene/mtxlink.h"
#include "script/script_fixture.h"
#include "script/se/hooks.h"
#include "shell/core/blocklist.h"
#include "world/entity/entity.h"
#include "world/entity/entityclass.h"
#include "world/entity/entityscript.h"

namespace EMBER_TEST_FILE {

namespace {

// One log for the whole process. SetUp empties it once the classes exist, and a test that needs a
// fresh start in its middle clears it itself.
std::vector<std::string> g_calls;

// Records "<what>:<class>" for the callbacks of the classes below.
void note(const char* what, const char* cls) { g_calls.push_back(std::string(what) + ":" + cls); }
void rootDormant(EntityRec*) { note("dormant", "EntityClass"); }
void rootActivate(EntityRec*) { note("activate", "EntityClass"); }
void rootFree(EntityRec*) { note("free", "EntityClass"); }
void rootInit(EntityRec*) { note("init", "EntityClass"); }
void derivedDormant(EntityRec*) { note("dormant", "Derived"); }
void derivedActivate(EntityRec*) { note("activate", "Derived"); }
void derivedFree(EntityRec*) { note("free", "Derived"); }
void derivedInit(EntityRec*) { note("init", "Derived"); }
void derivedTeleport(EntityRec*, LocationBlock*) { note("teleport", "Derived"); }

// Gives an empty string when the file can't be opened, since nothing is then read from the stream;
// SetUp turns that into a failure with its check on the text.
std::string systemScript() {
  std::ifstream in(std::string(EMBER_TEST_DATA) + "/../../data/global/scripts/system.lua");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class EntityTest : public scripttest::ScriptCoreTest {
 protected:
  void SetUp() override {
    ScriptCoreTest::SetUp();
    // A failed ASSERT in the base SetUp only leaves that function, so the failure has to be asked
    // for here, or the lines below would run without a working script core.
    if (HasFatalFailure()) return;
    std::string text = systemScript();
    ASSERT_FALSE(text.empty());
    ASSERT_EQ(0, SCRIPT_runString(text.c_str(), "=system.lua"));
    ASSERT_EQ(1, ENTITY_init(16));
    // No call in SetUp registers EntityClass by itself: it can be found once the list that bears
    // its name is made. This must therefore come before the lookup of root and before Derived,
    // which needs its base registered.
    list = ENTITY_newList(8, 8, sizeof(EntityRec) + 16, "EntityClass", 0);
    ASSERT_NE(nullptr, list);
    root = ENTITY_findClass("EntityClass");
    ASSERT_NE(nullptr, root);
    derived = ENTITY_registerClass("Derived", "EntityClass");
    ASSERT_NE(nullptr, derived);
    g_calls.clear();
  }

  void TearDown() override {
    // The list is null when SetUp stopped early, as GoogleTest runs TearDown even then, or when a
    // test destroyed the list itself and cleared the pointer. It goes first, while the entity
    // system, the classes and the script core its records use are still up; the script core goes
    // last.
    if (list) ENTITY_destroyList(list);
    ENTITY_shutdown();
    ENTITY_shutdownClasses();
    entityscript_clear();
    entity_clear();
    ScriptCoreTest::TearDown();
  }

  // The message is handled before MSG_send returns, so the lookup can follow at once. Null means
  // that no entity stands under that name, which is how the tests see that nothing was made.
  EntityRec* spawn(const char* name, const char* cls = "EntityClass", const char* table = nullptr) {
    MSG_send(ET_NEW, name, cls, table);
    return ENTITY_findGlobalIn(name, table);
  }

  // The entity stored under the name in Global or in the named table.
  EntityRec* ENTITY_findGlobalIn(const char* name, const char* table) {
    if (!table) return ENTITY_findGlobal(name);
    std::string path = std::string(table) + "." + name;
    // The reference is needed only to get from the script object to its record, and is given back
    // before returning so that this lookup leaves the script's reference count as it was. For the
    // name "t1" in "objs.inner" the path is "objs.inner.t1".
    ScriptRef obj = SCRIPT_refPath(path.c_str(), 1);
    EntityRec* e = ENTITY_fromRef(obj);
    SCRIPT_unref(obj);
    return e;
  }

  // Follows the list's own chain in its present order, so a record moved to another chain isn't in
  // the result.
  std::vector<std::string> chainNames() {
    std::vector<std::string> names;
    for (EntityRec* e = list->first; e; e = e->next) names.push_back(e->name);
    return names;
  }

  // Asks for the first, second, third used block and so on until there is none, so the index that
  // fails is the count. It counts records by their memory and not by the chain: a killed record
  // still counts until it is released.
  int used() {
    int n = 0;
    while (BLOCKLIST_getUsed(list->blocks, n)) ++n;
    return n;
  }

  EntityList* list = nullptr;
  EntityClassDef* root = nullptr;
  EntityClassDef* derived = nullptr;
};

TEST_F(EntityTest, NewMakesTheObjectAndTheRecord) {
  // Read before the spawn, because the new record must get exactly this number. It is also the
  // first serial of all, as SetUp makes classes but no entities.
  uint32_t serial = entity_nextSerial();
  EntityRec* e = spawn("e1");
  ASSERT_NE(nullptr, e);
  EXPECT_EQ(ENTITY_FIRST_SERIAL, static_cast<int>(serial));
  EXPECT_EQ(serial, e->serial);
  EXPECT_EQ(ENTITY_NEW_FLAGS, e->flags);
  EXPECT_EQ(1000, e->priority);
  EXPECT_STREQ("e1", e->name);
  EXPECT_EQ(root, e->cls);
  // eval hands a script value back as text, so a number is compared as "1" and a missing global as
  // "nil".
  EXPECT_EQ("e1", eval("e1.name"));
  EXPECT_STREQ("e1", ENTITY_getName(e));
  EXPECT_EQ(static_cast<uint32_t>(ENTITY_FIRST_CLASS_ID), root->id);
  EXPECT_EQ(root->id + 1, derived->id);

  // A class derived from EntityClass lands in EntityClass's list.
  EntityRec* d = spawn("d1", "Derived");
  ASSERT_NE(nullptr, d);
  EXPECT_EQ(derived, d->cls);
  // Both records come from the same block store, which is why used() counts the derived entity
  // along with e1.
  EXPECT_EQ(list->blocks, d->blocks);
  EXPECT_EQ(2, used());

  // An unknown class makes nothing.
  EXPECT_EQ(nullptr, spawn("u1", "NoSuchClass"));
  EXPECT_EQ("nil", eval("u1"));
}

TEST_F(EntityTest, NamesAreValuesNeverScriptText) {
  // Pasted into script text between quotes and brackets, this name would close both, set x to 1
  // and comment out the rest. That x stays nil shows that the name travels as a value.
  const std::string odd = "a\"]=nil x=1 --";
  const std::string longName(300, 'n');
  ASSERT_NE(nullptr, spawn(odd.c_str()));
  EntityRec* e = spawn(longName.c_str());
  ASSERT_NE(nullptr, e);
  // The record keeps only the first 63 of the 300 characters, while the script object keeps the
  // whole name. A lookup or removal that went by e->name would miss the object.
  EXPECT_EQ(63u, std::strlen(e->name));
  EXPECT_EQ("nil", eval("x"));
  EXPECT_EQ(odd, eval("Global[\"a\\\"]=nil x=1 --\"].name"));
  EXPECT_EQ(2, used());
  // Removal after a kill uses the object's own (whole) name.
  e->flags &= ~ENTITY_LIVE;
  ENTITY_updateList(list);
  EXPECT_EQ(nullptr, ENTITY_findGlobal(longName.c_str()));
}

TEST_F(EntityTest, MoreFieldsAreValuesToo) {
  // Keys and values alternate, and the count passed with them is in pairs: 2 for these four
  // strings. The second pair shows that an empty value arrives as an empty string and not as nil.
  const char* const fields[] = {"modelFile", "m'}x=1--", "animFile", ""};
  entity_scriptNewFields("w1", "EntityClass", nullptr, fields, 2);
  ASSERT_NE(nullptr, ENTITY_findGlobal("w1"));
  EXPECT_EQ("m'}x=1--", eval("w1.modelFile"));
  EXPECT_EQ("", eval("w1.animFile"));
  EXPECT_EQ("nil", eval("x"));
}

TEST_F(EntityTest, ObjectsInANamedTable) {
  ASSERT_EQ(0, run("objs = {inner = {}}"));
  EntityRec* e = spawn("t1", "EntityClass", "objs.inner");
  ASSERT_NE(nullptr, e);
  EXPECT_EQ("objs.inner", eval("objs.inner.t1.table"));
  EXPECT_EQ("nil", eval("t1"));
  // A path that names no table makes nothing, and says so.
  testing::internal::CaptureStderr();
  EXPECT_EQ(nullptr, spawn("t2", "EntityClass", "objs.missing"));
  EXPECT_NE(std::string::npos,
            testing::internal::GetCapturedStderr().find(
                "entity: a script: \"t2\" is not made: there is no script table \"objs.missing\" to hold it"));
  // Only t1 holds a block; the refused t2 took none.
  EXPECT_EQ(1, used());
  e->flags &= ~ENTITY_LIVE;
  ENTITY_updateList(list);
  EXPECT_EQ("nil", eval("objs.inner.t1"));
}

// A class or a table a script names that finds nothing is named with the
// line of the script that sent ET_NEW, once for that name at that line
// however often the line runs, and nothing is made.
TEST_F(EntityTest, AClassOrTableThatFindsNothingIsNamedOnceWithTheScriptLine) {
  testing::internal::CaptureStderr();
  ASSERT_EQ(0, SCRIPT_runString("for i = 1, 3 do\n"
                                "  Msg.send(\"ET_NEW\", \"bay\" .. i, \"AxmanClass\", nil)\n"
                                "end\n"
                                "Msg.send(\"ET_NEW\", \"t3\", \"EntityClass\", \"objs.none\")\n"
                                "Msg.send(\"ET_NEW\", \"t4\", \"EntityClass\", \"objs.none\")\n",
                                "@levels/EN00.lua"));
  const std::string said = testing::internal::GetCapturedStderr();
  const std::string classLine = "entity: levels/EN00.lua:2: \"bay1\" is not made: there is no entity class \"AxmanClass\"";
  EXPECT_NE(std::string::npos, said.find(classLine)) << said;
  EXPECT_EQ(std::string::npos, said.find("\"bay2\"")) << said;
  EXPECT_NE(std::string::npos,
            said.find("entity: levels/EN00.lua:4: \"t3\" is not made: there is no script table \"objs.none\" to hold it"))
      << said;
  EXPECT_NE(std::string::npos,
            said.find("entity: levels/EN00.lua:5: \"t4\" is not made: there is no script table \"objs.none\" to hold it"))
      << said;
  EXPECT_EQ("nil", eval("bay1"));
  EXPECT_EQ(0, used());
}

// A class's `new` that runs away (its init) is named once with the class
// and not run again for that class, however many entities are made of it;
// every class's `new` is one function, and the other classes go on making
// theirs. A class constructor `class` that runs away is named once and not
// run again for the next class.
TEST_F(EntityTest, ARunawayConstructorIsNamedOnceAndNotRunAgain) {
  ASSERT_EQ(0, SCRIPT_runString("inits = 0\n"
                                "function Derived:init()\n"
                                "  inits = inits + 1 while 1 do end\n"
                                "end\n",
                                "@scripts/derived.lua"));
  SCRIPT_lock();
  // The budget is set on the Lua state itself, so it is done between SCRIPT_lock and
  // SCRIPT_unlock. The figure must match the one in the expected message below.
  lua_setcallbudget(L, 200000);
  SCRIPT_unlock();
  const std::string past = " ran past 200000 units of work"
                           " (instructions, and native calls by their cost) in one call from the game; it is stopped\n";
  const std::string notAgain = "it ran past its work budget; it is not called again, the game goes on without it\n";
  testing::internal::CaptureStderr();
  // The first spawn runs init into its endless loop and is stopped; the second and third are
  // turned away before init starts. That is why the report appears once and inits stays at 1.
  for (const char* name : {"d1", "d2", "d3"}) EXPECT_EQ(nullptr, spawn(name, "Derived")) << name;
  EXPECT_EQ("scripts/derived.lua:3: the function classNew" + past + "script function \"Derived.new\": " +
                "scripts/derived.lua:3: " + notAgain,
            testing::internal::GetCapturedStderr());
  EXPECT_EQ("1", eval("inits"));
  EXPECT_NE(nullptr, spawn("e1"));
  // The class constructor itself.
  ASSERT_EQ(0, SCRIPT_runString("made = 0\n"
                                "function class(description)\n"
                                "  made = made + 1 while 1 do end\n"
                                "end\n",
                                "@scripts/class.lua"));
  testing::internal::CaptureStderr();
  // Registering still succeeds when the script's class function is stopped or skipped: the C++
  // class definition is made in either case.
  EXPECT_NE(nullptr, ENTITY_registerClass("Other", "EntityClass"));
  EXPECT_NE(nullptr, ENTITY_registerClass("Another", "EntityClass"));
  EXPECT_EQ("scripts/class.lua:3: the function class" + past + "script function \"class\": scripts/class.lua:3: " +
                notAgain,
            testing::internal::GetCapturedStderr());
  EXPECT_EQ("1", eval("made"));
}

TEST_F(EntityTest, PriorityOrder) {
  // All four start with the same priority, 1000, so the chain shows the order in which they were
  // made.
  for (const char* n : {"a", "b", "c", "d"}) spawn(n);
  EXPECT_EQ((std::vector<std::string>{"a", "b", "c", "d"}), chainNames());

  EntityRec* a = ENTITY_findGlobal("a");
  EntityRec* c = ENTITY_findGlobal("c");
  ENTITY_setPriority(c, 500);
  ENTITY_setPriority(a, 1000);  // its own priority: ignored
  EXPECT_FALSE(a->flags & ENTITY_PRIORITY_PENDING);
  ENTITY_updateList(list);
  EXPECT_EQ((std::vector<std::string>{"c", "a", "b", "d"}), chainNames());

  // Re-prioritised to a priority others have: after them.
  ENTITY_setPriority(c, 1000);
  ENTITY_updateList(list);
  EXPECT_EQ((std::vector<std::string>{"a", "b", "d", "c"}), chainNames());

  // Setting the current priority back while a change is pending keeps it.
  ENTITY_setPriority(a, 2000);
  // The new value is compared with the priority in force, still 1000, and not with the pending
  // 2000. It is therefore ignored like the call on a further up, and the upkeep applies 2000.
  ENTITY_setPriority(a, 1000);
  EXPECT_TRUE(a->flags & ENTITY_PRIORITY_PENDING);
  ENTITY_updateList(list);
  EXPECT_EQ(2000, a->priority);
  EXPECT_EQ("a", chainNames().back());

  // ET_SETPRIORITY goes the same way.
  MSG_send(ET_SETPRIORITY, static_cast<void*>(a), 1);
  ENTITY_updateList(list);
  EXPECT_EQ("a", chainNames().front());
}

TEST_F(EntityTest, OneUpkeepMergesLikeAReferenceSort) {
  // The repeated 20s and 40s matter: with equal priorities, only the right order among equals
  // matches the reference.
  const int prio[10] = {10, 20, 20, 30, 40, 40, 50, 60, 70, 80};
  std::vector<EntityRec*> made;
  for (int i = 0; i < 10; ++i) {
    std::string n = "m" + std::to_string(i);
    EntityRec* e = spawn(n.c_str());
    ASSERT_NE(nullptr, e);
    made.push_back(e);
  }
  // Priorities applied one by one first, so the list holds them in order.
  for (int i = 0; i < 10; ++i) ENTITY_setPriority(made[i], prio[i]);
  ENTITY_updateList(list);
  // Worked through, m8 goes from 70 to 20, m1 from 20 to 45 and m4 from 40 to 5. The result is m4,
  // m0, m2, m8, m3, m5, m1, m6, m7, m9: m8 comes after m2, which already had 20.
  const int moved[3][2] = {{8, 20}, {1, 45}, {4, 5}};  // index, new priority
  for (auto& m : moved) ENTITY_setPriority(made[m[0]], m[1]);
  // Reference: the unmoved in chain order, then the moved in chain order,
  // stable-sorted by priority.
  std::vector<EntityRec*> expected;
  // The split reads the pending flags, so the reference has to be built before the upkeep applies
  // the changes and clears them.
  std::vector<EntityRec*> movers;
  for (EntityRec* e = list->first; e; e = e->next)
    ((e->flags & ENTITY_PRIORITY_PENDING) ? movers : expected).push_back(e);
  for (EntityRec* e : movers) expected.push_back(e);
  auto newPriority = [](EntityRec* e) {
    return (e->flags & ENTITY_PRIORITY_PENDING) ? e->pendingPriority : e->priority;
  };
  std::stable_sort(expected.begin(), expected.end(),
                   [&](EntityRec* x, EntityRec* y) { return newPriority(x) < newPriority(y); });
  ENTITY_updateList(list);
  std::vector<EntityRec*> got;
  for (EntityRec* e = list->first; e; e = e->next) got.push_back(e);
  EXPECT_EQ(expected, got);
  // The comparison above followed only the next links; this checks that each prev link agrees with
  // them after the merge.
  for (EntityRec* e = list->first; e && e->next; e = e->next) EXPECT_EQ(e, e->next->prev);
}

TEST_F(EntityTest, TheChainStampChangesWithEveryChainEditAndOnlyThen) {
  ASSERT_EQ(0, run("objs = {}"));
  EntityRec* a = spawn("a");
  EntityRec* b = spawn("b", "EntityClass", "objs");
  ASSERT_TRUE(a && b);
  ASSERT_EQ(0, run("objs = nil"));  // b's record goes at the upkeep after its kill
  EntityRec* other = nullptr;       // a second chain, as a location keeps one
  // The field edits says whether the step must change the stamp; a step that leaves the chain
  // alone must leave the stamp alone too.
  struct Case {
    const char* what;
    bool edits;
    std::function<void()> run;
  };
  // The cases run in this order and build on each other: the pending priority of one is applied by
  // the next, and the kill of b is carried out by the upkeep after it. Moving or removing a case
  // changes what the later ones test.
  const Case cases[] = {
      {"a new entity", true, [&] { spawn("c"); }},
      {"a pending priority", false, [&] { ENTITY_setPriority(a, 5000); }},
      {"the pending priority applied", true, [&] { ENTITY_updateList(list); }},
      {"an upkeep with nothing to do", false, [&] { ENTITY_updateList(list); }},
      {"dormant and active", false,
       [&] {
         MSG_send(ET_DORMANT, static_cast<void*>(b));
         MSG_send(ET_ACTIVATE, static_cast<void*>(b));
       }},
      {"a kill before the upkeep", false, [&] { b->flags &= ~ENTITY_LIVE; }},
      {"the killed record released", true, [&] { ENTITY_updateList(list); }},
      {"a move to another chain", true, [&] { ENTITY_moveToList(a, list, &other, 1); }},
      {"a move back", true,
       [&] {
         // The entity a is alone in the second chain, so clearing the head empties that chain
         // before a is inserted in the list again. With its priority of 5000 it lands behind c, as
         // the check after the loop expects.
         other = nullptr;
         entity_listInsert(&list->first, a);
       }},
      {"the same head set again", true, [&] { ENTITY_setListHead(list, list->first); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const uint32_t before = ENTITY_chainStamp();
    c.run();
    EXPECT_EQ(c.edits, ENTITY_chainStamp() != before);
  }
  EXPECT_EQ((std::vector<std::string>{"c", "a"}), chainNames());
  EntityList* gone = ENTITY_newList(4, 4, sizeof(EntityRec) + 16, "Gone", 0);
  ASSERT_NE(nullptr, gone);
  const uint32_t before = ENTITY_chainStamp();
  // This list never held an entity, yet destroying it must still change the stamp.
  ENTITY_destroyList(gone);
  EXPECT_NE(before, ENTITY_chainStamp());
}

TEST_F(EntityTest, DormantNestingAndCallbacksAlongTheClassChain) {
  root->dormant = rootDormant;
  root->activate = rootActivate;
  derived->dormant = derivedDormant;
  derived->activate = derivedActivate;
  EntityRec* e = spawn("d", "Derived");
  MSG_send(ET_DORMANT, static_cast<void*>(e));
  MSG_send(ET_DORMANT, static_cast<void*>(e));
  // Dormancy is counted: two requests bring the count to 2 and this one back to 1, so the entity
  // stays dormant. The callbacks run only when the count leaves 0 or returns to it, which is why
  // the second ET_DORMANT adds nothing to the log.
  MSG_send(ET_ACTIVATE, static_cast<void*>(e));
  EXPECT_TRUE(e->flags & ENTITY_DORMANT);
  EXPECT_EQ((std::vector<std::string>{"dormant:Derived", "dormant:EntityClass"}), g_calls);
  MSG_send(ET_ACTIVATE, static_cast<void*>(e));
  EXPECT_FALSE(e->flags & ENTITY_DORMANT);
  EXPECT_EQ((std::vector<std::string>{"dormant:Derived", "dormant:EntityClass", "activate:Derived",
                                      "activate:EntityClass"}),
            g_calls);

  // Activating an entity that is not dormant, or making a dead one dormant,
  // does nothing.
  g_calls.clear();
  MSG_send(ET_ACTIVATE, static_cast<void*>(e));
  // The count stops at zero. If a spare ET_ACTIVATE took it to -1, the next ET_DORMANT would only
  // bring it back to 0.
  EXPECT_EQ(0, e->dormantCount);
  e->flags &= ~ENTITY_LIVE;
  MSG_send(ET_DORMANT, static_cast<void*>(e));
  EXPECT_EQ(0, e->dormantCount);
  EXPECT_TRUE(g_calls.empty());
  // A null entity is ignored by every handler.
  for (const char* m : {ET_KILL, ET_DORMANT, ET_ACTIVATE, ET_HIJACK, ET_RELEASE})
    MSG_send(m, static_cast<void*>(nullptr));
}

TEST_F(EntityTest, HijackReleaseTeleportAndKill) {
  derived->teleport = derivedTeleport;
  EntityRec* e = spawn("h", "Derived");
  MSG_send(ET_HIJACK, static_cast<void*>(e));
  EXPECT_TRUE(e->flags & ENTITY_HIJACKED);
  MSG_send(ET_RELEASE, static_cast<void*>(e));
  EXPECT_FALSE(e->flags & ENTITY_HIJACKED);
  // A made-up address that is only stored and compared here, so no real location is needed. It is
  // taken out of the record again before the kill, so that nothing later finds it there.
  LocationBlock* somewhere = reinterpret_cast<LocationBlock*>(0x1000);
  MSG_send(ET_TELEPORT, static_cast<void*>(e), static_cast<void*>(somewhere), static_cast<void*>(nullptr));
  EXPECT_EQ(somewhere, e->location);
  EXPECT_EQ((std::vector<std::string>{"teleport:Derived"}), g_calls);
  e->location = nullptr;
  // ET_KILL from a script, through its "=e" format.
  ASSERT_EQ(0, run("Msg.send('ET_KILL', h)"));
  EXPECT_FALSE(e->flags & ENTITY_LIVE);
}

TEST_F(EntityTest, InitCallbacksRunFromTheRootDown) {
  root->init = rootInit;
  derived->init = derivedInit;
  spawn("i", "Derived");
  // The base comes first, so a derived init can build on what its base has set up. The dormant,
  // activate and free callbacks run the other way, from the derived class to the root.
  EXPECT_EQ((std::vector<std::string>{"init:EntityClass", "init:Derived"}), g_calls);
}

TEST_F(EntityTest, AKilledEntityWaitsForItsObjectToBeCollected) {
  root->free = rootFree;
  derived->free = derivedFree;
  EntityRec* e = spawn("k", "Derived");
  // This extra reference keeps the script object from being collected once the upkeep has taken it
  // out of Global, and so holds the record in its waiting state.
  ScriptRef hold = SCRIPT_refGlobal("k", 1);
  ASSERT_GT(hold, 0);
  e->flags &= ~ENTITY_LIVE;
  ENTITY_updateList(list);
  EXPECT_EQ("nil", eval("k"));
  EXPECT_TRUE(e->flags & ENTITY_REMOVED_FROM_TABLE);
  EXPECT_EQ(root, e->cls);
  EXPECT_EQ((std::vector<std::string>{"free:Derived", "free:EntityClass"}), g_calls);
  // The first upkeep does everything but release the block: the name is gone from the script and
  // the free callbacks have run, but the object still exists and its record must outlast it.
  EXPECT_EQ(1, used());
  ENTITY_updateList(list);  // free callbacks are not run again
  EXPECT_EQ(2u, g_calls.size());
  EXPECT_EQ(1, used());

  SCRIPT_unref(hold);
  SCRIPT_collectGarbage();
  SCRIPT_collectGarbage();
  EXPECT_TRUE(e->flags & ENTITY_OBJECT_COLLECTED);
  // Collection only marks the record; the block is given back by the next upkeep.
  ENTITY_updateList(list);
  EXPECT_EQ(0, used());
}

TEST_F(EntityTest, WithoutAScriptTableTheRecordGoesAtOnce) {
  ASSERT_EQ(0, run("objs = {}"));
  EntityRec* e = spawn("g", "EntityClass", "objs");
  // Taken while objs can still be reached. It keeps the object alive after the table is gone, so
  // the release below can't be put down to the object having been collected.
  ScriptRef hold = SCRIPT_refField(SCRIPT_refGlobal("objs", 0), "g", 1);
  ASSERT_EQ(0, run("objs = nil"));
  e->flags &= ~ENTITY_LIVE;
  ENTITY_updateList(list);
  EXPECT_EQ(0, used());
  // The object outlives its record: collecting it later touches nothing.
  SCRIPT_unref(hold);
  SCRIPT_collectGarbage();
  SCRIPT_collectGarbage();
  EXPECT_EQ(0, used());
  EXPECT_EQ(nullptr, list->first);
}

// Shared by the two tests that queue NAMED messages; each sets it to zero before it sends.
int g_namedSeen = 0;
int countNamed(MsgHandle, MsgHandlerHandle, MsgWord*) {
  ++g_namedSeen;
  return 0;
}

TEST_F(EntityTest, ReleasingARecordCancelsTheMessagesWaitingWithIt) {
  // The message carries one pointer, the record itself, and waits in the queue until
  // msg_deliverQueued. A record released in between would leave the handler with a pointer to
  // freed memory.
  MSG_declare("NAMED", nullptr, MSG_SIGNATURE(MSG_PARAM_POINTER, 0, 0, 0), 0);
  MSG_addHandler(countNamed, "NAMED", 0);
  g_namedSeen = 0;
  ASSERT_EQ(0, run("objs = {}"));
  EntityRec* gone = spawn("g", "EntityClass", "objs");
  EntityRec* kept = spawn("k");
  ScriptRef hold = SCRIPT_refGlobal("k", 1);
  MSG_send("NAMED", gone);
  MSG_send("NAMED", kept);
  ASSERT_EQ(0, run("objs = nil"));
  gone->flags &= ~ENTITY_LIVE;
  kept->flags &= ~ENTITY_LIVE;
  ENTITY_updateList(list);  // `gone` is released, `kept` waits for its object
  EXPECT_EQ(1, used());
  msg_deliverQueued();
  // Two messages were sent and one arrives. The release of gone cancelled its message, while kept
  // has only been killed and still has its record, so its message stays valid.
  EXPECT_EQ(1, g_namedSeen);
  SCRIPT_unref(hold);
  MSG_removeHandler(countNamed, "NAMED");
  MSG_undeclare("NAMED");
}

// Script references the lists hold are given back: those of entities still
// alive when their list goes, whatever chain holds them, and the script
// class of a class met again by a new list; the classes' own at the
// script's shut-down.
TEST_F(EntityTest, ListsGiveBackTheScriptReferencesTheyHold) {
  // The baseline already includes what the classes hold, so the counts below show only what the
  // new list and its entities add.
  const int atStart = lua_refcount(SCRIPT_getState());
  ENTITY_destroyList(list);
  list = ENTITY_newList(8, 8, sizeof(EntityRec) + 16, "EntityClass", 0);
  ASSERT_NE(nullptr, list);
  EXPECT_EQ(atStart, lua_refcount(SCRIPT_getState())) << "a new list for a class made its script class again";
  EntityRec* inList = spawn("inList");
  EntityRec* elsewhere = spawn("elsewhere");
  ASSERT_NE(nullptr, inList);
  ASSERT_NE(nullptr, elsewhere);
  EntityRec* otherChain = nullptr;
  // Destroying the list must reach this record as well, although a walk from list->first no longer
  // meets it.
  ASSERT_EQ(1, ENTITY_moveToList(elsewhere, list, &otherChain, 1));  // no longer in the list's own chain
  MSG_declare("NAMED", nullptr, MSG_SIGNATURE(MSG_PARAM_POINTER, 0, 0, 0), 0);
  MSG_addHandler(countNamed, "NAMED", 0);
  g_namedSeen = 0;
  MSG_send("NAMED", elsewhere);
  // One reference for each of the two entities; the queued message and the move between chains add
  // none.
  EXPECT_EQ(atStart + 2, lua_refcount(SCRIPT_getState()));
  ENTITY_destroyList(list);
  // Tells TearDown that the list is already gone; otherwise it would be destroyed twice.
  list = nullptr;
  EXPECT_EQ(atStart, lua_refcount(SCRIPT_getState())) << "the entities' references stayed";
  msg_deliverQueued();
  EXPECT_EQ(0, g_namedSeen) << "a message naming a record of the list was delivered";
  MSG_removeHandler(countNamed, "NAMED");
  MSG_undeclare("NAMED");
  ENTITY_releaseClassScripts();
  EXPECT_EQ(root->scriptClass, -1);
  EXPECT_EQ(derived->scriptClass, -1);
}

TEST_F(EntityTest, ScriptMethodsAndTheEtLibrary) {
  ENTITY_addState(root, "Idle");
  ENTITY_addState(root, "Run");
  EntityClassDef* late = ENTITY_registerClass("Late", "EntityClass");
  ASSERT_NE(nullptr, late);
  // Idle and Run are copied when Late is registered. From then on the two classes are separate:
  // Jump gets index 2 in Late, and root still has two states.
  ASSERT_EQ(2, late->stateCount);  // the base's names at that moment
  ENTITY_addState(late, "Jump");
  EXPECT_STREQ("Jump", late->stateNames[2]);
  EXPECT_EQ(2, root->stateCount);

  EntityRec* e = spawn("s", "Late");
  ASSERT_EQ(0, run("ET.setState(s, 'run', 1)"));
  EXPECT_EQ(1, ENTITY_getStateByName(e, "RUN"));
  // For an unknown state the C++ call gives 0, the same as for a state that is off. The script's
  // ET.getState tells them apart by giving nil.
  EXPECT_EQ(0, ENTITY_getStateByName(e, "nope"));
  EXPECT_EQ("1", eval("ET.getState(s, 'Run')"));
  EXPECT_EQ("nil", eval("ET.getState(s, 'unknown')"));
  // getFlag answers 1 for a flag that is clear and nil for one that is set. A living, active
  // entity thus gives nil for live and 1 for dormant, and after the kill at the end of this test
  // live gives 1.
  EXPECT_EQ("nil", eval("s:getFlag(ET.flags.live)"));
  EXPECT_EQ("1", eval("s:getFlag(ET.flags.dormant)"));
  ASSERT_EQ(0, run("s:setPriority(7)"));
  ENTITY_updateList(list);
  EXPECT_EQ("7", eval("s:getPriority()"));
  EXPECT_EQ("1", eval("ET.getEntity(s.__entity) == s"));
  EXPECT_NE(0, run("ET.getEntity(nil)"));
  EXPECT_NE(std::string::npos, lastReport().find("argument not an entity pointer!!"));
  EXPECT_EQ("16", eval("ET.flags.moribund"));

  // ET.registerEntityClass makes a class the script names, with copies of
  // the names; ET.addState adds to it.
  ASSERT_EQ(0, run("ET.registerEntityClass('ScriptClass' .. 1, 'EntityClass') ET.addState('ScriptClass1', 'Fly' .. '')"));
  // The collection may free the strings the chunk built for the names, so the lookups below work
  // only if the class has copies of its own.
  run("collectgarbage()");
  EntityClassDef* sc = ENTITY_findClass("ScriptClass1");
  ASSERT_NE(nullptr, sc);
  EXPECT_STREQ("Fly", sc->stateNames[sc->stateCount - 1]);
  EXPECT_EQ(ENTITY_stateIndex(sc, "fly"), sc->stateCount - 1);

  e->flags &= ~ENTITY_LIVE;
  EXPECT_EQ("1", eval("s:getFlag(ET.flags.live)"));
}

TEST_F(EntityTest, TheUserTypeE) {
  EntityRec* e = spawn("u");
  // Starts as a value that is neither null nor a record, so the check below proves that reading
  // nil writes a null pointer and doesn't just leave the variable alone.
  EntityRec* out = reinterpret_cast<EntityRec*>(1);
  SCRIPT_lock();
  lua_pushnil(L);
  // SCRIPT_readArg returns null on success and the name of the wanted type on failure. For type E,
  // nil is a valid value meaning no entity, while a number or a table that is no entity is
  // refused.
  EXPECT_EQ(nullptr, SCRIPT_readArg(&out, L, 'E', -1));
  EXPECT_EQ(nullptr, out);
  lua_pop(L, 1);
  lua_getglobal(L, "u");
  EXPECT_EQ(nullptr, SCRIPT_readArg(&out, L, 'E', -1));
  EXPECT_EQ(e, out);
  lua_pop(L, 1);
  lua_pushnumber(L, 3);
  EXPECT_STREQ("entity", SCRIPT_readArg(&out, L, 'E', -1));
  lua_pop(L, 1);
  lua_newtable(L);
  EXPECT_STREQ("entity", SCRIPT_readArg(&out, L, 'E', -1));
  lua_pop(L, 1);
  SCRIPT_pushArg(L, 'E', &e);
  EXPECT_EQ(e, entity_fromValue(L, -1));
  lua_pop(L, 1);
  SCRIPT_unlock();
}

TEST_F(EntityTest, FindersAndTheScriptedEventsView) {
  EntityClassDef* player = ENTITY_registerClass("PlayerClass", "EntityClass");
  player->typeCode = 5;
  // Kept in a table of its own, so that it does not take the class table's
  // place in Global.
  ASSERT_EQ(0, run("objs = {}"));
  EntityRec* named = spawn("PlayerClass", "EntityClass", "objs");
  ASSERT_NE(nullptr, named);
  EntityRec* p = spawn("p1", "PlayerClass");
  EXPECT_NE(named, p);
  // The name compared is that of the entity's class and not its own, so the entity called
  // PlayerClass is passed over. The second argument is where to go on from: null starts at the
  // head, and after p there is no further match.
  EXPECT_EQ(p, ENTITY_findByName(list, nullptr, "PlayerClass"));
  EXPECT_EQ(nullptr, ENTITY_findByName(list, p, "PlayerClass"));
  EXPECT_EQ(p, ENTITY_findByType(list, nullptr, 5));
  EXPECT_EQ(named, ENTITY_findByName(list, nullptr, "EntityClass"));

  ASSERT_EQ(0, run("beGameInfo = {currObjList = {}}"));
  spawn("inList", "EntityClass", "beGameInfo.currObjList");
  // The plain name is enough, without its table: ENTITY_findGlobal also looks in
  // beGameInfo.currObjList.
  EXPECT_NE(nullptr, ENTITY_findGlobal("inList"));
  EXPECT_EQ(nullptr, ENTITY_findGlobal("nobody"));

  ENTITY_installSeHooks();
  const SeHooks* se = SE_getHooks();
  EXPECT_EQ(p, se->findEntity("p1"));
  EXPECT_STREQ("p1", se->entityName(p));
  EXPECT_EQ(p->script, se->entityScriptRef(p));
  EXPECT_EQ(nullptr, se->entityMatrix(p));

  HX_MTXLINK link = {};
  // The position is in row 3 of the matrix, so this 4 is what the script reads as matrix.pos.x.
  link.world.m[3][0] = 4.0f;
  ENTITY_setMatrix(p, &link);
  EXPECT_EQ(&link.world, se->entityMatrix(p));
  EXPECT_EQ("4", eval("p1.matrix.pos.x"));
  EXPECT_NE(0, run("p1.matrix.extra = 1"));
  // The link is a local variable, so script values that refer to it are made invalid before it
  // goes out of scope.
  SCRIPT_invalidateRefs(&link, sizeof link);
}

TEST_F(EntityTest, ClassRegistryEdges) {
  // A class without its base, and a state past the limit, are named on
  // stderr and left out.
  testing::internal::CaptureStderr();
  EXPECT_EQ(nullptr, ENTITY_newClass("Orphan", "NoBase", -1));
  EXPECT_EQ(nullptr, ENTITY_findClass("Orphan"));
  EXPECT_EQ(nullptr, ENTITY_findClass(nullptr));
  for (int i = 0; i < 40; ++i) ENTITY_addState(derived, "S");
  EXPECT_EQ(ENTITY_MAX_STATES, derived->stateCount);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(std::string::npos,
            err.find("entity class \"Orphan\" not made: its base class \"NoBase\" is not registered"))
      << err;
  EXPECT_NE(std::string::npos, err.find("holds " + std::to_string(ENTITY_MAX_STATES) +
                                        " states already; the state \"S\" is passed over"))
      << err;
  // More classes than one block holds, and more names than the first table.
  static char names[200][16];
  // Each class has its own slot in a static array, so the name pointers passed in stay valid
  // through TearDown, when the classes are shut down.
  for (int i = 0; i < 200; ++i) {
    std::snprintf(names[i], sizeof names[i], "C%d", i);
    ASSERT_NE(nullptr, ENTITY_newClass(names[i], "EntityClass", -1));
  }
  for (int i = 0; i < 200; ++i) EXPECT_NE(nullptr, ENTITY_findClass(names[i]));
  EXPECT_EQ(0, ENTITY_findClass("C7")->physicalIndex);
}

}  // namespace

}  // namespace EMBER_TEST_FILE
