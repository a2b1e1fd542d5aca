/*
 * Turns entry fields, times and names into text for listings and writes text to standard output.
 * The Append forms add to a string the caller owns, so that a line can grow in one buffer; their
 * counterparts return a new string. Some state outlives a call: each thread's last time text, the
 * single answer to whether stdout is a terminal, and the buffer handed to stdout.
 */
#include "Format.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace cli {

namespace {

// Width is a minimum and leaves out the sign: 7 with Width 2 gives "07", 2024 gives "2024", -5
// gives "-05". The digits are collected lowest first and appended in reverse.
void AppendDigits(std::string& Out, long Value, int Width) {
    char Digits[24];
    int Length = 0;
    // Negated as unsigned, since the smallest long has no positive counterpart and would overflow.
    unsigned long Magnitude = Value < 0 ? 0 - static_cast<unsigned long>(Value) : static_cast<unsigned long>(Value);
    do {
        Digits[Length++] = static_cast<char>('0' + Magnitude % 10);
        Magnitude /= 10;
    } while (Magnitude != 0);
    if (Value < 0) Out += '-';
    for (int Pad = Length; Pad < Width; ++Pad) Out += '0';
    while (Length > 0) Out += Digits[--Length];
}

void AppendLocalTimeText(std::string& Out, std::time_t Time, char Separator, bool WithOffset) {
    struct tm Local {};
    // Fails when the year does not fit struct tm; the plain count of seconds then stands for the
    // whole text, without separator or offset.
    if (!::localtime_r(&Time, &Local)) {
        Out += std::to_string(static_cast<long long>(Time));
        return;
    }
    AppendDigits(Out, Local.tm_year + 1900L, 4);
    Out += '-';
    AppendDigits(Out, Local.tm_mon + 1, 2);
    Out += '-';
    AppendDigits(Out, Local.tm_mday, 2);
    Out += Separator;
    AppendDigits(Out, Local.tm_hour, 2);
    Out += ':';
    AppendDigits(Out, Local.tm_min, 2);
    Out += ':';
    AppendDigits(Out, Local.tm_sec, 2);
    if (WithOffset) {
        // Seconds east of UTC. The sign is taken off before dividing, so that hours and minutes
        // both come from the magnitude: -12600 is 210 minutes, hence "-03:30".
        const long Offset = Local.tm_gmtoff;
        const long Minutes = (Offset < 0 ? -Offset : Offset) / 60;
        Out += Offset < 0 ? '-' : '+';
        AppendDigits(Out, Minutes / 60, 2);
        Out += ':';
        AppendDigits(Out, Minutes % 60, 2);
    }
}

}  // namespace

void AppendLocalTime(std::string& Out, std::time_t Time, char Separator, bool WithOffset) {
    // The entries of an archive often share their time: each thread keeps its last text.
    thread_local std::string Last;
    thread_local std::time_t LastTime = 0;
    thread_local char LastSeparator = 0;
    thread_local bool LastWithOffset = false;
    // A separator of 0 marks the empty cache, because a time of 0 is a real moment.
    if (LastSeparator == 0 || LastTime != Time || LastSeparator != Separator || LastWithOffset != WithOffset) {
        Last.clear();
        AppendLocalTimeText(Last, Time, Separator, WithOffset);
        LastTime = Time;
        LastSeparator = Separator;
        LastWithOffset = WithOffset;
    }
    Out += Last;
}

std::string FormatLocalTime(std::time_t Time, char Separator, bool WithOffset) {
    std::string Text;
    AppendLocalTimeText(Text, Time, Separator, WithOffset);
    return Text;
}

std::string FormatCrc(uint32_t Crc) {
    char Buffer[16];
    std::snprintf(Buffer, sizeof Buffer, "%08X", static_cast<unsigned>(Crc));
    return Buffer;
}

int CompressionRatio(uint64_t Size, uint64_t Packed) {
    if (Size == 0) return 0;
    // Worked out in floating point, as an unsigned difference would wrap when the data grew: 1000
    // bytes packed to 250 give 75, packed to 1100 give -10.
    double Saved = (1.0 - static_cast<double>(Packed) / static_cast<double>(Size)) * 100.0;
    return static_cast<int>(std::lround(Saved));
}

