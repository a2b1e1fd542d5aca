// The file search behind AddFile: stat, turned into a DOS attribute word and a local DOS
// date-time.
#include "internal/file_search.h"

#include <sys/stat.h>
#include <unistd.h>

namespace torva {

namespace {

constexpr uint32_t DosMinimum = (1u << 21) | (1u << 16);  // 1980-01-01 00:00:00
constexpr uint32_t DosMaximum = (127u << 25) | (12u << 21) | (31u << 16) | (23u << 11) | (59u << 5) | 29u;

std::string LastComponent(const std::string& Path) {
    std::string Name = Path;
    while (Name.size() > 1 && Name.back() == '/') Name.pop_back();
    const auto Slash = Name.find_last_of('/');
    return Slash == std::string::npos ? Name : Name.substr(Slash + 1);
}

}  // namespace

uint32_t UnixTimeToLocalDos(std::time_t Time) {
    std::tm Local{};
    if (!::localtime_r(&Time, &Local)) return DosMinimum;
    const int Year = Local.tm_year + 1900;
    if (Year < 1980) return DosMinimum;
    if (Year > 2107) return DosMaximum;
    const auto Date = static_cast<uint32_t>((Year - 1980) * 512 + (Local.tm_mon + 1) * 32 + Local.tm_mday);
    // A leap second (tm_sec 60) is kept inside the minute.
    const int Second = Local.tm_sec > 59 ? 59 : Local.tm_sec;
    const auto Clock = static_cast<uint32_t>(Local.tm_hour * 2048 + Local.tm_min * 32 + Second / 2);
    return (Date << 16) | Clock;
}

bool FindFirst(const std::string& Path, uint16_t AttrMask, TSearchRec& Rec, bool FollowLink) {
    struct stat St {};
    if (Path.empty() || (FollowLink ? ::stat(Path.c_str(), &St) : ::lstat(Path.c_str(), &St)) != 0) return false;
    return SearchRecOf(Path, St, AttrMask, Rec);
}

bool SearchRecOf(const std::string& Path, const struct stat& St, uint16_t AttrMask, TSearchRec& Rec) {
    Rec = TSearchRec();
    Rec.Name = LastComponent(Path);
    Rec.Size = St.st_size;
    Rec.Regular = S_ISREG(St.st_mode);
    Rec.Time = UnixTimeToLocalDos(St.st_mtime);
    Rec.Mode = St.st_mode;
    Rec.UnixTime = St.st_mtime;
    if (S_ISDIR(St.st_mode)) Rec.Attr |= faDirectory;
    if (Rec.Regular || S_ISLNK(St.st_mode)) Rec.Attr |= faArchive;
    if ((St.st_mode & S_IWUSR) == 0) Rec.Attr |= faReadOnly;
    if (!Rec.Name.empty() && Rec.Name[0] == '.' && Rec.Name != "." && Rec.Name != "..") Rec.Attr |= faHidden;

    // As with the platform search: hidden files and folders match only when asked for.
    const uint16_t Special = Rec.Attr & (faHidden | faDirectory);
    return (Special & ~AttrMask) == 0;
}

}  // namespace torva
