/*
 * Cuts the name into views of the caller's text, which must outlive the result; "C:a\b" gives
 * folder "a" and final name "b".
 */
#include "archive/member_path.hpp"

#include "platform/text.hpp"

MemberPath SplitMemberPath(std::string_view name) {
    if (name.size() >= 2 && name[1] == ':' && !plat::IsSjisLead(static_cast<unsigned char>(name[0])))
        name.remove_prefix(2);
    MemberPath out;
    size_t start = 0;
    for (size_t i = 0; i < name.size(); ++i) {
        unsigned char b = static_cast<unsigned char>(name[i]);
        if (plat::IsSjisLead(b) && i + 1 < name.size()) {
            ++i;
        } else if (b == '/' || b == '\\') {
            out.folders.push_back(name.substr(start, i - start));
            start = i + 1;
        }
    }
    // Empty when the name ends in a separator.
    out.finalName = name.substr(start);
    return out;
}
