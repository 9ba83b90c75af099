// The script engine's process-wide state, built in this order so that the
// tables die before their pool: the name lists, OperandPool, LinkPool,
// VariablePool, the variable table and the snapshot table.
#pragma once

#include <cstdint>

#include "textscript/block_pool.hpp"
#include "textscript/lists.hpp"
#include "textscript/variables.hpp"

struct ACT;

namespace TextScript {

// The shell's task services that Script::Run needs while a command has
// left a pending task. The ACT ones are bound to the shell's task tree;
// the frame wait and the held keys are filled in by the window at start-up.
// Without a frame wait a pending task is deleted at once.
struct TaskHooks {
    void (*updateAct)(ACT* act) = nullptr;
    void (*waitFrame)() = nullptr;
    void (*sendAct)(ACT* act, int message) = nullptr;
    void (*deleteAct)(ACT* act) = nullptr;
    int (*actStatus)(ACT* act) = nullptr; // -1 when finished
    uint32_t (*heldKeys)() = nullptr;
};

constexpr int ActSkip = 0x8000;
constexpr uint32_t TaskSkipKeys = 0x50000;

struct EngineState {
    EngineState();

    NameList seenPictureNames;
    NameList unusedNames1; // built and destroyed, never used
    NameList unusedNames2;
    NameList seenScriptNames;
    BlockPool operandPool;
    BlockPool linkPool;
    BlockPool variablePool;
    VariableTable variables;
    VariableTable snapshot;

    int currentPage = 0; // the last page break passed
    int replayMode = 0;  // set by the game layer while a scene replay runs
    TaskHooks taskHooks;

    // Empties both tables and the name lists, zeroes CurrentPage and
    // ReplayMode. The pools and hooks stay.
    void Reset();
};

EngineState& Engine();

// Reset() and the Random seed back to its start (every engine test).
void ResetEngineStateForTest();

} // namespace TextScript
