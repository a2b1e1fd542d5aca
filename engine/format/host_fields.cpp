// What the system that made an entry recorded beyond the DOS fields: the Unix mode in the
// external attributes, the UTC modification time of the extended timestamp, and the UTF-8
// name of the Unicode Path extra field.
#include "Torva.h"
#include "internal/byte_cursor.h"
#include "internal/engine_internal.h"
#include "internal/extra_fields.h"
#include "internal/record_encoding.h"

namespace torva {

std::optional<std::string_view> FindExtraField(std::string_view Extra, uint16_t Tag) {
    ByteReader R(Extra);
    while (R.Remaining() >= 4) {
        const uint16_t Id = R.U16();
        const uint16_t Size = R.U16();
        const std::string_view Data = R.Bytes(Size);
        if (!R.Ok()) break;  // a field cut short ends the walk
        if (Id == Tag) return Data;
    }
    return std::nullopt;
}

// The name of a Unicode Path field's data: version 1, the CRC-32 of the stored name, the name.
std::string UnicodePathName(std::string_view Extra, std::string_view StoredName) {
    const std::optional<std::string_view> Data = FindExtraField(Extra, UnicodePathTag);
    if (!Data || Data->size() < 5 || (*Data)[0] != 1) return {};
    ByteReader R(Data->substr(1, 4));
    if (R.U32() != TTorvaEntries::CalculateCRCFromString(StoredName)) return {};
    return std::string(Data->substr(5));
}

}  // namespace torva

namespace {

constexpr uint8_t HostUnix = 3, HostMacOs = 19;
constexpr uint32_t TypeMask = 0170000, TypeLink = 0120000;
constexpr uint16_t NtfsTag = 0x000A, OldUnixTag = 0x5855;

// The modification time of an extended timestamp field's data: flag bit 0 says it is there,
// right after the flags. Signed 32 bits as Info-ZIP writes it.
std::optional<int64_t> TimestampOf(std::optional<std::string_view> Data) {
    if (!Data || Data->size() < 5 || (static_cast<uint8_t>((*Data)[0]) & 1) == 0) return std::nullopt;
    torva::ByteReader R(Data->substr(1, 4));
    return static_cast<int32_t>(R.U32());
}

// The modification time of an NTFS extra field's data (0x000A): four reserved bytes, then
// attributes of tag, size and data; attribute 1 holds the modification, access and creation
// times in 100-nanosecond steps since 1601-01-01 UTC.
std::optional<int64_t> NtfsTimeOf(std::optional<std::string_view> Data) {
    if (!Data || Data->size() < 4) return std::nullopt;
    torva::ByteReader R(Data->substr(4));
    while (R.Remaining() >= 4) {
        const uint16_t Tag = R.U16();
        const uint16_t Size = R.U16();
        const std::string_view Attribute = R.Bytes(Size);
        if (!R.Ok()) break;
        if (Tag != 1 || Size < 8) continue;
        torva::ByteReader Times(Attribute);
        const uint64_t Ticks = Times.U64();
        constexpr uint64_t TicksPerSecond = 10000000, SecondsTo1970 = 11644473600;
        return static_cast<int64_t>(Ticks / TicksPerSecond) - static_cast<int64_t>(SecondsTo1970);
    }
    return std::nullopt;
}

// The modification time of Info-ZIP's old Unix field (0x5855): access time, then
// modification time, each 32 bits, then the owner in the local record only.
std::optional<int64_t> OldUnixTimeOf(std::optional<std::string_view> Data) {
    if (!Data || Data->size() < 8) return std::nullopt;
    torva::ByteReader R(Data->substr(4, 4));
    return static_cast<int32_t>(R.U32());
}

}  // namespace

bool TTorvaEntriesEntry::UnixMade() const { return HostSystem() == HostUnix || HostSystem() == HostMacOs; }

uint32_t TTorvaEntriesEntry::UnixMode() const { return UnixMade() ? FCentralRecord.ExternalAttributes >> 16 : 0; }

bool TTorvaEntriesEntry::IsSymbolicLink() const { return (UnixMode() & TypeMask) == TypeLink; }

std::optional<int64_t> TTorvaEntriesEntry::UnixTime() const {
    // The exact times in the order the writers that set several of them mean them: the
    // extended timestamp, then the NTFS times, then the old Unix field; each from the central
    // record first (which carries the modification time only), then the local one.
    using TReader = std::optional<int64_t> (*)(std::optional<std::string_view>);
    constexpr std::pair<uint16_t, TReader> Fields[] = {
        {torva::ExtendedTimestampTag, TimestampOf}, {NtfsTag, NtfsTimeOf}, {OldUnixTag, OldUnixTimeOf}};
    for (const auto& [Tag, Read] : Fields) {
        if (auto Time = Read(torva::FindExtraField(FCentralRecord.Extra, Tag))) return Time;
        if (auto Time = Read(torva::FindExtraField(LocalRecord().Extra, Tag))) return Time;
    }
    return std::nullopt;
}

std::string TTorvaEntriesEntry::UnicodePath() const {
    // The central record's field, as unzip and Python read it: a listing then needs no local
    // header, and every reader of the directory sees the same name.
    return torva::UnicodePathName(FCentralRecord.Extra, FileName());
}

std::string UnixModeText(uint32_t Mode) {
    std::string Text = "?rwxrwxrwx";
    switch (Mode & TypeMask) {
        case 0100000:
            Text[0] = '-';
            break;
        case 0040000:
            Text[0] = 'd';
            break;
        case TypeLink:
            Text[0] = 'l';
            break;
        case 0020000:
            Text[0] = 'c';
            break;
        case 0060000:
            Text[0] = 'b';
            break;
        case 0010000:
            Text[0] = 'p';
            break;
        case 0140000:
            Text[0] = 's';
            break;
        default:
            break;
    }
    for (int Bit = 0; Bit < 9; ++Bit)
        if ((Mode & (0400u >> Bit)) == 0) Text[1 + Bit] = '-';
    // setuid, setgid, sticky: lower case over an execute bit, upper case without one.
    const auto Special = [&](uint32_t Flag, size_t At, char Letter) {
        if (Mode & Flag) Text[At] = Text[At] == 'x' ? Letter : static_cast<char>(Letter - 'a' + 'A');
    };
    Special(04000, 3, 's');
    Special(02000, 6, 's');
    Special(01000, 9, 't');
    return Text;
}
