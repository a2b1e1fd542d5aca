// Running the peer tools (zip, 7z, bsdtar, Python) from tests through the shell.
#pragma once

#include <array>
#include <cstdio>
#include <string>

namespace peershell {

// S in single quotes for the shell.
inline std::string Quote(const std::string& S) {
    std::string Q = "'";
    for (char C : S) Q += C == '\'' ? std::string("'\\''") : std::string(1, C);
    return Q + "'";
}

// Runs a command line built from quoted paths; returns its status and, in Output, what it
// printed (both streams).
inline int Shell(const std::string& Command, std::string* Output = nullptr) {
    FILE* P = ::popen((Command + " 2>&1").c_str(), "r");
    if (!P) return -1;
    std::string Out;
    std::array<char, 4096> Buf;
    size_t N;
    while ((N = fread(Buf.data(), 1, Buf.size(), P)) > 0) Out.append(Buf.data(), N);
    const int Status = ::pclose(P);
    if (Output) *Output = Out;
    return Status;
}

}  // namespace peershell
