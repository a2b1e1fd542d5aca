/*
 * Renders single values of an archive entry as short strings and sends finished text to stdout.
 * The formatters return new strings and keep no state, except that DisplayName remembers from its
 * first call whether stdout is a terminal. AppendName scans a name and hands it to DisplayName
 * only when a control character turns up, so both give the same text. WriteOut goes through stdio,
 * whose buffer UseLargeOutputBuffer may replace; that call has to come before the first output.
 */
#include "Format.h"

#include <cmath>
#include <cstdio>
#include <unistd.h>

namespace cli {

std::string FormatDateTime(TDateTime Value, char Separator) {
    if (Value == 0) return "";
    int Year, Month, Day, Hour, Minute, Second, Millisecond;
    DecodeDateTime(Value, Year, Month, Day, Hour, Minute, Second, Millisecond);
    char Buffer[64];
    std::snprintf(Buffer, sizeof Buffer, "%04d-%02d-%02d%c%02d:%02d:%02d", Year, Month, Day, Separator, Hour, Minute,
                  Second);
    return Buffer;
}

std::string FormatCrc(uint32_t Crc) {
    char Buffer[16];
    std::snprintf(Buffer, sizeof Buffer, "%08X", static_cast<unsigned>(Crc));
    return Buffer;
}

int CompressionRatio(uint64_t Size, uint64_t Packed) {
    if (Size == 0) return 0;
    // The zero test above keeps this division defined. Size 1000 with Packed 333 gives 66.7,
    // rounded to 67; Packed 1500 gives -50.
    double Saved = (1.0 - static_cast<double>(Packed) / static_cast<double>(Size)) * 100.0;
    return static_cast<int>(std::lround(Saved));
}

std::string MethodName(const TTorvaEntriesEntry& Entry) {
    const uint16_t Method = Entry.CentralRecord().Method;
    if (Method == 0) return "Stored";
    if (Method == 8) {
        static const char* const Levels[] = {"Defl:N", "Defl:X", "Defl:F", "Defl:S"};
        // Bits 1 and 2 of the flags select the label: flags of 2 give index 1, "Defl:X". The mask
        // keeps the index within the table.
        return Levels[(Entry.CentralRecord().Flags >> 1) & 3];
    }
    char Buffer[16];
    std::snprintf(Buffer, sizeof Buffer, "Unk:%03u", static_cast<unsigned>(Method));
    return Buffer;
}

std::string ModeText(const TTorvaEntriesEntry& Entry) {
    if (Entry.UnixMode() != 0) return UnixModeText(Entry.UnixMode());
    // The table's order is the order of the letters in the text: attributes 0x21 give ".R..A".
    static const struct {
        uint32_t Bit;
        char Letter;
    } Letters[] = {{0x10, 'D'}, {0x01, 'R'}, {0x02, 'H'}, {0x04, 'S'}, {0x20, 'A'}};
    std::string Text;
    for (const auto& L : Letters) Text += (Entry.ExternalAttributes() & L.Bit) ? L.Letter : '.';
    return Text;
}

std::string HexBytes(std::string_view Bytes) {
    static const char Hex[] = "0123456789abcdef";
    std::string Text;
    Text.reserve(Bytes.size() * 2);
    // As unsigned char, bytes from 0x80 up stay positive, so B >> 4 is a valid index into Hex.
    for (unsigned char B : Bytes) {
        Text += Hex[B >> 4];
        Text += Hex[B & 15];
    }
    return Text;
}

std::string DisplayName(const std::string& Name) {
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

void AppendName(std::string& Out, const std::string& Name) {
    for (const char C : Name)
        if (static_cast<unsigned char>(C) < 0x20 || C == 0x7F) {
            Out += DisplayName(Name);
            return;
        }
    Out += Name;
}

void WriteOut(std::string_view Text) { std::fwrite(Text.data(), 1, Text.size(), stdout); }

void UseLargeOutputBuffer() {
    // Static because stdio keeps using the buffer until its last flush at exit.
    static char Buffer[1 << 20];
    if (::isatty(STDOUT_FILENO) != 1) std::setvbuf(stdout, Buffer, _IOFBF, sizeof Buffer);
}

}  // namespace cli
