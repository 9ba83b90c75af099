/*
 * Runs a script's command chain and resolves the places where it can start or jump to. Run
 * prepares the state through OnStart, picks the first command for the page, then lets each
 * command's Execute name its successor, waiting after each step until pendingTask is gone. A null
 * successor ends the run, and so do exceptions, which Run turns into a return value or a reported
 * error. Label lookups go through an index that is built on demand.
 */
#include "textscript/script.hpp"

#include "platform/text.hpp"
#include "shell/exception.hpp"
#include "shell/misc.hpp"
#include "textscript/engine_state.hpp"
#include "textscript/variables.hpp"

namespace TextScript {

Script::Script() = default;

Script::~Script() {
    // The commands go here, while the Script's own members still exist; the same loop in the base
    // destructor would run after those are gone.
    while (count != 0)
        delete head;
    branchBlocks.Clear();
    defaultItems.Clear();
}

Command* Script::NewCommand() { return new Command(this, static_cast<uint32_t>(line_)); }

void Script::OnStart() {
    EngineState& engine = Engine();
    if (!started) {
        engine.currentPage = 0;
        for (ListItem* item = branchBlocks.head; item; item = item->next) {
            auto* block = static_cast<BranchBlock*>(item);
            for (int i = 0; i < block->count && i < MaxConditions; ++i) {
                // The first empty left side ends the block's conditions. Variables that exist keep
                // their values, and DeclareVariable skips a right side that starts with a digit.
                if (block->conditions[i].left.empty())
                    break;
                DeclareVariable(block->conditions[i].left, 0);
                DeclareVariable(block->conditions[i].right, 0);
            }
        }
    }
    engine.seenScriptNames.AddUnique(BareFileName(fileName_));
    pendingTask = nullptr;
}

void Script::OnEnd() {}

int Script::HostCallback(int, char*) { return 0; }

Command* Script::ResumeCommand(int page) const {
    // Page 0 is the text before the first page break: start at the head.
    if (page == -1 || page == 0)
        return First();
    for (Command* c = First(); c; c = c->Next())
        if (c->type == PageBreak && c->page == page)
            return c->Next();
    return nullptr;
}

Command* Script::FirstCommandOfPage(int page) {
    if (page == -1 || page == 0)
        return First();
    Command* c = ResumeCommand(page);
    // A page break that is the last command also gives null and ends up here. The record's line
    // field carries the page number.
    if (!c)
        throw MakeScriptError2(page, plat::Sjis(u8"再開できるページが見つかりません"));
    Engine().currentPage = page;
    return c;
}

void Script::WaitPendingTask() {
    const TaskHooks& hooks = Engine().taskHooks;
    while (pendingTask) {
        // Without these three hooks the task could never be seen to finish, so it is dropped
        // instead of waited for.
        if (!hooks.updateAct || !hooks.waitFrame || !hooks.actStatus) {
            DropPendingTask();
            return;
        }
        hooks.updateAct(pendingTask);
        hooks.waitFrame();
        if (hooks.actStatus(pendingTask) != -1 && hooks.heldKeys && (hooks.heldKeys() & TaskSkipKeys) &&
            hooks.sendAct)
            hooks.sendAct(pendingTask, ActSkip);
        // The status is read again because the skip may just have finished the task; -1 means it
        // is over.
        if (hooks.actStatus(pendingTask) == -1)
            DropPendingTask();
    }
}

void Script::DropPendingTask() {
    if (pendingTask && Engine().taskHooks.deleteAct)
        Engine().taskHooks.deleteAct(pendingTask);
    pendingTask = nullptr;
}

int Script::Run(int page) {
    OnStart();
    int result = 0;
    try {
        Command* cmd = FirstCommandOfPage(page);
        while (cmd) {
            currentCommand = cmd;
            cmd = cmd->Execute();
            WaitPendingTask();
        }
    } catch (const ScriptError& e) {
        std::string message = ScriptErrorText(e.code);
        DebugPrintf("%s(%d): Runtime Error: %s\n", fileName_.c_str(), e.line, message.c_str());
        // What a handler throws passes its sibling handlers by, so the ExceptionHandle raised here
        // leaves Run and is not swallowed below.
        RaiseException(fileName_.c_str(), e.line, ErrorExit, "%s", message.c_str());
    } catch (const ScriptError2& e) {
        DebugPrintf("%s(%d): Runtime Error: %s\n", fileName_.c_str(), e.line, e.text);
        RaiseException(fileName_.c_str(), e.line, ErrorExit, "%s", e.text);
    } catch (const ExceptionHandle& e) {
        // Dropped: the run ends quietly, but a fatal error is still told.
        if (e.type != QuietExit)
            WriteExceptionReport(e);
        OnEnd();
        return 0;
    } catch (const ScriptException& e) {
        DropPendingTask();
        if (e.code == BackToTitle || e.code == LoadRequest) {
            SnapshotVariables();
            // The shift keeps 0 free for a normal end; other codes return 0 as well.
            result = e.code + 1;
        }
    }
    OnEnd();
    return result;
}

Command* Script::FirstLabel(std::string_view name) {
    // indexCount_ starts at -1, which a list's count does not reach, so the first lookup builds
    // the index.
    if (indexCount_ != count || indexHead_ != head || indexTail_ != tail) {
        labelIndex_.clear();
        for (Command* c = First(); c; c = c->Next())
            if (c->type == CmdLab)
                labelIndex_.emplace(plat::FoldAsciiCp932(c->OperandText(0)), c); // the first one stays
        indexCount_ = count;
        indexHead_ = head;
        indexTail_ = tail;
    }
    auto it = labelIndex_.find(plat::FoldAsciiCp932(name));
    return it == labelIndex_.end() ? nullptr : it->second;
}

Command* Script::FindLabel(std::string_view name) {
    // The first LAB of the name decides, even when a later one is placed well.
    Command* label = FirstLabel(name);
    if (!label)
        return nullptr;
    Command* before = label->Prev();
    if (before && before->type == PageBreak)
        return before;
    throw MakeScriptError2(static_cast<int>(label->line), plat::Sjis(u8"ラベルの直前にページ区切りがありません"));
}

} // namespace TextScript
