// The processor probe behind MmxAvailable.
#pragma once

#include <cstdint>

struct CpuidRegisters {
    uint32_t eax = 0;
    uint32_t ebx = 0;
    uint32_t ecx = 0;
    uint32_t edx = 0;
};

// Answers the probe's questions; tests pass fakes.
class CpuidReader {
public:
    virtual ~CpuidReader() = default;
    virtual bool HasCpuid() const = 0;
    virtual CpuidRegisters Query(uint32_t leaf) const = 0;
};

// The processor this program runs on.
class HostCpuidReader final : public CpuidReader {
public:
    bool HasCpuid() const override;
    CpuidRegisters Query(uint32_t leaf) const override;
};

constexpr uint32_t CpuidMmxBit = 1u << 23;   // leaf 1 EDX
constexpr uint32_t CpuidSse2Bit = 1u << 26;  // leaf 1 EDX

// 1 when the processor runs the SIMD kernel forms: CPUID present, a
// highest leaf above 0, and leaf 1 reporting MMX and SSE2 (the "MMX"
// slots hold SSE2 code).
int ProbeMmx(const CpuidReader& reader);
// ProbeMmx on the host.
int IsMmxAvailable();
