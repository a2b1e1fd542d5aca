// The one lexical resolver of relative names: a name is cut at its separators, empty and "."
// components go, and ".." takes back the component before it. Nothing on disk is looked at;
// what exists there (symbolic links) is the business of ExtractionFolder.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ops {

// What a ".." does that would climb above the start.
enum class TClimbAbove {
    Refuse,  // the name is refused (extraction: it would leave the folder)
    Drop,    // the ".." is dropped (adding: the stored name starts at the top)
};

// The components of Name cut at any character of Separators, "." and ".." resolved; nullopt
// when a ".." climbs above the start under TClimbAbove::Refuse. A leading separator only
// makes an empty first component, which goes: callers that must refuse absolute names check
// that themselves.
std::optional<std::vector<std::string>> ResolveLexically(std::string_view Name, std::string_view Separators,
                                                         TClimbAbove Above);

// The components joined with Separator.
std::string JoinPath(const std::vector<std::string>& Parts, char Separator);

}  // namespace ops
