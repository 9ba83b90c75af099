// Every test case runs in a fresh temporary folder that is also the current
// directory; the previous directory comes back after the case.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/test_support.hpp"

namespace nbtest {
namespace {

std::filesystem::path g_tempDir;

class TempDirListener : public testing::EmptyTestEventListener {
public:
    void OnTestStart(const testing::TestInfo&) override {
        std::string templ = (std::filesystem::temp_directory_path() / "nbtest-XXXXXX").string();
        if (!mkdtemp(templ.data()))
            std::abort();
        g_tempDir = std::filesystem::canonical(templ);
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(g_tempDir);
    }

    void OnTestEnd(const testing::TestInfo&) override {
        std::error_code ec;
        std::filesystem::current_path(previous_, ec);
        std::filesystem::remove_all(g_tempDir, ec);
        g_tempDir.clear();
    }

private:
    std::filesystem::path previous_;
};

} // namespace

const std::filesystem::path& TempDir() { return g_tempDir; }

} // namespace nbtest

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new nbtest::TempDirListener);
    return RUN_ALL_TESTS();
}
