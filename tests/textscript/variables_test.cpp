/*
 * Pins down the engine's variable table: how names hash, in what order a walk visits entries, how
 * number-like and unknown names are read, and how snapshots and the pool behave. The tests share
 * the state behind Engine(), so a test that fills the table afresh calls ResetEngineStateForTest()
 * first. Names() turns a walk into a list of stored spellings that can be compared with an
 * expected order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_test_support.hpp"
#include "textscript/variables.hpp"

namespace TextScript {
namespace {

class Variables : public tstest::EngineTest {
protected:
    std::vector<std::string> Names(const VariableTable& t) {
        std::vector<std::string> out;
        ForEachVariable(t, [&](const Variable& v) { out.push_back(v.name); });
        return out;
    }
};

TEST_F(Variables, HashFacts) {
    EXPECT_EQ(NameHash(""), 0u);
    EXPECT_EQ(NameHash("A"), 0x9F49F478u);
    // "AC" and "BA" share one hash, which gives the insertion order test its colliding pair.
    EXPECT_EQ(NameHash("AC"), 0x02468A59u);
    EXPECT_EQ(NameHash("BA"), 0x02468A59u);
    EXPECT_EQ(NameHash("A010"), 0x0369CE37u);
    EXPECT_EQ(NameHash("TURN"), 0x2C5F8FD7u);
    EXPECT_EQ(NameHash("B010"), 0x950C81F6u);
    EXPECT_EQ(NameHash("FLAG_X"), 0xB3C4CB42u);
    // Bytes count unsigned.
    EXPECT_EQ(NameHash("\x82"), 0x82u * 0x12345678u);
}

TEST_F(Variables, EqualHashesKeepInsertionOrderAndWalkOrderIsByHash) {
    for (auto order : {std::vector<std::string>{"AC", "ba"}, std::vector<std::string>{"BA", "ac"}}) {
        ResetEngineStateForTest();
        SetVariable(order[0], 1);
        SetVariable(order[1], 2);
        EXPECT_EQ(Names(Engine().variables), order);
        // The value must follow the name, not the position: a lookup by hash alone would return
        // the first entry of the pair for both names.
        EXPECT_EQ(ValueOf("ac", -1), order[0] == "AC" ? 1 : 2);
        EXPECT_EQ(ValueOf("BA", -1), order[0] == "AC" ? 2 : 1);
    }
    ResetEngineStateForTest();
    // Inserted out of hash order. The walk goes by unsigned hash: 0x0369CE37, 0x2C5F8FD7,
    // 0x950C81F6, 0xB3C4CB42; a signed comparison would put B010 first.
    for (const char* n : {"flag_x", "Turn", "B010", "A010"})
        SetVariable(n, 0);
    EXPECT_EQ(Names(Engine().variables), (std::vector<std::string>{"A010", "Turn", "B010", "flag_x"}));
}

TEST_F(Variables, SpellingValueOfAndDeclare) {
    SetVariable("Flag", 3);
    EXPECT_EQ(ValueOf("FLAG", 0), 3);
    SetVariable("FLAG", 4);
    // Lookup ignores case, and the entry keeps the spelling it was created with.
    EXPECT_EQ(FindVariable(NumberVariable, "flag")->name, "Flag");
    EXPECT_EQ(FindVariable(StringVariable, "flag"), nullptr);
    EXPECT_EQ(ValueOf("12", 7), 12);
    SetVariable("12", 99); // PST may create it; its value is never read
    EXPECT_EQ(ValueOf("12", 7), 12);
    EXPECT_EQ(ValueOf("NOSUCH", 7), 7);
    EXPECT_EQ(ValueOf("4294967297", 0), 1); // wraps modulo 2^32
    // Declaring a name that exists, in either case, must leave its value alone.
    DeclareVariable("X", 0);
    SetVariable("X", 5);
    DeclareVariable("x", 0);
    EXPECT_EQ(ValueOf("X", 0), 5);
    DeclareVariable("9lives", 0);
    EXPECT_EQ(FindVariable(NumberVariable, "9lives"), nullptr);
}

TEST_F(Variables, EmptyNameIsRefused) {
    EXPECT_EQ(SetVariable("", 1), nullptr);
    DeclareVariable("", 0);
    EXPECT_TRUE(Engine().variables.entries.empty());
    EXPECT_EQ(ValueOf("", 6), 6);
}

TEST_F(Variables, SnapshotIsAnIndependentCopy) {
    SetVariable("A", 1);
    SetVariable("B", 2);
    auto* s = new Variable;
    s->type = StringVariable;
    s->name = "S";
    s->hash = NameHash("S");
    s->text = "text";
    Engine().variables.entries.insert({s->hash, s});
    SnapshotVariables();
    SetVariable("A", 10);
    SetVariable("C", 3);
    // A, B and S; C was set after the snapshot was taken, and A still reads 1 there although the
    // table now holds 10.
    ASSERT_EQ(Engine().snapshot.entries.size(), 3u);
    std::vector<std::string> seen;
    ForEachVariable(Engine().snapshot, [&](const Variable& v) {
        seen.push_back(v.name + "=" + (v.type == StringVariable ? v.text : std::to_string(v.value)));
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"A=1", "B=2", "S=text"}));
    // A second snapshot replaces the first: appending would give 3 + 4 = 7 entries.
    SnapshotVariables();
    EXPECT_EQ(Engine().snapshot.entries.size(), 4u);
    ClearSnapshot();
    EXPECT_TRUE(Engine().snapshot.entries.empty());
}

TEST_F(Variables, PoolComesBackToZero) {
    for (int i = 0; i < 5000; ++i)
        SetVariable("V" + std::to_string(i), i);
    SnapshotVariables();
    EXPECT_GE(Engine().variablePool.GetStats().chunks, 2u);
    ResetEngineStateForTest();
    // After a reset no slot is in use and one chunk is kept.
    auto stats = Engine().variablePool.GetStats();
    EXPECT_EQ(stats.used, 0u);
    EXPECT_EQ(stats.chunks, 1u);
}

} // namespace
} // namespace TextScript
