// Helpers every test binary shares.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace nbtest {

// The current case's own temporary folder (also the current directory when
// the case starts; it is removed after the case).
const std::filesystem::path& TempDir();

// Writes bytes to a file, creating parent folders.
void WriteBytes(const std::filesystem::path& path, const std::string& bytes);
std::string ReadBytes(const std::filesystem::path& path);

// Runs program with args in folder cwd, the env entries ("NAME=value")
// added to the environment; its exit status (-1: ended by a signal).
int RunProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
               const std::vector<std::string>& env, const std::filesystem::path& cwd);

// Restores the current directory on destruction.
class ScopedCurrentDir {
public:
    explicit ScopedCurrentDir(const std::filesystem::path& dir);
    ~ScopedCurrentDir();

private:
    std::filesystem::path previous_;
};

} // namespace nbtest
