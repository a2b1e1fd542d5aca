// Passwords for torva-cli: never taken from argv unless asked for with -P, never echoed.
#include "Password.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace cli {

const std::vector<OptionSpec> PasswordOptions = {{"-P", "", true}, {"--password-file", "", true}};

std::vector<OptionSpec> WithPasswordOptions(std::vector<OptionSpec> Specs) {
    Specs.insert(Specs.end(), PasswordOptions.begin(), PasswordOptions.end());
    return Specs;
}

namespace {

std::string FirstLine(std::string Text) {
    const size_t End = Text.find('\n');
    if (End != std::string::npos) Text.resize(End);
    // Drops one carriage return, so a file with CRLF line ends gives the same password as one with
    // LF.
    if (!Text.empty() && Text.back() == '\r') Text.pop_back();
    return Text;
}

std::optional<std::string> Prompt() {
    // With input from a pipe or file this returns at once and leaves stdin unread.
    if (!::isatty(STDIN_FILENO)) return std::nullopt;
    std::fputs("Password: ", stderr);
    std::fflush(stderr);
    termios Saved{};
    // The saved settings are what gets restored after reading; if they can't be read, the terminal
    // is left as it is.
    const bool Terminal = ::tcgetattr(STDIN_FILENO, &Saved) == 0;
    if (Terminal) {
        termios Silent = Saved;
        Silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // Still echoes the line break of the Enter key, so later output starts on a new line.
        Silent.c_lflag |= ECHONL;
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &Silent);
    }
    std::string Line;
    bool Ended = false;
    for (int C; (C = std::fgetc(stdin)) != EOF;) {
        if (C == '\n') {
            Ended = true;
            break;
        }
        Line.push_back(static_cast<char>(C));
    }
    if (Terminal) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &Saved);
    // Enter alone sets Ended and gives an empty password, which differs from none. Text cut off by
    // end of input still counts as the password.
    if (!Ended && Line.empty()) return std::nullopt;  // end of input: no password
    return FirstLine(Line);
}

}  // namespace

std::optional<std::string> ObtainPassword(const ParsedArgs& Parsed, bool Needed) {
    if (const auto Given = Parsed.Value("-P")) {
        PrintError(
            "warning: a password on the command line can be seen by other users; "
            "prefer --password-file or TORVA_PASSWORD");
        return *Given;
    }
    if (const auto File = Parsed.Value("--password-file")) {
        std::ifstream In(*File, std::ios::binary);
        if (!In) throw CliError("cannot read the password file " + *File + ": " + SystemError(errno));
        return FirstLine(std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()));
    }
    // The value is taken whole, without the trimming FirstLine does for files and the prompt. A
    // variable set to nothing gives an empty password and prevents the prompt.
    if (const char* Env = std::getenv("TORVA_PASSWORD")) return std::string(Env);
    if (Needed) return Prompt();
    return std::nullopt;
}

void ApplyPassword(const ParsedArgs& Parsed, TTorva& Zip) {
    bool Needed = false;
    // One encrypted entry is enough, so the scan stops at the first.
    for (int I = 0; I < Zip.Entries().Count() && !Needed; ++I) Needed = Zip.Entries().Items(I).Encrypted();
    // Runs even when Needed is false: that only rules out the prompt, while a password from an
    // option or the environment still reaches Zip.
    Zip.SetPassword(ObtainPassword(Parsed, Needed));
}

}  // namespace cli
