// Checking entries for a report: what cannot be read is skipped with its reason, the rest is
// really read, encrypted entries with the component's password.
#include "Torva.h"
#include "internal/decoders.h"
#include "internal/engine_internal.h"
#include "internal/payload.h"

namespace torva {

// True when the entry's AES extra field is version 2, the variant that does not store the real
// CRC-32. EntryCrcMatches then accepts whatever checksum was computed. An AES entry without a
// readable field gives false, so its CRC-32 still counts.
bool AuthenticatedOnly(const TTorvaEntriesEntry& Item) {
    if (Item.CentralRecord().Method != AesMethod) return false;
    const std::optional<TAesField> Field = FindAesField(Item.CentralRecord().Extra);
    return Field && Field->Version == 2;
}

}  // namespace torva

namespace {

// The verdict is settled in order: an unreadable entry is skipped before its data is touched, then
// the data is read and compared, and only a pass goes on to the name comparison.
TEntryCheck Check(const TTorvaEntriesEntry& Item, const torva::TEntryReading& How) {
    TEntryCheck Result;
    Result.Reason = UnreadableReason(Item);
    if (!Result.Reason.empty()) {
        Result.Verdict = cvSkipped;
        return Result;
    }
    try {
        Result.Verdict = torva::EntryMatchesCrc(Item, How) ? cvPassed : cvFailed;
        if (Result.Verdict == cvFailed) Result.Reason = "CRC-32 or size mismatch";
        if (Result.Verdict == cvPassed) {
            // Intact data still fails here when the two headers disagree on the name.
            Result.Reason = LocalNameMismatch(*How.Archive, Item);
            if (!Result.Reason.empty()) Result.Verdict = cvFailed;
        }
    } catch (const std::exception& Error) {
        // An exception becomes this entry's verdict, so one damaged entry does not end a report
        // over many. It also replaces a pass if reading the local header throws.
        Result.Verdict = cvFailed;
        Result.Reason = Error.what();
    }
    return Result;
}

}  // namespace

std::string UnreadableReason(const TTorvaEntriesEntry& Item) {
    const TCentralDirectoryFile& C = Item.CentralRecord();
    const uint16_t Method = torva::DataMethod(Item);
    if (Method != torva::AesMethod && !torva::MethodSupported(Method))
        return "method " + std::to_string(Method) + " not supported";
    const bool Encrypted = (C.Flags & 1) || C.Method == torva::AesMethod;
    // Bit 6 counts only together with encryption: flags 0x41 are refused here, 0x40 alone with an
    // ordinary method is not.
    if (Encrypted && (C.Flags & 0x40)) return "strong encryption not supported";
    if (Encrypted && !Item.Collection().Archive().Password()) return "encrypted, no password";
    return "";
}

std::string LocalNameMismatch(TStream& Source, const TTorvaEntriesEntry& Item) {
    TLocalFile Local;
    torva::ReadEntryLocalRecord(Source, Item, Local, true);
    // Without a local signature there is no name to compare, so that case reports no mismatch.
    if (Local.Signature != LocalFileSignature || Local.Name == Item.CentralRecord().Name) return "";
    return "the local header names it " + Local.Name + " (the central directory's name is used)";
}

bool EntryCrcMatches(const TTorvaEntriesEntry& Item, uint32_t Crc) {
    return Crc == Item.Crc() || torva::AuthenticatedOnly(Item);
}

TEntryCheck CheckEntry(TStream& Source, const TTorvaEntriesEntry& Item, const TEntryDataHook& OnData) {
    torva::TEntryReading How;
    How.Archive = &Source;
    How.OnData = OnData;
    return Check(Item, How);
}

TEntryCheck CheckEntry(TTorvaEntriesEntry& Item) {
    return Check(Item, torva::ComponentReading(Item.Collection().Archive()));
}

// Unencrypted entries return true even with no archive open. Only a missing or wrong password
// gives false; other errors reach the caller.
bool PasswordOpens(TTorvaEntriesEntry& Item) {
    const TCentralDirectoryFile& C = Item.CentralRecord();
    if (!(C.Flags & 1) && C.Method != torva::AesMethod) return true;
    TTorva& Archive = Item.Collection().Archive();
    if (!Archive.Password()) return false;
    if (!Archive.ZipStream()) throw EZipError("No archive is open");
    try {
        // The opened payload is dropped; what matters is whether opening throws EWrongPassword.
        torva::OpenPayload(Item, *Archive.ZipStream(), torva::EntryDataOffset(Item), Archive.Password(), true);
    } catch (const EWrongPassword&) {
        return false;
    }
    return true;
}
