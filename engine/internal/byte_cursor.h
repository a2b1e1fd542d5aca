// Bounds-checked little-endian reading and writing of record bytes.
//
// ByteReader never reads past its buffer: a read that does not fit clears Ok() and yields
// zeros (or an empty view), so a caller decodes a whole record and checks Ok() once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace torva {

// Little-endian loads at a position the caller has already checked lies inside its buffer
// (fixed offsets of a record whose whole fixed part is there): no bounds test per field.
inline uint16_t LoadLe16(const uint8_t* P) { return static_cast<uint16_t>(P[0] | P[1] << 8); }
inline uint32_t LoadLe32(const uint8_t* P) { return LoadLe16(P) | static_cast<uint32_t>(LoadLe16(P + 2)) << 16; }
inline uint64_t LoadLe64(const uint8_t* P) { return LoadLe32(P) | static_cast<uint64_t>(LoadLe32(P + 4)) << 32; }

class ByteReader {
public:
    ByteReader(const void* Data, size_t Size) : FData(static_cast<const uint8_t*>(Data)), FSize(Size) {}
    explicit ByteReader(std::string_view Bytes) : ByteReader(Bytes.data(), Bytes.size()) {}

    bool Ok() const { return FOk; }
    size_t Position() const { return FPos; }
    size_t Remaining() const { return FSize - FPos; }

    uint8_t U8() { return static_cast<uint8_t>(Take(1)); }
    uint16_t U16() { return static_cast<uint16_t>(Take(2)); }
    uint32_t U32() { return static_cast<uint32_t>(Take(4)); }
    uint64_t U64() { return Take(8); }

    // The next Count bytes, or an empty view (and Ok() false) when fewer remain.
    std::string_view Bytes(size_t Count) {
        if (!Fits(Count)) return {};
        std::string_view Result(reinterpret_cast<const char*>(FData + FPos), Count);
        FPos += Count;
        return Result;
    }
    void Skip(size_t Count) {
        if (Fits(Count)) FPos += Count;
    }

private:
    bool Fits(size_t Count) {
        if (!FOk || Count > FSize - FPos) {
            FOk = false;
            return false;
        }
        return true;
    }
    uint64_t Take(size_t Width) {
        if (!Fits(Width)) return 0;
        uint64_t Value = 0;
        for (size_t i = 0; i < Width; ++i) Value |= static_cast<uint64_t>(FData[FPos + i]) << (8 * i);
        FPos += Width;
        return Value;
    }

    const uint8_t* FData;
    size_t FSize;
    size_t FPos = 0;
    bool FOk = true;
};

// Writes little-endian values into a fixed buffer of known size. The record encoders size
// it exactly, so an overrun is a programming error: it raises std::logic_error and writes
// nothing.
class ByteWriter {
public:
    ByteWriter(uint8_t* Data, size_t Size) : FData(Data), FSize(Size) {}

    void U16(uint16_t Value) { Put(Value, 2); }
    void U32(uint32_t Value) { Put(Value, 4); }
    void U64(uint64_t Value) { Put(Value, 8); }
    size_t Position() const { return FPos; }

private:
    void Put(uint64_t Value, size_t Width) {
        if (Width > FSize - FPos) throw std::logic_error("ByteWriter: a record field past the end of its buffer");
        for (size_t i = 0; i < Width; ++i) FData[FPos + i] = static_cast<uint8_t>(Value >> (8 * i));
        FPos += Width;
    }

    uint8_t* FData;
    size_t FSize;
    size_t FPos = 0;
};

inline void AppendU16(std::string& Out, uint16_t Value) {
    Out.push_back(static_cast<char>(Value & 0xFF));
    Out.push_back(static_cast<char>(Value >> 8));
}
inline void AppendU32(std::string& Out, uint32_t Value) {
    for (int i = 0; i < 4; ++i) Out.push_back(static_cast<char>((Value >> (8 * i)) & 0xFF));
}
inline void AppendU64(std::string& Out, uint64_t Value) {
    for (int i = 0; i < 8; ++i) Out.push_back(static_cast<char>((Value >> (8 * i)) & 0xFF));
}

}  // namespace torva
