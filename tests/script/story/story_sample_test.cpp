// The sample game holds every picture the turn-select screen and the
// endings ask for, by the names the commands use, loose and packed.
#include <gtest/gtest.h>

#include <string>

#include "archive/archive_loader.hpp"
#include "script/game_state.hpp"
#include "script/pictures.hpp"

namespace {

class StorySampleTest : public testing::TestWithParam<bool> {};

TEST_P(StorySampleTest, HoldsTheSelectAndEndingPictures) {
    std::string root = std::string(NB_SAMPLE_DIR) + (GetParam() ? "-packed" : "");
    ArchivePtr scripts(GetParam() ? CreateArchive((root + "/script.saf").c_str())
                                  : CreateDirectoryArchive((root + "/script/data").c_str()));
    ASSERT_TRUE(scripts);
    std::vector<std::string> names = {"turnbg", "select/selbg"};
    for (const char* p : {"A", "B", "C", "D", "AB", "CD"})
        for (const char* k : {"_0", "_1"})
            names.push_back(std::string("select/SEL_") + p + k);
    for (int i = 2; i <= 8; ++i)
        names.push_back("ed0" + std::to_string(i));
    for (const std::string& n : names)
        EXPECT_FALSE(Game::FindPictureMember(scripts.get(), n.c_str(), 1, 0).empty()) << n;
}

INSTANTIATE_TEST_SUITE_P(LooseAndPacked, StorySampleTest, testing::Bool());

} // namespace
