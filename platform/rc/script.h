// The resource compiler's pieces: the preprocessor turns a script and its
// headers into tokens, the parser turns tokens into resources, the emitter
// writes them as a C++ table (see resource_table.h for its shape).
#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "resource_table.h"

namespace rcc {

struct Location {
    std::string file; // as named on the command line or in #include
    int line = 0;
};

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

// The script's tokens after #include, #define and conditionals, ending with
// an End token. Adds every file read to `read`.
std::vector<Token> Preprocess(const Input& input, FileList* read);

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
// that names them, then in the input's include folders; each one read is
// added to `read`.
std::vector<Resource> Parse(const std::vector<Token>& tokens, const Input& input, FileList* read);

// C++ source defining `const layer::ResourceTable <symbol>`. The same
// resources give the same bytes.
std::string Emit(const std::vector<Resource>& resources, const std::string& symbol,
                 const std::string& scriptName);

} // namespace rcc
