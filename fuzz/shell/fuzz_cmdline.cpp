// The command-line and response-file reader on any text. The input is a
// command line, a NUL, then the text of the response file "r.txt": the
// arguments must be the command line's tokens with "@r.txt" replaced by the
// file's words.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/headless/headless_platform.hpp"
#include "platform/platform.hpp"
#include "shell/command_line.hpp"

namespace {

void Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "fuzz_cmdline: %s\n", what);
        std::abort();
    }
}

std::vector<std::string> Tokens(std::string_view text) {
    CommandLineReader reader(text);
    std::vector<std::string> out;
    size_t bytes = 0;
    while (auto token = reader.NextToken()) {
        bytes += token->size();
        out.push_back(*token);
        Check(out.size() <= text.size(), "more tokens than bytes");
    }
    Check(bytes <= text.size(), "tokens longer than the text");
    return out;
}

std::vector<std::string> ResponseWords(std::string_view text) {
    std::vector<std::string> out;
    size_t pos = 0;
    size_t bytes = 0;
    while (auto word = CommandLineReader::ReadResponseWord(text, pos)) {
        bytes += word->size();
        out.push_back(*word);
        Check(out.size() <= text.size() && pos <= text.size(), "the response reader ran away");
    }
    Check(bytes <= text.size(), "words longer than the text");
    return out;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static plat::ScopedPlatform platform(std::make_unique<plat::HeadlessPlatform>());
    const auto dir = std::filesystem::temp_directory_path() / ("fuzz_cmdline." + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t nul = input.find('\0');
    const std::string_view line = input.substr(0, nul);
    const std::string_view response = nul == std::string_view::npos ? std::string_view() : input.substr(nul + 1);

    const std::vector<std::string> tokens = Tokens(line);
    const std::vector<std::string> words = ResponseWords(response);

    // Any other response file would end the process.
    std::vector<std::string> expected;
    for (const std::string& token : tokens) {
        if (token.empty() || token[0] != '@') {
            expected.push_back(token);
        } else if (token == "@r.txt") {
            expected.insert(expected.end(), words.begin(), words.end());
        } else {
            return 0;
        }
    }
    {
        std::ofstream out("r.txt", std::ios::binary | std::ios::trunc);
        out.write(response.data(), static_cast<std::streamsize>(response.size()));
    }
    CommandLineReader reader({"/opt/game/nuberaki01"}, line);
    std::vector<std::string> arguments;
    while (auto arg = reader.NextArgument())
        arguments.push_back(*arg);
    expected.insert(expected.begin(), "/opt/game/nuberaki01");
    Check(arguments == expected, "the arguments differ from the expanded tokens");
    return 0;
}
