// Where profile files live: the layer's Windows directory, which is the
// user's configuration folder of the XDG base directory convention.
#include "profile_internal.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace layer::profile {

namespace {

bool IsAbsolute(const char* path) {
    return path && path[0] == '/';
}

// $HOME when it is an absolute path, else the password database's entry.
std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    if (IsAbsolute(home))
        return home;
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> storage(16 * 1024);
    if (getpwuid_r(getuid(), &entry, storage.data(), storage.size(), &found) != 0 || !found)
        return {};
    return IsAbsolute(found->pw_dir) ? found->pw_dir : std::string();
}

// mkdir -p with mode 0700 for each folder it creates; existing ones are left
// as they are. Failures show later, when the file cannot be written.
void CreateFolders(const std::string& folder) {
    for (size_t slash = folder.find('/', 1); slash != std::string::npos;
         slash = folder.find('/', slash + 1)) {
        mkdir(folder.substr(0, slash).c_str(), 0700);
    }
    mkdir(folder.c_str(), 0700);
}

} // namespace

std::string WindowsDirectory() {
    // A relative XDG_CONFIG_HOME is invalid by the convention and ignored.
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (IsAbsolute(config))
        return config;
    std::string home = HomeFolder();
    if (home.empty())
        return {};
    return home == "/" ? "/.config" : home + "/.config";
}

std::string ProfilePath(const char* name, bool createFolder) {
    if (!name || !*name)
        return {};
    if (std::strchr(name, '/'))
        return name;
    std::string folder = WindowsDirectory();
    if (folder.empty())
        return {};
    if (createFolder)
        CreateFolders(folder);
    if (folder.back() != '/')
        folder += '/';
    return folder + name;
}

} // namespace layer::profile
