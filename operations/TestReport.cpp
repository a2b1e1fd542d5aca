#include "TestReport.h"

#include <exception>

namespace ops {

TTestVerdict TestOneEntry(const std::function<bool()>& Test)
{
    try {
        if (Test()) return {true, ""};
        return {false, "CRC-32 or size mismatch"};
    } catch (const std::exception& Error) {
        return {false, Error.what()};
    }
}

std::string TestSummary(int Errors)
{
    if (Errors == 0) return "No errors detected on this zip file.";
    return std::to_string(Errors) + " errors detected on this zip file.";
}

}  // namespace ops
