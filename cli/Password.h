// The password for encrypted entries, from where a user gives it: a file, the environment,
// a prompt without echo on a terminal, or (warned against) the command line.
#pragma once

#include "CliCommon.h"

#include <optional>
#include <string>
#include <vector>

namespace cli {

// -P PW and --password-file FILE, for the commands that read or write encrypted entries.
extern const std::vector<OptionSpec> PasswordOptions;
// Specs and the password options.
std::vector<OptionSpec> WithPasswordOptions(std::vector<OptionSpec> Specs);

// The password Parsed asks for, in this order: -P (with a warning that other users can
// read it), --password-file (the file's first line without its line break; an empty file
// is the empty password), TORVA_PASSWORD; else, when Needed and standard input is a
// terminal, a prompt on standard error read without echo. None when there is none.
// CliError when the file cannot be read.
std::optional<std::string> ObtainPassword(const ParsedArgs& Parsed, bool Needed);

// Gives Zip the password when one of its entries is encrypted (or one was given anyway).
void ApplyPassword(const ParsedArgs& Parsed, TTorva& Zip);

}  // namespace cli
