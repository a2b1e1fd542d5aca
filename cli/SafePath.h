// Safe extraction targets. An entry's stored name becomes a path below the extraction
// folder only when it stays inside that folder: absolute names and names whose ".."
// components climb out are refused, and folders and files are created one component at a
// time relative to the folder's descriptor with O_NOFOLLOW, so that a symbolic link that
// already lies inside the folder is never followed.
#pragma once

#include "CliCommon.h"

#include <string>
#include <vector>

namespace cli {

// The components of an entry's target below the extraction folder.
struct TEntryTarget {
    std::vector<std::string> Folders;  // from the top down, "." and ".." resolved
    std::string File;                  // the last component
    std::string Joined() const;       // "a/b/c" for messages
};

// Resolves a stored name. "/" and "\" both separate components (DOS-form names use "\").
// Returns false with Reason set when the name is absolute, climbs out of the folder, holds a
// NUL byte or names nothing.
bool ResolveEntryTarget(const std::string& StoredName, TEntryTarget& Target, std::string& Reason);

// An owned file descriptor.
class TUniqueFd {
public:
    TUniqueFd() = default;
    explicit TUniqueFd(int Fd) : FFd(Fd) {}
    ~TUniqueFd() { Reset(); }
    TUniqueFd(TUniqueFd&& Other) noexcept : FFd(Other.Release()) {}
    TUniqueFd& operator=(TUniqueFd&& Other) noexcept;
    int Get() const { return FFd; }
    int Release();
    void Reset();

private:
    int FFd = -1;
};

// The target would lie outside the extraction folder (through a symbolic link).
class TOutsideError : public CliError {
public:
    explicit TOutsideError(const std::string& Message) : CliError(Message, ExitSomeFailed) {}
};

class TExtractionFolder {
public:
    // Creates the folder with its missing parents when needed, and opens it.
    // Raises CliError (exit code 2) when that fails.
    explicit TExtractionFolder(const std::string& Path);

    const std::string& Path() const { return FPath; }

    // Opens the folder chain below the extraction folder, creating missing folders.
    // A component that is a symbolic link raises TOutsideError; other failures CliError
    // with exit code 1.
    TUniqueFd OpenFolders(const std::vector<std::string>& Folders);
    // Creates the file Name anew in the folder Dir for writing (mode 0666 less the umask).
    // An existing file is removed first, so a hard link is replaced rather than written
    // through; an existing symbolic link raises TOutsideError, a folder CliError.
    TUniqueFd CreateFile(int Dir, const TEntryTarget& Target);

private:
    std::string FPath;
    TUniqueFd FRoot;
};

}  // namespace cli
