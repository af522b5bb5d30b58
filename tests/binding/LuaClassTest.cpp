/*
 * Registers two small C++ classes with a Lua state and drives them from script chunks, comparing
 * the result or error text with what is expected. The fixture's SetUp builds both bindings and
 * records the stack height, and TearDown checks that the test left it unchanged. Between them the
 * tests cover overload choice, argument conversion, properties, inheritance, exceptions and the
 * lifetime of objects shared by both sides. Most checks go through Eval, which turns values and
 * errors alike into strings.
 */
#include "binding/LuaClass.h"

#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "support/LuaEval.h"

namespace {

using binding::LuaClass;
using binding::LuaState;

// A plain class with overloads, optional arguments and properties, the shapes the client's classes use.
class Calc {
public:
    int mTotal = 0;
    std::string mLabel = "calc";

    // Returns the running total and not the sum of its arguments, so the result of a second call
    // depends on the first.
    int Add(int a, int b) { return mTotal += a + b; }
    int AddOne(int a) { return mTotal += a; }
    // The "#" stands in when the script passes nil or leaves the argument out.
    std::string Describe(std::optional<std::string> prefix) const { return prefix.value_or("#") + mLabel; }
    int GetTotal() const { return mTotal; }
    void SetTotal(int v) { mTotal = v; }
    const std::string& GetLabel() const { return mLabel; }
    void Fail() { throw std::runtime_error("calc failed on purpose"); }

    // Shared by all tests in the process, so a test that reads it has to set it first.
    static int sCounter;
    static int Twice(int v) { return 2 * v; }
    static std::string Join(std::string a, std::string b) { return a + b; }
    static std::string JoinThree(std::string a, std::string b, std::string c) { return a + b + c; }
};
int Calc::sCounter = 0;

int GetCounter() { return Calc::sCounter; }
void SetCounter(int v) { Calc::sCounter = v; }

// The two factories form one overloaded New, told apart by argument count. They return shared
// pointers, so script and C++ can own an object together.
std::shared_ptr<Calc> NewCalc() { return std::make_shared<Calc>(); }
std::shared_ptr<Calc> NewCalcWithTotal(int total) {
    auto c = std::make_shared<Calc>();
    c->mTotal = total;
    return c;
}

class Derived : public Calc {
public:
    int Triple(int v) { return 3 * v; }
};
std::shared_ptr<Derived> NewDerived() { return std::make_shared<Derived>(); }

class LuaClassTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Both forms of Add share one script name, as do both forms of Join; the call's arguments
        // decide which one runs.
        LuaClass<Calc>(state, "Vaskor.Test.Calc")
            .New<&NewCalc, &NewCalcWithTotal>()
            .Overloads<&Calc::Add, &Calc::AddOne>("Add")
            .Method<&Calc::Describe>("Describe")
            .Method<&Calc::Fail>("Fail")
            .Property<&Calc::GetTotal, &Calc::SetTotal>("total")
            .ReadOnly<&Calc::GetLabel>("label")
            .Static<&Calc::Twice>("Twice")
            .Static<&Calc::Join, &Calc::JoinThree>("Join")
            .StaticProperty<&GetCounter, &SetCounter>("counter")
            .Constant("Answer", 42);
        // The dotted name becomes nested tables, here several levels deep. Calc is registered
        // first and then named as the base, which makes its methods and properties reachable from
        // Derived.
        LuaClass<Derived>(state, "Vaskor.Utility.CycleScrollRect.Derived")
            .Base<Calc>()
            .New<&NewDerived>()
            .Method<&Derived::Triple>("Triple");
        // Taken after registration, so TearDown measures only what the test itself leaves behind.
        top = lua_gettop(state.L());
    }
    void TearDown() override { EXPECT_EQ(lua_gettop(state.L()), top) << "the Lua stack is unbalanced"; }

    // Runs a chunk and returns its first result as a string ("" for nil), or the error text.
    std::string Eval(const std::string& chunk) { return testing_support::RunToString(state.L(), chunk); }

    LuaState state;
    int top = 0;
};

