// Safe extraction into one folder. An entry's name becomes a path below the folder only when
// it stays inside it: absolute names, NUL bytes and ".." components that climb out are
// refused. Folders and files are created one component at a time relative to the folder's
// descriptor with O_NOFOLLOW, so a symbolic link already inside the folder is never followed,
// and an existing file is unlinked and created anew with O_EXCL, so a hard link in the folder
// is replaced, never written through. What comes out is checked against the entry's size and
// CRC-32; a file whose data is damaged or whose writing failed is removed again.
#pragma once

#include "FdStream.h"
#include "Torva.h"

#include <ctime>
#include <functional>
#include <mutex>
#include <set>
#include <string_view>
#include <sys/types.h>
#include <optional>
#include <string>
#include <vector>

namespace ops {

// The components of an entry's target below the extraction folder.
struct TEntryTarget {
    std::vector<std::string> Folders;  // from the top down, "." and ".." resolved
    std::string File;                  // the last component
    std::string Joined() const;        // "a/b/c" for messages
};

// The components of Name below the folder (each of Separators separates: "/" and "\" by
// default, as DOS-form names use "\"; "/" alone for a name made on Unix, see
// NameSeparators), possibly none; nullopt with Reason set when the name is absolute, climbs
// out of the folder or holds a NUL byte.
std::optional<std::vector<std::string>> ResolveInside(const std::string& Name, std::string& Reason,
                                                      const char* Separators = "/\\");
// The same for a name that must name a file: false with Reason set also when nothing is left.
bool ResolveEntryTarget(const std::string& Name, TEntryTarget& Target, std::string& Reason,
                        const char* Separators = "/\\");

// The target would lie outside the extraction folder (through a symbolic link).
class EOutsideFolder : public EInOutError {
public:
    using EInOutError::EInOutError;
};

// What happens to a file that exists where an entry goes.
enum class TExisting { Replace, Keep };
using TExistingPolicy = std::function<TExisting(const TEntryTarget& Target)>;

struct TExtractOptions {
    bool SetTimes = false;       // the entry's modification time (see EntryTime)
    bool SetModes = false;       // a Unix-made entry's permission bits (see EntryPermissions)
    TExistingPolicy OnExisting;  // asked for each existing file; unset: it is replaced
};

enum class TOutcome {
    Extracted,
    Outside,  // refused: the target would lie outside the folder
    Damaged,  // the data failed the size or CRC-32 check; nothing is left on disk
    Kept,     // an existing file was kept, as OnExisting chose
};

struct TExtractResult {
    TOutcome Outcome = TOutcome::Extracted;
    std::string Reason;  // why, for every outcome but Extracted
    bool Ok() const { return Outcome == TOutcome::Extracted; }
};

// Writes the entry's uncompressed data into the stream (the component's ExtractToStream, or
// the engine's ExtractEntryToStream on a worker's own source).
using TDataWriter = std::function<void(TStream& Out)>;
// The component's own extraction, with its progress events.
TDataWriter ComponentWriter(TTorvaEntriesEntry& Entry);

class TExtractionFolder {
public:
    // Opens the folder Path; with CreateMissing it is created first, with its missing parents.
    // The folder the user named is trusted as it is, links included. Raises EInOutError.
    TExtractionFolder(const std::string& Path, bool CreateMissing);

    const std::string& Path() const { return FPath; }
    // Path/a/b/c.
    std::string PathOf(const TEntryTarget& Target) const;

    // Opens the folder chain below the extraction folder, creating missing folders. A
    // component that is a symbolic link raises EOutsideFolder, other failures EInOutError.
    TUniqueFd OpenFolders(const std::vector<std::string>& Folders);
    // Creates the folders; Outside when one of them is a symbolic link.
    TExtractResult MakeFolders(const std::vector<std::string>& Folders);

    // Extracts Entry to Target.File in the folder Dir (see OpenFolders), or into the folder
    // chain of Target. Raises EInOutError (and what Write raises) when the file cannot be
    // created or written; the file is removed then.
    TExtractResult WriteFile(int Dir, const TEntryTarget& Target, const TTorvaEntriesEntry& Entry,
                             const TDataWriter& Write, const TExtractOptions& Options = {});
    TExtractResult Extract(const TEntryTarget& Target, const TTorvaEntriesEntry& Entry, const TDataWriter& Write,
                           const TExtractOptions& Options = {});

    // A symbolic link entry (KindOf gives Link) at Target, its data the link's target. The
    // link is made only when that target stays inside the folder, resolved from the link's
    // folder lexically and through the links that exist there now; otherwise Outside and
    // nothing is made. An existing link at Target is refused as in WriteFile, an existing
    // file goes as OnExisting says. Make links after every file of an extraction, so that
    // no entry is written through a link that the archive itself made.
    TExtractResult MakeLink(const TEntryTarget& Target, const TTorvaEntriesEntry& Entry, const TDataWriter& Write,
                            const TExtractOptions& Options = {});
    // A folder entry's folder, created with its missing parents (MakeFolders). The entry's
    // data (normally none) is read through Write and checked first, as a file's would be:
    // Damaged when it fails, or when the entry cannot be read at all (UnreadableReason), and
    // nothing is made then. Its mode and time, as Options ask, wait for FinishFolders.
    TExtractResult MakeFolder(const std::vector<std::string>& Folders, const TTorvaEntriesEntry& Entry,
                              const TDataWriter& Write, const TExtractOptions& Options = {});
    // Gives the folders of MakeFolder their modes and times, the deepest first. Call once
    // their contents are written: writing into a folder changes its time, and a folder
    // without write permission takes no more files.
    void FinishFolders();

private:
    // Whether LinkText, read from the folder Folder, leads to a place inside the folder.
    bool LeadsInside(const std::vector<std::string>& Folder, std::string_view LinkText) const;

    // Removes what killed extractions left in the folder Dir of Target (their partial files),
    // once per folder of this extraction.
    void SweepOnce(int Dir, const TEntryTarget& Target);

    struct TPendingFolder {
        std::vector<std::string> Folders;
        std::optional<mode_t> Mode;
        std::optional<std::time_t> Time;
    };

    std::string FPath;
    TUniqueFd FRoot;
    std::mutex FPendingLock;
    std::vector<TPendingFolder> FPending;
    std::mutex FSweptLock;
    std::set<std::string> FSwept;  // the folders swept, as "a/b/"
};

// Extracts Entry to a file the user chose by its path (a save dialog's answer: a link there is
// followed and an existing file is overwritten), with the same check: a damaged file is
// removed. Raises EFCreateError when the file cannot be created.
TExtractResult ExtractToChosenFile(const std::string& Path, const TTorvaEntriesEntry& Entry, const TDataWriter& Write);

}  // namespace ops
