/*
 * Builds error records and texts: a message is measured, formatted in full and then cut to the
 * record's fixed buffer, while numeric codes are turned into table texts.
 */
#include "textscript/script_error.hpp"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/text.hpp"

namespace TextScript {

ScriptError2& FormatScriptError2(ScriptError2& rec, int line, const char* fmt, ...) {
    rec.line = line;
    va_list args;
    va_start(args, fmt);
    va_list copy;
    va_copy(copy, args);
    // This pass only measures and uses up copy, so args is still fresh for the second one. A
    // failed or empty format gives n <= 0 and leaves the text empty.
    int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    std::string full(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    if (n > 0)
        std::vsnprintf(full.data(), full.size() + 1, fmt, args);
    va_end(args);
    // One of the 1024 bytes is kept for the terminator.
    std::string cut = plat::CutCp932(full, sizeof rec.text - 1);
    std::memcpy(rec.text, cut.data(), cut.size());
    rec.text[cut.size()] = '\0';
    return rec;
}

ScriptError2 MakeScriptError2(int line, const std::string& text) {
    ScriptError2 rec;
    // Passed as an argument so that a percent sign in text is not read as a format.
    FormatScriptError2(rec, line, "%s", text.c_str());
    return rec;
}

std::string ScriptErrorText(int code) {
    static const char8_t* const table[16] = {
        u8"0000: None",
        u8"0001: 不明なコマンドです",
        u8"0002: 文字列の書き方に間違いがあります",
        u8"0003: ラベルはすでに定義されています",
        u8"0004: ラベルが定義されていません",
        u8"0005: 使われている変数は存在しません",
        u8"0006: パラメータの指定に間違いがあります",
        u8"0007: 対応する IF コマンドがありません",
        u8"0008: 対応する WHILE / SWITCH コマンドがありません",
        u8"0009: 計算式に間違いがあります",
        u8"0010: 音楽番号が範囲を超えています",
        u8"0011: CG番号が範囲を超えています",
        u8"0012: CGデータがロードされていません",
        u8"0013: スプライトが作成されていません",
        u8"0014: メニューが見つかりません",
        u8"0015: 文字列以外で全角文字が使われています",
    };
    if (code >= 0 && code < 16)
        return plat::Sjis(table[code]);
    char buf[32];
    // The width counts the sign: 16 gives "0016: None", -1 gives "-001: None".
    std::snprintf(buf, sizeof buf, "%04d: None", code);
    return buf;
}

} // namespace TextScript
