// Compiled command records: Command (one per command line, text run, page
// break and the final RETURN) with its chain of OperandLinks, each holding
// an Operand. Operands and links come from OperandPool and LinkPool.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "textscript/lists.hpp"

namespace TextScript {

class Script;

enum CommandType : uint8_t {
    CmdReturn = 0,
    CmdMessage = 1,
    CmdGrp = 2,
    CmdChr = 3,
    CmdChl = 4,
    CmdLab = 5,
    CmdMenuEnd = 6,
    CmdMakeMenu = 7,
    CmdWav = 8,
    CmdPst = 9,
    CmdSel = 10,
    CmdRms = 11,
    CmdClm = 12,
    CmdLgr = 13,
    CmdVoi = 14,
    CmdJmp = 15,
    CmdRjp = 16,
    CmdPjp = 17,
    CmdRsp = 18,
    CmdRst = 19,
    CmdRsx = 20,
    CmdSfs = 21,
    CmdDon = 22,
    CmdDof = 23,
    CmdTof = 24,
    CmdIvg = 25,
    CmdSsl = 26,
    CmdEnd = 27,
    CmdEnd1 = 28,
    CmdEnd2 = 29,
    CmdSed = 30,
    CmdDgr = 31,
    CmdUnnamed32 = 32,
    CmdUnnamed33 = 33,
    PageBreak = 34,
    CmdFls = 35,
    CmdS1a = 36,
    CmdS1b = 37,
    CmdS1m = 38,
    CmdS2a = 39,
    CmdS2b = 40,
    CmdS2m = 41,
};

// "GRP", "PageBreak", ...; "-" for 32, 33 and unknown types.
const char* CommandTypeName(int type);

enum OperandKind : int {
    OperandText = 1, // the only kind the compiler makes
};

// A node that can form trees; the compiler makes leaves only.
class Operand {
public:
    Operand(int kind, std::string_view text);
    // Detaches from the parent, frees the text, destroys both children.
    ~Operand();
    Operand(const Operand&) = delete;
    Operand& operator=(const Operand&) = delete;

    static void* operator new(size_t n);
    static void operator delete(void* p);

    Operand* parent = nullptr;
    Operand* left = nullptr;
    Operand* right = nullptr;
    Operand* next = nullptr;
    int kind;
    char* text = nullptr; // owned, NUL-terminated
};

struct OperandLink {
    OperandLink* next = nullptr;
    Operand* operand = nullptr;
    Operand* second = nullptr; // always null; released like the first

    static void* operator new(size_t n);
    static void operator delete(void* p);
};

Operand* NewOperand(Script* script, int kind, std::string_view text);

class Command : public LinkNode {
public:
    Command(Script* script, uint32_t line);
    // Releases the operand chain, then leaves the list.
    ~Command() override;

    // The command to run next; null ends the run. Any ScriptError or
    // ScriptError2 leaves with this command's line.
    virtual Command* Execute();

    void AddOperand(Operand* operand);
    // Text of operand n (0 is the first), or "" when there is none.
    std::string_view OperandText(int n) const;
    int OperandCount() const;

    Command* Next() const { return static_cast<Command*>(next); }
    Command* Prev() const { return static_cast<Command*>(prev); }
    Script* OwnerScript() const { return script; }

    Script* script;
    uint32_t line;      // the lexer's line when the command was built
    uint8_t type = 0;   // CommandType
    char op = 0;        // PJP "=", "<", ">"; PST "=", "+", "-"
    int page = 0;       // page-break number, 1..n
    OperandLink* operands = nullptr;

protected:
    // The engine's cases; the line replacement is done by Execute.
    Command* ExecuteEngine();
};

} // namespace TextScript
