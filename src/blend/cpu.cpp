#include "blend/cpu.hpp"

#include <cpuid.h>

bool HostCpuidReader::HasCpuid() const
{
    // Every x86-64 processor has CPUID; __get_cpuid_max still checks the
    // ID flag where that question makes sense.
    return __get_cpuid_max(0, nullptr) != 0;
}

CpuidRegisters HostCpuidReader::Query(uint32_t leaf) const
{
    CpuidRegisters r;
    if (!__get_cpuid(leaf, &r.eax, &r.ebx, &r.ecx, &r.edx))
        return CpuidRegisters{};
    return r;
}

int ProbeMmx(const CpuidReader& reader)
{
    if (!reader.HasCpuid())
        return 0;
    if (reader.Query(0).eax == 0)
        return 0;
    const uint32_t edx = reader.Query(1).edx;
    return (edx & CpuidMmxBit) && (edx & CpuidSse2Bit) ? 1 : 0;
}

int IsMmxAvailable()
{
    return ProbeMmx(HostCpuidReader{});
}
