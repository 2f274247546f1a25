// files.h - reading and writing whole files, and temporary folders that clean up after
// themselves.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The file's bytes; "" (or an empty vector) when it cannot be read.
std::string readFile(const std::string& path);
std::vector<uint8_t> readBytes(const std::string& path);
// false when the file cannot be written.
bool writeFile(const std::string& path, const std::string& text);
bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes);

// A new empty folder under the system's temporary folder, removed with everything in it
// when the object goes.
class TempDir {
public:
    explicit TempDir(const std::string& prefix = "kv-test");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    // path() + "/" + name
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};
