// Script vectors and matrices: operators, the library Vector, the global
// functions, field access, reference vectors and matrices, the item pool.
#include <cmath>
#include <cstdio>
#include <string>

#include "script/script_fixture.h"
#include "shell/core/maths.h"

namespace EMBER_TEST_FILE {

using scripttest::ScriptCoreTest;

// The helper here lets a test state a script expression and compare one string, whether the run
// succeeds or fails. The tests share the fixture's script state through `L`, and names assigned in
// a chunk are globals that later `run` and `eval` calls in the same test can read.
class VectorTest : public ScriptCoreTest {
 protected:
  // The value of an expression, or the reported error text.
  std::string value(const std::string& expression) {
    // Old reports are dropped first, so the text returned on failure belongs to this expression.
    reports().clear();
    // A failed run returns before `result` is read, so a value left there by an earlier expression
    // is never mistaken for this one.
    std::string code = "result = " + expression;
    if (run(code.c_str())) return lastReport();
    // Vectors are userdata and need `vtoString` to be comparable; other values, nil included, fall
    // through to the `or` branch unchanged.
    return eval("(type(result) == 'userdata' and vtoString(result)) or result");
  }
};

TEST_F(VectorTest, OperatorAndFunctionTable) {
  // The expected column holds either a printed value or an error text. Misuse shows up in two
  // ways: `2 / vector(1, 1, 1)` raises, while `Vector.add(vector(), 1)` just gives nil. The
  // `-0.000000` in the `matrix_rot` row is deliberate: 1.5707964 as a float lies slightly above
  // pi/2, so its cosine is a tiny negative number. In `matrix(nil, 5).y` the unusable arguments
  // leave the identity row in place.
  static const struct {
    const char* expression;
    const char* expected;
  } kCases[] = {
      {"vector(1, 2)", "[1.000000, 2.000000, 0.000000]"},
      {"vector()", "[0.000000, 0.000000, 0.000000]"},
      {"vector(1, 2, 3) + vector(1, 1, 1)", "[2.000000, 3.000000, 4.000000]"},
      {"vector(1, 2, 3) - vector(1, 1, 1)", "[0.000000, 1.000000, 2.000000]"},
      {"-vector(1, -2, 3)", "[-1.000000, 2.000000, -3.000000]"},
      {"2 * vector(1, 2, 3)", "[2.000000, 4.000000, 6.000000]"},
      {"vector(1, 2, 3) * 2", "[2.000000, 4.000000, 6.000000]"},
      {"vector(1, 2, 3) * vector(2, 3, 4)", "[2.000000, 6.000000, 12.000000]"},
      {"vector(2, 4, 6) / 2", "[1.000000, 2.000000, 3.000000]"},
      {"vector(2, 4, 6) / vector(2, 4, 3)", "[1.000000, 1.000000, 2.000000]"},
      {"2 / vector(1, 1, 1)", "Cannot divide a scalar by a vector"},
      {"Vector.add(vector(1, 2, 3), vector(1, 1, 1))", "[2.000000, 3.000000, 4.000000]"},
      {"Vector.sub(vector(1, 2, 3), vector(1, 1, 1))", "[0.000000, 1.000000, 2.000000]"},
      {"Vector.mult(3, vector(1, 2, 3))", "[3.000000, 6.000000, 9.000000]"},
      {"Vector.add(vector(), 1)", "nil"},
      {"Vector.mult({}, vector())", "nil"},
      {"dot(vector(1, 2, 3), vector(4, 5, 6))", "32"},
      {"dot(vector(1, 2, 3), 4)", "nil"},
      {"cross(vector(1, 0, 0), vector(0, 1, 0))", "[0.000000, 0.000000, 1.000000]"},
      {"length2(vector(1, 2, 2))", "9"},
      {"length(vector(1, 2, 2))", "3"},
      {"norm(vector(3, 0, 4))", "[0.600000, 0.000000, 0.800000]"},
      {"vtoString(vector(0.5, -1, 2))", "[0.500000, -1.000000, 2.000000]"},
      {"vector('a')", "test:1: bad argument #1 to 'vector' (number expected, got string)"},
      {"vprint(vector())", "nil"},
      {"matrix().x", "[1.000000, 0.000000, 0.000000]"},
      {"matrix(vector(1, 2, 3)).pos", "[1.000000, 2.000000, 3.000000]"},
      {"matrix(nil, 5).y", "[0.000000, 1.000000, 0.000000]"},
      {"matrix_rot('z', 1.5707964).x", "[-0.000000, 1.000000, 0.000000]"},
      {"matrix_rot('w', 1)", "Trying to read 'w' field in a Matrix"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.expression);
    // `value` returns a `std::string`, so this compares contents and not pointers. EXPECT lets the
    // remaining rows run after a mismatch.
    EXPECT_EQ(c.expected, value(c.expression));
  }
}

TEST_F(VectorTest, NormReturnsTheLengthToo) {
  // The zero vector is the edge case: it has no direction, and the result must be a zero vector
  // with length 0, not the outcome of a division by zero.
  ASSERT_EQ(0, run("n, l = norm(vector(3, 0, 4)) z, zl = norm(vector())"));
  EXPECT_EQ("5", eval("l"));
  EXPECT_EQ("[0.000000, 0.000000, 0.000000]", eval("vtoString(z)"));
  EXPECT_EQ("0", eval("zl"));
}

TEST_F(VectorTest, RotateUsesTheMatrixMaths) {
  const float angle = 0.7f;
  MTX identity, turn;
  MTX_identity(&identity);
  VEC3 axis = {0, 1, 0}, v = {1, 0, 0}, expected;
  // The expected result comes from the engine's own matrix functions, so the test pins agreement
  // with them and not a particular turning direction.
  MTX_rotateAxis(&turn, &identity, &axis, angle);
  MTX_transformVector(&v, &turn, &expected);
  ASSERT_EQ(0, run("r = rotate(vector(1, 0, 0), vector(0, 1, 0), 0.7)"));
  SCRIPT_lock();
  lua_getglobal(L, "r");
  float* r = script_toVector(L, -1);
  ASSERT_NE(nullptr, r);
  EXPECT_FLOAT_EQ(expected.x, r[0]);
  EXPECT_FLOAT_EQ(expected.y, r[1]);
  EXPECT_FLOAT_EQ(expected.z, r[2]);
  // The turned z component has magnitude sin(0.7), about 0.644, and `fabs` accepts either sign.
  EXPECT_GT(std::fabs(r[2]), 0.5f);  // turned, not a copy
  lua_pop(L, 1);
  SCRIPT_unlock();
}

TEST_F(VectorTest, CopiesAreIndependentAndAddIntoAThirdVector) {
  // `vector(a)` must copy the components; if `b` shared storage with `a`, `a.x` would read 9.
  ASSERT_EQ(0, run("a = vector(1, 2, 3) b = vector(a) b.x = 9"));
  EXPECT_EQ("1", eval("a.x"));
  // With a vector as third argument the sum is written into it and nothing is returned, hence the
  // nil in `r`.
  ASSERT_EQ(0, run("c = vector() r = Vector.add(a, vector(1, 1, 1), c)"));
  EXPECT_EQ("nil", eval("r"));
  EXPECT_EQ("[2.000000, 3.000000, 4.000000]", eval("vtoString(c)"));
  // `c` still holds 2, 3, 4 here, so getting 2, 4, 6 shows that the target is overwritten and not
  // accumulated into.
  ASSERT_EQ(0, run("r = Vector.mult(a, 2, c)"));
  EXPECT_EQ("nil", eval("r"));
  EXPECT_EQ("[2.000000, 4.000000, 6.000000]", eval("vtoString(c)"));
  // The operator's third argument is the event name: a new vector results.
  ASSERT_EQ(0, run("d = a + a"));
  EXPECT_EQ("[2.000000, 4.000000, 6.000000]", eval("vtoString(d)"));
}

TEST_F(VectorTest, FieldErrors) {
  static const struct {
    const char* code;
    const char* error;
  } kCases[] = {
      {"x = v.w", "Trying to read 'w' field in a vector"},
      {"v.x = 'abc'", "Invalid rhs: number expected"},
      {"v.w = 1", "Trying to write 'w' field in a vector"},
      {"x = v[{}]", "Invalid operand"},
      {"v[{}] = 1", "Invalid index"},
      {"x = v.xy", "Trying to read 'xy' field in a vector"},
  };
  // All the failing chunks act on this one global vector, which lets the end of the test check
  // that none of them changed it.
  ASSERT_EQ(0, run("v = vector(1, 2, 3)"));
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(LUA_ERRRUN, run(c.code));
    EXPECT_EQ(c.error, lastReport());
  }
  // A numeric string is converted on assignment, unlike 'abc' above. x is still 1, so the rejected
  // writes left no trace.
  ASSERT_EQ(0, run("v.z = '7' v.y = 5"));
  EXPECT_EQ("[1.000000, 5.000000, 7.000000]", eval("vtoString(v)"));
}

