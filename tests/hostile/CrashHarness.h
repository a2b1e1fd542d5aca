// Crash safety: a child changes a copy of an archive and is SIGKILLed at its K-th write or
// size change of the archive file (optionally after writing only the first pages of that
// write, a torn write); the parent then reads what is left and says whether it is the old
// archive, the new one, or neither.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace crash {

enum class TOperation {
    FastAdd,              // FastSave add of a new entry
    Compact,              // FastSave remove of an early entry: the records behind it move down
    RebuildAdd,           // RebuildAll add: the copy-back of the temporary file
    RebuildRemove,        // RebuildAll remove: the copy-back of a smaller archive
    BatchCompact,         // FastSave batch remove: one sweep moves every record behind the first gap
    BatchRebuild,         // RebuildAll batch remove: one copy-back
    BatchAdd,             // FastSave batch add of several files: new records, then one directory
    BatchAddRebuild,      // RebuildAll batch add: one copy-back
    Comment,              // a new archive comment of several pages
    Replace,              // FastSave add of a name present: the new record, then the old one closed up
    ReplaceCase,          // the same with the name in other letter case
    RebuildReplace,       // RebuildAll add of a name present
    BatchReplace,         // FastSave batch add whose files replace two entries (one a case variant)
    BatchReplaceRebuild,  // the same under RebuildAll
    Rename,               // FastSave rename of one entry: its record anew behind the others, the old one closed up
    RenameFolder,         // FastSave rename of a folder: every entry in it in one change
    RebuildRename,        // RebuildAll rename of one entry: the new record, then a rebuild closes up
};
const char* OperationName(TOperation Op);

enum class TState { Old, New, Unreadable };
const char* StateName(TState S);

// Entry name -> uncompressed bytes; the archive comment (its lines joined by CR LF, as
// stored) under the empty name.
using TContents = std::map<std::string, std::string>;

struct TScenario {
    std::string Archive;  // the bytes of the archive before the operation
    TContents Before;     // what it holds
    TContents After;      // what it holds after the operation
    int WriteCalls = 0;   // writes and size changes of the archive the whole operation makes
};

// Builds the archive for Op in Dir and runs the operation once without a kill. Zip64: the
// archive is written again by Python's zipfile with every record in Zip64 form (the extra
// field in every header, the Zip64 end record and its locator). Entries: 12, whose batch
// removal takes 4 (the first, two neighbours and one further on), or 20, whose batch removal
// takes 5 (those and the last). Large: every entry holds 2 MiB and more of noise, so that a
// compaction moves more than one window of records (8 MiB). Sync: the change runs with the
// archive's sync setting on (a compaction then goes window by window), else off.
// Entries of ManyEntries or more: small stored entries in an archive written by Python's
// zipfile (past 65535 entries with the Zip64 end records), for changes of a large directory.
constexpr int ManyEntries = 1000;
TScenario Prepare(TOperation Op, const std::string& Dir, bool Zip64 = false, int Entries = 12, bool Large = false,
                  bool Sync = false);

// Runs Op in a child on a fresh copy of the archive, killed before its K-th write (K from 1;
// K above WriteCalls lets it finish). Torn: the K-th write first puts half of its bytes.
// The archive left is removed, or with KeepAs given, renamed to it.
TState RunKilled(TOperation Op, const TScenario& S, int K, bool Torn, const std::string& Dir,
                 const std::string& KeepAs = "");

// What the archive bytes hold, compared with the two expected contents.
TState Classify(const std::string& Bytes, const TScenario& S);

struct TSweep {
    std::vector<int> Points;
    std::map<TState, int> Counts;
    std::vector<int> UnreadableAt;  // kill points that left neither archive
    // Kill points whose archive Python's zipfile (testzip, and the old or the new set of
    // names) or unzip -t (exit status 0, or 1 for warnings only) could not read.
    std::vector<int> ZipfileUnreadableAt, UnzipUnreadableAt;
    // Kill points whose archive 7z t does not test clean (exit status 0).
    std::vector<int> SevenZipUnreadableAt;
};
TSweep Sweep(TOperation Op, const TScenario& S, const std::vector<int>& Points, bool Torn, const std::string& Dir);

}  // namespace crash
