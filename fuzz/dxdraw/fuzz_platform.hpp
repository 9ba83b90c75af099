// The fuzz targets run on the headless back end with every box answered
// at once and nothing kept, so long runs do not grow.
#pragma once

#include <memory>

#include "platform/headless/headless_platform.hpp"

namespace fuzzdx {

class QuietPlatform : public plat::HeadlessPlatform {
public:
    plat::BoxAnswer MessageBox(bool, std::string_view, std::string_view, unsigned style) override
    {
        return plat::DefaultAnswer(style);
    }
    void OnDebugLine(std::string_view) override {}
};

inline void InstallQuietPlatform()
{
    static plat::ScopedPlatform platform(std::make_unique<QuietPlatform>());
}

} // namespace fuzzdx
