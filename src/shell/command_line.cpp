/*
 * Turns the program's words and the settings' option text into arguments and stores what they say
 * in g_Settings. CommandLineReader hands out the given words first, then splits the text, and puts
 * the words of a response file in the place of the '@' word that names it. ParseProgramPath and
 * ParseSwitches each walk the whole list with a reader of their own, so response files are read
 * again on each call. Both set ProgramDirectory, but only ParseSwitches applies switches.
 */
#include "shell/command_line.hpp"

#include <cstdlib>

#include "platform/files.hpp"
#include "platform/platform.hpp"
#include "platform/text.hpp"
#include "shell/misc.hpp"
#include "shell/settings.hpp"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsLineEnd(char c) { return c == '\n' || c == '\r'; }

// One word from pos; null at the end. With lineEnds, LF and CR separate
// too and also end a quoted group (a response file's text).
std::optional<std::string> ReadWord(std::string_view text, size_t& pos, bool lineEnds) {
    auto separates = [&](char c) { return IsBlank(c) || (lineEnds && IsLineEnd(c)); };
    while (pos < text.size() && separates(text[pos]))
        ++pos;
    if (pos >= text.size())
        return std::nullopt;
    // At least one character is left here, so a bare "" gives an empty word, not null. Quotes may
    // also open inside a word: a"b c"d reads as ab cd.
    std::string word;
    while (pos < text.size() && !separates(text[pos])) {
        const char c = text[pos++];
        if (c == '"') {
            while (pos < text.size() && text[pos] != '"' && !(lineEnds && IsLineEnd(text[pos])))
                word += text[pos++];
            if (pos < text.size() && text[pos] == '"')
                ++pos;
        } else if (c == '\\' && pos < text.size() && text[pos] == '"') {
            word += '"';
            ++pos;
        } else {
            word += c;
        }
    }
    return word;
}

bool EqualsFolded(std::string_view a, std::string_view b) {
    return a.size() == b.size() && plat::CompareFoldCp932(a, b) == 0;
}

void ApplySwitch(const std::string& arg) {
    // Every argument that begins with two dashes ends here, so "--W" is never taken for the
    // one-letter switch W.
    if (arg.size() >= 2 && arg[1] == '-') {
        if (EqualsFolded(std::string_view(arg).substr(2), "SELDRIVER"))
            g_Settings.SelectDriver = 1;
        return;
    }
    // A lone "-" gives '\0', which matches no case.
    const char letter = arg.size() >= 2 ? arg[1] : '\0';
    switch (letter) {
    case 'A': case 'a': g_Settings.ForceArchives = 1; break;
    // Only the character right after the letter counts: "-D2" and "-d25" give level 2, "-D" and
    // "-D3" give level 1.
    case 'D': case 'd': g_Settings.DebugLevel = arg.size() >= 3 && arg[2] == '2' ? 2 : 1; break;
    case 'E': case 'e': g_Settings.ExtraFlag = 1; break;
    case 'I': case 'i': g_Settings.RelativeMouse = 1; break;
    case 'M': case 'm': g_Settings.NoMmx = 1; break;
    // The path must be joined to the letter. "-O" alone stores an empty path, as substr(2) is
    // still valid on two characters.
    case 'O': case 'o': g_Settings.OptionPath = arg.substr(2); break;
    case 'S': case 's': g_Settings.SoundEnabled = 0; break;
    case 'W': case 'w': g_Settings.Block.FullScreen = 0; break;
    default: break; // unknown switches are ignored
    }
}

} // namespace

CommandLineReader::CommandLineReader(std::string_view commandLine) : text_(commandLine) {}

CommandLineReader::CommandLineReader(std::vector<std::string> words, std::string_view commandLine)
    : words_(std::move(words)), text_(commandLine) {}

std::optional<std::string> CommandLineReader::NextToken() {
    // These words go out unchanged, without quote or backslash handling, since each is already one
    // argument.
    if (nextWord_ < words_.size())
        return words_[nextWord_++];
    auto token = ReadWord(text_, textPos_, false);
    if (!token || textPos_ >= text_.size())
        state_ = Finished;
    return token;
}

std::optional<std::string> CommandLineReader::ReadResponseWord(std::string_view text, size_t& pos) {
    return ReadWord(text, pos, true);
}

std::optional<std::string> CommandLineReader::NextArgument() {
    for (;;) {
        if (state_ == ReadingResponse) {
            if (auto word = ReadResponseWord(response_, responsePos_))
                return word;
            // The state returns to ReadingLine even if the '@' word was the last token and had set
            // Finished. NextToken then finds no text left, returns null and sets Finished again.
            response_.clear();
            responsePos_ = 0;
            state_ = ReadingLine;
        }
        // A token at the very end of the text also finishes the reader.
        if (state_ == Finished && nextWord_ >= words_.size())
            return std::nullopt;
        auto token = NextToken();
        if (!token || token->empty() || token->front() != '@')
            return token;
        const std::string name = token->substr(1);
        std::optional<std::vector<uint8_t>> bytes;
        if (const auto found = plat::FindFile(name); found && plat::IsRegularFile(*found))
            bytes = plat::ReadFile(*found);
        if (!bytes) {
            plat::MessageBox(false, FormatText("File not found '%s'", name.c_str()), "Error",
                             plat::BoxOk | plat::BoxIconWarning);
            std::exit(1);
        }
        // The loop goes round instead of returning, so an empty response file simply leads on to
        // the next token.
        response_.assign(reinterpret_cast<const char*>(bytes->data()), bytes->size());
        responsePos_ = 0;
        state_ = ReadingResponse;
    }
}

std::vector<std::string> ProgramArguments(int argc, const char* const* argv) {
    std::vector<std::string> words{plat::ExecutablePath().string()};
    for (int i = 1; i < argc; ++i)
        words.emplace_back(argv[i]);
    return words;
}

namespace {

// The first argument not starting with '-' names the program; with
// applySwitches every '-' argument is a switch.
void WalkArguments(const std::vector<std::string>& words, std::string_view options, bool applySwitches) {
    bool programSeen = false;
    CommandLineReader reader(words, " " + std::string(options));
    while (auto arg = reader.NextArgument()) {
        // An empty argument has no front character to test and counts as a non-switch, so it can
        // name the program.
        if (!arg->empty() && arg->front() == '-') {
            if (applySwitches)
                ApplySwitch(*arg);
        } else if (!programSeen) {
            g_Settings.ProgramDirectory = ReplacePathParts(*arg, nullptr, nullptr, "", "");
            programSeen = true;
        }
    }
}

} // namespace

void ParseProgramPath(const std::vector<std::string>& words, std::string_view options) {
    WalkArguments(words, options, false);
}

void ParseSwitches(const std::vector<std::string>& words, std::string_view options) {
    // The level comes from this call's switches alone; the other switch settings keep their
    // earlier values unless a switch changes them.
    g_Settings.DebugLevel = 0;
    WalkArguments(words, options, true);
}
