// What the system that made an entry recorded beyond the DOS fields: the Unix mode in the
// external attributes, the UTC modification time of the extended timestamp, and the UTF-8
// name of the Unicode Path extra field.
#include "Torva.h"
#include "internal/ByteCursor.h"
#include "internal/EngineInternal.h"
#include "internal/ExtraFields.h"
#include "internal/RecordEncoding.h"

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

}  // namespace torva

namespace {

constexpr uint8_t HostUnix = 3, HostMacOs = 19;
constexpr uint32_t TypeMask = 0170000, TypeLink = 0120000;

// The modification time of an extended timestamp field's data: flag bit 0 says it is there,
// right after the flags. Signed 32 bits as Info-ZIP writes it.
std::optional<int64_t> TimestampOf(std::optional<std::string_view> Data) {
    if (!Data || Data->size() < 5 || (static_cast<uint8_t>((*Data)[0]) & 1) == 0) return std::nullopt;
    torva::ByteReader R(Data->substr(1, 4));
    return static_cast<int32_t>(R.U32());
}

// The name of a Unicode Path field's data: version 1, the CRC-32 of the stored name, the name.
std::string UnicodeNameOf(std::optional<std::string_view> Data, const std::string& StoredName) {
    if (!Data || Data->size() < 5 || (*Data)[0] != 1) return {};
    torva::ByteReader R(Data->substr(1, 4));
    if (R.U32() != TTorvaEntries::CalculateCRCFromString(StoredName)) return {};
    return std::string(Data->substr(5));
}

}  // namespace

bool TTorvaEntriesEntry::UnixMade() const { return HostSystem() == HostUnix || HostSystem() == HostMacOs; }

uint32_t TTorvaEntriesEntry::UnixMode() const { return UnixMade() ? FCentralRecord.ExternalAttributes >> 16 : 0; }

bool TTorvaEntriesEntry::IsSymbolicLink() const { return (UnixMode() & TypeMask) == TypeLink; }

std::optional<int64_t> TTorvaEntriesEntry::UnixTime() const {
    // The central field carries the modification time only; the local one may carry more.
    if (auto Time = TimestampOf(torva::FindExtraField(FCentralRecord.Extra, torva::ExtendedTimestampTag))) return Time;
    return TimestampOf(torva::FindExtraField(LocalRecord().Extra, torva::ExtendedTimestampTag));
}

std::string TTorvaEntriesEntry::UnicodePath() const {
    std::string Name = UnicodeNameOf(torva::FindExtraField(FCentralRecord.Extra, torva::UnicodePathTag), FileName());
    if (Name.empty())
        Name = UnicodeNameOf(torva::FindExtraField(LocalRecord().Extra, torva::UnicodePathTag), FileName());
    return Name;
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
