// orvelle_rcc: compiles a resource script into a C++ source file holding a
// layer::ResourceTable (resource_table.h), so that the layer's LoadIcon,
// LoadMenu and LoadAccelerators find the same resources windres puts into
// the Windows program.
//
//   orvelle_rcc [-I dir]... [--symbol name] [--depfile file] -o out.cpp script.rc
//
// Start reading here; preprocess.cpp makes tokens, parse.cpp resources,
// emit.cpp the source. CMakeLists.txt has orvelle_compile_resources, which
// runs this at build time. Errors are printed as "file:line: message" and
// leave the output as it was.
#include <fstream>
#include <iostream>
#include <set>

#include "script.h"

namespace {

namespace fs = std::filesystem;

struct Options {
    rcc::Input input;
    std::string symbol = "resources";
    fs::path output;
    fs::path depfile;
};

// A C++ identifier clear of the generated file's own rc_ names.
bool IsSymbol(const std::string& s) {
    if (s.empty() || (s[0] >= '0' && s[0] <= '9') || s.starts_with("rc_"))
        return false;
    for (char c : s)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == '_'))
            return false;
    return true;
}

bool ParseOptions(int argc, char** argv, Options* o) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        bool hasValue = i + 1 < argc;
        if (arg == "-I" && hasValue)
            o->input.includeDirs.push_back(argv[++i]);
        else if (arg.starts_with("-I") && arg.size() > 2)
            o->input.includeDirs.push_back(arg.substr(2));
        else if (arg == "--symbol" && hasValue)
            o->symbol = argv[++i];
        else if (arg == "--depfile" && hasValue)
            o->depfile = argv[++i];
        else if (arg == "-o" && hasValue)
            o->output = argv[++i];
        else if (!arg.starts_with("-") && o->input.script.empty())
            o->input.script = arg;
        else
            return false;
    }
    return !o->output.empty() && !o->input.script.empty() && IsSymbol(o->symbol);
}

// Written beside the target and renamed over it, so that a failed or
// interrupted run never leaves half a file for the next build to compile.
bool WriteFile(const fs::path& path, const std::string& text) {
    fs::path temporary = path;
    temporary += ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out.flush())
            return false;
    }
    std::error_code error;
    fs::rename(temporary, path, error);
    return !error;
}

// Make syntax: "output: input...", one dependency a line, absolute paths.
std::string DependencyText(const fs::path& output, const rcc::FileList& files) {
    auto escape = [](const std::string& path) {
        std::string out;
        for (char c : path) {
            if (c == ' ' || c == '#')
                out += '\\';
            if (c == '$')
                out += '$';
            out += c;
        }
        return out;
    };
    std::string text = escape(fs::absolute(output).lexically_normal().string()) + ":";
    std::set<fs::path> seen;
    for (const fs::path& file : files) {
        fs::path full = fs::absolute(file).lexically_normal();
        if (seen.insert(full).second)
            text += " \\\n  " + escape(full.string());
    }
    return text + "\n";
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, &options)) {
        std::cerr << "usage: orvelle_rcc [-I dir]... [--symbol name] [--depfile file] -o out.cpp "
                     "script.rc\n";
        return 2;
    }
    std::string source;
    rcc::FileList read;
    try {
        std::vector<rcc::Token> tokens = rcc::Preprocess(options.input, &read);
        std::vector<rcc::Resource> resources = rcc::Parse(tokens, options.input, &read);
        source = rcc::Emit(resources, options.symbol, options.input.script.filename().string());
    } catch (const rcc::CompileError& error) {
        std::cerr << error.where.file;
        if (error.where.line > 0)
            std::cerr << ":" << error.where.line;
        std::cerr << ": " << error.what() << "\n";
        return 1;
    }
    if (!WriteFile(options.output, source)) {
        std::cerr << options.output.string() << ": cannot write the output\n";
        return 1;
    }
    if (!options.depfile.empty() &&
        !WriteFile(options.depfile, DependencyText(options.output, read))) {
        std::cerr << options.depfile.string() << ": cannot write the dependency file\n";
        return 1;
    }
    return 0;
}
