// SPDX-License-Identifier: GPL-3.0-or-later
#include "ctl/CtlIo.h"

#include "support/Utf8.h"

#include <cstdint>
#include <cstdio>

namespace quenvary::ctl {

// Writes messages under the program's own prefix and turns raw text into JSON strings and TSV
// fields. The two escapers walk their input once and return a new string without touching a
// stream. Fail alone writes, and it hands its status back unchanged, so a caller can report and
// return in one statement.
int Fail(CtlIo& io, std::string_view message, int status) {
    io.err << "quenvaryctl: " << message << '\n';
    return status;
}

std::string JsonString(std::string_view text) {
    std::string json = "\"";
    json.reserve(text.size() + 2);
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const std::size_t length = support::Utf8SequenceLength(text, i);
        // Length 0 means no valid sequence starts here. Skipping just one byte keeps the loop
        // moving and gives the next byte its own test.
        if (length == 0) {
            json += "\xEF\xBF\xBD";
            ++i;
            continue;
        }
        if (length > 1) {
            json.append(text.substr(i, length));
        } else if (c == '"' || c == '\\') {
            json += '\\';
            json += static_cast<char>(c);
        } else if (c == '\n') {
            json += "\\n";
        } else if (c == '\t') {
            json += "\\t";
        } else if (c == '\r') {
            json += "\\r";
        } else if (c < 0x20 || c == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            json += escaped;
        } else {
            json += static_cast<char>(c);
        }
        i += length;
    }
    json += '"';
    return json;
}

std::string TsvField(std::string_view text) {
    std::string field;
    field.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '\t': field += "\\t"; break;
        case '\n': field += "\\n"; break;
        case '\r': field += "\\r"; break;
        case '\\': field += "\\\\"; break;
        default: field += c;
        }
    }
    return field;
}

} // namespace quenvary::ctl
