// Token numbers of the script lexer (NextToken). 1-255 are the characters
// themselves.
#pragma once

#include <cstdint>
#include <string_view>

namespace TextScript {

enum Token : int {
    TokEnd = 0,
    TokWord = 258,
    TokText = 259,
    TokEol = 260,
    TokReserved = 261, // never produced
    TokSel = 262,
    TokRms = 263,
    TokClm = 264,
    TokGrp = 265,
    TokChr = 266,
    TokChl = 267,
    TokLgr = 268,
    TokWav = 269,
    TokVoi = 270,
    TokJmp = 271,
    TokRjp = 272,
    TokPjp = 273,
    TokPst = 274,
    TokRsp = 275,
    TokRst = 276,
    TokRsx = 277,
    TokSfs = 278,
    TokDon = 279,
    TokDof = 280,
    TokTof = 281,
    TokIvg = 282,
    TokSsl = 283,
    TokEnd0 = 284, // .END
    TokEnd1 = 285,
    TokEnd2 = 286,
    TokSed = 287,
    TokDgr = 288,
    TokLab = 289,
    TokHashComment = 290,
    TokSlashComment = 291,
    TokAt = 292,
    TokFls = 293,
    TokS1a = 294,
    TokS1b = 295,
    TokS1m = 296,
    TokS2a = 297,
    TokS2b = 298,
    TokS2m = 299,
};

struct Keyword {
    const char* name;
    int token;
    uint8_t type; // the CommandType its line builds
};

// The 35 dot commands.
extern const Keyword Keywords[35];

// The keyword of an upper-cased name, or null.
const Keyword* FindKeyword(std::string_view upperName);

} // namespace TextScript
