// Reading the script's files, and the compiler's one entry point. Every
// file-system call here takes an error_code: a name the system refuses (one
// of 256 characters or more, say) is a message about that name, never an
// exception thrown past the compiler.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "script.h"

namespace rcc {

namespace fs = std::filesystem;

// Runs the whole compile of one resource script and does the file reading it needs. Compile passes
// a single Files object through Preprocess and Parse, so the byte limit and the list of files read
// cover the script and what it pulls in together. A CompileError thrown by a stage, or by
// ReadFirst on behalf of one, ends up in Compile, which turns it into the result's error text.
const std::string& Location::File() const {
    static const std::string none;
    return file ? *file : none;
}

Location At(const std::string& file, int line) {
    return {std::make_shared<const std::string>(file), line};
}

namespace {

std::string MiB(uint64_t bytes) {
    // The shift rounds down: one and a half MiB prints as "1 MiB".
    return std::to_string(bytes >> 20) + " MiB";
}

bool NotThere(const std::error_code& error) {
    return error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory;
}

// Reads at most `limit` bytes of `path`; false with errno's reason when it
// cannot be opened or read, or with *tooLarge when there is more.
bool ReadAtMost(const fs::path& path, uint64_t limit, std::string* bytes, bool* tooLarge,
                std::string* reason) {
    *tooLarge = false;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        *reason = std::strerror(errno);
        return false;
    }
    bytes->clear();
    char buffer[1 << 16];
    bool ok = true;
    while (true) {
        size_t n = std::fread(buffer, 1, sizeof buffer, f);
        // Tested before appending, so the string never grows past the limit; a file of exactly
        // `limit` bytes still passes.
        if (bytes->size() + n > limit) {
            *tooLarge = true;
            ok = false;
            break;
        }
        bytes->append(buffer, n);
        // A short count means the end or an error, and only ferror tells them apart. A file of
        // exactly 65536 bytes takes a second read, which returns 0.
        if (n < sizeof buffer) {
            if (std::ferror(f)) {
                *reason = std::strerror(errno);
                ok = false;
            }
            break;
        }
    }
    std::fclose(f);
    return ok;
}

} // namespace

int Files::ReadFirst(const std::vector<fs::path>& candidates, const Location& at,
                     const std::string& what, std::string* bytes) {
    // Always throws, so the code after a failed read below is not reached. An empty `what` means
    // the file at `at` is itself the unreadable one.
    auto fail = [&](const fs::path& path, const std::string& reason) {
        if (what.empty()) {
            throw CompileError(at, "cannot read this file: " + reason);
        }
        throw CompileError(at, "cannot read " + what + " \"" + path.string() + "\": " + reason);
    };
    const fs::path* refused = nullptr;
    std::error_code refusal;
    for (size_t i = 0; i < candidates.size(); ++i) {
        const fs::path& path = candidates[i];
        std::error_code error;
        fs::file_status status = fs::status(path, error);
        // A refusal does not end the search, since a later candidate may still be readable; the
        // first one is kept and reported only if none is found.
        if (error && !NotThere(error)) {
            if (refused == nullptr) {
                refused = &path;
                refusal = error;
            }
            continue;
        }
        if (!fs::is_regular_file(status)) {
            continue;
        }
        bool tooLarge = false;
        std::string reason;
        if (!ReadAtMost(path, Limits::kBytesRead - bytesRead_, bytes, &tooLarge, &reason)) {
            if (tooLarge) {
                fail(path, "the script and the files it reads pass " + MiB(Limits::kBytesRead) +
                               " in all");
            }
            fail(path, reason);
        }
        bytesRead_ += bytes->size();
        read_.push_back(path);
        return static_cast<int>(i);
    }
    if (refused != nullptr) {
        fail(*refused, refusal.message());
    }
    // No candidate exists, and the caller words that message itself.
    return -1;
}

Result Compile(const Input& input, const std::string& symbol) {
    Result result;
    Files files;
    try {
        std::vector<Token> tokens = Preprocess(input, &files);
        std::vector<Resource> resources = Parse(tokens, input, &files, &result.warnings);
        result.source = Emit(resources, symbol, input.script.filename().string());
        result.ok = true;
    } catch (const CompileError& error) {
        result.error = error.where.File();
        // A line of 0 stands for no line, and the text is then just "file: message".
        if (error.where.line > 0) {
            result.error += ":" + std::to_string(error.where.line);
        }
        result.error += std::string(": ") + error.what();
    }
    // Filled in after a failure too, so the files read before the error are still listed.
    result.read = files.Read();
    return result;
}

} // namespace rcc
