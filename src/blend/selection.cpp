/*
 * Keeps the single BlendState; start-up sets both flags from the CPUID probe, and SetUseMmx
 * changes useMmx only if that probe gave a nonzero result.
 */
#include "blend/blend.hpp"
#include "blend/cpu.hpp"

BlendState& Blend()
{
    static BlendState state;
    return state;
}

void InitKernelSelection(const CpuidReader& reader)
{
    const int available = ProbeMmx(reader);
    Blend().mmxAvailable = available;
    Blend().useMmx = available;
}

void InitKernelSelection()
{
    InitKernelSelection(HostCpuidReader{});
}

void InitBlitter()
{
    InitKernelSelection();
    BuildBlendTables();
}

void SetUseMmx(int on)
{
    if (Blend().mmxAvailable)
        Blend().useMmx = on;
}
