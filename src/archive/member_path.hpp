// Splits a member name of a tree archive into its folder components and its
// final name, the way the archives' Windows tools wrote them: "/" and "\"
// separate (never a CP932 trail byte), and a drive part ("C:") is dropped.
#pragma once

#include <string_view>
#include <vector>

struct MemberPath {
    std::vector<std::string_view> folders; // may hold empty components
    std::string_view finalName;
};

MemberPath SplitMemberPath(std::string_view name);
