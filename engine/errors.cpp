// The engine's exceptions and the helpers that raise them.
#include "TorvaClasses.h"
#include "internal/EngineInternal.h"

#include <string>

// Carries a message and a system error number in each exception, and turns a bad list index or an
// archive offset out of range into a typed one.
Exception::Exception(std::string Message, int SysError) : FMessage(std::move(Message)), FSysError(SysError) {}

void RaiseListError(int64_t Index) {
    throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
}

namespace torva {

std::string RefusedMessage(const std::string& Name) { return "Cannot process this file: " + Name + " "; }

// The check precedes the cast, which would turn -1 into 4294967295.
uint32_t CheckedOffset(int64_t Value) {
    if (Value < 0 || Value > TTorva::MaxArchiveSize)
        throw EZipError("The archive would be larger than 4 GiB, the limit of the ZIP format");
    return static_cast<uint32_t>(Value);
}

}  // namespace torva
