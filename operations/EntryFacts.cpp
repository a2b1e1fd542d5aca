#include "EntryFacts.h"

#include "ShownNames.h"

#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace ops {

namespace {

mode_t ReadUmask() {
    if (std::FILE* Status = std::fopen("/proc/self/status", "re")) {
        char Line[256];
        unsigned Value = 0;
        bool Found = false;
        while (!Found && std::fgets(Line, sizeof Line, Status)) Found = std::sscanf(Line, "Umask: %o", &Value) == 1;
        std::fclose(Status);
        if (Found) return static_cast<mode_t>(Value);
    }
    // The umask call cannot read without setting, so the value is set and put back; files that
    // other threads create between the two calls get 022.
    const mode_t Value = ::umask(022);
    ::umask(Value);
    return Value;
}

// Local time as stored, to seconds since the epoch; none when it does not exist.
std::optional<std::time_t> FromLocalTime(TDateTime Value) {
    if (Value == 0) return std::nullopt;
    const auto Time = LocalDateTimeToUnixTime(Value);
    if (!Time) return std::nullopt;
    return static_cast<std::time_t>(*Time);
}

}  // namespace

std::string ExtractName(const TTorvaEntriesEntry& Entry) { return ShownEntryName(Entry); }

const char* NameSeparators(const TTorvaEntriesEntry& Entry) { return Entry.UnixMade() ? "/" : "/\\"; }

TEntryKind KindOf(const TTorvaEntriesEntry& Entry) {
    const std::string& Name = Entry.FileName();
    // The folder test comes first, so a link entry named "a/" counts as a folder.
    if (Entry.IsDirectory() || (!Name.empty() && (Name.back() == '/' || Name.back() == '\\')))
        return TEntryKind::Folder;
    return Entry.IsSymbolicLink() ? TEntryKind::Link : TEntryKind::File;
}

std::optional<mode_t> EntryPermissions(const TTorvaEntriesEntry& Entry) {
    if (Entry.UnixMode() != 0) return static_cast<mode_t>(Entry.UnixMode() & 0777 & ~ProcessUmask());
    // The systems with DOS attributes: MS-DOS and Windows FAT, OS/2 HPFS, NTFS, VFAT. Their
    // read-only attribute is a file's only permission; a folder keeps the defaults.
    constexpr uint32_t ReadOnly = 0x01;
    const uint8_t Host = Entry.HostSystem();
    const bool DosHost = Host == 0 || Host == 6 || Host == 10 || Host == 14;
    if (DosHost && (Entry.ExternalAttributes() & ReadOnly) && KindOf(Entry) == TEntryKind::File)
        return static_cast<mode_t>(0444 & ~ProcessUmask());
    return std::nullopt;
}

std::optional<std::time_t> EntryTime(const TTorvaEntriesEntry& Entry) {
    if (const auto Utc = Entry.UnixTime()) return static_cast<std::time_t>(*Utc);
    // Entries of one archive often share their time, so each thread keeps its last conversion.
    thread_local TDateTime Converted = 0;
    thread_local std::optional<std::time_t> Time;
    // The starting pair, 0 and no time, is what FromLocalTime gives for 0, so the first call needs
    // no special case.
    if (Converted != Entry.LastModified()) {
        Time = FromLocalTime(Entry.LastModified());
        Converted = Entry.LastModified();
    }
    return Time;
}

mode_t ProcessUmask() {
    static const mode_t Value = ReadUmask();
    return Value;
}

}  // namespace ops
