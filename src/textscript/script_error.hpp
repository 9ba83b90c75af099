// The two script-error records, thrown by value, and the error-text table.
#pragma once

#include <string>

namespace TextScript {

// An index into the error table.
struct ScriptError {
    int line;
    int code;
};

// A formatted message; at most 1023 bytes, never ending in a lone lead byte.
struct ScriptError2 {
    int line;
    char text[1024];
};

// Formats into rec (bounded, cut at a character boundary), sets its line
// and returns it ready to throw. Script text is only ever an argument.
ScriptError2& FormatScriptError2(ScriptError2& rec, int line, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));
// A record holding text as it is.
ScriptError2 MakeScriptError2(int line, const std::string& text);

// "0005: 使われている変数は存在しません" and its kin (CP932); a code outside
// 0-15 gives "%04d: None".
std::string ScriptErrorText(int code);

} // namespace TextScript