TEST_F(VectorTest, ReferenceMatrixWritesThrough) {
  MTX byRef, byValue;
  MTX_translation(1, 2, 3, &byRef);
  MTX_translation(1, 2, 3, &byValue);
  SCRIPT_lock();
  // The reference aliases `byRef` itself, so that local has to outlive every script use of `ref`;
  // `copy` gets its own storage.
  SCRIPT_pushMatrixRef(L, &byRef);
  lua_setglobal(L, "ref");
  SCRIPT_pushMatrix(L, &byValue);
  lua_setglobal(L, "copy");
  SCRIPT_unlock();
  EXPECT_EQ("2", eval("ref.pos.y"));
  // Fields x, y, z and pos map to matrix rows 0 to 3, so `ref.pos.x` is `m[3][0]` and `ref.z.z` is
  // `m[2][2]`. The row taken from a reference must itself be a reference, or these writes would be
  // lost.
  ASSERT_EQ(0, run("ref.pos.x = 5 ref.z.z = 4 copy.pos.x = 5"));
  EXPECT_EQ(5.0f, byRef.m[3][0]);
  EXPECT_EQ(4.0f, byRef.m[2][2]);
  EXPECT_EQ(1.0f, byValue.m[3][0]);
  // The engine's change shows through the reference.
  byRef.m[0][1] = 8;
  EXPECT_EQ("8", eval("ref.x.y"));
}

