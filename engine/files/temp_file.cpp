// Temporary files: new, empty, uniquely named files of mode 0600.
#include "Torva.h"

#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace {

std::string TempFolder() {
    const char* Env = std::getenv("TMPDIR");
    if (Env && *Env) {
        struct stat St {};
        if (::stat(Env, &St) == 0 && S_ISDIR(St.st_mode)) return Env;
    }
    return "/tmp";
}

std::string CurrentFolder() {
    std::vector<char> Buffer(PATH_MAX + 1);
    return ::getcwd(Buffer.data(), Buffer.size()) ? std::string(Buffer.data()) : std::string(".");
}

}  // namespace

namespace torva {

std::string TemporaryFolder() {
    std::string Folder = TempFolder();
    if (Folder.size() > 1 && Folder.back() == '/') Folder.pop_back();
    return Folder;
}

}  // namespace torva

std::string TTorva::NewTempFileName() {
    std::string Folder = TempFolder();
    if (Folder.size() > 1 && Folder.back() == '/') Folder.pop_back();
    std::string Template = Folder + "/torva-XXXXXX";
    const int Handle = ::mkstemp(Template.data());  // created with mode 0600, never a guessable name
    if (Handle < 0) return CurrentFolder();         // names a folder: creating a file there fails clearly
    ::close(Handle);
    return Template;
}
