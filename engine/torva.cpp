// TTorva: the archive component. Properties, opening and closing, the archive comment, the
// list of names, change events and progress hooks.
#include "Torva.h"
#include "TorvaJoined.h"
#include "TorvaZlib.h"
#include "internal/change_guard.h"
#include "internal/engine_internal.h"
#include "internal/record_encoding.h"
#include "internal/archive_writer.h"

#include <algorithm>

TTorva::TTorva() : FEntries(*this) {}

TTorva::~TTorva() { SetPassword(std::nullopt); }  // the stream and the entries go without a change event

// The stored setting is never ctUnknown after this call; that value falls back to ctNormal.
void TTorva::SetCompressionType(TZipCompressionType Value) { FCompressionType = Value == ctUnknown ? ctNormal : Value; }

// Out-of-range requests are pulled to the nearest bound rather than refused: 0 becomes 1 and 1000
// becomes 256.
void TTorva::SetCompressionThreads(unsigned Value) { FCompressionThreads = std::clamp(Value, 1u, 256u); }

// Works from the remembered name, which Close keeps, so false followed by true reopens the same
// file. With no name, neither value does anything.
void TTorva::SetActive(bool Value) {
    if (FFileName.empty()) return;
    if (Value)
        Open(FFileName);
    else
        Close();
}

// FileName may refer to FFileName itself, as it does from SetActive, so Close must leave that
// field alone. The name is recorded only once OpenFile returns: a throw keeps the earlier name,
// while a file that is no archive is still remembered.
void TTorva::Open(const std::string& FileName) {
    Close();
    OpenFile(FileName);
    FFileName = FileName;
}

void TTorva::OpenFile(const std::string& FileName) {
    // A part of a split archive opens the joined parts, read-only.
    const torva::TSplitParts Split = torva::FindSplitParts(FileName);
    if (Split.Scheme == torva::TSplitScheme::None)
        OpenStream(std::make_unique<TFileStream>(FileName, fmOpenReadWrite));
    else
        OpenStream(torva::OpenSplitArchive(Split));
}

// Takes ownership of the stream. A parse error is rethrown, but data that is simply no archive
// ends in Close without an exception, so callers have to ask IsZipFile afterwards.
void TTorva::OpenStream(std::unique_ptr<TStream> Stream) {
    FZipStream = std::move(Stream);
    try {
        FEntries.ParseZip(*FZipStream);
    } catch (...) {
        // A read error behind a complete central directory: nothing half-open stays behind.
        FEntries.Clear();
        // Unlike Close, this path raises no zcClosed event and leaves the password as it was.
        FEntries.FIsZipFile = false;
        FZipStream.reset();
        FIsZipFile = false;
        throw;
    }
    FIsZipFile = FEntries.IsZipFile();
    if (!FIsZipFile) Close();
    RememberFileState();
    if (OnZipChange) OnZipChange(*this, zcOpened);
}

// The event comes last, so a handler already sees the closed state. It is raised even when nothing
// was open, which means Open reports zcClosed before zcOpened.
void TTorva::Close() {
    SetPassword(std::nullopt);
    FEntries.Clear();
    FEntries.FIsZipFile = false;
    FZipStream.reset();
    FIsZipFile = false;
    FKnownFile = TFileState();
    if (OnZipChange) OnZipChange(*this, zcClosed);
}

void TTorva::DoChange(int ChangeType) {
    if (OnZipChange) OnZipChange(*this, ChangeType);
}

void TTorva::ExtractToFile(TTorvaEntriesEntry& Item, const std::string& FileName) {
    FEntries.ExtractToFile(Item, FileName);
}

void TTorva::Remove(std::vector<int>& IndexList) { FEntries.RemoveBatch(IndexList); }

// Reads the comment from the stream again on each call and refills FZipComment, so the returned
// reference shows new content after a later call.
const TStringList& TTorva::Comment() {
    FZipComment.clear();
    if (FIsZipFile && FEnd.EndOfCentralDir.CommentLength > 0)
        FZipComment = SplitStringListText(torva::StoredCommentBytes(*this));
    return FZipComment;
}