TEST_F(VectorTest, InvalidatedReferencesRaiseInsteadOfReading) {
  float engine[6] = {1, 2, 3, 4, 5, 6};
  MTX m;
  MTX_identity(&m);
  SCRIPT_lock();
  // The two references cover adjacent halves of one array, which checks that invalidation stops
  // exactly at the range's edge.
  SCRIPT_pushVectorRef(L, engine + 3);
  lua_setglobal(L, "r");
  SCRIPT_pushVectorRef(L, engine);
  lua_setglobal(L, "other");
  SCRIPT_pushMatrixRef(L, &m);
  lua_setglobal(L, "mr");
  SCRIPT_unlock();
  EXPECT_EQ("4", eval("r.x"));
  // The size is in bytes: 3 * sizeof(float) covers elements 3 to 5 and leaves `other`, on elements
  // 0 to 2, usable.
  SCRIPT_invalidateRefs(engine + 3, 3 * sizeof(float));
  SCRIPT_invalidateRefs(&m, sizeof m);
  // Reading, writing, arithmetic, a library function, copying and a matrix row each have to notice
  // the dead reference. The memory is in fact still alive here, so the error can come only from
  // the invalidation.
  static const char* const kUses[] = {"x = r.x", "r.y = 1", "x = r + r", "x = vtoString(r)", "x = vector(r)",
                                      "x = mr.pos.x"};
  for (const char* code : kUses) {
    SCOPED_TRACE(code);
    EXPECT_EQ(LUA_ERRRUN, run(code));
    EXPECT_EQ("Vector used after the memory it refers to was freed", lastReport());
  }
  EXPECT_EQ("1", eval("other.x"));  // outside the range: untouched
  SCRIPT_lock();
  float out[3];
  ScriptRef ref = SCRIPT_refGlobal("mr", 1);
  // From C++ the same dead matrix is reported by a 0 return instead of a raised error.
  EXPECT_EQ(0, SCRIPT_getVectorField(L, ref, "pos", out));
  lua_unref(L, ref);
  SCRIPT_unlock();
}