TEST_F(LuaClassTest, OverloadsArePickedByCountAndTypes) {
    struct Case {
        const char* chunk;
        const char* expected;
    } cases[] = {
        {"local c = Vaskor.Test.Calc.New(); c:Add(2, 3); return c.total", "5"},
        {"local c = Vaskor.Test.Calc.New(); c:Add(7); return c.total", "7"},
        {"return Vaskor.Test.Calc.New(10):Add(1, 1)", "12"},
        {"return Vaskor.Test.Calc.Join('a', 'b')", "ab"},
        {"return Vaskor.Test.Calc.Join('a', 'b', 'c')", "abc"},
        {"return Vaskor.Test.Calc.Twice(21)", "42"},
        {"return Vaskor.Test.Calc.Twice('21')", "42"}, // numeric strings convert, as in the Lua libraries
        {"return Vaskor.Test.Calc.Twice(-2^30)", "-2147483648"},
        {"return Vaskor.Test.Calc.New():Describe()", "#calc"},
        {"return Vaskor.Test.Calc.New():Describe('>')", ">calc"},
        {"return Vaskor.Test.Calc.New():Describe(nil)", "#calc"},
    };
    // Twice(-2^30) gives exactly -2^31, the smallest int, so the edge of the range is reached
    // without overflow. Passing nil to Describe counts the same as passing nothing.
    for (const auto& c : cases) EXPECT_EQ(Eval(c.chunk), c.expected) << c.chunk;
}

TEST_F(LuaClassTest, CallsThatFitNoFormFailWithTheFullName) {
    // The misfits are wrong counts, wrong types, a missing self and numbers no int can hold: 2^31
    // is one past the largest. Describe(5) fails because a number is not taken for a string,
    // although Twice('21') above shows that numeric strings do become numbers. New has its own
    // wording, "ctor method".
    struct Case {
        const char* chunk;
        const char* expected;
    } cases[] = {
        {"Vaskor.Test.Calc.New():Add()", "invalid arguments to method: Vaskor.Test.Calc.Add"},
        {"Vaskor.Test.Calc.New():Add(1, 2, 3)", "invalid arguments to method: Vaskor.Test.Calc.Add"},
        {"Vaskor.Test.Calc.New():Add('x')", "invalid arguments to method: Vaskor.Test.Calc.Add"},
        {"Vaskor.Test.Calc.Add(1, 2)", "invalid arguments to method: Vaskor.Test.Calc.Add"}, // no self
        {"Vaskor.Test.Calc.Join('a')", "invalid arguments to method: Vaskor.Test.Calc.Join"},
        {"Vaskor.Test.Calc.New():Describe(5)", "invalid arguments to method: Vaskor.Test.Calc.Describe"},
        {"Vaskor.Test.Calc.Twice(1e20)", "invalid arguments to method: Vaskor.Test.Calc.Twice"}, // no int holds it
        {"Vaskor.Test.Calc.Twice(0/0)", "invalid arguments to method: Vaskor.Test.Calc.Twice"},
        {"Vaskor.Test.Calc.Twice(2^31)", "invalid arguments to method: Vaskor.Test.Calc.Twice"},
        {"Vaskor.Test.Calc.New('ten')", "invalid arguments to ctor method: Vaskor.Test.Calc.New"},
        {"Vaskor.Utility.CycleScrollRect.Derived.New(1)",
         "invalid arguments to ctor method: Vaskor.Utility.CycleScrollRect.Derived.New"},
    };
    for (const auto& c : cases) {
        std::string result = Eval(c.chunk);
        // Only part of the text is compared, because the error may carry a position or more detail
        // around it.
        EXPECT_NE(result.find(c.expected), std::string::npos) << c.chunk << " -> " << result;
    }
}

TEST_F(LuaClassTest, PropertiesReadWriteAndReadOnly) {
    EXPECT_EQ(Eval("local c = Vaskor.Test.Calc.New(); c.total = 9; return c.total + 1"), "10");
    EXPECT_EQ(Eval("return Vaskor.Test.Calc.New().label"), "calc");
    EXPECT_NE(Eval("Vaskor.Test.Calc.New().label = 'x'").find("Vaskor.Test.Calc.label is read-only"),
              std::string::npos);
    // Unknown names are treated unevenly: writing one raises, while reading one, as on the next
    // line, gives nil.
    EXPECT_NE(Eval("Vaskor.Test.Calc.New().nosuch = 1").find("cannot set field 'nosuch'"), std::string::npos);
    EXPECT_EQ(Eval("return tostring(Vaskor.Test.Calc.New().nosuch)"), "nil");

    // The static outlives each test's Lua state, so it is reset before the script writes to it.
    Calc::sCounter = 0;
    EXPECT_EQ(Eval("Vaskor.Test.Calc.counter = 5; return Vaskor.Test.Calc.counter"), "5");
    EXPECT_EQ(Calc::sCounter, 5);
    EXPECT_EQ(Eval("return Vaskor.Test.Calc.Answer"), "42");
    EXPECT_NE(Eval("Vaskor.Test.Calc.Answer = 1").find("Vaskor.Test.Calc.Answer is read-only"), std::string::npos);
    // The refused assignment must not have put a plain field over the constant.
    EXPECT_EQ(Eval("return Vaskor.Test.Calc.Answer"), "42");
    // A wrong type in an assignment is reported against the property's full name, not as bad
    // arguments to a method.
    EXPECT_NE(Eval("Vaskor.Test.Calc.New().total = 'x'").find("invalid value for property Vaskor.Test.Calc.total"),
              std::string::npos);
}

