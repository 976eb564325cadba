#pragma once
#include <string>

namespace quenvary::platform {

class FileApi {
public:
    virtual ~FileApi() = default;
    // A directory listing of the path finds an entry.
    virtual bool FileExists(const std::string& path) = 0;
    // Sets key=value in the INI file's section, creating the file, section or key as needed.
    virtual bool WritePrivateProfileString(const std::string& section, const std::string& key,
                                           const std::string& value, const std::string& file) = 0;
};

} // namespace quenvary::platform
