// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A folder of the test's own, removed with everything in it when the test ends, so tests never
// touch the user's files or each other's.
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace quenvary::testing {

class TempFolder {
public:
    explicit TempFolder(const std::string& prefix = "quenvary-test") {
        std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("cannot make a temporary folder from " + pattern);
        path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

} // namespace quenvary::testing