TEST_F(LuaClassTest, NestedTablesAndInheritance) {
    EXPECT_EQ(Eval("return tostring(Derived)"), "nil") << "nested classes are not globals";
    // Add and total come from the base: the total is 1 + 2 = 3, and Triple makes it 9.
    EXPECT_EQ(Eval("local d = Vaskor.Utility.CycleScrollRect.Derived.New(); d:Add(1, 2); return d:Triple(d.total)"),
              "9");
    // A derived handle fits where the base is expected, not the other way round.
    EXPECT_EQ(Eval("return Vaskor.Test.Calc.Add(Vaskor.Utility.CycleScrollRect.Derived.New(), 1, 1)"), "2");
    // A Calc lacks what Triple may rely on, so the handle is refused as self before the method
    // runs.
    EXPECT_NE(Eval("return Vaskor.Utility.CycleScrollRect.Derived.Triple(Vaskor.Test.Calc.New(), 1)")
                  .find("invalid arguments to method"),
              std::string::npos);
}

TEST_F(LuaClassTest, ToStringAndEquality) {
    EXPECT_EQ(Eval("return tostring(Vaskor.Test.Calc.New())"), "Vaskor.Test.Calc");
    // Both objects hold equal values, so equality goes by identity.
    EXPECT_EQ(Eval("local a, b = Vaskor.Test.Calc.New(), Vaskor.Test.Calc.New(); return a == b"), "false");
    // Using the handle as a table key works because the same value is looked up again.
    EXPECT_EQ(Eval("local a = Vaskor.Test.Calc.New(); local t = {[a] = 1}; return t[a] == 1 and a == a"), "true");
}

TEST_F(LuaClassTest, CxxExceptionsBecomeScriptErrorsAndTheStateGoesOn) {
    std::string result = Eval("Vaskor.Test.Calc.New():Fail()");
    EXPECT_NE(result.find("calc failed on purpose"), std::string::npos) << result;
    // A plain call afterwards shows that the exception did not leave the state unusable.
    EXPECT_EQ(Eval("return Vaskor.Test.Calc.Twice(2)"), "4");
    // The first object only supplies the method; the second is passed as self. pcall catches the
    // converted exception like any other Lua error.
    EXPECT_EQ(Eval("local ok, err = pcall(Vaskor.Test.Calc.New().Fail, Vaskor.Test.Calc.New()); return tostring(ok)"),
              "false");
}

TEST_F(LuaClassTest, SharedObjectsKeepOneHandleAndLiveWhileEitherSideHoldsThem) {
    auto calc = std::make_shared<Calc>();
    // The weak pointer watches the object without keeping it alive.
    std::weak_ptr<Calc> weak = calc;
    binding::LuaType<std::shared_ptr<Calc>>::Push(state.L(), calc);
    binding::LuaType<std::shared_ptr<Calc>>::Push(state.L(), calc);
    // The raw comparison skips any __eq metamethod, so it passes only when both pushes gave the
    // very same handle.
    EXPECT_TRUE(lua_rawequal(state.L(), -1, -2)) << "the same object must push the same handle";
    // Setting the global pops one of the two copies and the next line pops the other, which leaves
    // the global as the script's only reference.
    lua_setglobal(state.L(), "held");
    lua_pop(state.L(), 1);
    calc.reset();
    state.Collect();
    ASSERT_FALSE(weak.expired()) << "the script still holds it";
    EXPECT_EQ(Eval("held:Add(1, 1); return held.total"), "2");
    EXPECT_EQ(Eval("held = nil"), "nil");
    // Nothing in the script refers to the handle any more, so collecting it gives up the last
    // shared reference and the object dies.
    state.Collect();
    EXPECT_TRUE(weak.expired());
}

} // namespace
