// The tool's messages, as every platform's tests expect them.
#ifndef TOVRA_TESTS_MESSAGES_H
#define TOVRA_TESTS_MESSAGES_H

#include <string>

namespace test {

inline const std::string usage = "\nUsage: TOVRA <save_file>\n";
inline const std::string fixed = "\n'Welcome Back' bug fixed!\n";
inline const std::string not_active = "\n'Welcome Back' bug not active (yet)\n";
inline const std::string seek_failed = "\nSeek error (wrong file size?)\n";

inline std::string couldnt_open(const std::string& path) { return "\nCouldn't open '" + path + "'\n"; }
inline std::string couldnt_write(const std::string& path) { return "\nCouldn't write to '" + path + "'\n"; }
inline std::string mismatch(const char* offset, int found, int expected)
{
    return "\nInappropriate value detected at " + std::string(offset) + " ('" + std::to_string(found)
        + "' instead of '" + std::to_string(expected) + "')\n";
}

// The same text as DOS and Windows send it: each line end CR LF.
inline std::string crlf(const std::string& text)
{
    std::string out;
    for (char c : text)
        out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}

} // namespace test

#endif
