/*
 * Reads and writes whole files, runs a child process to its end and holds a temporary change of
 * the current directory. Files are opened in binary mode, so bytes such as CRLF pass unchanged.
 */
#include "support/test_support.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace nbtest {

void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

// The words and variables are copied before fork because putenv keeps the pointer it is given and
// execv takes non-const words. The child leaves through execv or _exit, never back into the test:
// 126 means chdir failed, 127 that execv failed. As chdir comes first, a relative program path is
// resolved from cwd.
int RunProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
               const std::vector<std::string>& env, const std::filesystem::path& cwd) {
    std::vector<std::string> words{program.string()};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<std::string> vars(env);
    const pid_t pid = fork();
    if (pid == 0) {
        for (std::string& e : vars)
            putenv(e.data());
        if (chdir(cwd.c_str()) != 0)
            _exit(126);
        std::vector<char*> argv;
        for (std::string& w : words)
            argv.push_back(w.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

ScopedCurrentDir::ScopedCurrentDir(const std::filesystem::path& dir)
    : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
}

ScopedCurrentDir::~ScopedCurrentDir() {
    std::error_code ec;
    // The error_code form keeps a vanished folder from throwing out of a destructor.
    std::filesystem::current_path(previous_, ec);
}

} // namespace nbtest
