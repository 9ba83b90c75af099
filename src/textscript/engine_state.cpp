#include "textscript/engine_state.hpp"

#include "shell/act.hpp"
#include "shell/misc.hpp"
#include "textscript/command.hpp"

namespace TextScript {

namespace {
constexpr int PoolBlocksPerChunk = 4096;
}

EngineState::EngineState()
    : operandPool(sizeof(Operand), PoolBlocksPerChunk),
      linkPool(sizeof(OperandLink), PoolBlocksPerChunk),
      variablePool(sizeof(Variable), PoolBlocksPerChunk) {
    // The task tree is the shell's; the frame wait and the held keys arrive
    // with the window and are filled in by it.
    taskHooks.updateAct = [](ACT* act) { UpdateACT(act); };
    taskHooks.sendAct = [](ACT* act, int message) { SendACT(act, message); };
    taskHooks.deleteAct = [](ACT* act) { DeleteACT(act); };
    taskHooks.actStatus = [](ACT* act) { return act->status; };
}

void EngineState::Reset() {
    ClearVariables(variables);
    ClearVariables(snapshot);
    seenPictureNames.Clear();
    unusedNames1.Clear();
    unusedNames2.Clear();
    seenScriptNames.Clear();
    currentPage = 0;
    replayMode = 0;
}

EngineState& Engine() {
    static EngineState state;
    return state;
}

void ResetEngineStateForTest() {
    Engine().Reset();
    ResetRandom();
}

} // namespace TextScript
