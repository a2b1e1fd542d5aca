// Text forms of entry fields for the human-readable and the JSON output.
#pragma once

#include "Torva.h"

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace cli {

// A moment as the local clock shows it: "YYYY-MM-DD HH:MM:SS" with Separator between date
// and time, and with WithOffset the offset from UTC after it ("+01:00"), as ISO 8601 has it.
std::string FormatLocalTime(std::time_t Time, char Separator, bool WithOffset);
// The same appended to Out.
void AppendLocalTime(std::string& Out, std::time_t Time, char Separator, bool WithOffset);
// Eight upper-case hex digits.
std::string FormatCrc(uint32_t Crc);
// Space saved by compression, in whole percent (negative when the data grew), as unzip -v
// shows it; 0 for empty data.
int CompressionRatio(uint64_t Size, uint64_t Packed);
// "Stored", "Defl:N" (normal), "Defl:X" (maximum), "Defl:F" (fast), "Defl:S" (super fast),
// "Defl64", "BZip2", "LZMA", "Zstd", "XZ", "PPMd", ... (for a WinZip AES entry the method of
// its data), or "Unk:NNN" for any other method; followed by "*" when the entry is encrypted.
std::string MethodName(const TTorvaEntriesEntry& Entry);
// The entry's attributes as a person reads them: ls's form of the mode ("-rwxr-xr-x") for an
// entry made on Unix, else the DOS attributes as five letters, D R H S A, "." for each
// missing ("D....", "....A").
std::string ModeText(const TTorvaEntriesEntry& Entry);
// Bytes as lower-case hex digits, two per byte.
std::string HexBytes(std::string_view Bytes);
void AppendHexBytes(std::string& Out, std::string_view Bytes);
// A name as the text output shows it, so that a hostile name can neither send escape
// sequences to a terminal nor fake a line or a field for a program that reads the output:
// control characters become "?" when stdout is a terminal, "\xHH" (two upper-case hex
// digits) otherwise; every other byte is unchanged.
std::string DisplayName(const std::string& Name);
// Appends Name as DisplayName shows it, without a copy when nothing needs replacing.
void AppendName(std::string& Out, std::string_view Name);

// Writes Text to standard output through stdio's buffer (a large one when stdout is no
// terminal: see UseLargeOutputBuffer), so that it keeps its order with printf.
void WriteOut(std::string_view Text);
// Gives stdout a 1 MiB buffer unless it is a terminal, so that long listings leave in few
// writes. Call once, before anything is written.
void UseLargeOutputBuffer();

}  // namespace cli
