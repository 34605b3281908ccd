// The message bridge: script handlers (weak, tables, priorities), sending
// with and without a script format, declaring and removing messages, and
// what scripts are not allowed to hand the engine.
#include <cstring>
#include <string>
#include <vector>

#include "script/script_fixture.h"
#include "shell/msg/sysmsg.h"

namespace EMBER_TEST_FILE {

using scripttest::ScriptCoreTest;

namespace {

// A stand-in for entity records, read and pushed by the letter E.
int g_entities[4];

int checkEntity(void* out, lua_State* L, int index) {
  if (lua_isnil(L, index)) {
    *static_cast<int**>(out) = nullptr;
    return 1;
  }
  if (!lua_istable(L, index)) return 0;
  lua_pushstring(L, "__id");
  lua_gettable(L, index < 0 ? index - 1 : index);
  int id = static_cast<int>(lua_tonumber(L, -1));
  lua_pop(L, 1);
  if (id < 0 || id > 3) return 0;
  *static_cast<int**>(out) = &g_entities[id];
  return 1;
}

void pushEntity(lua_State* L, void* value) {
  if (!value) {
    lua_pushnil(L);
    return;
  }
  lua_newtable(L);
  lua_pushstring(L, "__id");
  lua_pushnumber(L, static_cast<float>(static_cast<int*>(value) - g_entities));
  lua_rawset(L, -3);
}

struct Received {
  int calls = 0;
  MsgWord words[4] = {0, 0, 0, 0};
  std::string text;
};
Received g_received;

int nativeHandler(MsgHandle message, MsgHandlerHandle, MsgWord* args) {
  g_received.calls++;
  if (args) std::memcpy(g_received.words, args, sizeof g_received.words);
  if (args && MSG_getParamType(message, 0) == MSG_PARAM_POINTER && args[0])
    g_received.text = static_cast<const char*>(MSG_argPtr(args, 0));
  return 0;
}

}  // namespace

class MsgBridgeTest : public ScriptCoreTest {
 protected:
  void SetUp() override {
    ScriptCoreTest::SetUp();
    if (HasFatalFailure()) return;
    g_received = Received();
    ASSERT_EQ(0, SCRIPT_registerUserType('E', 0, "entity", pushEntity, checkEntity));
    ASSERT_EQ(0, run("ents = {} for i = 0, 3 do ents[i] = {__id = i} end"));
  }

