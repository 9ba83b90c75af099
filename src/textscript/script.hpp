// A compiled story script: its commands in text order, its lexer state, its
// branch table and the runner. GameScript derives from it and overrides the
// virtual operations, which keep this order: the destructor, NewCommand,
// OnStart, OnEnd, Run, HostCallback.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "textscript/branch_table.hpp"
#include "textscript/command.hpp"
#include "textscript/lists.hpp"
#include "textscript/script_error.hpp"

struct ACT;

namespace TextScript {

class Script : public LinkList {
public:
    Script();
    // Destroys every command (each through its own destructor), the branch
    // blocks and the default items.
    ~Script() override;

    // A new command owned by this script, line := the lexer's line, not yet
    // in the list.
    virtual Command* NewCommand();
    // Resets the page state and declares the branch-table condition names
    // (while started is 0); records the script's bare name as seen.
    virtual void OnStart();
    virtual void OnEnd();
    // page -1 or 0: from the head; else resumes after that page break.
    // 0 when the run ends, 1 after BackToTitle, 2 after LoadRequest. A script
    // error leaves as an ExceptionHandle.
    virtual int Run(int page);
    virtual int HostCallback(int code, char* text);

    // Compiles text (up to length bytes or the first NUL) into this script,
    // appending to the list. Errors leave as an ExceptionHandle naming
    // fileName and the line; the commands built so far stay.
    int Compile(const char* text, size_t length, const char* fileName);
    // Reads an "iv.txt" text into the default items and branch blocks.
    int LoadBranchTable(const char* text, size_t length, const char* fileName);

    // The page break before the first LAB named name (folded compare), or
    // null. Throws ScriptError2 when that LAB has no page break before it.
    Command* FindLabel(std::string_view name);
    // The page break to continue with for key (throws ScriptError2 {0, ...}
    // when the label is missing).
    Command* JumpByBranchTable(int key);

    // Lexer (the character readers are shared with the branch-table loader).
    void BeginText(const char* text, size_t length);
    int GetChar();
    void UngetChar(int c);
    void SkipBlanks();
    void SkipSpace();
    void SkipLine();
    void ReadDigits(std::string& out);
    void ReadIdentifier(std::string& out);
    int GetCharNoComment();
    // The rest of the line into out; its line end (or the end) stays unread.
    void ReadLineRest(std::string& out);

    // The command a run resumed at page starts with: the one after that
    // page break, or null when there is no such break or nothing follows
    // it. Pages -1 and 0 give the head.
    Command* ResumeCommand(int page) const;

    Command* First() const { return static_cast<Command*>(head); }
    Command* Last() const { return static_cast<Command*>(tail); }
    const std::string& FileName() const { return fileName_; }
    int Line() const { return line_; }

    // The last compile error: a ScriptError's line and code, and a copy of
    // the last ScriptError2 that ended a compile or a table load.
    int lastErrorLine = 0;
    int lastErrorCode = 0;
    ScriptError2 lastError{};
    int started = 0; // nothing in this system sets it
    ItemList defaultItems; // of DefaultItem
    ItemList branchBlocks; // of BranchBlock
    ACT* pendingTask = nullptr;
    Command* currentCommand = nullptr;

private:
    // The command Run starts with.
    Command* FirstCommandOfPage(int page);
    void WaitPendingTask();
    void DropPendingTask();
    void ReadBranchBlocks();
    // The first LAB of each folded name; rebuilt whenever the list's head,
    // tail or count differ from when it was built.
    Command* FirstLabel(std::string_view name);
    template <class Pred>
    void ReadWhile(std::string& out, Pred pred);

    std::string fileName_;
    std::unordered_map<std::string, Command*> labelIndex_;
    const LinkNode* indexHead_ = nullptr;
    const LinkNode* indexTail_ = nullptr;
    int indexCount_ = -1;
    // Lexer state: the text as handed in (copied) and the read position.
    std::string text_;
    size_t cursor_ = 0;
    int line_ = 1;
    int pushBack_[4] = {};
    int pushDepth_ = 0;
};

// The next token of the script's text; WORD, TEXT and the comment tokens
// store their text in value. Lexer errors leave as ScriptError2.
int NextToken(Script& script, std::string& value);

} // namespace TextScript
