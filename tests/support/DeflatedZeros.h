// Entries of billions of zero bytes for tests, in a few MB: raw deflate data built from one
// compressed mebibyte repeated (each copy starts after a full flush, so it refers to nothing
// before it), and the CRC-32 of the zeros without reading them.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <stdexcept>
#include <string>

namespace zerosdata {

constexpr uint64_t Chunk = 1 << 20;

// The deflate data of Count bytes of zeros, Count a multiple of 1 MiB.
inline std::string DeflatedZeros(uint64_t Count) {
    if (Count % Chunk != 0) throw std::invalid_argument("DeflatedZeros: whole MiB only");
    std::string Zeros(Chunk, '\0'), Piece(Chunk, '\0');
    z_stream Z{};
    if (deflateInit2(&Z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("deflateInit2");
    Z.next_in = reinterpret_cast<Bytef*>(Zeros.data());
    Z.avail_in = static_cast<uInt>(Chunk);
    Z.next_out = reinterpret_cast<Bytef*>(Piece.data());
    Z.avail_out = static_cast<uInt>(Piece.size());
    deflate(&Z, Z_FULL_FLUSH);
    Piece.resize(Piece.size() - Z.avail_out);
    deflateEnd(&Z);
    std::string Out;
    Out.reserve(Piece.size() * (Count / Chunk) + 2);
    for (uint64_t i = 0; i < Count / Chunk; ++i) Out += Piece;
    Out += std::string("\x03\x00", 2);  // a final, empty block of fixed codes
    return Out;
}

inline uint32_t CrcOfZeros(uint64_t Count) {
    const std::string Zeros(Chunk, '\0');
    uLong Piece = crc32(0, reinterpret_cast<const Bytef*>(Zeros.data()), static_cast<uInt>(Chunk));
    uLong Crc = 0;
    uint64_t Left = Count;
    for (; Left >= Chunk; Left -= Chunk) Crc = crc32_combine(Crc, Piece, static_cast<z_off_t>(Chunk));
    Crc = crc32(Crc, reinterpret_cast<const Bytef*>(Zeros.data()), static_cast<uInt>(Left));
    return static_cast<uint32_t>(Crc);
}

}  // namespace zerosdata
