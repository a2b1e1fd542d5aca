// Running the peer tools from interop tests through a shell, with quoted test paths.
#pragma once

#include <array>
#include <cstdio>
#include <string>

namespace peershell {

// S as one shell word.
inline std::string Quote(const std::string& S) {
    std::string Q = "'";
    for (char C : S) Q += C == '\'' ? std::string("'\\''") : std::string(1, C);
    return Q + "'";
}

// Runs a shell command line built from quoted test paths; returns its status, and its
// output (both streams) in Output.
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
