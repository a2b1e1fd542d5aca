// The 1 GiB archive of the window benchmarks: 65534 stored entries of 16 KiB in 1000
// folders, written straight to disk in Folder (once per process).
#pragma once

#include <QFile>
#include <QString>

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

namespace bigarchive {

// ZIP stores numbers low byte first: 0x1234 becomes 34 12.
inline void Put16(std::string& s, uint16_t v) {
    s.push_back(char(v & 0xFF));
    s.push_back(char(v >> 8));
}
inline void Put32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(char((v >> (8 * i)) & 0xFF));
}

// One more entry would make the count 0xFFFF, the value that sends readers to a Zip64 record,
// which is not written here.
constexpr int Entries = 65534;
constexpr uint32_t EntrySize = 16384;

inline const QString& BigArchive(const QString& Folder) {
    // The first call decides the folder; later calls return the same path whatever Folder they
    // pass.
    static const QString Path = [&] {
        const QString File = Folder + QStringLiteral("/big-1gib.zip");
        std::ofstream Out(QFile::encodeName(File).toStdString(), std::ios::binary | std::ios::trunc);
        std::string Data(EntrySize, '\0');
        uint32_t Seed = 12345;
        // Pseudo-random bytes from a fixed seed, the same in every run. All entries share this
        // block, so one CRC serves them all.
        for (char& c : Data) c = char((Seed = Seed * 1103515245u + 12345u) >> 24);
        const uint32_t Crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(Data.data()), EntrySize));
        std::string Directory;
        uint64_t Offset = 0;
        char Name[64];
        for (int i = 0; i < Entries; ++i) {
            // The number modulo 1000 picks the folder: entry 1234 is folder234/file01234.bin. Each
            // name has 23 characters.
            const int Length = std::snprintf(Name, sizeof Name, "folder%03d/file%05d.bin", i % 1000, i);
            std::string Local;
            Put32(Local, 0x04034b50);
            Put16(Local, 20), Put16(Local, 0), Put16(Local, 0);
            Put32(Local, 0x5A6B1234u);
            // Stored data has equal packed and unpacked sizes, hence EntrySize twice.
            Put32(Local, Crc), Put32(Local, EntrySize), Put32(Local, EntrySize);
            Put16(Local, uint16_t(Length)), Put16(Local, 0);
            Local.append(Name, size_t(Length));
            Out.write(Local.data(), std::streamsize(Local.size()));
            Out.write(Data.data(), EntrySize);
            Put32(Directory, 0x02014b50);
            Put16(Directory, 20), Put16(Directory, 20), Put16(Directory, 0), Put16(Directory, 0);
            Put32(Directory, 0x5A6B1234u);
            Put32(Directory, Crc), Put32(Directory, EntrySize), Put32(Directory, EntrySize);
            Put16(Directory, uint16_t(Length)), Put16(Directory, 0), Put16(Directory, 0), Put16(Directory, 0),
                Put16(Directory, 0);
            Put32(Directory, 0x20), Put32(Directory, uint32_t(Offset));
            Directory.append(Name, size_t(Length));
            // Offset is where the next local header starts: 30 + 23 header bytes and 16384 of data
            // put the second entry at 16437.
            Offset += Local.size() + EntrySize;
        }
        Out.write(Directory.data(), std::streamsize(Directory.size()));
        std::string End;
        Put32(End, 0x06054b50);
        Put16(End, 0), Put16(End, 0), Put16(End, Entries), Put16(End, Entries);
        // After the loop Offset is the start of the directory, 65534 * 16437 = 1077182358, which
        // still fits 32 bits.
        Put32(End, uint32_t(Directory.size())), Put32(End, uint32_t(Offset)), Put16(End, 0);
        Out.write(End.data(), std::streamsize(End.size()));
        return File;
    }();
    return Path;
}

}  // namespace bigarchive
