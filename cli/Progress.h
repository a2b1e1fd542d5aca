// A one-line progress display on stderr for long extractions, tests and compressions.
// It shows only when stderr is a terminal, so pipes and logs never see it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

class TTorva;

namespace cli {

class TProgressLine {
public:
    TProgressLine();
    ~TProgressLine();

    // Routes the archive's OnCompressFile and OnDecompressFile to this line. The line must
    // outlive the archive's use of the events.
    void Attach(TTorva& Zip);
    // The words in front of the percentage for the next events ("extracting a.txt").
    void SetLabel(std::string Label);
    void Update(int64_t Current, int64_t Total);
    // Removes the line, if one is shown.
    void Clear();
    // False when stderr is no terminal: nothing is ever shown.
    bool Enabled() const { return FEnabled; }

private:
    bool FEnabled;
    bool FShown = false;
    int FLastPercent = -1;
    std::string FLabel;
};

// Progress of work on many entries, possibly on several threads: the workers add the bytes
// they produced (from any thread); the thread that prints results shows the line
// "VERB NAME PERCENT", NAME being the entry whose result comes next, PERCENT the share of
// all the bytes to produce.
class TWorkProgress {
public:
    TWorkProgress(std::string Verb, int64_t TotalBytes) : FVerb(std::move(Verb)), FTotal(TotalBytes) {}

    bool Enabled() const { return FLine.Enabled(); }
    void Add(int64_t Bytes) { FDone.fetch_add(Bytes, std::memory_order_relaxed); }
    // From the printing thread only.
    void Show(const std::string& Name);
    // The hook a worker gives the engine for the data of the entry named Name: it adds the
    // bytes and, when the work runs on the printing thread alone (Jobs 1), shows the line.
    // None when the line is not shown.
    std::function<void(int64_t Bytes)> Hook(const std::string& Name, unsigned Jobs);
    void Clear() { FLine.Clear(); }

private:
    TProgressLine FLine;
    std::string FVerb;
    std::string FShownName;
    bool FNamed = false;
    int64_t FTotal;
    std::atomic<int64_t> FDone{0};
};

}  // namespace cli
