// The engine's exceptions and the helpers that raise them.
#include "TorvaClasses.h"
#include "internal/engine_internal.h"

#include <cctype>
#include <string>

Exception::Exception(std::string Message, int SysError) : FMessage(std::move(Message)), FSysError(SysError) {}

void RaiseListError(int64_t Index) { throw EListError("List index out of bounds (" + std::to_string(Index) + ")"); }

namespace torva {

std::string RefusedMessage(const std::string& Name) { return "Cannot process this file: " + Name + " "; }

namespace {

// "Cannot add "NAME": text", or the text alone, begun with a capital.
std::string LimitMessage(const std::string& Adding, std::string Text) {
    if (!Adding.empty()) return "Cannot add \"" + Adding + "\": " + Text;
    Text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(Text[0])));
    return Text;
}

}  // namespace

void RaiseBeyondSizeLimit(const std::string& Adding) {
    throw EZipError(
        LimitMessage(Adding, "the archive would grow beyond 4 GiB, the limit of a ZIP archive without Zip64"));
}

void RaiseBeyondEntryLimit(const std::string& Adding) {
    throw EZipError(LimitMessage(Adding, "a ZIP archive holds at most 65535 entries"));
}

void RaiseCommentTooLong() { throw EZipError("The archive comment is longer than 65535 bytes"); }

}  // namespace torva