TEST_F(VectorTest, PoolItemsReturnAfterACollection) {
  // Collecting first keeps garbage from earlier work out of the baseline; otherwise the later
  // collection could bring the count below `before`.
  SCRIPT_collectGarbage();
  int before = script_vectorsInUse();
  ASSERT_EQ(0, run("for i = 1, 100 do local v = vector(i) end"));
  // Unreachable vectors keep their pool items until a collection, so this count relies on none
  // running during the loop.
  EXPECT_GE(script_vectorsInUse(), before + 100);
  SCRIPT_collectGarbage();
  EXPECT_EQ(before, script_vectorsInUse());
  // A held vector stays.
  ASSERT_EQ(0, run("held = vector(1)"));
  SCRIPT_collectGarbage();
  EXPECT_EQ(before + 1, script_vectorsInUse());
}

TEST_F(VectorTest, GetVectorField) {
  ASSERT_EQ(0, run("obj = {at = vector(1, 2, 3), n = 4}"));
  SCRIPT_lock();
  ScriptRef obj = SCRIPT_refGlobal("obj", 1);
  // The stack height is compared at the end, so successful and failed lookups alike must leave the
  // stack balanced.
  int top = lua_gettop(L);
  float out[3] = {0, 0, 0};
  EXPECT_EQ(1, SCRIPT_getVectorField(L, obj, "at", out));
  EXPECT_EQ(3.0f, out[2]);
  // A field of the wrong type and an absent field give the same 0 result.
  EXPECT_EQ(0, SCRIPT_getVectorField(L, obj, "n", out));
  EXPECT_EQ(0, SCRIPT_getVectorField(L, obj, "missing", out));
  lua_unref(L, obj);
  // Once released, the reference no longer leads to the table, so even the field that was found
  // before fails.
  EXPECT_EQ(0, SCRIPT_getVectorField(L, obj, "at", out));
  EXPECT_EQ(top, lua_gettop(L));
  SCRIPT_unlock();
}

TEST_F(VectorTest, MatrixArgumentReadsRowsAndColumnThree) {
  // The position comes first and the x row second; the omitted rows keep their identity values,
  // which is why `m[2][2]` is 1 below.
  ASSERT_EQ(0, run("m = matrix(vector(7, 8, 9), vector(1, 2, 3))"));
  SCRIPT_lock();
  lua_getglobal(L, "m");
  MTX out;
  // A null return means the argument was accepted; otherwise `out` could not be relied on below.
  EXPECT_EQ(nullptr, SCRIPT_readArg(&out, L, 'M', -1));
  lua_pop(L, 1);
  SCRIPT_unlock();
  EXPECT_EQ(1.0f, out.m[0][0]);
  EXPECT_EQ(3.0f, out.m[0][2]);
  // Script rows have three components, so the fourth column is filled in: 0 for the x row and 1
  // for the position row.
  EXPECT_EQ(0.0f, out.m[0][3]);
  EXPECT_EQ(1.0f, out.m[2][2]);
  EXPECT_EQ(7.0f, out.m[3][0]);
  EXPECT_EQ(1.0f, out.m[3][3]);
}

}  // namespace EMBER_TEST_FILE
