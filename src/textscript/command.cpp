/*
 * Holds the compiled commands' operands and carries out the commands that change variables or move
 * the flow. Execute runs one command and returns the one to run next, so a caller walks a script
 * by following the returned pointers until null. Jumps look their label up in the owning script
 * and throw when it is missing. Operands and links come from the engine's pools and are owned by
 * their command, whose destructor returns them.
 */
#include "textscript/command.hpp"

#include <cstring>
#include <memory>

#include "platform/text.hpp"
#include "shell/misc.hpp"
#include "textscript/engine_state.hpp"
#include "textscript/script.hpp"
#include "textscript/variables.hpp"

namespace TextScript {

static_assert(alignof(Operand) <= 8, "pool payloads are 8-aligned");
static_assert(alignof(OperandLink) <= 8, "pool payloads are 8-aligned");

const char* CommandTypeName(int type) {
    // Indexed by CommandType, so the order must follow the enum; a new type needs its name at the
    // matching index and a larger bound here and in the test below.
    static const char* const names[42] = {
        "RETURN", "MESSAGE", "GRP", "CHR", "CHL", "LAB", "MENUEND", "MAKEMENU", "WAV", "PST",
        "SEL", "RMS", "CLM", "LGR", "VOI", "JMP", "RJP", "PJP", "RSP", "RST",
        "RSX", "SFS", "DON", "DOF", "TOF", "IVG", "SSL", "END", "END1", "END2",
        "SED", "DGR", "-", "-", "PageBreak", "FLS", "S1A", "S1B", "S1M", "S2A",
        "S2B", "S2M",
    };
    return type >= 0 && type < 42 ? names[type] : "-";
}

// Alloc may hand out a heap block when the pool cannot serve, so each delete has to go through
// Free of the same pool, which tells the two kinds apart.
void* Operand::operator new(size_t n) { return Engine().operandPool.Alloc(n); }
void Operand::operator delete(void* p) { Engine().operandPool.Free(p); }
void* OperandLink::operator new(size_t n) { return Engine().linkPool.Alloc(n); }
void OperandLink::operator delete(void* p) { Engine().linkPool.Free(p); }

Operand::Operand(int k, std::string_view t) : kind(k) {
    text = new char[t.size() + 1];
    std::memcpy(text, t.data(), t.size());
    text[t.size()] = '\0';
}

// A child is cut loose before it is deleted, and a node deleted on its own clears the parent's
// pointer to it, so no node is destroyed twice. The next pointer is not followed.
Operand::~Operand() {
    if (parent) {
        if (parent->left == this)
            parent->left = nullptr;
        if (parent->right == this)
            parent->right = nullptr;
    }
    delete[] text;
    if (left) {
        left->parent = nullptr;
        delete left;
    }
    if (right) {
        right->parent = nullptr;
        delete right;
    }
}

Operand* NewOperand(Script*, int kind, std::string_view text) { return new Operand(kind, text); }

Command::Command(Script* s, uint32_t l) : script(s), line(l) {}

Command::~Command() {
    while (OperandLink* link = operands) {
        operands = link->next;
        delete link->operand;
        delete link->second;
        delete link;
    }
}

void Command::AddOperand(Operand* operand) {
    // Keeps the operand from leaking if allocating the link throws; ownership passes to the link
    // only after that.
    std::unique_ptr<Operand> owned(operand);
    auto* link = new OperandLink;
    link->operand = owned.release();
    operands = AppendLink(operands, link);
}

// The view points into the operand's own text and is valid only as long as the command keeps that
// operand.
std::string_view Command::OperandText(int n) const {
    OperandLink* link = NthLink(operands, n);
    return link && link->operand && link->operand->text ? link->operand->text : "";
}

int Command::OperandCount() const {
    int n = 0;
    for (OperandLink* l = operands; l; l = l->next)
        ++n;
    return n;
}

Command* Command::Execute() {
    // The errors are caught by reference and rethrown with a bare throw, so the caller receives
    // the same object with only its line changed. Code below may therefore throw with any line
    // number.
    try {
        return ExecuteEngine();
    } catch (ScriptError& e) {
        e.line = static_cast<int>(line);
        throw;
    } catch (ScriptError2& e) {
        e.line = static_cast<int>(line);
        throw;
    }
}

namespace {

Command* JumpTo(Command& cmd, std::string_view label) {
    if (Command* target = cmd.OwnerScript()->FindLabel(label))
        return target;
    ScriptError2 e;
    // The view need not end in NUL, which "%s" requires, hence the copy.
    std::string name(label);
    std::string prefix = plat::Sjis(u8"ラベルが見つかりません。");
    throw FormatScriptError2(e, static_cast<int>(cmd.line), "%s[%s]", prefix.c_str(), name.c_str());
}

uint8_t FoldedFirst(std::string_view text) {
    if (text.empty())
        return 0;
    auto c = static_cast<uint8_t>(text[0]);
    return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 'a' + 'A') : c;
}

// RST (sameLetter) and RSX (!sameLetter).
void ResetByLetter(std::string_view letter, bool sameLetter) {
    // With the letter "f", RST zeroes a number variable named FLAG1 and leaves GOLD alone; RSX
    // does the reverse.
    uint8_t wanted = FoldedFirst(letter);
    for (auto& entry : Engine().variables.entries) {
        Variable& v = *entry.second;
        if (v.type == NumberVariable && (FoldedFirst(v.name) == wanted) == sameLetter)
            v.value = 0;
    }
}

} // namespace