  // The number of entries in the bridge's handler table of a message.
  int entries(const char* name) {
    SCRIPT_lock();
    lua_getregistry(L);
    lua_pushstring(L, "msg");
    lua_rawget(L, -2);
    lua_pushstring(L, name);
    lua_rawget(L, -2);
    int n = -1;
    if (lua_istable(L, -1)) {
      n = 0;
      lua_pushnil(L);
      while (lua_next(L, -2)) {
        n++;
        lua_pop(L, 1);
      }
    }
    lua_pop(L, 3);
    SCRIPT_unlock();
    return n;
  }
};

TEST_F(MsgBridgeTest, WeakHandlerIsDroppedAfterACollection) {
  MSG_declare("TICK", nullptr, 0, MSG_IMMEDIATE);
  ASSERT_EQ(0, run("hits = 0 kept = 0 "
                   "Msg.addHandler(function(name) hits = hits + 1 last = name end, 'TICK') "
                   "function keep() kept = kept + 1 end Msg.addHandler(keep, 'TICK')"));
  EXPECT_EQ(2, entries("TICK"));
  MSG_send("TICK");
  EXPECT_EQ("1", eval("hits"));
  EXPECT_EQ("TICK", eval("last"));
  SCRIPT_collectGarbage();
  MSG_send("TICK");
  MSG_send("TICK");
  EXPECT_EQ("1", eval("hits"));
  EXPECT_EQ("3", eval("kept"));
  EXPECT_EQ(1, entries("TICK"));  // the dead one's entry went at its delivery
}

TEST_F(MsgBridgeTest, TableHandlerIsCalledAsAMethod) {
  MSG_declare("SCORE", nullptr, MSG_SIGNATURE(MSG_PARAM_INT, 0, 0, 0), MSG_IMMEDIATE);
  ASSERT_NE(nullptr, SCRIPT_setMessageFormat("SCORE", "=i"));
  ASSERT_EQ(0, run("board = {total = 0} "
                   "function board:SCORE(n) self.total = self.total + n end "
                   "Msg.addHandler(board, 'SCORE')"));
  MSG_send("SCORE", 5);
  MSG_send("SCORE", 2);
  EXPECT_EQ("7", eval("board.total"));
  EXPECT_EQ(nullptr, SCRIPT_setMessageFormat("UNDECLARED", "=i"));
}

TEST_F(MsgBridgeTest, SendWithEntityAndIntegerFormat) {
  MsgHandle h = MSG_declare("HIT", nullptr, MSG_SIGNATURE(MSG_PARAM_POINTER, MSG_PARAM_INT, 0, 0), MSG_IMMEDIATE);
  static const char kFormat[] = "=ei";
  ASSERT_EQ(h, SCRIPT_setMessageFormat("HIT", kFormat));
  EXPECT_NE(kFormat, h->scriptFormat);  // a copy the caller need not keep
  EXPECT_EQ(h, SCRIPT_setMessageFormat("HIT", "=ii"));  // kept: the first format stays
  EXPECT_STREQ("=ei", h->scriptFormat);
  MSG_addHandler(nativeHandler, "HIT", 0);
  ASSERT_EQ(0, run("function onHit(name, who, n) hitId = who.__id hitN = n end Msg.addHandler(onHit, 'HIT') "
                   "Msg.send('HIT', ents[2], 7, 99)"));
  EXPECT_EQ(1, g_received.calls);
  EXPECT_EQ(MSG_ptrWord(&g_entities[2]), g_received.words[0]);
  EXPECT_EQ(7, MSG_argInt(g_received.words, 1));
  EXPECT_EQ(0u, g_received.words[2]);
  EXPECT_EQ("2", eval("hitId"));
  EXPECT_EQ("7", eval("hitN"));
  // The entity letter is optional ("e"): a wrong value sends null.
  ASSERT_EQ(0, run("Msg.removeHandler(onHit) Msg.send('HIT', 5, 7)"));
  EXPECT_EQ(2, g_received.calls);
  EXPECT_EQ(0u, g_received.words[0]);
  SCRIPT_setMessageFormat("HIT_REQUIRED", "=Ei");
  MSG_declare("HIT_REQUIRED", nullptr, MSG_SIGNATURE(MSG_PARAM_POINTER, MSG_PARAM_INT, 0, 0), MSG_IMMEDIATE);
  SCRIPT_setMessageFormat("HIT_REQUIRED", "=Ei");
  EXPECT_EQ(1, run("Msg.send('HIT_REQUIRED', 5, 7)"));
  EXPECT_EQ("Expected a entity as parameter 1 of function send", lastReport());
}

TEST_F(MsgBridgeTest, SendByParameterCodes) {
  MSG_declare("NOW", nullptr, MSG_SIGNATURE(MSG_PARAM_POINTER, MSG_PARAM_INT, MSG_PARAM_FLOAT, 0), MSG_IMMEDIATE);
  MSG_addHandler(nativeHandler, "NOW", 0);
  ASSERT_EQ(0, run("Msg.send('NOW', 'abc', 4.9, 1.5)"));
  EXPECT_EQ("abc", g_received.text);
  EXPECT_EQ(4, MSG_argInt(g_received.words, 1));
  EXPECT_EQ(1.5f, MSG_argFloat(g_received.words, 2));
  // An undeclared message is declared by the send, under a lasting name.
  ASSERT_EQ(0, run("Msg.send('FRESH' .. 1)"));
  SCRIPT_collectGarbage();
  MsgHandle fresh = MSG_find("FRESH1");
  ASSERT_NE(nullptr, fresh);
  EXPECT_STREQ("FRESH1", fresh->name);
}

TEST_F(MsgBridgeTest, PointersReachScriptHandlersAsUserdata) {
  MSG_declare("PTR", nullptr, MSG_SIGNATURE(MSG_PARAM_POINTER, MSG_PARAM_INT, 0, 0), MSG_IMMEDIATE);
  ASSERT_EQ(0, run("Msg.addHandler(function(name, p, n) kind = type(p) num = n end, 'PTR')"));
  static char notText[4] = {1, 2, 3, 4};  // not a C string
  MSG_send("PTR", notText, 3);
  EXPECT_EQ("userdata", eval("kind"));
  EXPECT_EQ("3", eval("num"));
  MSG_send("PTR", nullptr, 3);
  EXPECT_EQ("nil", eval("kind"));
}

TEST_F(MsgBridgeTest, SendRefusals) {
  MSG_declare("SYS_THING", nullptr, 0, MSG_IMMEDIATE | MSG_SHELL_OWN);
  MSG_declare("BLOCKY", nullptr, MSG_SIGNATURE(MSG_PARAM_INT, MSG_PARAM_BLOCK, 0, 0), MSG_IMMEDIATE);
  MSG_declare("LATER", nullptr, MSG_SIGNATURE(MSG_PARAM_POINTER, 0, 0, 0), 0);
  MSG_declare("LATER_S", nullptr, MSG_SIGNATURE(MSG_PARAM_POINTER, 0, 0, 0), 0);
  SCRIPT_setMessageFormat("LATER_S", "=s");
  MSG_declare("LATER_V", nullptr, MSG_SIGNATURE(MSG_PARAM_POINTER, 0, 0, 0), 0);
  SCRIPT_setMessageFormat("LATER_V", "=v");
  static const struct {
    const char* code;
    const char* error;
  } kCases[] = {
      {"Msg.send()", "Not enough parameters for function send()"},
      {"Msg.send('SYS_THING')", "Message 'SYS_THING' cannot be sent from a script"},
      {"Msg.send('BLOCKY', 1, 'x')", "Message 'BLOCKY' carries a block the engine frees: it cannot be sent from a script"},
      {"Msg.send('LATER', 'text')", "Message 'LATER' is delivered later: parameter 1 cannot carry a script value"},
      {"Msg.send('LATER', vector())", "Message 'LATER' is delivered later: parameter 1 cannot carry a script value"},
      {"Msg.send('LATER_S', 'text')", "Message 'LATER_S' is delivered later: parameter 1 cannot carry a script value"},
      {"Msg.send('LATER_V', vector())", "Message 'LATER_V' is delivered later: parameter 1 cannot carry a script value"},
  };
  MSG_addHandler(nativeHandler, "LATER", 0);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(LUA_ERRRUN, run(c.code));
    EXPECT_EQ(c.error, lastReport());
  }
  EXPECT_EQ(0, g_received.calls);
  // Nil carries no script memory: it is queued and delivered as null.
  ASSERT_EQ(0, run("Msg.send('LATER', nil)"));
  msg_deliverQueued();
  EXPECT_EQ(1, g_received.calls);
  EXPECT_EQ(0u, g_received.words[0]);
}

