// A one-line progress display on stderr for long extractions, tests and compressions.
// It shows only when stderr is a terminal, so pipes and logs never see it.
#pragma once

#include <cstdint>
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

private:
    bool FEnabled;
    bool FShown = false;
    int FLastPercent = -1;
    std::string FLabel;
};

}  // namespace cli
