// orvelle_rcc: compiles a resource script into a C++ source file holding a
// layer::ResourceTable (resource_table.h), so that the layer's LoadIcon,
// LoadMenu and LoadAccelerators find the same resources windres puts into
// the Windows program.
//
//   orvelle_rcc [-I dir]... [--symbol name] [--depfile file] -o out.cpp script.rc
//
// Start reading here; files.cpp has Compile, which runs preprocess.cpp
// (tokens), parse.cpp (resources) and emit.cpp (the source). CMakeLists.txt
// has orvelle_compile_resources, which runs this at build time. Errors are
// printed as "file:line: message", exit with status 1 and leave the output
// as it was; a wrong command line exits with status 2.
#include <fstream>
#include <iostream>
#include <new>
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
    if (s.empty() || (s[0] >= '0' && s[0] <= '9') || s.starts_with("rc_")) {
        return false;
    }
    for (char c : s) {
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == '_')) {
            return false;
        }
    }
    return true;
}

bool ParseOptions(int argc, char** argv, Options* o) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        bool hasValue = i + 1 < argc;
        if (arg == "-I" && hasValue) {
            o->input.includeDirs.push_back(argv[++i]);
        } else if (arg.starts_with("-I") && arg.size() > 2) {
            o->input.includeDirs.push_back(arg.substr(2));
        } else if (arg == "--symbol" && hasValue) {
            o->symbol = argv[++i];
        } else if (arg == "--depfile" && hasValue) {
            o->depfile = argv[++i];
        } else if (arg == "-o" && hasValue) {
            o->output = argv[++i];
        } else if (!arg.starts_with("-") && o->input.script.empty()) {
            o->input.script = arg;
        } else {
            return false;
        }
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
        if (!out.flush()) {
            return false;
        }
    }
    std::error_code error;
    fs::rename(temporary, path, error);
    return !error;
}

// The absolute form of `path`, or `path` as it is when the working folder
// cannot be had (make then reads it relative to where it runs, as we did).
fs::path Absolute(const fs::path& path) {
    std::error_code error;
    fs::path full = fs::absolute(path, error);
    return error ? path : full.lexically_normal();
}

// Make syntax: "output: input...", one dependency a line, absolute paths.
std::string DependencyText(const fs::path& output, const rcc::FileList& files) {
    auto escape = [](const std::string& path) {
        std::string out;
        for (char c : path) {
            if (c == ' ' || c == '#') {
                out += '\\';
            }
            if (c == '$') {
                out += '$';
            }
            out += c;
        }
        return out;
    };
    std::string text = escape(Absolute(output).string()) + ":";
    std::set<fs::path> seen;
    for (const fs::path& file : files) {
        fs::path full = Absolute(file);
        if (seen.insert(full).second) {
            text += " \\\n  " + escape(full.string());
        }
    }
    return text + "\n";
}

int Run(const Options& options) {
    rcc::Result result = rcc::Compile(options.input, options.symbol);
    for (const std::string& warning : result.warnings) {
        std::cerr << warning << "\n";
    }
    if (!result.ok) {
        std::cerr << result.error << "\n";
        return 1;
    }
    if (!WriteFile(options.output, result.source)) {
        std::cerr << options.output.string() << ": cannot write the output\n";
        return 1;
    }
    if (!options.depfile.empty() &&
        !WriteFile(options.depfile, DependencyText(options.output, result.read))) {
        std::cerr << options.depfile.string() << ": cannot write the dependency file\n";
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, &options)) {
        std::cerr << "usage: orvelle_rcc [-I dir]... [--symbol name] [--depfile file] -o out.cpp "
                     "script.rc\n";
        return 2;
    }
    // Compile reports every fault of the script as its result; what is left
    // is the machine's (memory) or a fault of ours, and either still ends
    // in a message and a failed build step rather than an abort.
    try {
        return Run(options);
    } catch (const std::bad_alloc&) {
        std::cerr << options.input.script.string() << ": out of memory\n";
    } catch (const std::exception& error) {
        std::cerr << options.input.script.string() << ": internal error: " << error.what() << "\n";
    }
    return 1;
}
