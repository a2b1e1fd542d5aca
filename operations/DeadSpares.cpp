#include "DeadSpares.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ops {
namespace {

constexpr std::string_view Marker = ".torva-";

// The process id of a spare named OWNER.torva-PID-SUFFIX, with Owner set; 0 when the name
// is not one.
long SpareRun(std::string_view Name, std::string_view& Owner) {
    const size_t At = Name.rfind(Marker);
    if (At == std::string_view::npos || At == 0) return 0;
    const std::string_view Rest = Name.substr(At + Marker.size());
    const size_t Dash = Rest.find('-');
    if (Dash == 0 || Dash == std::string_view::npos || Dash + 1 == Rest.size() ||
        Rest.find_first_not_of("0123456789") != Dash || Dash > 9)
        return 0;
    Owner = Name.substr(0, At);
    return std::strtol(std::string(Rest.substr(0, Dash)).c_str(), nullptr, 10);
}

bool Ended(long Pid) {
    return Pid > 0 && Pid != ::getpid() && ::kill(static_cast<pid_t>(Pid), 0) != 0 && errno == ESRCH;
}

}  // namespace

std::string SpareMarker() { return std::string(Marker) + std::to_string(::getpid()) + "-"; }

void RemoveDeadSpares(int Dir, const std::function<bool(std::string_view Owner)>& Belongs) {
    const int Listing = ::openat(Dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (Listing < 0) return;
    DIR* Items = ::fdopendir(Listing);
    if (!Items) {
        ::close(Listing);
        return;
    }
    while (const dirent* Item = ::readdir(Items)) {
        const std::string_view Name = Item->d_name;
        std::string_view Owner;
        const long Pid = SpareRun(Name, Owner);
        if (Pid == 0 || !Belongs(Owner) || !Ended(Pid)) continue;
        struct stat St {};
        if (::fstatat(Dir, Item->d_name, &St, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(St.st_mode) &&
            St.st_uid == ::getuid())
            ::unlinkat(Dir, Item->d_name, 0);
    }
    ::closedir(Items);
}

}  // namespace ops
