// The processor probe and the switch behind "-M".
#include <gtest/gtest.h>

#include <vector>

#include "blend/cpu.hpp"
#include "kernel_run.hpp"
#include "oracle.hpp"

using namespace blendtest;

namespace {

class FakeCpuid final : public CpuidReader {
public:
    FakeCpuid(bool hasCpuid, uint32_t highestLeaf, uint32_t leaf1Edx)
        : hasCpuid_(hasCpuid), highestLeaf_(highestLeaf), leaf1Edx_(leaf1Edx) {}
    bool HasCpuid() const override { return hasCpuid_; }
    // Leaf 1 reports the feature bits only when the highest leaf reaches it; other leaves return a
    // default-constructed register set.
    CpuidRegisters Query(uint32_t leaf) const override
    {
        CpuidRegisters r;
        if (leaf == 0)
            r.eax = highestLeaf_;
        else if (leaf == 1 && highestLeaf_ >= 1)
            r.edx = leaf1Edx_;
        return r;
    }

private:
    bool hasCpuid_;
    uint32_t highestLeaf_;
    uint32_t leaf1Edx_;
};

class Selection : public testing::Test {
protected:
    // The selection is shared by all tests in the process, so it is reset on both sides of a test:
    // a switch left off by one would otherwise reach the next.
    void SetUp() override { Blend().Reset(); }
    void TearDown() override { Blend().Reset(); }
};

TEST_F(Selection, ProbeNeedsCpuidALeafOneAndBothFeatureBits)
{
    const uint32_t both = CpuidMmxBit | CpuidSse2Bit;
    // The first four rows each lack one requirement: the instruction itself, leaf 1, then either
    // feature bit. The last two have them all, the final one with an extra bit and a higher leaf
    // that must not matter.
    struct Case {
        FakeCpuid reader;
        int expected;
    } const cases[] = {
        {{false, 5, both}, 0},
        {{true, 0, both}, 0},
        {{true, 1, CpuidSse2Bit}, 0},
        {{true, 1, CpuidMmxBit}, 0},
        {{true, 1, both}, 1},
        {{true, 13, both | 0x1}, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ProbeMmx(c.reader), c.expected);
        InitKernelSelection(c.reader);
        EXPECT_EQ(MmxAvailable(), c.expected);
        EXPECT_EQ(UseMmx(), c.expected);
    }
}

TEST_F(Selection, HostHasTheSimdForms)
{
    // Every x86-64 processor has MMX and SSE2.
    EXPECT_EQ(IsMmxAvailable(), 1);
    InitBlitter();
    EXPECT_EQ(MmxAvailable(), 1);
    EXPECT_EQ(UseMmx(), 1);
}

TEST_F(Selection, SwitchCannotTurnSimdOnWithoutTheProcessor)
{
    InitKernelSelection(FakeCpuid(true, 1, CpuidMmxBit));
    SetUseMmx(1);
    EXPECT_EQ(UseMmx(), 0);

    InitKernelSelection(FakeCpuid(true, 1, CpuidMmxBit | CpuidSse2Bit));
    // Switching off changes only the use, not the availability, so SIMD can be switched on again.
    SetUseMmx(0);
    EXPECT_EQ(UseMmx(), 0);
    EXPECT_EQ(MmxAvailable(), 1);
    SetUseMmx(1);
    EXPECT_EQ(UseMmx(), 1);
}

// A 7-wide weighted copy of (255, sT 128) onto black: the SIMD form gives
// 126, the plain form (its last column, or everything under "-M") 127.
TEST_F(Selection, SwitchOffDrawsEverythingPlain)
{
    InitBlitter();
    // The order matters, because SetUseMmx(0) stays in force for later runs: the mixed SIMD run
    // has to come first.
    for (int off : {0, 1}) {
        if (off)
            SetUseMmx(0);
        // Black makes the destination term 0, leaving 255 * 127 / 256 = 126 in the SIMD form and
        // 255 * 127 / 255 = 127 in the plain one.
        std::vector<uint32_t> dst(7, Pixel(0, 0, 0, 0)), src(7, Pixel(255, 255, 255, 128));
        EXPECT_EQ(RunKernel32(Block32(0x10000, 0), dst.data(), src.data(), nullptr, 7, 28, 28, 0, 1),
                  BlitOutcome::Drawn);
        for (int i = 0; i < 7; ++i) {
            const uint32_t expected = off || i == 6 ? 127 : 126;
            EXPECT_EQ(dst[i], Pixel(expected, expected, expected, 128)) << "column " << i;
        }
    }
}

} // namespace
