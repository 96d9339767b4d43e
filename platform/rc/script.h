// The resource compiler's pieces: the preprocessor turns a script and its
// headers into tokens, the parser turns tokens into resources, the emitter
// writes them as a C++ table (see resource_table.h for its shape). Compile
// runs all three and never ends the process: rcc.cpp is the command around
// it, and the fuzz harness calls it directly.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "resource_table.h"

namespace rcc {

// What a script may make the compiler do, so that any input, however
// broken or hostile, ends in a message within bounded time and memory. A
// real script (ICON, MENU and ACCELERATORS statements, a header of #define
// lines, a few icons) stays far below each: ORVELLE's own script and header
// are 72 lines, some 100 tokens and one 766-byte icon, and no macro of
// theirs is longer than one token.
struct Limits {
    // #include nesting, the script being the first level. Headers nest two
    // or three deep; deeper is a file that includes itself.
    static constexpr int kIncludeDepth = 32;
    // Files #included in all, counting a file each time it is included
    // again (under an include guard, say): a header chain that fans out can
    // otherwise read files 2^depth times.
    static constexpr int kIncludes = 1024;
    // Bytes read in all: the script, its headers and its icons. An icon of
    // every size from 16x16 to 256x256, uncompressed in 32 bits, takes
    // under 1 MiB.
    static constexpr uint64_t kBytesRead = 64 << 20;
    // Tokens one use of a macro may take to expand, counting each macro it
    // passes through as one: an id is one token, an expression such as
    // (IDM_BASE + 2) five. Nested macros double at every level, so this is
    // what keeps `#define M2 M1 M1` and its kin from taking memory and time
    // to the power of their depth.
    static constexpr uint64_t kMacroTokens = 65536;
    // Tokens of the whole script after expansion, and the bytes of their
    // names, numbers and strings: a 1000-item menu has some 6000 tokens and
    // 30 KB of text.
    static constexpr uint64_t kTokens = 1 << 20;
    static constexpr uint64_t kTokenBytes = 64 << 20;
    // Parentheses and unary operators in one expression, nested.
    static constexpr int kExpressionDepth = 256;
    // POPUPs within POPUPs: MenuEntry::depth is one byte.
    static constexpr int kMenuDepth = 255;
};

struct Location {
    // As named on the command line or in #include; shared by every token
    // read from that file, so long paths do not multiply with the tokens.
    std::shared_ptr<const std::string> file;
    int line = 0;

    const std::string& File() const;
};

Location At(const std::string& file, int line);

// Stops the compile; what() is the whole message without the location.
struct CompileError : std::runtime_error {
    CompileError(Location at, const std::string& message)
        : std::runtime_error(message), where(std::move(at)) {}
    Location where;
};

enum class TokenKind { Name, Number, String, Punct, End };

struct Token {
    TokenKind kind = TokenKind::End;
    std::string text; // name, string contents (escapes applied) or punctuation
    uint32_t value = 0;
    Location where;
};

// Every file the output depends on, for the build's dependency file.
using FileList = std::vector<std::filesystem::path>;

struct Input {
    std::filesystem::path script;
    std::vector<std::filesystem::path> includeDirs; // searched after the including file's folder
};

// Every read of the script, its headers and icons goes through here, so that
// each file read is listed and counts towards Limits::kBytesRead, and no
// error of the file system escapes as anything but a CompileError.
class Files {
  public:
    // Reads the first of `candidates` that is a regular file whole into
    // `bytes` and returns its index; -1 when none of them exists. Throws,
    // at `at`, "cannot read <what> "<path>": <reason>" ("cannot read this
    // file: <reason>" when `what` is empty) for one that exists but cannot
    // be read; when none exists, for the first one whose name the system
    // refused (too long, a loop of links, a folder it may not look in); and
    // when the read would pass Limits::kBytesRead.
    int ReadFirst(const std::vector<std::filesystem::path>& candidates, const Location& at,
                  const std::string& what, std::string* bytes);

    const FileList& Read() const { return read_; }

  private:
    FileList read_;
    uint64_t bytesRead_ = 0;
};

// The script's tokens after #include, #define and conditionals, ending with
// an End token.
std::vector<Token> Preprocess(const Input& input, Files* files);

struct MenuItem {
    int depth = 0;
    unsigned flags = 0;
    unsigned id = 0;
    std::string text;
};

struct Resource {
    layer::ResourceType type{};
    std::string name; // upper-cased; empty for a numbered resource
    uint16_t id = 0;
    std::vector<MenuItem> menu;
    std::vector<layer::AccelEntry> accelerators;
    std::vector<uint8_t> bytes; // an icon file as it is
    Location where;
};

// The resources in script order. Icon files are looked up beside the file
// that names them, then beside the script, then in the input's include
// folders. Warnings ("file:line: warning: ...") are added to `warnings`.
std::vector<Resource> Parse(const std::vector<Token>& tokens, const Input& input, Files* files,
                            std::vector<std::string>* warnings);

// C++ source defining `const layer::ResourceTable <symbol>`. The same
// resources give the same bytes.
std::string Emit(const std::vector<Resource>& resources, const std::string& symbol,
                 const std::string& scriptName);

struct Result {
    bool ok = false;
    std::string error;                 // "file:line: message" (no line: "file: message")
    std::vector<std::string> warnings; // in the same form, "warning: " before the message
    std::string source;                // the C++ source, when ok
    FileList read;                     // every file read, also when not ok
};

// Compiles `input.script` into the source of Emit. A script that cannot be
// compiled gives ok = false and the error; nothing is printed, and nothing
// but running out of memory ends it otherwise.
Result Compile(const Input& input, const std::string& symbol);

} // namespace rcc