// A case that breaks goes on to the next command in the list, and so does a type without a case
// here. The final RETURN has no successor, so it yields null.
Command* Command::ExecuteEngine() {
    EngineState& engine = Engine();
    switch (type) {
    case CmdPst: {
        if (engine.replayMode)
            break;
        std::string_view name = OperandText(0);
        Variable* v = FindVariable(NumberVariable, name);
        if (!v)
            v = SetVariable(name, 0);
        std::string_view number = OperandText(1);
        // The lexer builds a word that starts with a digit from digits alone, so testing the first
        // character is enough. A variable name on the right side compiles but is refused here.
        if (number.empty() || number[0] < '0' || number[0] > '9')
            throw MakeScriptError2(static_cast<int>(line), plat::Sjis(u8"数値を指定してください。"));
        if (!v)
            break;
        // Unsigned arithmetic makes an overflow wrap instead of being undefined: 2147483647 + 1
        // becomes -2147483648, and 3 - 5 still gives -2.
        uint32_t n = static_cast<uint32_t>(ParseDecimal(number));
        uint32_t value = static_cast<uint32_t>(v->value);
        if (op == '+')
            value += n;
        else if (op == '-')
            value -= n;
        else if (op == '=')
            value = n;
        v->value = static_cast<int>(value);
        break;
    }
    case CmdClm: {
        Command* c = Next();
        while (c && c->type == CmdClm)
            c = c->Next();
        return c;
    }
    case CmdJmp:
        return JumpTo(*this, OperandText(0));
    case CmdRjp: {
        Command* group[3] = {};
        int count = 0;
        // Counts from this command onward and keeps counting past three, so a fourth adjacent RJP
        // is an error as well. A page break between them ends the run, since it is a command of
        // its own.
        for (Command* c = this; c && c->type == CmdRjp; c = c->Next()) {
            if (count < 3)
                group[count] = c;
            ++count;
        }
        if (count != 3)
            throw MakeScriptError2(static_cast<int>(line),
                                   plat::Sjis(u8"RJP: ジャンプ先を３つ指定してください。"));
        int k = Random() % 3;
        return JumpTo(*this, group[k]->OperandText(0));
    }
    case CmdPjp: {
        if (engine.replayMode)
            break;
        int a = ValueOf(OperandText(0), 0);
        int b = ValueOf(OperandText(1), 0);
        bool holds = (op == '<' && a < b) || (op == '=' && a == b) || (op == '>' && a > b);
        if (holds)
            return JumpTo(*this, OperandText(2));
        break;
    }
    case CmdRsp: {
        std::string_view name = OperandText(0);
        Variable* v = FindVariable(NumberVariable, name);
        if (!v)
            v = SetVariable(name, 0);
        if (v)
            v->value = 0;
        break;
    }
    case CmdRst:
        ResetByLetter(OperandText(0), true);
        break;
    case CmdRsx:
        ResetByLetter(OperandText(0), false);
        break;
    case CmdIvg:
        return script->JumpByBranchTable(ValueOf(OperandText(0), 0));
    default:
        break;
    }
    return Next();
}

} // namespace TextScript
