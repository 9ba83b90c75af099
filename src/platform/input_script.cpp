/*
 * Parses the text of an input script into steps and keeps the table of verbs they may use.
 * ParseInputScript takes one line at a time: it splits it into words, reads an optional frame,
 * looks the verb up and lets the verb check its arguments. The first error ends the parse, so a
 * caller gets a whole script or none. Nothing is run here; the steps are only sorted into two
 * lists. Verbs must be registered before a script naming them is parsed.
 */
#include "platform/input_script.hpp"

#include <algorithm>
#include <charconv>
#include <map>

namespace plat {
namespace {

struct VerbTable {
    std::map<std::string, InputVerb, std::less<>> verbs;
};

// A function-local static is built on first use, so a verb can be registered even from another
// file's static initializer.
VerbTable& Verbs() {
    static VerbTable table;
    return table;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// "N" or "+N" with N a decimal count.
bool ParseFrameWord(std::string_view word, bool& relative, uint64_t& n) {
    relative = !word.empty() && word[0] == '+';
    std::string_view digits = relative ? word.substr(1) : word;
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(),
                                       [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    // A count too large for 64 bits fails here. The caller then takes the word for a verb, so the
    // message speaks of an unknown verb, not of the frame.
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    return ec == std::errc() && end == digits.data() + digits.size();
}

} // namespace

// Defined with the headless back end, which runs them.
void RegisterBuiltinInputVerbs();

void RegisterInputVerb(InputVerb verb) {
    std::string name = verb.name;
    // Map nodes don't move, so a pointer from FindInputVerb stays valid when verbs are added;
    // after a replacement it shows the new verb.
    Verbs().verbs[name] = std::move(verb);
}

const InputVerb* FindInputVerb(std::string_view name) {
    // Runs the registration once, at the first lookup. It must not call FindInputVerb itself, as
    // re-entering the initialization of a static is undefined.
    static const bool builtins = (RegisterBuiltinInputVerbs(), true);
    (void)builtins;
    auto& verbs = Verbs().verbs;
    auto it = verbs.find(name);
    return it == verbs.end() ? nullptr : &it->second;
}

std::optional<std::vector<std::string>> SplitScriptLine(std::string_view line,
                                                        std::string* error) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
        if (IsBlank(line[i])) {
            ++i;
            continue;
        }
        if (line[i] == '#')
            break;
        std::string word;
        if (line[i] == '"') {
            size_t close = line.find('"', i + 1);
            if (close == std::string_view::npos) {
                if (error)
                    *error = "unterminated quote";
                return std::nullopt;
            }
            // An empty pair of quotes gives an empty word, which still counts as an argument.
            word.assign(line.substr(i + 1, close - i - 1));
            i = close + 1;
            if (i < line.size() && !IsBlank(line[i]) && line[i] != '#') {
                if (error)
                    *error = "text after a closing quote";
                return std::nullopt;
            }
        } else {
            size_t end = i;
            // A '#' ends a bare word even without a blank before it: in "A#b" the word is "A", and
            // the next pass drops the rest as a comment.
            while (end < line.size() && !IsBlank(line[end]) && line[end] != '#' &&
                   line[end] != '"')
                ++end;
            if (end < line.size() && line[end] == '"') {
                if (error)
                    *error = "quote inside a word";
                return std::nullopt;
            }
            word.assign(line.substr(i, end - i));
            i = end;
        }
        words.push_back(std::move(word));
    }
    return words;
}

std::optional<InputScript> ParseInputScript(std::string_view text, std::string* error) {
    InputScript script;
    uint64_t previous = 0;
    int lineNo = 0;
    auto fail = [&](const std::string& why) -> std::optional<InputScript> {
        if (error)
            *error = "line " + std::to_string(lineNo) + ": " + why;
        return std::nullopt;
    };
    size_t at = 0;
    while (at <= text.size()) {
        size_t nl = text.find('\n', at);
        std::string_view line =
            text.substr(at, nl == std::string_view::npos ? std::string_view::npos : nl - at);
        // One past the size ends the loop after the last line. Text that ends in a newline gives
        // one more, empty line, which is skipped.
        at = nl == std::string_view::npos ? text.size() + 1 : nl + 1;
        ++lineNo;
        std::string why;
        auto words = SplitScriptLine(line, &why);
        if (!words)
            return fail(why);
        if (words->empty())
            continue;
        InputStep step;
        step.line = lineNo;
        size_t verbAt = 0;
        bool relative = false;
        uint64_t n = 0;
        bool hasFrame = ParseFrameWord((*words)[0], relative, n);
        if (hasFrame) {
            if (words->size() < 2)
                return fail("a frame without a verb");
            if (!relative && n == 0)
                return fail("frames count from 1");
            // Relative to the previous framed step in file order, not in time: after frames 100
            // and 20, "+5" means 25.
            uint64_t frame = relative ? previous + n : n;
            // An unsigned sum that wraps comes out smaller than n. Zero is left only for "+0" with
            // no framed step before it; later, "+0" means the same frame again.
            if (frame < n || frame == 0)
                return fail("frame out of range");
            step.frame = frame;
            verbAt = 1;
        }
        step.verb = (*words)[verbAt];
        const InputVerb* verb = FindInputVerb(step.verb);
        if (!verb)
            return fail("unknown verb \"" + step.verb + "\"");
        if (verb->framed && !hasFrame)
            return fail("\"" + step.verb + "\" needs a frame number");
        if (!verb->framed && hasFrame)
            return fail("\"" + step.verb + "\" takes no frame number");
        step.args.assign(words->begin() + static_cast<std::ptrdiff_t>(verbAt) + 1, words->end());
        if (verb->check) {
            std::string bad = verb->check(step.args);
            if (!bad.empty())
                return fail(step.verb + ": " + bad);
        }
        if (verb->framed) {
            previous = step.frame;
            script.framed.push_back(std::move(step));
        } else {
            script.unframed.push_back(std::move(step));
        }
    }
    // Absolute frames may go backwards in the file. The sort has to be stable so that steps of one
    // frame, such as a press and its release, run in the order written.
    std::stable_sort(script.framed.begin(), script.framed.end(),
                     [](const InputStep& a, const InputStep& b) { return a.frame < b.frame; });
    return script;
}

} // namespace plat
