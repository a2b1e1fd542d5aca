/*
 * Cuts a name into components and keeps them on a stack, where ".." pops the last one, then joins
 * such a list again.
 */
#include "LexicalPath.h"

namespace ops {

std::optional<std::vector<std::string>> ResolveLexically(std::string_view Name, std::string_view Separators,
                                                         TClimbAbove Above) {
    std::vector<std::string> Parts;
    size_t Start = 0;
    // The bound includes the size, so an empty last component is still visited; Start then passes
    // the size and ends the loop.
    while (Start <= Name.size()) {
        size_t End = Name.find_first_of(Separators, Start);
        if (End == std::string_view::npos) End = Name.size();
        const std::string_view Part = Name.substr(Start, End - Start);
        Start = End + 1;
        if (Part.empty() || Part == ".") continue;
        if (Part != "..") {
            Parts.emplace_back(Part);
        } else if (!Parts.empty()) {
            // "a/../b" gives just "b", and "a/.." gives an empty list, which is a success and
            // differs from nullopt.
            Parts.pop_back();
        } else if (Above == TClimbAbove::Refuse) {
            return std::nullopt;
        }
    }
    return Parts;
}

std::string JoinPath(const std::vector<std::string>& Parts, char Separator) {
    std::string Result;
    for (const auto& Part : Parts) {
        if (!Result.empty()) Result += Separator;
        Result += Part;
    }
    return Result;
}

}  // namespace ops
