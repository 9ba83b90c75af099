// The input is a definition file: parse it in both modes into a tree and
// make the look-ups the game makes of "config.xml".
#include <cstdint>
#include <string>
#include <string_view>

#include "archive/defelem.hpp"

namespace {

void Walk(const DEFELEM* root) {
    if (!root)
        return;
    const DEFELEM* system = root->FindChild("system");
    const DEFELEM* name = system ? system->FindChild("name") : nullptr;
    AttributeOr(name, "first", "");
    AttributeOr(name, "last", "");
    if (const DEFELEM* scenes = root->FindChild("sceneplay")) {
        for (const DEFELEM* scene : scenes->FindChildren("scene")) {
            for (const DEFELEM* cg : scene->FindChildren("cg"))
                AttributeOr(cg, "pos", "0");
            scene->GetText();
        }
    }
    if (const DEFELEM* album = root->FindChild("cgalbum")) {
        for (const DEFELEM* page : album->FindChildren("page"))
            page->GetText();
    }
    root->GetText();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    for (uint32_t flags : {0u, DefParseTrim}) {
        int result = 0;
        std::unique_ptr<DEFELEM> root = ParseDefTree(text, flags, &result);
        Walk(root.get());
    }
    return 0;
}
