// Overlap bombs: entries whose local records share bytes with each other or with the
// central directory. Every record holds at least its 30-byte header and its compressed
// data; where those spans overlap, the archive is no honest one.
#include "Torva.h"
#include "internal/engine_internal.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace torva {

bool RecordSpansOverlap(const TTorva& Archive, const std::vector<TRecordSpan>& Records) {
    const int64_t Directory = Archive.CentralDirOffset();
    const int64_t DirectoryEnd = Directory + std::max<int64_t>(0, Archive.CentralDirSize());
    const int64_t ArchiveEnd = Archive.EndOfCentralDirOffset() + static_cast<int64_t>(TEndOfCentralDir::FixedSize) +
                               Archive.EndOfCentralDir().CommentLength;
    // The span a record takes before the directory; false for one that is left out.
    const auto SpanOf = [&](const TRecordSpan& R, std::pair<int64_t, int64_t>& Span, bool& InDirectory) {
        InDirectory = false;
        if (R.Offset > static_cast<uint64_t>(ArchiveEnd) || R.PackedSize > static_cast<uint64_t>(ArchiveEnd))
            return false;  // damaged: see below
        const auto Start = static_cast<int64_t>(R.Offset);
        const int64_t End = Start + static_cast<int64_t>(TLocalFile::FixedSize) + static_cast<int64_t>(R.PackedSize);
        // A record that runs past the end of the archive, or past the directory, is damage
        // (its data ends early, and reading it says so) rather than overlap; one that starts
        // inside a record before it, or inside the directory [offset, offset + size), is not.
        // A record behind the directory is no overlap by itself.
        if (End > ArchiveEnd) return false;
        InDirectory = Start >= Directory && Start < DirectoryEnd;
        Span = {Start, Start < Directory ? std::min(End, Directory) : End};
        return true;
    };
    // Writers put the records in directory order: one pass decides while the spans come in
    // ascending order, and only an archive whose records lie in another order is sorted.
    std::pair<int64_t, int64_t> Span, Previous{INT64_MIN, INT64_MIN};
    bool InDirectory, Ordered = true;
    for (const TRecordSpan& R : Records) {
        if (!SpanOf(R, Span, InDirectory)) continue;
        if (InDirectory) return true;
        if (Span < Previous) {
            Ordered = false;
            break;
        }
        if (Span.first < Previous.second) return true;
        Previous = Span;
    }
    if (Ordered) return false;
    std::vector<std::pair<int64_t, int64_t>> Spans;
    Spans.reserve(Records.size());
    for (const TRecordSpan& R : Records) {
        if (!SpanOf(R, Span, InDirectory)) continue;
        if (InDirectory) return true;
        Spans.push_back(Span);
    }
    std::sort(Spans.begin(), Spans.end());
    for (size_t i = 1; i < Spans.size(); ++i)
        if (Spans[i].first < Spans[i - 1].second) return true;
    return false;
}

}  // namespace torva

namespace {

bool RecordsOverlap(const TTorvaEntries& Entries) {
    std::vector<torva::TRecordSpan> Records;
    Records.reserve(static_cast<size_t>(Entries.Count()));
    for (int i = 0; i < Entries.Count(); ++i) {
        const TTorvaEntriesEntry& E = Entries.Items(i);
        Records.push_back({E.LocalOffset(), E.PackedSize()});
    }
    return torva::RecordSpansOverlap(Entries.Archive(), Records);
}

}  // namespace

bool TTorvaEntries::Overlapping() const {
    int Known = FOverlapping.load();
    if (Known < 0) {
        Known = RecordsOverlap(*this) ? 1 : 0;
        FOverlapping = Known;
    }
    return Known == 1;
}

namespace torva {

void RefuseOverlapping(const TTorvaEntriesEntry& Item) {
    if (Item.Collection().Overlapping())
        throw EZipError(
            "Cannot process this file: " + Item.FileName() +
            " (the entries of this archive overlap each other or its central directory: a possible zip bomb)");
}

}  // namespace torva