TEST_F(MsgBridgeTest, DeferredEntityArgumentIsAllowed) {
  MSG_declare("LATER_E", nullptr, MSG_SIGNATURE(MSG_PARAM_POINTER, MSG_PARAM_INT, 0, 0), 0);
  SCRIPT_setMessageFormat("LATER_E", "=ei");
  MSG_addHandler(nativeHandler, "LATER_E", 0);
  ASSERT_EQ(0, run("Msg.send('LATER_E', ents[1], 3)"));
  EXPECT_EQ(0, g_received.calls);
  msg_deliverQueued();
  EXPECT_EQ(1, g_received.calls);
  EXPECT_EQ(MSG_ptrWord(&g_entities[1]), g_received.words[0]);
}

TEST_F(MsgBridgeTest, AddValidation) {
  static const struct {
    const char* code;
    const char* error;
  } kCases[] = {
      {"Msg.add('X', '')", "Not enough parameters for function add()"},
      {"Msg.add('X', '', 'ffff')", "invalid format for message 'X': 'ffff'"},
      {"Msg.add('X', '', '=ii')", "invalid argument list for message: 'X'"},
      {"Msg.add('X', '', '=iiiq')", "invalid argument list for message: 'X'"},
      {"Msg.add('X', '', '=iiiii')", "invalid argument list for message: 'X'"},
      {"Msg.add('X', 'NO_PARENT', '=iiii')", "Failed to add message 'X'"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(LUA_ERRRUN, run(c.code));
    EXPECT_EQ(c.error, lastReport());
  }
}

TEST_F(MsgBridgeTest, AddDeclaresWithCopiedTexts) {
  ASSERT_EQ(0, run("Msg.add('MA' .. 'DE', '', '=' .. 'FIPf', 'sync') "
                   "Msg.add('QUEUED_LOW', nil, '=iiii', 'low') Msg.add('QUEUED_HIGH', '', '=iiii', 'high')"));
  // Churn the script's memory: the registry must not hold script strings.
  SCRIPT_collectGarbage();
  ASSERT_EQ(0, run("local t = {} for i = 1, 500 do t[i] = 'MADE' .. i .. '=FIPf' end"));
  SCRIPT_collectGarbage();
  MsgHandle h = MSG_find("MADE");
  ASSERT_NE(nullptr, h);
  EXPECT_STREQ("MADE", h->name);
  EXPECT_STREQ("=FIPf", h->scriptFormat);
  EXPECT_EQ(MSG_SIGNATURE(MSG_PARAM_FLOAT, MSG_PARAM_INT, MSG_PARAM_POINTER, MSG_PARAM_FLOAT), h->signature);
  EXPECT_TRUE(MSG_getFlags(h) & MSG_IMMEDIATE);
  EXPECT_TRUE(MSG_getFlags(MSG_find("QUEUED_LOW")) & MSG_QUEUE_END);
  EXPECT_TRUE(MSG_getFlags(MSG_find("QUEUED_HIGH")) & MSG_QUEUE_FRONT);
  EXPECT_FALSE(MSG_getFlags(MSG_find("QUEUED_HIGH")) & MSG_IMMEDIATE);
  // Sent by its format: F, I and P.
  MSG_addHandler(nativeHandler, "MADE", 0);
  ASSERT_EQ(0, run("Msg.send('MADE', 1.5, 2, nil, 4)"));
  EXPECT_EQ(1.5f, MSG_argFloat(g_received.words, 0));
  EXPECT_EQ(2, MSG_argInt(g_received.words, 1));
  EXPECT_EQ(4.0f, MSG_argFloat(g_received.words, 3));
}

TEST_F(MsgBridgeTest, RemoveHandler) {
  MSG_declare("PING", nullptr, 0, MSG_IMMEDIATE);
  ASSERT_EQ(0, run("n = 0 function h() n = n + 1 end function other() end "
                   "Msg.addHandler(h, 'PING') Msg.addHandler(h, 'PING') Msg.addHandler(other, 'PING')"));
  MSG_send("PING");
  EXPECT_EQ("2", eval("n"));
  EXPECT_EQ(LUA_ERRRUN, run("Msg.removeHandler(h, 'NOPE')"));
  EXPECT_EQ("Message 'NOPE' not registered", lastReport());
  EXPECT_EQ(0, run("Msg.removeHandler(function() end, 'PING')"));
  EXPECT_EQ(3, entries("PING"));
  EXPECT_EQ(0, run("Msg.removeHandler(h, 'PING')"));
  EXPECT_EQ(1, entries("PING"));
  MSG_send("PING");
  EXPECT_EQ("2", eval("n"));
  // Without a name: from every message.
  MSG_declare("PONG", nullptr, 0, MSG_IMMEDIATE);
  ASSERT_EQ(0, run("Msg.addHandler(other, 'PONG') Msg.removeHandler(other)"));
  EXPECT_EQ(0, entries("PING"));
  EXPECT_EQ(0, entries("PONG"));
}

// A released handler reference leaves the handler table at once, so a later
// remove does not release the slot again when it was handed out anew.
TEST_F(MsgBridgeTest, RemovedHandlerIsNotReleasedTwice) {
  ASSERT_EQ(0, run("function h() end Msg.addHandler(h, 'GONE') Msg.removeHandler(h, 'GONE') held = {}"));
  ScriptRef reused = SCRIPT_refGlobal("held", 1);
  ASSERT_EQ(0, run("Msg.remove('GONE')"));
  SCRIPT_lock();
  EXPECT_EQ(1, lua_getref(L, reused));
  lua_pop(L, 1);
  SCRIPT_unlock();
  SCRIPT_unref(reused);
  EXPECT_EQ(nullptr, MSG_find("GONE"));
}

TEST_F(MsgBridgeTest, RemoveMessage) {
  MSG_declare("SYS_OWN", nullptr, 0, MSG_IMMEDIATE | MSG_SHELL_OWN);
  EXPECT_EQ(LUA_ERRRUN, run("Msg.remove()"));
  EXPECT_EQ("Not enough parameters for function remove()", lastReport());
  EXPECT_EQ(LUA_ERRRUN, run("Msg.remove('GHOST')"));
  EXPECT_EQ("remove(): message, 'GHOST', not found.", lastReport());
  EXPECT_EQ(LUA_ERRRUN, run("Msg.remove('SYS_OWN')"));
  EXPECT_EQ("remove(): message, 'SYS_OWN', belongs to the engine.", lastReport());
  ASSERT_EQ(0, run("Msg.add('TEMP', '', '=iiii') Msg.addHandler(function() end, 'TEMP') Msg.remove('TEMP')"));
  EXPECT_EQ(nullptr, MSG_find("TEMP"));
  EXPECT_EQ(-1, entries("TEMP"));
}

TEST_F(MsgBridgeTest, HighPriorityHandlersRunFirst) {
  MSG_declare("ORDER", nullptr, 0, MSG_IMMEDIATE);
  ASSERT_EQ(0, run("log = '' function a() log = log .. 'a' end function b() log = log .. 'b' end "
                   "function c() log = log .. 'c' end "
                   "Msg.addHandler(a, 'ORDER', 'low') Msg.addHandler(b, 'ORDER') Msg.addHandler(c, 'ORDER', 'high')"));
  MSG_send("ORDER");
  EXPECT_EQ("cba", eval("log"));
}

TEST_F(MsgBridgeTest, ShutdownRemovesTheEngineHandlers) {
  MSG_declare("TICK", nullptr, 0, MSG_IMMEDIATE);
  ASSERT_EQ(0, run("function f() end Msg.addHandler(f, 'TICK')"));
  ASSERT_NE(nullptr, MSG_find("TICK")->handlers);
  SCRIPT_shutdown();
  EXPECT_EQ(nullptr, MSG_find("TICK")->handlers);
  EXPECT_EQ(0, MSG_send("TICK"));
  EXPECT_EQ(0, MSG_send("SCRIPT_!", "x = 1"));
}

TEST_F(MsgBridgeTest, ReferencesOfAnImmediateSendAreReleasedAfterIt) {
  MSG_declare("WITH_REF", nullptr, MSG_SIGNATURE(MSG_PARAM_INT, 0, 0, 0), MSG_IMMEDIATE);
  SCRIPT_setMessageFormat("WITH_REF", "=L");
  MSG_addHandler(nativeHandler, "WITH_REF", 0);
  ASSERT_EQ(0, run("Msg.addHandler(function(name, t) got = t.v end, 'WITH_REF') Msg.send('WITH_REF', {v = 9})"));
  EXPECT_EQ("9", eval("got"));
  ScriptRef ref = MSG_argInt(g_received.words, 0);
  ASSERT_GT(ref, 0);
  SCRIPT_lock();
  EXPECT_EQ(0, lua_getref(L, ref));
  SCRIPT_unlock();
}

// A script's send is charged its work on the budget of the script's call:
// the send itself, and for a script handler it reaches, the handler's entry
// and its protected call; a loop of sends is stopped after the passes those
// weights allow, whether the handler is a script's or the engine's.
TEST_F(MsgBridgeTest, ASendIsChargedTheWorkOfTheHandlersItReaches) {
  static int s_native;
  constexpr int kBudget = 200000;
  constexpr int kSend = LUA_NATIVE_WEIGHT + 35;                           // its gate and the send
  constexpr int kScriptHandler = kSend + 285 + LUA_NESTED_CALL_WEIGHT;  // and the handler reached
  MSG_declare("SCRIPTED", nullptr, 0, MSG_IMMEDIATE);
  MSG_declare("NATIVE", nullptr, 0, MSG_IMMEDIATE);
  MSG_addHandler(
      [](MsgHandle, MsgHandlerHandle, MsgWord*) -> int {
        ++s_native;
        return 0;
      },
      "NATIVE", MSG_HANDLER_NO_ARGS);
  ASSERT_EQ(0, run("hits = 0 function count() hits = hits + 1 end Msg.addHandler(count, 'SCRIPTED')\n"
                   "function sendScripted() while 1 do Msg.send('SCRIPTED') end end\n"
                   "function sendNative() while 1 do Msg.send('NATIVE') end end"));
  SCRIPT_lock();
  lua_setcallbudget(L, kBudget);
  SCRIPT_unlock();
  // Each loop is a function of its own: one that ran away is not called again.
  struct Case {
    const char* function;
    int most;  // the passes the weights allow at most
  } cases[] = {{"sendScripted", kBudget / kScriptHandler}, {"sendNative", kBudget / kSend}};
  for (const Case& c : cases) {
    s_native = 0;
    ASSERT_EQ(0, run("hits = 0"));
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(LUA_ERRRUN, SCRIPT_callGlobal(c.function, nullptr)) << c.function;
    ::testing::internal::GetCapturedStderr();
    const int passes = s_native + static_cast<int>(scripttest::numberLocked(L, "hits"));
    EXPECT_LE(passes, c.most) << c.function;
    EXPECT_GT(passes, c.most / 2) << c.function;
  }
}

// A handler that runs past its budget of instructions, or out of memory, is
// named once with its file and line and dropped; the handlers after it in the
// same delivery stay. Sent by the game, each handler runs on a budget of its
// own; sent by a script (Msg.send), they share the budget of the script's
// call, and a handler begun after it was spent is stopped at its first
// instruction without being taken for a runaway.
TEST_F(MsgBridgeTest, AHandlerThatRunsAwayOrOutOfMemoryIsDroppedAndOnlyIt) {
  ENV_set("SCRIPTS", "scripts");
  writeFile(folder_ + "/scripts/handlers.lua",
            "hits = 0\n"
            "function spin() while 1 do end end\n"
            "function spinToo() while 1 do end end\n"
            "function grow()\n"
            "  local s = 'x' while 1 do s = s .. s end\n"
            "end\n"
            "function count() hits = hits + 1 end\n"
            "function sendTick() Msg.send('TICK') end\n");
  ASSERT_EQ(0, SCRIPT_runFile("$(SCRIPTS)/handlers.lua"));
  SCRIPT_lock();
  lua_setcallbudget(L, 200000);
  SCRIPT_unlock();
  MSG_declare("TICK", nullptr, 0, MSG_IMMEDIATE);
  const std::string past = " ran past 200000 units of work"
                           " (instructions, and native calls by their cost) in one call from the game; it is stopped\n";
  struct Case {
    const char* name;
    const char* first;  // the handler added first (it runs first)
    bool fromScript;    // sent by a script, else by the game
    std::string written;
    int sendResult;     // the script's call that sent, when it did
  } cases[] = {
      {"runaway, sent by the game", "spin", false,
       "scripts/handlers.lua:2: the function spin" + past +
           "script handler of \"TICK\": scripts/handlers.lua:2: it ran past its work budget; it is not "
           "called again\n",
       0},
      {"runaway, sent by a script", "spinToo", true,
       "scripts/handlers.lua:3: the function spinToo" + past +
           "script handler of \"TICK\": scripts/handlers.lua:3: it ran past its work budget; it is not "
           "called again\n",
       LUA_ERRRUN},
      {"out of memory", "grow", false,
       "scripts/handlers.lua:5: the function grow ran out of memory (not enough memory) in one call from the game; "
       "it is stopped\n"
       "script handler of \"TICK\": scripts/handlers.lua:5: it ran out of memory; it is not called again\n",
       0},
  };
  for (const Case& c : cases) {
    std::string add = std::string("hits = 0 Msg.addHandler(") + c.first + ", 'TICK') Msg.addHandler(count, 'TICK')";
    ASSERT_EQ(0, run(add.c_str())) << c.name;
    ASSERT_EQ(2, entries("TICK")) << c.name;
    ::testing::internal::CaptureStderr();
    if (c.fromScript)
      EXPECT_EQ(c.sendResult, SCRIPT_callGlobal("sendTick", nullptr)) << c.name;
    else
      MSG_send("TICK");
    const std::string written = ::testing::internal::GetCapturedStderr();
    // The script that sent is not dropped: the handler took the runaway.
    EXPECT_EQ(c.written, written) << c.name;
    EXPECT_EQ(1, entries("TICK")) << c.name;
    // The second handler ran unless the budget around it was spent.
    EXPECT_EQ(c.fromScript ? "0" : "1", eval("hits")) << c.name;
    MSG_send("TICK");
    EXPECT_EQ(c.fromScript ? "1" : "2", eval("hits")) << c.name;
    ASSERT_EQ(0, run("Msg.removeHandler(count, 'TICK')")) << c.name;
    ASSERT_EQ(0, entries("TICK")) << c.name;
  }
}

// A loop that reaches a short function through native code spends the
// budget, not the function it reaches: whichever way it reaches it (a
// message with a script handler, `call`, a native function that calls as
// the game does, the shape of an event's luaCall or of ET_NEW calling a
// class's new) and whoever runs the loop (a handler of a per-frame message,
// a function the game calls every frame), the loop is named at its own line
// and dropped at once, and the function it reached stays and keeps working.
TEST_F(MsgBridgeTest, ALoopThatReachesAnotherHandlerIsChargedAndNotTheHandler) {
  ENV_set("SCRIPTS", "scripts");
  // One loop a line, so that each case writes lines of its own.
  const char* const kWays[] = {"Msg.send('INNER')", "call(innocent, {})", "viaGame()"};
  const char* const kDrivers[] = {"handler", "game"};
  std::string text =
      "hits = 0\n"
      "loops = 0\n"
      "function innocent() hits = hits + 1 end\n";
  int line = 3;
  for (int way = 0; way < 3; ++way)
    for (int driver = 0; driver < 2; ++driver)
      text += "function loop" + std::to_string(way) + kDrivers[driver] + "() loops = loops + 1 while 1 do " +
              kWays[way] + " end end\n";
  writeFile(folder_ + "/scripts/blame.lua", text);
  ASSERT_EQ(0, SCRIPT_runFile("$(SCRIPTS)/blame.lua"));
  lua_register(L, "viaGame", [](lua_State*) -> int {
    SCRIPT_callGlobal("innocent", nullptr);
    return 0;
  });
  SCRIPT_lock();
  lua_setcallbudget(L, 200000);
  SCRIPT_unlock();
  MSG_declare("FRAME", nullptr, 0, MSG_IMMEDIATE);
  MSG_declare("INNER", nullptr, 0, MSG_IMMEDIATE);
  ASSERT_EQ(0, run("Msg.addHandler(innocent, 'INNER')"));
  const std::string past = " ran past 200000 units of work"
                           " (instructions, and native calls by their cost) in one call from the game; it is stopped\n";
  for (int way = 0; way < 3; ++way) {
    for (int driver = 0; driver < 2; ++driver) {
      ++line;
      const std::string loop = "loop" + std::to_string(way) + kDrivers[driver];
      const std::string at = "scripts/blame.lua:" + std::to_string(line) + ": ";
      const std::string name = loop + " through " + kWays[way];
      ASSERT_EQ(0, run("hits = 0 loops = 0")) << name;
      const bool handler = driver == 0;
      if (handler) {
        ASSERT_EQ(0, run(("Msg.addHandler(" + loop + ", 'FRAME')").c_str())) << name;
      }
      ::testing::internal::CaptureStderr();
      for (int frame = 0; frame < 2; ++frame) {
        if (handler)
          MSG_send("FRAME");
        else
          SCRIPT_callGlobal(loop.c_str(), nullptr);
      }
      const std::string dropped =
          handler ? "script handler of \"FRAME\": " + at + "it ran past its work budget; it is not called again\n"
                  : "script function \"" + loop + "\": " + at +
                        "it ran past its work budget; it is not called again, the game goes on without it\n";
      EXPECT_EQ(at + "the function " + loop + past + dropped, ::testing::internal::GetCapturedStderr()) << name;
      // One run of the loop for the two frames, the reached function kept.
      EXPECT_EQ("1", eval("loops")) << name;
      if (handler) {
        EXPECT_EQ(0, entries("FRAME")) << name;
      }
      EXPECT_EQ(1, entries("INNER")) << name;
      ASSERT_EQ(0, run("hits = 0")) << name;
      MSG_send("INNER");
      EXPECT_EQ(0, SCRIPT_callGlobal("innocent", nullptr)) << name;
      EXPECT_EQ("2", eval("hits")) << name;
    }
  }
}

// A handler added to a message no one had declared may wait for one declared
// or sent later: only when it goes without having run, the message never
// declared or sent while it was in place, is it named, at the line that
// added it, once. A message a module, a script or a location declared, or
// one sent while the handler waited, names nothing.
TEST_F(MsgBridgeTest, AHandlerOnAMessageNoOneDeclaredOrSentIsNamedWhenItGoes) {
  ENV_set("SCRIPTS", "scripts");
  writeFile(folder_ + "/scripts/watch.lua",
            "function watch() seen = 1 end\n"
            "function addTo(name) Msg.addHandler(watch, name) end\n");
  ASSERT_EQ(0, SCRIPT_runFile("$(SCRIPTS)/watch.lua"));
  const auto named = [](const char* name) {
    return std::string("Msg.addHandler: scripts/watch.lua:2: the message \"") + name +
           "\" was never declared or sent while its handler was in place; the handler never ran\n";
  };
  enum Before { kNothing, kDeclared, kSentByTheGame };
  enum While { kIdle, kScriptDeclares, kGameSends, kScriptSends };
  enum End { kRemoved, kReleased, kStateCloses };
  struct Case {
    const char* name;
    Before before;
    While meanwhile;
    End end;
    bool isNamed;
  } cases[] = {
      {"NEVER_SENT", kNothing, kIdle, kRemoved, true},
      {"SENT_BEFORE_ONLY", kSentByTheGame, kIdle, kRemoved, true},
      {"DECLARED_BEFORE", kDeclared, kIdle, kRemoved, false},
      {"DECLARED_LATER", kNothing, kScriptDeclares, kRemoved, false},
      {"SENT_BY_THE_GAME", kNothing, kGameSends, kRemoved, false},
      {"SENT_BY_A_SCRIPT", kNothing, kScriptSends, kRemoved, false},
      {"RELEASED", kNothing, kIdle, kReleased, true},
      {"STATE_CLOSES", kNothing, kIdle, kStateCloses, true},  // last: the state goes
  };
  for (const Case& c : cases) {
    if (c.before == kDeclared) MSG_declare(c.name, nullptr, 0, MSG_IMMEDIATE);
    if (c.before == kSentByTheGame) MSG_send(c.name);
    ::testing::internal::CaptureStderr();
    // Added twice from one line: said once.
    for (int i = 0; i < 2; ++i) ASSERT_EQ(0, run((std::string("addTo('") + c.name + "')").c_str())) << c.name;
    if (c.meanwhile == kScriptDeclares) {
      ASSERT_EQ(0, run((std::string("Msg.add('") + c.name + "', '', '=iiii')").c_str()));
    }
    if (c.meanwhile == kGameSends) MSG_send(c.name);
    if (c.meanwhile == kScriptSends) {
      ASSERT_EQ(0, run((std::string("Msg.send('") + c.name + "')").c_str()));
    }
    if (c.end == kRemoved) {
      ASSERT_EQ(0, run((std::string("Msg.removeHandler(watch, '") + c.name + "')").c_str()));
    }
    if (c.end == kReleased) SCRIPT_releaseMessageHandlers(c.name);
    if (c.end == kStateCloses) SCRIPT_shutdown();
    EXPECT_EQ(c.isNamed ? named(c.name) : "", ::testing::internal::GetCapturedStderr()) << c.name;
  }
}

// A level may listen ahead: a handler added to a message no one declared
// says nothing while it may still run, however long it waits (a later
// segment declares the message, enters and sends it, or an event's luaCall
// sends it). It is named only once it can no longer run, its message never
// declared or sent while it was in place: removed, its function gone with
// the level's scripts at the level's end, or the game quits; once, with the
// line that added it and a declared name near its message's.
TEST_F(MsgBridgeTest, AHandlerIsNamedOnlyOnceItCanNoLongerRun) {
  ENV_set("SCRIPTS", "scripts");
  writeFile(folder_ + "/scripts/watch.lua",
            "function makeLevel() level = {watch = function() seen = 1 end, other = function() end} end\n"
            "function addTo(name) Msg.addHandler(level.watch, name) end\n"
            "function addAgain(name) Msg.addHandler(level.other, name) end\n"
            "function keep() seen = 1 end function addKept(name) Msg.addHandler(keep, name) end\n"
            "function sendLater(name) Msg.send(name) end\n");
  ASSERT_EQ(0, SCRIPT_runFile("$(SCRIPTS)/watch.lua"));
  MSG_declare("CX00_FRAMESYNC", nullptr, 0, MSG_IMMEDIATE | MSG_QUEUE_FRONT);
  const auto named = [](const char* name, int line, const std::string& near = "") {
    return "Msg.addHandler: scripts/watch.lua:" + std::to_string(line) + ": the message \"" + name +
           "\" was never declared or sent while its handler was in place" +
           (near.empty() ? "" : ", but \"" + near + "\" was declared (one of the two names is likely misspelt)") +
           "; the handler never ran\n";
  };
  enum Meanwhile {
    kIdle,
    kSecondHandler,        // a second handler from another line
    kDeclaredInTheFrame,   // by a script, in the frame of the addition
    kDeclaredLater,        // by a later segment's script (Msg.add)
    kSentByTheGame,        // a later segment's frame message, once it is entered
    kSentByACall,          // a function the game calls (an event's luaCall)
    kSentBefore,           // by the game, before the handler was added only
    kDeclaredAWhile,       // by a module, which undeclares it again; sent then, to no one
    kKept,                 // the handler is a function that outlives the level
  };
  enum End { kRemoved, kLevelEnds, kQuit };
  struct Case {
    const char* name;
    Meanwhile meanwhile;
    End end;
    std::string atTheEnd;
    bool ran;
  } cases[] = {
      {"WESTWATCH", kIdle, kLevelEnds, named("WESTWATCH", 2), false},
      {"CX00_TICK", kSecondHandler, kLevelEnds, named("CX00_TICK", 2) + named("CX00_TICK", 3), false},
      {"EN00_PROBE", kDeclaredLater, kLevelEnds, "", false},
      {"EN00_FRAMESYNC", kSentByTheGame, kLevelEnds, "", true},
      {"SENT_BY_A_CALL", kSentByACall, kLevelEnds, "", true},
      {"DECLARED_IN_THE_FRAME", kDeclaredInTheFrame, kRemoved, "", false},
      {"DECLARED_A_WHILE", kDeclaredAWhile, kLevelEnds, "", false},
      {"SENT_BEFORE", kSentBefore, kRemoved, named("SENT_BEFORE", 2), false},
      {"NEVER_DECLARED", kIdle, kRemoved, named("NEVER_DECLARED", 2), false},
      {"CX00_FRAMESYNK", kIdle, kLevelEnds, named("CX00_FRAMESYNK", 2, "CX00_FRAMESYNC"), false},
      {"KEPT_PAST_THE_LEVEL", kKept, kQuit, named("KEPT_PAST_THE_LEVEL", 4), false},  // last: the state goes
  };
  const float frameTime = SYS_frameTiming.frameTime;
  SYS_frameTiming.frameTime = 1.0f / 30.0f;
  const auto play = [](int frames) {
    for (int frame = 0; frame < frames; ++frame) MSG_send(SYSMSG_FRAMESYNC);
  };
  const auto levelEnds = [this]() {
    ASSERT_EQ(0, run("level = nil"));
    SCRIPT_collectGarbage();
    SCRIPT_nameLostHandlers();
  };
  for (const Case& c : cases) {
    const std::string name = c.name;
    ASSERT_EQ(0, run("makeLevel() seen = nil"));
    if (c.meanwhile == kSentBefore) MSG_send(c.name);
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(0, run(((c.meanwhile == kKept ? "addKept('" : "addTo('") + name + "')").c_str())) << name;
    if (c.meanwhile == kSecondHandler) {
      ASSERT_EQ(0, run(("addAgain('" + name + "')").c_str())) << name;
    }
    if (c.meanwhile == kDeclaredInTheFrame) {
      ASSERT_EQ(0, run(("Msg.add('" + name + "', '', '=iiii')").c_str())) << name;
    }
    // Ten seconds of play, whatever comes meanwhile, say nothing.
    play(60);
    if (c.meanwhile == kDeclaredAWhile) MSG_declare(c.name, nullptr, 0, MSG_IMMEDIATE);
    play(60);
    if (c.meanwhile == kDeclaredLater) {
      ASSERT_EQ(0, run(("Msg.add('" + name + "', '', '=iiii')").c_str())) << name;
    }
    if (c.meanwhile == kSentByTheGame) MSG_send(c.name);
    if (c.meanwhile == kSentByACall) {
      EXPECT_EQ(0, SCRIPT_callGlobal("sendLater", "=s", c.name)) << name;
    }
    if (c.meanwhile == kDeclaredAWhile) {
      MSG_undeclare(c.name);
      MSG_send(c.name);
    }
    play(180);
    EXPECT_EQ("", ::testing::internal::GetCapturedStderr()) << name;
    EXPECT_EQ(c.ran ? "1" : "nil", eval("seen")) << name;
    ::testing::internal::CaptureStderr();
    if (c.end == kRemoved) {
      ASSERT_EQ(0, run(("Msg.removeHandler(level.watch, '" + name + "')").c_str())) << name;
    }
    // The level's end names the handlers that went with it, once.
    for (int i = 0; i < 2; ++i) levelEnds();
    if (c.end == kQuit) {
      // A handler that outlives the level may still run: only the quit
      // names it.
      EXPECT_EQ("", ::testing::internal::GetCapturedStderr()) << name;
      ::testing::internal::CaptureStderr();
      SCRIPT_shutdown();
    }
    EXPECT_EQ(c.atTheEnd, ::testing::internal::GetCapturedStderr()) << name;
    if (c.end != kQuit) {
      // No note is left: the frame's look goes at the next frame.
      play(1);
      EXPECT_EQ(nullptr, MSG_find(SYSMSG_FRAMESYNC)->handlers) << name;
    }
  }
  SYS_frameTiming.frameTime = frameTime;
}

// A handler added to a message no one declared whose name is near a declared
// one is likely a slip: when it goes without having run, its line gives the
// declared name, found the first frame after the handler was added (when
// the segment that declares it is in place) or when it goes. Nothing is said
// at the frames. A message near none, or one whose near name differs by a
// digit (another segment's), is named without one; a message declared
// before it goes names nothing.
TEST_F(MsgBridgeTest, AHandlerOnAMessageNearADeclaredOneIsNamedWithThatNameWhenItGoes) {
  ENV_set("SCRIPTS", "scripts");
  writeFile(folder_ + "/scripts/watch.lua",
            "function watch() seen = 1 end\n"
            "function addTo(name) Msg.addHandler(watch, name) end\n");
  ASSERT_EQ(0, SCRIPT_runFile("$(SCRIPTS)/watch.lua"));
  MSG_declare("CX00_FRAMESYNC", nullptr, 0, MSG_IMMEDIATE);
  // Declared by a script, as a segment's frame message spelt otherwise is.
  ASSERT_EQ(0, run("Msg.add('WAVE_CLEARED', '', '=iiii')"));
  const std::string place = "Msg.addHandler: scripts/watch.lua:2: the message \"";
  const auto named = [&place](const char* name, const char* declared) {
    return place + name + "\" was never declared or sent while its handler was in place" +
           (declared ? std::string(", but \"") + declared + "\" was declared (one of the two names is likely misspelt)"
                     : std::string()) +
           "; the handler never ran\n";
  };
  struct Case {
    const char* name;
    bool declaredBeforeItGoes;
    // A message near it, declared before the first frame and undeclared
    // after it (a segment freed before the handler goes), or declared only
    // after the frames.
    const char* nearFor;
    bool nearDeclaredLate;
    std::string whenRemoved;
  } cases[] = {
      {"CX00_FRAMESYNK", false, nullptr, false, named("CX00_FRAMESYNK", "CX00_FRAMESYNC")},
      {"cx00_framesync", false, nullptr, false, named("cx00_framesync", "CX00_FRAMESYNC")},
      {"WAVE_CLAERED", false, nullptr, false, named("WAVE_CLAERED", "WAVE_CLEARED")},
      {"CX01_FRAMESYNC", false, nullptr, false, named("CX01_FRAMESYNC", nullptr)},
      {"DOOR_OPENED", false, nullptr, false, named("DOOR_OPENED", nullptr)},
      {"CX00_FRAMESYNX", true, nullptr, false, ""},
      {"EN00_FRAMESINC", false, "EN00_FRAMESYNC", false, named("EN00_FRAMESINC", "EN00_FRAMESYNC")},
      {"GATE_OPNED", false, "GATE_OPENED", true, named("GATE_OPNED", "GATE_OPENED")},
  };
  for (const Case& c : cases) {
    if (c.nearFor && !c.nearDeclaredLate) MSG_declare(c.nearFor, nullptr, 0, MSG_IMMEDIATE);
    ::testing::internal::CaptureStderr();
    // Added twice from one line, and two frames: said once.
    for (int i = 0; i < 2; ++i) ASSERT_EQ(0, run((std::string("addTo('") + c.name + "')").c_str())) << c.name;
    for (int frame = 0; frame < 2; ++frame) MSG_send(SYSMSG_FRAMESYNC);
    if (c.nearFor && !c.nearDeclaredLate) MSG_undeclare(c.nearFor);
    if (c.nearFor && c.nearDeclaredLate) MSG_declare(c.nearFor, nullptr, 0, MSG_IMMEDIATE);
    if (c.declaredBeforeItGoes) {
      ASSERT_EQ(0, run((std::string("Msg.add('") + c.name + "', '', '=iiii')").c_str()));
    }
    EXPECT_EQ("", ::testing::internal::GetCapturedStderr()) << c.name;
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(0, run((std::string("Msg.removeHandler(watch, '") + c.name + "')").c_str())) << c.name;
    EXPECT_EQ(c.whenRemoved, ::testing::internal::GetCapturedStderr()) << c.name;
  }
}

// A script's send of a message no one declared and no one handles reaches no
// one: named once at its line. A declared message, or one a handler waits
// on, names nothing.
TEST_F(MsgBridgeTest, ASendNoOneDeclaredOrHandlesIsNamedAtItsLine) {
  ENV_set("SCRIPTS", "scripts");
  writeFile(folder_ + "/scripts/send.lua", "function watch() seen = (seen or 0) + 1 end\n"
                                           "function sendTo(name) Msg.send(name) end\n");
  ASSERT_EQ(0, SCRIPT_runFile("$(SCRIPTS)/send.lua"));
  MSG_declare("DECLARED", nullptr, 0, MSG_IMMEDIATE);
  MSG_addHandler(nativeHandler, "NATIVE_WAITS", 0);
  ASSERT_EQ(0, run("Msg.addHandler(watch, 'SCRIPT_WAITS')"));
  struct Case {
    const char* name;
    std::string written;
  } cases[] = {
      {"BE_locActivat", "Msg.send: scripts/send.lua:2: no one declared the message \"BE_locActivat\" or handles it; "
                        "the send reaches no one\n"},
      {"DECLARED", ""},
      {"NATIVE_WAITS", ""},
      {"SCRIPT_WAITS", ""},
  };
  for (const Case& c : cases) {
    ::testing::internal::CaptureStderr();
    for (int i = 0; i < 2; ++i) ASSERT_EQ(0, run((std::string("sendTo('") + c.name + "')").c_str())) << c.name;
    EXPECT_EQ(c.written, ::testing::internal::GetCapturedStderr()) << c.name;
  }
  EXPECT_EQ(2, g_received.calls);
  EXPECT_EQ("2", eval("seen"));
}

}  // namespace EMBER_TEST_FILE
