// Where profile files live: the layer's Windows directory, which is the
// user's configuration folder of the XDG base directory convention.
#include "internal.h"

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
    if (IsAbsolute(home)) {
        return home;
    }
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> storage(16 * 1024);
    if (getpwuid_r(getuid(), &entry, storage.data(), storage.size(), &found) != 0 || !found) {
        return {};
    }
    return IsAbsolute(found->pw_dir) ? found->pw_dir : std::string();
}

// mkdir -p with mode 0700 for each folder it creates; existing ones are left
// as they are. False, with the reason, when the folder is still missing.
bool CreateFolders(const std::string& folder, Failure* failure) {
    size_t slash = 0;
    do {
        slash = folder.find('/', slash + 1);
        std::string part = folder.substr(0, slash);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            failure->Set(errno, "cannot create the folder " + part);
            return false;
        }
    } while (slash != std::string::npos);
    struct stat info {};
    if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        failure->Set(0, folder + " is not a folder");
        return false;
    }
    return true;
}

} // namespace

std::string WindowsDirectory() {
    // A relative XDG_CONFIG_HOME is invalid by the convention and ignored.
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (IsAbsolute(config)) {
        return config;
    }
    std::string home = HomeFolder();
    if (home.empty()) {
        return {};
    }
    return home == "/" ? "/.config" : home + "/.config";
}

bool CreateWindowsDirectory(Failure* failure) {
    std::string folder = WindowsDirectory();
    if (folder.empty()) {
        failure->Set(0, "no folder to keep it in (HOME is not set and the user has no home "
                        "folder)");
        return false;
    }
    return CreateFolders(folder, failure);
}

std::string ProfilePath(const char* name) {
    if (!name || !*name) {
        return {};
    }
    if (std::strchr(name, '/')) {
        return name;
    }
    std::string folder = WindowsDirectory();
    if (folder.empty()) {
        return {};
    }
    return (folder.back() == '/' ? folder : folder + '/') + name;
}

} // namespace layer::profile
