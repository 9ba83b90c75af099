// The play's trace read back: every "trace: ..." line of a debug log as an
// event (its first word, its other words, its KEY=VALUE words and what
// follows "->"), and the sound events among them in order.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace gametest {

struct TraceEvent {
    std::string kind;                          // "play", "stop", "page", ...
    std::vector<std::string> words;            // the other plain words
    std::map<std::string, std::string> fields; // "loop=1" -> fields["loop"] = "1"
    std::string result;                        // after "->"; empty without one
    std::string text;                          // the line after "trace: "
};

// The trace lines of a log (other lines are skipped; CR and LF ends).
std::vector<TraceEvent> ParseTrace(std::string_view log);

// "play CH PATH loop=L" and "stop CH" events as such short lines, in order.
std::vector<std::string> SoundLines(const std::vector<TraceEvent>& events);

// Whether want occurs in got in its order (other lines may lie between);
// *missing names the first line not found.
bool InOrder(const std::vector<std::string>& got, const std::vector<std::string>& want,
             std::string* missing = nullptr);

} // namespace gametest
