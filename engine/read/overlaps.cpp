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

TOrderedSpans::TOrderedSpans(const TTorva& Archive)
    : FDirectory(Archive.CentralDirOffset()),
      FDirectoryEnd(FDirectory + std::max<int64_t>(0, Archive.CentralDirSize())),
      FArchiveEnd(Archive.EndOfCentralDirOffset() + static_cast<int64_t>(TEndOfCentralDir::FixedSize) +
                  Archive.EndOfCentralDir().CommentLength) {}

bool RecordSpansOverlap(const TTorva& Archive, const std::vector<TRecordSpan>& Records) {
    // Writers put the records in directory order: one pass decides while the spans come in
    // ascending order, and only an archive whose records lie in another order is sorted.
    TOrderedSpans Ordered(Archive);
    bool InOrder = true;
    for (const TRecordSpan& R : Records)
        if (!Ordered.Add(R)) {
            InOrder = false;
            break;
        }
    if (InOrder || Ordered.Overlap()) return Ordered.Overlap();
    std::vector<std::pair<int64_t, int64_t>> Spans;
    Spans.reserve(Records.size());
    std::pair<int64_t, int64_t> Span;
    bool InDirectory;
    for (const TRecordSpan& R : Records) {
        if (!Ordered.SpanOf(R, Span, InDirectory)) continue;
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
