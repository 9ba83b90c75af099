// The form follows UseMmx; after a SIMD fill the MMX state is emptied, as
// after every 16-bit SIMD call.
#include "dxdraw/fill16.hpp"

#include "blend/blend.hpp"

namespace {

template <typename Plain, typename Simd>
void RunForm(Plain plain, Simd simd)
{
    if (UseMmx()) {
        simd();
        EmptyMmxState();
    } else {
        plain();
    }
}

} // namespace

void RunFill16(uint16_t* p, int width, int pitch, uint16_t value, int height)
{
    if (width < 1 || height < 1)
        return;
    RunForm([=] { FillRect16(p, width, pitch, value, height); },
            [=] { FillRect16Mmx(p, width, pitch, value, height); });
}

void RunSetFlag16(uint16_t* p, int width, int pitch, int height)
{
    if (width < 1 || height < 1)
        return;
    RunForm([=] { SetFlagRect16(p, width, pitch, height); },
            [=] { SetFlagRect16Mmx(p, width, pitch, height); });
}

void RunClearFlag16(uint16_t* p, int width, int pitch, int height)
{
    if (width < 1 || height < 1)
        return;
    RunForm([=] { ClearFlagRect16(p, width, pitch, height); },
            [=] { ClearFlagRect16Mmx(p, width, pitch, height); });
}
