// The torva-cli commands. Each takes the arguments after its name and returns the exit
// code; errors that end a command are raised as CliError (see CliCommon.h).
#pragma once

#include <string>
#include <vector>

namespace cli {

using TArgs = std::vector<std::string>;

int CmdList(const TArgs& Args);
int CmdInfo(const TArgs& Args);
int CmdTest(const TArgs& Args);
int CmdCat(const TArgs& Args);
int CmdExtract(const TArgs& Args);
int CmdAdd(const TArgs& Args);
int CmdDelete(const TArgs& Args);
int CmdRename(const TArgs& Args);
int CmdComment(const TArgs& Args);
int CmdNew(const TArgs& Args);
int CmdCopy(const TArgs& Args);
int CmdRepair(const TArgs& Args);

// Writes a new, empty archive at Path (see WriteFileAtomically), flushed to disk unless
// Flush is false; false when Path exists and Replace is false.
bool WriteNewArchive(const std::string& Path, bool Replace, bool Flush = true);

}  // namespace cli
