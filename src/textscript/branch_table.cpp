/*
 * Loads a branch table from text and later picks a jump target from it by key. Loading reads a
 * fixed number of default lines, then blocks made of a key, a label and conditions, through the
 * same character reader the script compiler uses. A jump tries the blocks that have the wanted key
 * in list order, with variable values as they stand at that moment, and falls back to the default
 * lines when none holds. The code also reduces a picture path to its bare name for the record of
 * seen pictures.
 */
#include "textscript/branch_table.hpp"

#include <memory>

#include "platform/text.hpp"
#include "shell/exception.hpp"
#include "shell/misc.hpp"
#include "textscript/engine_state.hpp"
#include "textscript/script.hpp"
#include "textscript/variables.hpp"

namespace TextScript {

namespace {

constexpr int Lf = 10;

// Returns an empty string, leaving the next character unread, when that character cannot be part
// of an identifier. Digits count as identifier characters, so a plain number such as 12 is read
// here too.
std::string ReadUpperIdentifier(Script& s) {
    std::string out;
    s.ReadIdentifier(out);
    return plat::FoldAsciiCp932(out);
}

[[noreturn]] void FormatError(Script& s) {
    throw MakeScriptError2(s.Line(), plat::Sjis(u8"書式が違います"));
}

// The operator after a condition's left side; every character read is
// consumed.
char ReadOperator(Script& s) {
    int c1 = s.GetCharNoComment();
    if (c1 == '=') {
        s.GetCharNoComment(); // "==" and "=" with anything after it
        return '=';
    }
    // The second character decides: ">>" is greater and ">=" is at least. Anything else after ">"
    // gives 0, a code for which ConditionHolds returns false, so the whole block is then passed
    // over.
    if (c1 == '>') {
        int c2 = s.GetCharNoComment();
        return c2 == '>' ? '>' : c2 == '=' ? ']' : 0;
    }
    if (c1 == '<') {
        int c2 = s.GetCharNoComment();
        return c2 == '<' ? '<' : c2 == '=' ? '[' : c2 == '>' ? '!' : 0;
    }
    return 0;
}

} // namespace

bool ConditionHolds(char code, int a, int b) {
    switch (code) {
    case '=': return a == b;
    case '>': return a > b;
    case ']': return a >= b;
    case '<': return a < b;
    case '[': return a <= b;
    case '!': return a != b;
    default: return false;
    }
}

std::string BareFileName(std::string_view path) {
    // For "C:\pic\bg01.v2.png" the scan starts at 2, each backslash moves start behind itself, and
    // the last dot wins, which leaves "bg01.v2".
    size_t start = 0;
    if (path.size() >= 2 && path[1] == ':' &&
        ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')))
        start = 2;
    size_t dot = std::string_view::npos;
    for (size_t i = start; i < path.size(); ++i) {
        auto b = static_cast<unsigned char>(path[i]);
        if (plat::IsSjisLead(b)) {
            ++i; // a trail byte 0x5C is no separator
        } else if (b == '/' || b == '\\') {
            start = i + 1;
            // A dot in a folder name must not cut the file name: "a.b/c" gives "c".
            dot = std::string_view::npos;
        } else if (b == '.') {
            dot = i;
        }
    }
    size_t end = dot == std::string_view::npos ? path.size() : dot;
    return std::string(path.substr(start, end - start));
}

int MarkPictureSeen(std::string_view path) {
    return Engine().seenPictureNames.AddUnique(BareFileName(path));
}

int Script::LoadBranchTable(const char* text, size_t length, const char* fileName) {
    std::string name = fileName ? fileName : "";
    BeginText(text ? text : "", text ? length : 0);
    try {
        // The loop makes DefaultItemCount items whatever the text holds. At the end of the text
        // the 0 is pushed back and met again by each later round, so a text of three lines gives
        // three filled items and 17 with an empty label. A blank line also uses up one item.
        for (int i = 0; i < DefaultItemCount; ++i) {
            auto* item = new DefaultItem;
            defaultItems.Insert(nullptr, item);
            SkipBlanks();
            item->label = ReadUpperIdentifier(*this);
            SkipBlanks();
            int c;
            while ((c = GetCharNoComment()) != Lf && c != 0)
                item->text.push_back(static_cast<char>(c));
            if (c == 0)
                UngetChar(c);
        }
        ReadBranchBlocks();
    } catch (const ScriptError2& e) {
        lastError = e;
        DebugPrintf("%s(%d): Compile Error: %s\n", name.c_str(), e.line, e.text);
        RaiseException(name.c_str(), e.line, ErrorExit, "%s", e.text);
    }
    return 0;
}

void Script::ReadBranchBlocks() {
    for (;;) {
        SkipSpace();
        int c;
        while ((c = GetCharNoComment()) == Lf) {
        }
        if (c == 0)
            return;
        if (c != '#')
            FormatError(*this);
        std::string digits;
        ReadDigits(digits);
        int key = ParseDecimal(digits);
        SkipLine();
        SkipSpace();
        std::string label = ReadUpperIdentifier(*this);
        SkipLine();

        auto block = std::make_unique<BranchBlock>();
        {
            block->key = key;
            block->label = label;
            for (int i = 0;;) {
                SkipSpace();
                c = GetCharNoComment();
                UngetChar(c);
                // GetCharNoComment turns a remark into its line end, so a line with only a remark
                // arrives here as Lf; the next SkipSpace takes it.
                if (c == Lf)
                    continue;
                if (c == '#' || c == 0)
                    break;
                // A ninth condition would change what the block means.
                if (i == MaxConditions)
                    FormatError(*this);
                BranchCondition& cond = block->conditions[i];
                cond.left = ReadUpperIdentifier(*this);
                SkipSpace();
                cond.code = ReadOperator(*this);
                SkipSpace();
                cond.right = ReadUpperIdentifier(*this);
                SkipLine();
                block->count = ++i;
            }
        }
        // The list receives the block only once it is complete; a format error thrown earlier
        // frees it through the unique_ptr.
        branchBlocks.Insert(nullptr, block.release());
    }
}

Command* Script::JumpByBranchTable(int key) {
    std::string label;
    bool decided = false;
    for (ListItem* item = branchBlocks.head; item && !decided; item = item->next) {
        auto* block = static_cast<BranchBlock*>(item);
        if (block->key != key)
            continue;
        // A block without conditions keeps this true and so holds whenever its key matches. Blocks
        // behind it with the same key are then never tried.
        bool all = true;
        for (int i = 0; i < block->count && all; ++i) {
            const BranchCondition& cond = block->conditions[i];
            all = ConditionHolds(cond.code, ValueOf(cond.left, 0), ValueOf(cond.right, 0));
        }
        if (all) {
            label = block->label;
            decided = true;
        }
    }
    if (!decided) {
        // A key with no default item has an empty label.
        if (ListItem* item = defaultItems.NthItem(key))
            label = static_cast<DefaultItem*>(item)->label;
    }
    if (Command* target = FindLabel(label))
        return target;
    ScriptError2 e;
    std::string prefix = plat::Sjis(u8"ラベルが見つかりません。");
    throw FormatScriptError2(e, 0, "%s[%s]", prefix.c_str(), label.c_str());
}

} // namespace TextScript