std::string TTorva::CommentBytes() {
    if (!FIsZipFile || FEnd.EndOfCentralDir.CommentLength == 0) return {};
    return torva::StoredCommentBytes(*this);
}

void TTorva::SetComment(const TStringList& Value) {
    const torva::TChangeGuard Guard(*this);
    const std::string Text = StringListText(Value);
    if (StringListText(FZipComment) == Text) return;
    if (WriteComment(Text)) FZipComment = Value;
}

void TTorva::SetCommentBytes(const std::string& Bytes) {
    const torva::TChangeGuard Guard(*this);
    if (FIsZipFile && CommentBytes() == Bytes) return;
    // FZipComment follows only after a successful write; if WriteComment throws, the list keeps
    // its former value.
    if (WriteComment(Bytes)) FZipComment = SplitStringListText(Bytes);
}

bool TTorva::WriteComment(const std::string& Text) {
    // The length field has 16 bits: 65535 bytes still fit, while 65536 would be stored as 0.
    if (FIsZipFile && Text.size() > 0xFFFF) torva::RaiseCommentTooLong();
    if (FIsZipFile && torva::CommentHidesEndRecord(FEnd.EndOfCentralDir, Text))
        throw EZipError(
            "The archive comment cannot hold the bytes \"PK\\5\\6\" (the end-of-archive signature): "
            "the archive could not be read again");
    if (!FIsZipFile) {
        FZipComment.clear();
        return false;
    }

    // Only the end record changes (a Zip64 end record before it stays as it is).
    TEndOfCentralDir End = FEnd.EndOfCentralDir;
    End.CommentLength = static_cast<uint16_t>(Text.size());
    torva::TArchiveWriter(FEntries).ReplaceEndRecord(End, Text);
    return true;
}

// The list is rebuilt in entry order, so index i matches Items(i) until the entries change. The
// next call overwrites what an earlier reference shows.
const TStringList& TTorva::FileNames() {
    FFileNamesList.clear();
    FFileNamesList.reserve(static_cast<size_t>(FEntries.Count()));
    for (int i = 0; i < FEntries.Count(); ++i) {
        const std::string& Name = FEntries.Items(i).FileName();
        FFileNamesList.push_back(EntryFilePath(Name) + EntryFileName(Name));
    }
    return FFileNamesList;
}

void TTorva::CompressProgress(TCustomZlibStream& Sender) {
    if (!OnCompressFile) return;
    int32_t Current, Total;
    torva::ScaleProgress(Sender.Position(), FCurrentDataSize, Current, Total);
    OnCompressFile(*this, Current, Total);
}

void TTorva::DecompressProgress(TCustomZlibStream& Sender) {
    if (!OnDecompressFile) return;
    int32_t Current, Total;
    torva::ScaleProgress(Sender.Position(), FCurrentDataSize, Current, Total);
    OnDecompressFile(*this, Current, Total);
}

namespace torva {

// Halves both values equally often until the larger fits in 32 bits, which keeps their ratio apart
// from rounding. A total of 6,000,000,000 with 3,000,000,000 done needs a shift of 2 and gives
// 1,500,000,000 and 750,000,000. Current takes part in the test because it may exceed Total; a
// zero Total stays zero.
void ScaleProgress(int64_t Current, int64_t Total, int32_t& ScaledCurrent, int32_t& ScaledTotal) {
    int Shift = 0;
    while ((std::max(Total, Current) >> Shift) > INT32_MAX) ++Shift;
    ScaledCurrent = static_cast<int32_t>(Current >> Shift);
    ScaledTotal = static_cast<int32_t>(Total >> Shift);
}

std::string StoredCommentBytes(TTorva& Archive) {
    TStream* Stream = Archive.ZipStream();
    const uint16_t Length = Archive.EndOfCentralDir().CommentLength;
    if (!Archive.IsZipFile() || !Stream || Length == 0) return {};
    std::string Bytes(Length, '\0');
    // Trims the buffer to what was really read, so a stream that ends early yields a shorter
    // comment instead of trailing zero bytes.
    Bytes.resize(static_cast<size_t>(ReadAtMost(*Stream, Archive.ZipCommentOffset(), Bytes.data(), Length)));
    return Bytes;
}

}  // namespace torva
