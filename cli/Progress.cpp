/*
 * Draws one status line on stderr that overwrites itself, redrawn when the percentage or the label
 * has changed. Either the engine's events or TWorkProgress feed Update; TWorkProgress sums the
 * workers' bytes in an atomic counter, while the label and the drawing state have no lock and
 * belong to one thread. Clear has to run before other terminal output, or that text lands on the
 * line.
 */
#include "Progress.h"

#include "Torva.h"

#include <cstdio>
#include <unistd.h>

namespace cli {

TProgressLine::TProgressLine() : FEnabled(::isatty(STDERR_FILENO) == 1) {}

TProgressLine::~TProgressLine() { Clear(); }

void TProgressLine::Attach(TTorva& Zip) {
    if (!FEnabled) return;
    auto Hook = [this](TTorva&, int32_t Current, int32_t Total) {
        // The counters are the engine's signed 32-bit values; sizes above 2 GiB wrap.
        Update(static_cast<uint32_t>(Current), static_cast<uint32_t>(Total));
    };
    Zip.OnCompressFile = Hook;
    Zip.OnDecompressFile = Hook;
}

void TProgressLine::SetLabel(std::string Label) {
    // The label holds entry names: no control character reaches the terminal.
    for (char& C : Label)
        if (static_cast<unsigned char>(C) < 0x20 || C == 0x7F) C = '?';
    FLabel = std::move(Label);
    // -1 equals no percentage, so the next Update draws the new label even when the number stays
    // the same.
    FLastPercent = -1;
}

void TProgressLine::Update(int64_t Current, int64_t Total) {
    // Short work finishes before a line would be worth reading.
    constexpr int64_t Worthwhile = 1 << 20;
    if (!FEnabled || Total < Worthwhile) return;
    int Percent = static_cast<int>(Current * 100 / Total);
    if (Percent > 100) Percent = 100;
    if (Percent == FLastPercent) return;
    FLastPercent = Percent;
    std::fprintf(stderr, "\r\x1b[K%s %3d%%", FLabel.c_str(), Percent);
    std::fflush(stderr);
    FShown = true;
}

void TProgressLine::Clear() {
    if (!FShown) return;
    std::fprintf(stderr, "\r\x1b[K");
    std::fflush(stderr);
    FShown = false;
    FLastPercent = -1;
}

void TWorkProgress::Show(const std::string& Name) {
    if (!FLine.Enabled()) return;
    // FNamed marks the first call, so even an empty name sets the label.
    if (!FNamed || Name != FShownName) {
        FShownName = Name;
        FNamed = true;
        FLine.SetLabel(FVerb + " " + Name);
    }
    FLine.Update(FDone.load(std::memory_order_relaxed), FTotal);
}

std::function<void(int64_t Bytes)> TWorkProgress::Hook(const std::string& Name, unsigned Jobs) {
    if (!Enabled()) return {};
    // Name is captured by reference: the string and this object must outlive the hook.
    return [this, &Name, Jobs](int64_t Bytes) {
        Add(Bytes);
        if (Jobs == 1) Show(Name);
    };
}

}  // namespace cli