std::string MethodName(const TTorvaEntriesEntry& Entry) {
    const uint16_t Method = EntryDataMethod(Entry);
    std::string Name;
    switch (Method) {
        case 0:
            Name = "Stored";
            break;
        case 8: {
            static const char* const Levels[] = {"Defl:N", "Defl:X", "Defl:F", "Defl:S"};
            // Bits 1 and 2 of the flags pick the level: flags of 4 give index 2, "Defl:F". The
            // mask keeps the index within the four names.
            Name = Levels[(Entry.CentralRecord().Flags >> 1) & 3];
            break;
        }
        case 9:
            Name = "Defl64";
            break;
        case 12:
            Name = "BZip2";
            break;
        case 14:
            Name = "LZMA";
            break;
        case 93:
            Name = "Zstd";
            break;
        case 95:
            Name = "XZ";
            break;
        case 96:
            Name = "JPEG";
            break;
        case 97:
            Name = "WavPk";
            break;
        case 98:
            Name = "PPMd";
            break;
        case 99:
            Name = "AES";
            break;  // its field is missing or damaged
        default: {
            char Buffer[16];
            std::snprintf(Buffer, sizeof Buffer, "Unk:%03u", static_cast<unsigned>(Method));
            Name = Buffer;
        }
    }
    // An entry whose central record says 99 gets the star too, while the name tells its data's
    // method: "Defl:N*" for 8.
    if (Entry.Encrypted() || Entry.CentralRecord().Method == 99) Name += '*';
    return Name;
}

std::string ModeText(const TTorvaEntriesEntry& Entry) {
    if (Entry.UnixMode() != 0) return UnixModeText(Entry.UnixMode());
    static const struct {
        uint32_t Bit;
        char Letter;
    } Letters[] = {{0x10, 'D'}, {0x01, 'R'}, {0x02, 'H'}, {0x04, 'S'}, {0x20, 'A'}};
    std::string Text;
    // The table's order sets the order of the letters, not the bits' values: 0x30 gives "D...A".
    for (const auto& L : Letters) Text += (Entry.ExternalAttributes() & L.Bit) ? L.Letter : '.';
    return Text;
}

void AppendHexBytes(std::string& Out, std::string_view Bytes) {
    static const char Hex[] = "0123456789abcdef";
    // Unsigned, because a negative char would index before the table.
    for (unsigned char B : Bytes) {
        Out += Hex[B >> 4];
        Out += Hex[B & 15];
    }
}

std::string HexBytes(std::string_view Bytes) {
    std::string Text;
    Text.reserve(Bytes.size() * 2);
    AppendHexBytes(Text, Bytes);
    return Text;
}

std::string DisplayName(const std::string& Name) {
    // Asked once and kept. It is stdout that counts, even for text the caller sends to standard
    // error.
    static const bool Terminal = ::isatty(STDOUT_FILENO) == 1;
    std::string Result;
    Result.reserve(Name.size());
    for (const char C : Name) {
        const auto U = static_cast<unsigned char>(C);
        if (U >= 0x20 && U != 0x7F) {
            Result += C;
        } else if (Terminal) {
            Result += '?';
        } else {
            char Escape[8];
            std::snprintf(Escape, sizeof Escape, "\\x%02X", U);
            Result += Escape;
        }
    }
    return Result;
}

void AppendName(std::string& Out, std::string_view Name) {
    // Must test for the same characters as DisplayName. Nothing is appended before the scan ends,
    // so the name never lands in Out twice.
    for (const char C : Name)
        if (static_cast<unsigned char>(C) < 0x20 || C == 0x7F) {
            Out += DisplayName(std::string(Name));
            return;
        }
    Out += Name;
}

void WriteOut(std::string_view Text) { std::fwrite(Text.data(), 1, Text.size(), stdout); }

void UseLargeOutputBuffer() {
    // Static, because stdio goes on using the buffer after this function returns, up to the last
    // flush at exit.
    static char Buffer[1 << 20];
    if (::isatty(STDOUT_FILENO) != 1) std::setvbuf(stdout, Buffer, _IOFBF, sizeof Buffer);
}

}  // namespace cli
