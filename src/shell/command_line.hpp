// The command line on Linux: there is no single command-line string. The
// arguments are [the program's own file, argv[1], ...], each one token,
// followed by the tokens of " " + the settings' "Options" text. A word
// starting with '@', from either, names a response file whose words
// replace it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CommandLineReader {
public:
    // Reads a command-line text only.
    explicit CommandLineReader(std::string_view commandLine);
    // Reads the given words, then the tokens of the text.
    CommandLineReader(std::vector<std::string> words, std::string_view commandLine);

    // The next word, or the next token of the text: blanks and tabs
    // separate; a double quote groups up to the next one (the quotes go);
    // a backslash before a double quote gives the quote, any other
    // backslash is kept.
    std::optional<std::string> NextToken();
    // The next token, with response files expanded (once: an '@' word in a
    // response file stays as it is). A response file that cannot be read
    // shows "File not found '%s'" and ends the process with status 1.
    std::optional<std::string> NextArgument();

    // The next word of a response file's text from pos: like a token, but a
    // line end (LF or CR) also separates and ends a quoted group.
    static std::optional<std::string> ReadResponseWord(std::string_view text, size_t& pos);

private:
    enum State { Finished = 0, ReadingLine = 1, ReadingResponse = 2 };

    std::vector<std::string> words_;
    size_t nextWord_ = 0;
    std::string text_;
    size_t textPos_ = 0;
    std::string response_;
    size_t responsePos_ = 0;
    State state_ = ReadingLine;
};

// [the program's own file (ExecutablePath), argv[1], ...].
std::vector<std::string> ProgramArguments(int argc, const char* const* argv);

// ProgramDirectory from the first argument not starting with '-'.
void ParseProgramPath(const std::vector<std::string>& words, std::string_view options = {});
// DebugLevel = 0, then every switch; ProgramDirectory as above.
void ParseSwitches(const std::vector<std::string>& words, std::string_view options);
