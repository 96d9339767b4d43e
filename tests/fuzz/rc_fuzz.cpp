// The resource compiler under fuzzing: whatever the script and the files it
// names hold, Compile gives output or one clean message. An exception that
// escapes it, a crash, a sanitizer's report, a hang or runaway memory
// (libFuzzer's -timeout and -rss_limit_mb, set by scripts/fuzz.sh) is a
// finding.
//
// An input is up to four files, separated by NUL bytes: the script
// (script.rc), a header beside it (a.h), a header in the include folder
// (inc/b.h) and an icon (c.ico), which takes the rest, NULs and all. A file
// whose part is missing does not exist. They lie in a folder of this
// process's own beside a valid icon.ico, and the compiler reads them through
// the real file system, since its names, errors and limits are part of what
// is fuzzed. It only ever reads; anything it is led to outside the folder
// (an #include of /etc/hostname, say) is read and thrown away.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "script.h"

namespace {

namespace fs = std::filesystem;

// Made on first use, removed at exit; never destroyed, so that the exit
// handler can still name it.
const fs::path& Folder() {
    static const fs::path* folder = [] {
        std::string name = (fs::temp_directory_path() / "rc_fuzz.XXXXXX").string();
        if (mkdtemp(name.data()) == nullptr) {
            std::abort();
        }
        auto* path = new fs::path(name);
        fs::create_directory(*path / "inc");
        // The smallest file the compiler takes for an icon: header and one
        // directory entry.
        const char icon[22] = {0, 0, 1, 0, 1, 0, 1, 1, 16};
        std::ofstream(*path / "icon.ico", std::ios::binary).write(icon, sizeof icon);
        return path;
    }();
    static const bool removedAtExit = std::atexit([] {
                                          std::error_code error;
                                          fs::remove_all(*folder, error);
                                      }) == 0;
    (void)removedAtExit;
    return *folder;
}

void Place(const fs::path& path, const std::string_view* part) {
    if (part == nullptr) {
        fs::remove(path);
        return;
    }
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(part->data(), static_cast<std::streamsize>(part->size()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::string_view parts[4];
    size_t count = 0;
    while (count < 3) {
        size_t end = input.find('\0');
        if (end == std::string_view::npos) {
            break;
        }
        parts[count++] = input.substr(0, end);
        input.remove_prefix(end + 1);
    }
    parts[count++] = input;
    const fs::path& folder = Folder();
    const fs::path names[4] = {"script.rc", "a.h", "inc/b.h", "c.ico"};
    for (size_t i = 0; i < 4; ++i) {
        Place(folder / names[i], i < count ? &parts[i] : nullptr);
    }

    rcc::Input in;
    in.script = folder / "script.rc";
    in.includeDirs = {folder / "inc"};
    rcc::Result result = rcc::Compile(in, "fuzzed");
    if (result.ok ? result.source.empty() || !result.error.empty()
                  : result.error.find(": ") == std::string::npos || !result.source.empty()) {
        std::abort(); // neither a table nor a message in the usual form
    }
    return 0;
}
