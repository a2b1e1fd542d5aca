// The Zip64 extended information extra field.
#include "internal/zip64.h"

#include "Torva.h"
#include "internal/byte_cursor.h"

namespace torva {

namespace {

// The data of Extra's first 0x0001 block (cut to what Extra holds); false when there is none.
bool FindZip64Block(std::string_view Extra, std::string_view& Block) {
    ByteReader R(Extra);
    while (R.Remaining() >= 4) {
        const uint16_t Id = R.U16();
        const uint16_t Size = R.U16();
        if (Id == Zip64ExtraId) {
            Block = Extra.substr(R.Position(), Size);  // substr stops at the end of Extra
            return true;
        }
        if (Size > R.Remaining()) return false;
        R.Skip(Size);
    }
    return false;
}

}  // namespace

bool HasZip64Extra(std::string_view Extra) {
    std::string_view Block;
    return FindZip64Block(Extra, Block);
}

TZip64Extra ReadZip64Extra(std::string_view Extra, TZip64Values& Values) {
    const bool Unpacked = Values.Unpacked == 0xFFFFFFFF;
    const bool Packed = Values.Packed == 0xFFFFFFFF;
    const bool Offset = Values.Offset == 0xFFFFFFFF;
    const bool Disk = Values.Disk == 0xFFFF;
    std::string_view Block;
    if (!(Unpacked || Packed || Offset || Disk) || !FindZip64Block(Extra, Block)) return TZip64Extra::None;
    ByteReader R(Block);
    if (Unpacked) Values.Unpacked = R.U64();
    if (Packed) Values.Packed = R.U64();
    if (Offset) Values.Offset = R.U64();
    if (Disk) Values.Disk = R.U32();
    return R.Ok() ? TZip64Extra::Read : TZip64Extra::CutShort;
}

}  // namespace torva
