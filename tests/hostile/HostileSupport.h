// Helpers of the hostile-input tests: a stream that only counts what is written to it, the
// standard exercise of an untrusted archive, and little-endian patching of built archives.
#pragma once

#include "Torva.h"

#include <cstdint>
#include <memory>
#include <string>

namespace hostile {

// Accepts writes and keeps nothing but the count, so extracting a large entry costs no memory.
class TCountingStream : public TStream {
public:
    int64_t Read(void*, int64_t) override { return 0; }
    int64_t Write(const void*, int64_t Count) override {
        FPos += Count;
        if (FPos > FSize) FSize = FPos;
        return Count;
    }
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override {
        FPos = Origin == TSeekOrigin::soBeginning ? Offset
               : Origin == TSeekOrigin::soCurrent ? FPos + Offset
                                                  : FSize + Offset;
        return FPos;
    }
    void SetSize(int64_t NewSize) override {
        FSize = NewSize;
        if (FPos > FSize) FPos = FSize;
    }

private:
    int64_t FPos = 0, FSize = 0;
};

// Opens Bytes from memory and does everything a user can do with an untrusted archive short
// of changing it: list, read the comment, extract and test every entry, rewrite it. Returns
//   "noarchive: REASON"                 no archive (parse failed), with LastParseError,
//   "error: MESSAGE"                    opening raised the engine's error,
//   "open N | E0 E1 ... | save R"       per entry x<bytes> (extracted), e (refused/error),
//                                       then t/f (test result) or e; R ok or e.
// Foreign exceptions (std::bad_alloc, std::length_error, ...) escape on purpose.
inline std::string Exercise(const std::string& Bytes, int MaxEntries = 1 << 30) {
    TTorva Zip;
    try {
        Zip.OpenStream(std::make_unique<TMemoryStream>(Bytes));
    } catch (const Exception& E) {
        return std::string("error: ") + E.what();
    }
    if (!Zip.IsZipFile()) return "noarchive: " + Zip.LastParseError();
    std::string Out = "open " + std::to_string(Zip.Entries().Count()) + " |";
    try {
        (void)Zip.Comment();
    } catch (const Exception&) {
        Out += " comment-error";
    }
    (void)Zip.FileNames();
    const int Count = std::min(Zip.Entries().Count(), MaxEntries);
    for (int I = 0; I < Count; ++I) {
        TTorvaEntriesEntry& Entry = Zip.Entries().Items(I);
        TCountingStream Sink;
        try {
            Entry.ExtractToStream(Sink);
            Out += " x" + std::to_string(Sink.Size());
        } catch (const Exception&) {
            Out += " e";
        }
        try {
            Out += Entry.Test() ? "t" : "f";
        } catch (const Exception&) {
            Out += "e";
        }
    }
    TCountingStream Rewritten;
    try {
        Zip.SaveToStream(Rewritten);
        Out += " | save ok";
    } catch (const Exception&) {
        Out += " | save e";
    }
    return Out;
}

inline void PutU16(std::string& Bytes, size_t At, uint16_t Value) {
    Bytes[At] = static_cast<char>(Value & 0xFF);
    Bytes[At + 1] = static_cast<char>(Value >> 8);
}

inline void PutU32(std::string& Bytes, size_t At, uint32_t Value) {
    for (int I = 0; I < 4; ++I) Bytes[At + I] = static_cast<char>((Value >> (8 * I)) & 0xFF);
}

}  // namespace hostile
