/*
 * Gives tests a scratch folder for the current process that deletes itself, and helpers that write
 * a byte range to a file and read a whole file back as bytes. Paths from ScratchDir::file are the
 * ones writeBytes and readBytes take.
 */
#pragma once
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace vt::test {

// A fresh folder under the system's temporary folder, removed with its
// contents when the test ends.
struct ScratchDir {
    std::filesystem::path path;

    ScratchDir() {
        // The counter together with the process id makes each folder name in one process distinct,
        // and any leftover folder of that name is removed first so the folder starts empty.
        static int serial = 0;
        path = std::filesystem::temp_directory_path() /
               ("vt_test_" + std::to_string(getpid()) + "_" + std::to_string(serial++));
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~ScratchDir() {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::filesystem::remove_all(path, ec);
    }
    std::string file(std::string_view name) const { return (path / name).string(); }
};

inline void writeBytes(const std::string& path, const void* data, size_t size) {
    std::ofstream(path, std::ios::binary).write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

inline std::vector<uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

}  // namespace vt::test
