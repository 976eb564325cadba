#pragma once
#include <string>

namespace quenvary::platform {

inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;

class ShellApi {
public:
    virtual ~ShellApi() = default;
    // Opens a document or address with the desktop's handler. The file is handed over as one
    // argument, never through a command interpreter. Above 32 means success.
    virtual int ShellExecute(const std::string& verb, const std::string& file, const std::string& parameters,
                             const std::string& directory, int showCommand) = 0;
};

} // namespace quenvary::platform
