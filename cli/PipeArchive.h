// Archives that come through a pipe (standard input as "-", a FIFO, /dev/stdin on a pipe):
// read once, front to back, in bounded memory, by the engine's TArchiveStreamReader.
#pragma once

#include "CliCommon.h"
#include "ExtractionFolder.h"

#include <functional>
#include <memory>
#include <string>

namespace cli {

// "-", or a path that names no regular file or folder but something that can only be read
// once (a FIFO, a character device, a socket).
bool IsPipeArchive(const std::string& Path);

// The central directory of a piped archive, for list and info: the local records are read
// past (their data decoded only where the end is known no other way), then the directory
// and end records are parsed as those of a file. The same checks and errors as
// OpenForReading; Keep as there.
TReadOnlyArchive OpenPipeForReading(const std::string& Path, const TTorvaEntries::TNameFilter& Keep = {});

// test on a piped archive: the same lines and summary as for a file, the entries in the
// order of their local records. Returns the exit code.
int TestPipe(const std::string& Path, TSelection& Selection);

// cat: the first entry of exactly Name (else of Name with either separator and case
// ignored) to standard output.
int CatPipe(const std::string& Path, const std::string& Name);

// extract -p: the selected files to standard output.
int ExtractPipeToOutput(const std::string& Path, TSelection& Selection);

struct TPipeExtraction {
    std::string Dir;
    bool JunkPaths = false;
    ops::TExistingPolicy OnExisting;
    bool QuietKept = false;      // -n: kept files are not reported as failures
    bool AskedOrForced = false;  // -o, -n or a terminal: a kept file is no failure
};
// extract into a folder: files and folders (a pipe gives no modes: files get 0666 less
// the umask; symbolic links come as files holding their target), with their times.
int ExtractPipe(const std::string& Path, TSelection& Selection, const TPipeExtraction& How);

}  // namespace cli
