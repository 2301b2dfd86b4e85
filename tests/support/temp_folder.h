// A temporary folder for a test, removed with everything in it when the test is
// done, and the whole of a host file read at once.
#pragma once

#include <filesystem>
#include <string>

namespace zum::test {

// A fresh folder below the system's temporary folder that lives as long as the
// object; its name starts with prefix.
class TempFolder {
public:
    explicit TempFolder(const std::string& prefix = "zum-test");
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& relative) const { return path_ / relative; }
    // Writes a file below the folder, making its folders; gives its path.
    std::filesystem::path write(const std::string& relative, const std::string& bytes) const;
    // The file below the folder, empty when it cannot be read.
    std::string read(const std::string& relative) const;

private:
    std::filesystem::path path_;
};

// The whole of a host file, empty when it cannot be read.
std::string read_host_file(const std::filesystem::path& file);

}  // namespace zum::test
