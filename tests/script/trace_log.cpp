/*
 * Turns a debug log into events and short strings that tests can compare. ParseTrace cuts the log
 * into lines and sorts the words of each trace line, SoundLines boils the sound events down to
 * strings, and InOrder matches such strings against an expected sequence. The functions share no
 * state, and the events hold copies of their text, so they outlive the log.
 */
#include "trace_log.hpp"

#include <algorithm>
#include <sstream>

namespace gametest {

std::vector<TraceEvent> ParseTrace(std::string_view log) {
    constexpr std::string_view prefix = "trace: ";
    std::vector<TraceEvent> events;
    size_t at = 0;
    while (at < log.size()) {
        size_t end = log.find('\n', at);
        if (end == std::string_view::npos)
            end = log.size();
        std::string_view line = log.substr(at, end - at);
        // A last line without LF has end == log.size(), so this steps past the size and ends the
        // loop.
        at = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.substr(0, prefix.size()) != prefix)
            continue;
        TraceEvent e;
        e.text = std::string(line.substr(prefix.size()));
        std::istringstream words(e.text);
        std::string word;
        bool afterArrow = false;
        while (words >> word) {
            // Tested first, so after the arrow even a word with '=' joins the result, with single
            // spaces between words.
            if (afterArrow) {
                e.result += (e.result.empty() ? "" : " ") + word;
            } else if (word == "->") {
                afterArrow = true;
            } else if (e.kind.empty()) {
                e.kind = word;
            } else if (size_t eq = word.find('='); eq != std::string::npos && eq > 0) {
                // Split at the first '=': "a=b=c" gives fields["a"] = "b=c". A word that starts
                // with '=' stays a plain word, and a repeated key keeps its last value.
                e.fields[word.substr(0, eq)] = word.substr(eq + 1);
            } else {
                e.words.push_back(word);
            }
        }
        // A prefix with nothing but blanks after it has no kind and gives no event.
        if (!e.kind.empty())
            events.push_back(std::move(e));
    }
    return events;
}

std::vector<std::string> SoundLines(const std::vector<TraceEvent>& events) {
    std::vector<std::string> out;
    for (const TraceEvent& e : events) {
        if (e.kind == "play" && e.words.size() >= 2) {
            auto loop = e.fields.find("loop");
            out.push_back("play " + e.words[0] + " " + e.words[1] + " loop=" +
                          (loop == e.fields.end() ? "?" : loop->second));
        } else if (e.kind == "stop" && !e.words.empty()) {
            out.push_back("stop " + e.words[0]);
        }
    }
    return out;
}

bool InOrder(const std::vector<std::string>& got, const std::vector<std::string>& want, std::string* missing) {
    auto at = got.begin();
    for (const std::string& w : want) {
        at = std::find(at, got.end(), w);
        if (at == got.end()) {
            if (missing)
                *missing = w;
            return false;
        }
        // Step past the match, so a line wanted twice must occur twice.
        ++at;
    }
    return true;
}

} // namespace gametest
