// Reading entries on several threads at once: extraction and the integrity test through a
// stream the caller opened on the archive, with no state of the component touched.
//
// The work is the component's own (engine/read/extract.cpp); only the archive stream differs
// and the progress hook and CurrentDataSize are left out, so the results cannot drift apart.
#include "Torva.h"
#include "internal/engine_internal.h"

namespace {

torva::TEntryReading ReadingFrom(TStream& Source, const TEntryDataHook& OnData) {
    torva::TEntryReading How;
    How.Archive = &Source;
    How.OnData = OnData;
    return How;
}

}  // namespace

void ExtractEntryToStream(TStream& Source, const TTorvaEntriesEntry& Item, TStream& Stream,
                          const TEntryDataHook& OnData) {
    torva::WriteEntryData(Item, Stream, ReadingFrom(Source, OnData));
}

bool TestEntry(TStream& Source, const TTorvaEntriesEntry& Item, const TEntryDataHook& OnData) {
    if (Item.Encrypted()) return true;  // Test's answer for an encrypted entry
    return torva::EntryMatchesCrc(Item, ReadingFrom(Source, OnData));
}
