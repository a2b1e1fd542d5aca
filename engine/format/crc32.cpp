// CRC-32 of the ZIP format (reflected polynomial 0xEDB88320): ISA-L's carry-less multiply
// form when the build has it and it loads (several times zlib's speed), zlib's otherwise;
// the same values.
#include "Torva.h"
#include "internal/engine_internal.h"
#include "internal/isal_inflate.h"
#include "internal/method_libraries.h"

#include <zlib.h>

#include <algorithm>

namespace torva {

uint32_t UpdateCrc32(uint32_t Crc, const void* Data, size_t Size) {
#if TORVA_HAVE_ISAL
    if (Size == 0) return Crc;
    // Loading ISA-L costs more than it saves on a few short runs (an add of a small file): it
    // is loaded for a run of 64 KiB or more, or was loaded already by the inflater.
    constexpr size_t LoadFrom = 64 << 10;
    const TIsalLibrary* Isal = Size >= LoadFrom ? IsalLibrary() : IsalLibraryIfLoaded();
    if (Isal) return Isal->crc32_gzip_refl(Crc, static_cast<const unsigned char*>(Data), Size);
#endif
    return ZlibCrc32(Crc, Data, Size);
}

uint32_t ZlibCrc32(uint32_t Crc, const void* Data, size_t Size) {
    const auto* Bytes = static_cast<const Bytef*>(Data);
    while (Size > 0) {
        const auto Chunk = static_cast<uInt>(std::min<size_t>(Size, 1u << 30));
        Crc = static_cast<uint32_t>(crc32(Crc, Bytes, Chunk));
        Bytes += Chunk;
        Size -= Chunk;
    }
    return Crc;
}

}  // namespace torva

uint32_t TTorvaEntries::CalculateCRCFromString(std::string_view Data) {
    return torva::UpdateCrc32(0, Data.data(), Data.size());
}

uint32_t TTorvaEntries::CalculateCRCFromStream(TStream& Stream) {
    char Buffer[8192];
    uint32_t Crc = 0;
    while (Stream.Position() != Stream.Size()) {
        const int64_t Got = Stream.Read(Buffer, sizeof Buffer);
        if (Got <= 0) break;
        Crc = torva::UpdateCrc32(Crc, Buffer, static_cast<size_t>(Got));
    }
    return Crc;
}
