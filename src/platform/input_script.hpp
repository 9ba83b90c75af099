// The headless back end's input script: what a user would do, by frame
// number. Text is UTF-8, one step a line: "FRAME VERB ARGS", FRAME being N
// (the N-th frame, from 1) or +N (N frames after the previous step).
// Arguments are separated by blanks; a double-quoted argument may hold
// blanks and '#' (no escapes); '#' outside quotes starts a comment. Some
// verbs take no FRAME (answer): they run once when the script is loaded,
// in file order.
//
// Verbs live in a table, so other subsystems can add theirs in the same
// grammar (RegisterInputVerb).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

struct InputStep {
    int line = 0;
    uint64_t frame = 0; // 0 for a verb without FRAME
    std::string verb;
    std::vector<std::string> args; // UTF-8, quotes removed
};

struct InputScript {
    std::vector<InputStep> framed;   // in frame order (stable)
    std::vector<InputStep> unframed; // in file order
};

struct InputVerb {
    std::string name;
    bool framed = true;
    // An error text for bad arguments, or empty.
    std::function<std::string(const std::vector<std::string>& args)> check;
    // Runs the step: framed ones in their frame's BeginFrame (or at a
    // blocking jump), unframed ones at load.
    std::function<void(const InputStep& step)> run;
    // The index of an argument that names a file: made absolute against
    // the current folder when the script is loaded (start-up changes it).
    int pathArgument = -1;
};

// Adds or replaces a verb (process-wide).
void RegisterInputVerb(InputVerb verb);
const InputVerb* FindInputVerb(std::string_view name);

// Splits one line into words (quotes and comments as above); nothing and
// *error set on an unterminated quote.
std::optional<std::vector<std::string>> SplitScriptLine(std::string_view line,
                                                        std::string* error);

// Parses and checks a whole script; on error nothing and *error holds
// "line N: ...".
std::optional<InputScript> ParseInputScript(std::string_view utf8, std::string* error);

} // namespace plat
