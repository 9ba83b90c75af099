// Records of the "iv.txt" branch table and the seen-picture record.
#pragma once

#include <string>
#include <string_view>

#include "textscript/lists.hpp"

namespace TextScript {

constexpr int DefaultItemCount = 20;
constexpr int MaxConditions = 8;

struct DefaultItem : ListItem {
    std::string label; // upper-cased
    std::string text;  // the rest of its line; nothing reads it
};

// Operator codes: '=' equal, '>' greater, ']' at least, '<' less, '['
// at most, '!' different, 0 never holds.
struct BranchCondition {
    std::string left;
    std::string right;
    char code = 0;
};

struct BranchBlock : ListItem {
    int key = 0;
    std::string label;
    int count = 0;
    BranchCondition conditions[MaxConditions];
};

// True when a op b holds under the condition code.
bool ConditionHolds(char code, int a, int b);

// The bare file name: no "X:" drive, no folder ("/" or "\" outside a
// double-byte character), no last extension.
std::string BareFileName(std::string_view path);

// Adds the bare name of path to SeenPictureNames; 1 when already present.
int MarkPictureSeen(std::string_view path);

} // namespace TextScript
