/*
 * Compiles small scripts into a TraceScript, runs them from a page and checks which commands ran,
 * by index, along with variables, debug lines and errors. The variables, the seen script names,
 * the snapshot and the replay mode live in the engine-wide state, not in the script, so they carry
 * over from one script to the next until ResetEngineStateForTest. The trace and the start and end
 * counters belong to the TraceScript and add up over its runs, so tests that run a script twice
 * clear what they compare.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_test_support.hpp"
#include "shell/misc.hpp"
#include "textscript/variables.hpp"

namespace TextScript {
namespace {

using tstest::Cp;
using tstest::CompileText;
using tstest::Ranges;
using tstest::TraceScript;

class Runner : public tstest::EngineTest {
protected:
    // The fixture table and script, compiled into s.
    void LoadFixture(TraceScript& s, std::string text = tstest::ReadData("fixture_start.txt"),
                     bool withTable = true) {
        // Without the table the script still compiles; the run fails later, when a command needs a
        // label from it.
        if (withTable) {
            std::string iv = tstest::ReadData("fixture_iv.txt");
            s.LoadBranchTable(iv.data(), iv.size(), "iv.txt");
        }
        auto r = CompileText(s, text, "_start.txt");
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(r.ok) << r.error.message;
    }

    // Lines count from 1, and those up to n must end in CR LF. For "a\r\nb\r\n" and n = 2, pos is
    // 3 and the three bytes "b\r\n" go.
    std::string RemoveLine(std::string text, int n) {
        size_t pos = 0;
        for (int i = 1; i < n; ++i)
            pos = text.find("\r\n", pos) + 2;
        return text.erase(pos, text.find("\r\n", pos) + 2 - pos);
    }

    // Keeps the CR LF of the line, so the lines after it keep their numbers.
    std::string ReplaceLine(std::string text, int n, const std::string& with) {
        size_t pos = 0;
        for (int i = 1; i < n; ++i)
            pos = text.find("\r\n", pos) + 2;
        return text.replace(pos, text.find("\r\n", pos) - pos, with);
    }

    // Runs and expects an ExceptionHandle with this line and debug line.
    void ExpectRuntimeError(TraceScript& s, int page, int line, const std::string& debugLine) {
        // The debug lines are compared as a whole, so output from compiling or an earlier run has
        // to go first.
        ClearDebugLines();
        try {
            s.Run(page);
            ADD_FAILURE() << "no error";
        } catch (const ExceptionHandle& e) {
            EXPECT_EQ(e.line, line);
            EXPECT_EQ(e.type, ErrorExit);
            EXPECT_EQ(std::string(e.source), s.FileName());
            EXPECT_EQ(DebugLines(), std::vector<std::string>{debugLine});
        }
        // A runtime error leaves Run without OnEnd. The script must come in with ends at 0.
        EXPECT_EQ(s.ends, 0);
    }

    // Keeps the order in which the table is walked, so comparisons check order as well as values.
    std::vector<std::pair<std::string, int>> Walk(const VariableTable& t) {
        std::vector<std::pair<std::string, int>> out;
        ForEachVariable(t, [&](const Variable& v) { out.emplace_back(v.name, v.value); });
        return out;
    }
};

TEST_F(Runner, FixtureGoldenRun) {
    TraceScript s;
    LoadFixture(s);
    // The fixture contains a random jump; a rewound sequence makes the path repeatable.
    ResetRandom();
    EXPECT_EQ(s.Run(-1), 0);
    // The gaps between the ranges are commands that jumps pass over.
    EXPECT_EQ(s.trace, Ranges({{0, 22}, {24, 42}, {44, 48}, {58, 60}, {62, 65}}));
    EXPECT_EQ(s.starts, 1);
    EXPECT_EQ(s.ends, 1);
    EXPECT_EQ(Engine().currentPage, 0);
    EXPECT_EQ(Walk(Engine().variables),
              (std::vector<std::pair<std::string, int>>{{"A010", 0}, {"TURN", 1}, {"B010", 0}, {"FLAG_X", 0}}));
    EXPECT_TRUE(Engine().snapshot.entries.empty());
    EXPECT_EQ(Engine().seenScriptNames.Contains("_START"), 1);
}

TEST_F(Runner, ResumeByPage) {
    TraceScript s;
    LoadFixture(s);
    // Page 5 starts after break #24 and loops for ever through IVG key 0.
    s.stepBudget = 500;
    EXPECT_EQ(s.Run(5), 0);
    EXPECT_TRUE(s.budgetSpent);
    ASSERT_FALSE(s.trace.empty());
    EXPECT_EQ(s.trace.front(), 25);
    EXPECT_EQ(Engine().currentPage, 5);

    // The trace would otherwise still hold the page 5 commands, and the budget is used up.
    s.trace.clear();
    s.stepBudget = 500;
    EXPECT_EQ(s.Run(9), 0);
    EXPECT_EQ(s.trace, Ranges({{63, 65}}));
    EXPECT_EQ(Engine().currentPage, 9);

    // The run before raised ends, and ExpectRuntimeError requires 0.
    s.ends = 0;
    ExpectRuntimeError(s, 10, 10, Cp(u8"_start.txt(10): Runtime Error: 再開できるページが見つかりません\n"));

    // Page 0 is the text before the first break: it runs as -1 does.
    for (int page : {0, -1}) {
        // Variables left by the previous run could steer the conditional jumps, so each page
        // starts from a fresh state.
        ResetEngineStateForTest();
        TraceScript t;
        LoadFixture(t);
        EXPECT_EQ(t.Run(page), 0);
        EXPECT_EQ(t.trace, Ranges({{0, 22}, {24, 42}, {44, 48}, {58, 60}, {62, 65}})) << page;
    }
}

TEST_F(Runner, EmptyScriptRunsItsReturnOnly) {
    TraceScript s;
    ASSERT_TRUE(CompileText(s, "").ok);
    EXPECT_EQ(s.Run(-1), 0);
    // Compiling appends a return of its own, so even an empty text has command 0.
    EXPECT_EQ(s.trace, std::vector<int>{0});
    EXPECT_EQ(s.starts, 1);
    EXPECT_EQ(s.ends, 1);
}

TEST_F(Runner, FixtureRuntimeErrors) {
    std::string text = tstest::ReadData("fixture_start.txt");
    {
        TraceScript s;
        LoadFixture(s, ReplaceLine(text, 66, ".LAB FINAL2"));
        ExpectRuntimeError(s, -1, 64, Cp(u8"_start.txt(64): Runtime Error: ラベルが見つかりません。[FINAL]\n"));
    }
    {
        ResetEngineStateForTest();
        TraceScript s;
        // Removes one of the three RJP lines, leaving a group of two.
        LoadFixture(s, RemoveLine(text, 53));
        ExpectRuntimeError(s, -1, 52,
                           Cp(u8"_start.txt(52): Runtime Error: RJP: ジャンプ先を３つ指定してください。\n"));
    }
    {
        ResetEngineStateForTest();
        TraceScript s;
        // With no branch table the same jump ends up with an empty label name, as the brackets in
        // the message show.
        LoadFixture(s, text, false);
        ExpectRuntimeError(s, -1, 64, Cp(u8"_start.txt(64): Runtime Error: ラベルが見つかりません。[]\n"));
    }
}

TEST_F(Runner, Jumps) {
    const std::string script =
        ".JMP target\n"          // 0
        "\n"                     // 1
        ".LAB Target\n"          // 2
        ".PJP N = 0 MISPLACED\n" // 3
        "\n"                     // 4
        ".LAB ok\n"              // 5
        ".S1M\n"                 // 6
        ".LAB MISPLACED\n"       // 7
        ".JMP nowhere\n";        // 8
    {
        TraceScript s;
        ASSERT_TRUE(CompileText(s, script, "j.txt").ok);
        // The JMP lands on the break before the label, which then runs; the
        // misplaced label fails with the jumping command's line.
        ExpectRuntimeError(s, -1, 5,
                           Cp(u8"j.txt(5): Runtime Error: ラベルの直前にページ区切りがありません\n"));
        // N is 0, so the PJP jumps. MISPLACED follows .S1M and not a page break, which makes the
        // jump fail after command 3.
        EXPECT_EQ(s.trace, (std::vector<int>{0, 1, 2, 3}));
        // Called directly, the error carries the LAB's line.
        try {
            s.FindLabel("misplaced");
            ADD_FAILURE();
        } catch (const ScriptError2& e) {
            EXPECT_EQ(e.line, 9);
        }
        // The result is the page break before the LAB, command 4 for the label at 5. An unknown
        // name gives nullptr, while a misplaced label throws.
        EXPECT_EQ(s.FindLabel("OK"), s.At(4));
        EXPECT_EQ(s.FindLabel("none"), nullptr);
    }
    {
        TraceScript s;
        ASSERT_TRUE(CompileText(s, ".JMP NOWHERE\n", "j.txt").ok);
        ExpectRuntimeError(s, -1, 2, Cp(u8"j.txt(2): Runtime Error: ラベルが見つかりません。[NOWHERE]\n"));
    }
    {
        // The first LAB of a name decides, even when a later one is placed well.
        TraceScript s;
        // The first L follows the JMP directly; the second has its page break but is not
        // considered.
        ASSERT_TRUE(CompileText(s, ".JMP L\n.LAB L\n\n.LAB L\n", "j.txt").ok);
        ExpectRuntimeError(s, -1, 2,
                           Cp(u8"j.txt(2): Runtime Error: ラベルの直前にページ区切りがありません\n"));
    }
}

TEST_F(Runner, LabelLookupFollowsChangesToTheList) {
    TraceScript s;
    ASSERT_TRUE(CompileText(s, "\n.LAB A\n", "l.txt").ok);
    // Looking up before the list changes matters here: a result remembered from this state must
    // not survive the second compile or the delete.
    EXPECT_EQ(s.FindLabel("a"), s.At(0));
    EXPECT_EQ(s.FindLabel("B"), nullptr);
    // A second compile appends; its labels are found, the first A still wins.
    ASSERT_TRUE(CompileText(s, "\n.LAB B\n\n.LAB A\n", "l.txt").ok);
    // The first compile left the break, LAB A and the return as 0 to 2, so the break before B is
    // 3.
    EXPECT_EQ(s.FindLabel("B"), s.At(3));
    EXPECT_EQ(s.FindLabel("A"), s.At(0));
    // The first A destroyed: the later one decides.
    delete s.At(1);
    // The break before the later A was command 5 and moved to 4 when command 1 was deleted.
    EXPECT_EQ(s.FindLabel("A"), s.At(4));
}

TEST_F(Runner, RandomJumpNeedsExactlyThree) {
    // After three RJP commands the breaks before A, B and C are commands 3, 6 and 9.
    const std::string labels = "\n.LAB A\n.END\n\n.LAB B\n.END\n\n.LAB C\n.END\n";
    struct Case {
        std::string head;
        int errorLine; // 0: runs
    };
    const std::vector<Case> cases = {
        {".RJP A\n.RJP B\n", 2},
        {".RJP A\n.RJP B\n.RJP C\n", 0},
        {".RJP A\n.RJP B\n.RJP C\n.RJP A\n", 2},
    };
    for (const Case& c : cases) {
        ResetEngineStateForTest();
        TraceScript s;
        ASSERT_TRUE(CompileText(s, c.head + labels, "r.txt").ok);
        if (c.errorLine) {
            ExpectRuntimeError(s, -1, c.errorLine,
                               Cp(u8"r.txt(2): Runtime Error: RJP: ジャンプ先を３つ指定してください。\n"));
            continue;
        }
        // Random() gives 41, 18467, 6334: C, C, B.
        for (int expectedBreak : {9, 9, 6}) {
            s.trace.clear();
            EXPECT_EQ(s.Run(-1), 0);
            ASSERT_GE(s.trace.size(), 2u);
            EXPECT_EQ(s.trace[1], expectedBreak);
        }
    }
    // A jump into the middle of four counts only the remaining three.
    TraceScript s;
    // Only adjacent RJP commands form the group; the LAB in front of them is not counted.
    ASSERT_TRUE(CompileText(s, ".JMP M\n\n.LAB M\n.RJP A\n.RJP B\n.RJP C\n" + labels, "r.txt").ok);
    ResetRandom();
    EXPECT_EQ(s.Run(-1), 0);
}

TEST_F(Runner, NumberCommands) {
    TraceScript s;
    ASSERT_TRUE(CompileText(s,
                            ".PST X + 5\n.PST ax - 2\n.PST ab1 = 7\n.PST BX = 9\n.RST a\n"
                            ".PST Big = 2147483647\n.PST Big + 1\n.PST Y = ABC\n",
                            "n.txt")
                    .ok);
    // Compiling declared X, AX, AB1, BX, BIG, Y with 0; drop X to see PST
    // create it.
    ClearVariables(Engine().variables);
    ExpectRuntimeError(s, -1, 9, Cp(u8"n.txt(9): Runtime Error: 数値を指定してください。\n"));
    // The missing X counts as 0 before 5 is added. The -1 tells a variable that does not exist
    // from one that holds 0.
    EXPECT_EQ(ValueOf("X", -1), 5);
    // AX was -2 and AB1 was 7 until .RST a cleared the names starting with A; BX keeps its 9.
    EXPECT_EQ(ValueOf("AX", -1), 0);
    EXPECT_EQ(ValueOf("AB1", -1), 0);
    EXPECT_EQ(ValueOf("BX", -1), 9);
    EXPECT_EQ(ValueOf("BIG", -1), INT32_MIN); // wraps without undefined behaviour
    EXPECT_EQ(ValueOf("Y", -1), 0);           // created before the check

    TraceScript t;
    ASSERT_TRUE(CompileText(t, ".RSX A\n.RSP X\n", "n.txt").ok);
    // The values from the first script are still there: BX is 9 and X is 5. After this run both
    // are 0, and only AX, which starts with A, keeps its value.
    SetVariable("AX", 3);
    EXPECT_EQ(t.Run(-1), 0);
    EXPECT_EQ(ValueOf("AX", -1), 3);
    EXPECT_EQ(ValueOf("BX", -1), 0);
    EXPECT_EQ(ValueOf("X", -1), 0);
}

TEST_F(Runner, ReplayModeSkipsPstAndPjp) {
    TraceScript s;
    ASSERT_TRUE(CompileText(s, ".PST X = 3\n.PJP X = 0 L\n.S1M\n\n.LAB L\n.S1M\n").ok);
    Engine().replayMode = 1;
    EXPECT_EQ(s.Run(-1), 0);
    // Both commands are executed and traced but have no effect. X stays 0, and although X = 0
    // holds, the PJP does not jump, so command 2 runs too.
    EXPECT_EQ(s.trace, (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(ValueOf("X", -1), 0);
    Engine().replayMode = 0;
    s.trace.clear();
    EXPECT_EQ(s.Run(-1), 0);
    // Outside replay mode the PST stores its 3.
    EXPECT_EQ(ValueOf("X", -1), 3);
}

TEST_F(Runner, ExceptionMapping) {
    struct Case {
        const char* what;
        int result;          // -1: leaves as an ExceptionHandle
        int snapshotEntries; // after the run
        std::vector<std::u8string> debug;
    };
    // Script errors leave Run as an ExceptionHandle. An ErrorExit thrown by a command is written
    // to the debug output and swallowed with result 0. SX0 and SX1 become the results 1 and 2 and
    // are the cases that leave a snapshot.
    const std::vector<Case> cases = {
        {"SE5", -1, 0, {u8"e.txt(2): Runtime Error: 0005: 使われている変数は存在しません\n"}},
        {"SE16", -1, 0, {u8"e.txt(2): Runtime Error: 0016: None\n"}},
        {"SE2", -1, 0, {u8"e.txt(2): Runtime Error: magic two\n"}},
        {"EH", 0, 0,
         {u8"Exception Error:\n", u8"    Type: 0\n", u8"  Source: magic\n", u8"    Line: 77\n",
          u8"     Ptr: (nil)\n", u8" Message: fatal 7\n"}},
        {"QUIET", 0, 0, {}},
        {"SX0", 1, 1, {}},
        {"SX1", 2, 1, {}},
        {"SX2", 0, 0, {}},
        {"SX3", 0, 0, {}},
    };
    for (const Case& c : cases) {
        ResetEngineStateForTest();
        TraceScript s;
        // The PST never runs, but compiling it declares V, which is the one entry a snapshot can
        // hold.
        ASSERT_TRUE(CompileText(s, std::string(".SFS THROW_") + c.what + "\n.PST V = 1\n", "e.txt").ok);
        ClearDebugLines();
        std::vector<std::string> debug;
        for (const auto& d : c.debug)
            debug.push_back(Cp(d.c_str()));
        if (c.result < 0) {
            ExpectRuntimeError(s, -1, 2, debug.at(0));
            continue;
        }
        EXPECT_EQ(s.Run(-1), c.result) << c.what;
        // Unlike after a runtime error, OnEnd has run here, although an exception ended the
        // script.
        EXPECT_EQ(s.ends, 1) << c.what;
        EXPECT_EQ(s.trace, std::vector<int>{0}) << c.what;
        EXPECT_EQ(static_cast<int>(Engine().snapshot.entries.size()), c.snapshotEntries) << c.what;
        std::vector<std::string> lines = DebugLines();
        // Index 4 exists only with six lines on both sides; any other count goes on to fail the
        // comparison.
        if (c.debug.size() == 6 && lines.size() == 6)
            lines[4] = debug[4]; // the pointer's spelling is the C library's
        EXPECT_EQ(lines, debug) << c.what;
    }
}

TEST_F(Runner, OnStartDeclaresConditionNamesAndRecordsTheScript) {
    TraceScript s;
    std::string iv(20, '\n');
    // Names are taken from either side of a condition: Count on the left, Other on the right of
    // the number 12.
    iv += "#1\nL\nCount >= 1\n12 == Other\nA=5\n"; // "=" swallows the "5"
    s.LoadBranchTable(iv.data(), iv.size(), "iv.txt");
    ASSERT_TRUE(CompileText(s, "", "C:\\game\\data\\Scene.Part.txt").ok);
    // Set before the run to show that declaring a name leaves an existing value alone.
    SetVariable("COUNT", 4);
    s.Run(-1);
    EXPECT_EQ(ValueOf("COUNT", -1), 4);
    EXPECT_EQ(ValueOf("A", -1), 0);
    EXPECT_EQ(ValueOf("OTHER", -1), 0);
    EXPECT_EQ(FindVariable(NumberVariable, ""), nullptr); // "A=5" has no right-hand name
    EXPECT_EQ(Engine().variables.entries.size(), 3u);
    // The folder and the last extension are dropped and case is ignored, so Scene.Part.txt is
    // found as scene.part. The second run adds no duplicate.
    EXPECT_EQ(Engine().seenScriptNames.Contains("scene.part"), 1);
    EXPECT_EQ(Engine().seenScriptNames.count, 1);
    s.Run(-1);
    EXPECT_EQ(Engine().seenScriptNames.count, 1);
}

// Fake shell hooks for the pending-task loop.
struct FakeTask {
    static inline int updates = 0, frames = 0, skips = 0, deletes = 0;
    static inline uint32_t keys = 0;
    static void Update(ACT*) { ++updates; }
    static void Wait() { ++frames; }
    static void Send(ACT*, int msg) { skips += msg == ActSkip; }
    static void Delete(ACT*) { ++deletes; }
    static int Status(ACT*) { return updates >= 3 ? -1 : 0; }
    static uint32_t Held() { return keys; }
};

TEST_F(Runner, PendingTaskIsSteppedUntilFinished) {
    // The hooks are engine-wide; they are put back right after the run, before the checks.
    TaskHooks saved = Engine().taskHooks;
    Engine().taskHooks = {FakeTask::Update, FakeTask::Wait, FakeTask::Send, FakeTask::Delete, FakeTask::Status,
                          FakeTask::Held};
    FakeTask::keys = 0x10000;
    TraceScript s;
    ASSERT_TRUE(CompileText(s, ".SFS THROW_TASK\n.S1M\n").ok);
    EXPECT_EQ(s.Run(-1), 0);
    Engine().taskHooks = saved;
    EXPECT_EQ(FakeTask::updates, 3);
    EXPECT_EQ(FakeTask::frames, 3);
    // Updates 1 and 2 leave the task unfinished and are each followed by a skip, because keys
    // reports a held key. The third finishes it, so it is deleted once and the script goes on with
    // commands 1 and 2.
    EXPECT_EQ(FakeTask::skips, 2); // the steps before it finished
    EXPECT_EQ(FakeTask::deletes, 1);
    EXPECT_EQ(s.pendingTask, nullptr);
    EXPECT_EQ(s.trace, (std::vector<int>{0, 1, 2}));
}

TEST_F(Runner, HostCallbackAnswersZero) {
    // A plain Script, so the answer comes from the base class and not from the trace harness.
    Script s;
    char text[] = "x";
    EXPECT_EQ(s.HostCallback(1, text), 0);
}

} // namespace
} // namespace TextScript
