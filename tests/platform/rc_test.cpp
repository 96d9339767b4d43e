// The resource compiler end to end: rc_fixtures/good.rc, compiled at build
// time by orvelle_compile_resources, read back through FindResource; and
// orvelle_rcc run on broken scripts for its messages.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "resource_table.h"

// Two groups of tests share the helpers here. The RcTable tests install the table declared below,
// look resources up by type and by name or number, and compare the entries found with expected
// ones. The RcCompiler tests write scripts into a folder from FreshDir, and Compile runs the tool
// on them through the shell and hands back its exit status and its error text. Failing scripts are
// checked against the whole error text, so a change to a message, a line number or a limit in the
// tool has to be matched in the expectations here.
extern const layer::ResourceTable rcFixtureResources;

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, not as an error, so a caller that needs
// content has to check for it. Binary mode keeps the bytes of icons as they are.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const fs::path& path, const std::string& text) {
    // The stream is a temporary, closed at the end of this statement, so the whole text is on disk
    // before the tool is started. An existing file is replaced.
    std::ofstream(path, std::ios::binary) << text;
}

class RcTable : public ::testing::Test {
  protected:
    void SetUp() override { layer::InstallResources(&rcFixtureResources); }
    // Runs even after a failed ASSERT, so the table does not stay installed for the next test.
    void TearDown() override { layer::InstallResources(nullptr); }
};

TEST_F(RcTable, MenuIsPreOrderWithDepthsFlagsIdsAndTexts) {
    const layer::Resource* menu = layer::FindResource(layer::ResourceType::Menu, "MAIN");
    ASSERT_NE(menu, nullptr);
    // The nesting is carried by depth alone: "Say" at depth 2 is inside "Recent", and the
    // separator back at depth 1 ends that popup. Ids arrive evaluated from ids.h: 017 is octal for
    // 15, and IDM_BASE + 2 is 202. Popups and the separator have id 0.
    const layer::MenuEntry expected[] = {
        {0, MF_POPUP, 0, "&File"},
        {1, 0, 0x10, "&Open\tCtrl+O"},
        {1, MF_CHECKED, 15, "Save && go"},
        {1, MF_POPUP | MF_GRAYED, 0, "Recent"},
        {2, MF_CHECKED | MF_GRAYED, 7, "Say \"hi\""},
        {1, MF_SEPARATOR, 0, ""},
        {1, 0, 202, "Quit"},
        {0, 0x0002, 300, "&Help"}, // INACTIVE
    };
    // Fatal on a mismatch, because the loop below indexes entries by the expected count and would
    // read past the end of a shorter table.
    ASSERT_EQ(menu->count, std::size(expected));
    // data has no type of its own; the resource type that was looked up decides what to cast it
    // to.
    auto* entries = static_cast<const layer::MenuEntry*>(menu->data);
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].text);
        EXPECT_EQ(entries[i].depth, expected[i].depth);
        EXPECT_EQ(entries[i].flags, expected[i].flags);
        EXPECT_EQ(entries[i].id, expected[i].id);
        EXPECT_STREQ(entries[i].text, expected[i].text);
    }
}

TEST_F(RcTable, AcceleratorsKeepKeysFlagsAndCommands) {
    // Written "Main" while the menu test asks for "MAIN": names match in either case, and one name
    // can serve a menu and an accelerator table, as the type is part of the key.
    const layer::Resource* table = layer::FindResource(layer::ResourceType::Accelerators, "Main");
    ASSERT_NE(table, nullptr);
    // A caret and a letter give the letter's code less 64, so "^C" is 67 - 64 = 3, while plain "c"
    // keeps its code 99. Key 113 is a lower-case q. The last entry has FVIRTKEY, so its 0x41 is a
    // virtual key and not a character.
    const layer::AccelEntry expected[] = {
        {3, 0, 0x10},  // "^C": the control character
        {99, 0, 0x10}, // "c"
        {9, 0, 15},    // 9, ASCII
        {9, 0, 15},    // 0x09
        {113, FALT, 202}, {0x41, FVIRTKEY | 0x02 | FSHIFT | FCONTROL, 300}, // 0x02: NOINVERT
    };
    ASSERT_EQ(table->count, std::size(expected));
    auto* entries = static_cast<const layer::AccelEntry*>(table->data);
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(entries[i].key, expected[i].key);
        EXPECT_EQ(entries[i].flags, expected[i].flags);
        EXPECT_EQ(entries[i].command, expected[i].command);
    }
}

TEST_F(RcTable, IconsHoldTheFileBytes) {
    std::string file = ReadFile(fs::path(RC_FIXTURES) / "tiny.ico");
    ASSERT_FALSE(file.empty());
    // The same bytes must come back by number and by name. The cast gives both elements one type,
    // without which the list's element type could not be deduced.
    for (LPCSTR name : {static_cast<LPCSTR>(MAKEINTRESOURCE(101)), "appicon"}) {
        const layer::Resource* icon = layer::FindResource(layer::ResourceType::Icon, name);
        ASSERT_NE(icon, nullptr);
        // For an icon, count is a number of bytes, not of entries. Passing it to the string keeps
        // zero bytes, at which a plain C string would end.
        EXPECT_EQ(std::string(static_cast<const char*>(icon->data), icon->count), file);
    }
}

TEST_F(RcTable, LookupMatchesTypeAndNameOrNumber) {
    using layer::FindResource;
    using layer::ResourceType;
    const layer::Resource* numbered = FindResource(ResourceType::Menu, MAKEINTRESOURCE(7));
    ASSERT_NE(numbered, nullptr);
    EXPECT_EQ(numbered->count, 0u); // an empty MENU { }
    EXPECT_EQ(numbered->data, nullptr);
    // Compares pointers: "#7" has to find the very entry that MAKEINTRESOURCE(7) finds, not just
    // an equal one.
    EXPECT_EQ(FindResource(ResourceType::Menu, "#7"), numbered);
    EXPECT_EQ(FindResource(ResourceType::Menu, "mAiN"), FindResource(ResourceType::Menu, "MAIN"));

    // MAIN exists as a menu and 101 as an icon, so these two fail on the type alone. The next two
    // show that neither a prefix nor a longer name matches.
    EXPECT_EQ(FindResource(ResourceType::Icon, "MAIN"), nullptr);
    EXPECT_EQ(FindResource(ResourceType::Menu, MAKEINTRESOURCE(101)), nullptr);
    EXPECT_EQ(FindResource(ResourceType::Menu, "MAI"), nullptr);
    EXPECT_EQ(FindResource(ResourceType::Menu, "MAINS"), nullptr);
    EXPECT_EQ(FindResource(ResourceType::Menu, "7"), nullptr); // a name, not a number
    layer::InstallResources(nullptr);
    EXPECT_EQ(FindResource(ResourceType::Menu, "MAIN"), nullptr);
}

struct RunResult {
    // -1 when the command did not end by exiting.
    int exitCode;
    std::string errors;
};

// Runs orvelle_rcc on `script`, writing beside it.
RunResult Compile(const fs::path& script, const std::string& options = "") {
    // Both file names are fixed, so a second run in the same folder overwrites errors.txt, and an
    // out.cpp from an earlier run would still be there if the later one wrote none.
    fs::path out = script.parent_path() / "out.cpp";
    fs::path err = script.parent_path() / "errors.txt";
    // Single quotes let paths hold spaces, but a path must not itself hold a single quote. options
    // goes in as it is, so the caller quotes paths in it.
    std::string command = std::string("'") + ORVELLE_RCC + "' " + options + " -o '" + out.string() +
                          "' '" + script.string() + "' 2>'" + err.string() + "'";
    // system returns a wait status, not an exit code. A crash of the tool comes out as -1 or,
    // reported by the shell, as a status above 128; neither can pass for the 1 expected of a
    // refused script.
    int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(err)};
}

// The test's folders live in one of this process's own under the temporary
// folder, gone when it ends: fixed names there would meet another run's
// (another user's, which this one may not remove, or one at the same time).
struct RunFolder {
    // Stays empty if the folder could not be made, which FreshDir tests for.
    fs::path path;
    RunFolder() {
        // mkdtemp needs the six X at the end and overwrites them in place with a unique suffix, so
        // pattern holds the real name afterwards.
        std::string pattern = (fs::path(::testing::TempDir()) / "orvelle-rc-XXXXXX").string();
        if (mkdtemp(pattern.data())) {
            path = pattern;
        }
    }
    ~RunFolder() {
        // Takes the overload that reports through an error code, since an exception leaving a
        // destructor would end the process.
        std::error_code ignored;
        if (!path.empty()) {
            fs::remove_all(path, ignored);
        }
    }
};

fs::path FreshDir(const std::string& name) {
    // Made on the first call and removed at process exit, so every folder handed out shares this
    // one parent.
    static RunFolder run;
    if (run.path.empty()) {
        throw std::runtime_error("cannot make a folder under " + ::testing::TempDir());
    }
    fs::path dir = run.path / name;
    // A name used again starts empty: headers written for one limit case cannot be found by the
    // next.
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

TEST(RcCompiler, SameScriptGivesSameBytesWhereverItLies) {
    fs::path a = FreshDir("same_a");
    // One level deeper than the first, so a path to the script, full or relative, that got into
    // the output would make the two files differ.
    fs::path b = FreshDir("same_b") / "deeper";
    fs::create_directories(b);
    for (const char* name : {"good.rc", "ids.h", "tiny.ico"}) {
        fs::copy_file(fs::path(RC_FIXTURES) / name, a / name);
        fs::copy_file(fs::path(RC_FIXTURES) / name, b / name);
    }
    ASSERT_EQ(Compile(a / "good.rc").exitCode, 0);
    // Only this run asks for a depfile, so the comparison below also shows that the option leaves
    // the generated source unchanged.
    ASSERT_EQ(Compile(b / "good.rc", "--depfile '" + (b / "out.d").string() + "'").exitCode, 0);
    EXPECT_EQ(ReadFile(a / "out.cpp"), ReadFile(b / "out.cpp"));

    std::string depfile = ReadFile(b / "out.d");
    // The dependencies are the script itself, the header it includes and the icon it reads; a
    // change to one of them has to trigger a rebuild.
    for (const char* name : {"good.rc", "ids.h", "tiny.ico"}) {
        EXPECT_NE(depfile.find((b / name).string()), std::string::npos) << name;
    }
}

struct BadScript {
    const char* script;
    const char* message; // after "<path of bad.rc>:"; {dir} stands for the folder
};

const BadScript kBadScripts[] = {
    {"M MENU\nBEGIN\n  MENUITEM \"Open\" 5\nEND\n",
     "3: expected ',' after the item's text, found 5"},
    {"M MENU\nBEGIN\n  MENUITEM \"Open\", IDM_NOPE\nEND\n",
     "3: expected the item's command id, found IDM_NOPE, which is not #defined"},
    {"M MENU\nBEGIN\n  MENUITEM \"Open\", 70000\nEND\n",
     "3: expected the item's command id from 0 to 65535, found 70000"},
    {"M MENU\nBEGIN\n  POPUP \"File\"\n  BEGIN\n  END\n\n",
     "5: expected END or } to close the menu begun at line 2, found the end of the file"},
    {"M MENU\nBEGIN\n  MENUITEM \"Open, 5\nEND\n", "3: expected a closing quote on the same line"},
    {"M MENU\n  MENUITEM \"Open\", 5\n",
     "2: expected BEGIN or { to start the menu, found MENUITEM"},
    {"\nM DIALOG 0, 0, 10, 10\n",
     "2: expected ICON, MENU or ACCELERATORS after the resource name, found DIALOG"},
    {"M ACCELERATORS\nBEGIN\n  \"ab\", 1\nEND\n",
     "3: expected one character in quotes, or ^ and a letter, for the key, found \"ab\""},
    {"M ACCELERATORS\nBEGIN\n  \"a\", 1, BOLD\nEND\n",
     "3: expected ASCII, VIRTKEY, ALT, SHIFT, CONTROL or NOINVERT, found BOLD"},
    {"M ACCELERATORS\nBEGIN\n  \"a\", 1 ALT\nEND\n",
     "3: expected ',' before the accelerator's options, found ALT"},
    {"M MENU { }\nm MENU { }\n", "2: duplicate MENU M (first defined at {dir}/bad.rc:1)"},
    {"1 ICON \"nothere.ico\"\n", "1: cannot read icon file \"{dir}/nothere.ico\""},
    {"1 ICON \"bad.rc\"\n",
     "1: expected an icon (.ico) file, found \"{dir}/bad.rc\", which is none"},
    {"#include \"nothere.h\"\n", "1: cannot find include file \"nothere.h\""},
    {"#ifdef X\nM MENU { }\n", "1: expected #endif to close this conditional"},
    {"/* a comment\nthat never ends\n", "1: expected */ to close this comment"},
};

TEST(RcCompiler, BadScriptsStopWithTheLineAndWhatWasExpected) {
    fs::path dir = FreshDir("bad");
    for (const BadScript& bad : kBadScripts) {
        SCOPED_TRACE(bad.script);
        // The folder is shared by all scripts in this loop, so the check below that no output
        // exists must not see a file from an earlier turn.
        fs::remove(dir / "out.cpp");
        WriteFile(dir / "bad.rc", bad.script);
        RunResult run = Compile(dir / "bad.rc");
        std::string expected = (dir / "bad.rc").string() + ":" + bad.message + "\n";
        // Replaces each {dir}, 5 characters long, until none is left. It ends because the folder's
        // own path does not contain that text.
        for (size_t at; (at = expected.find("{dir}")) != std::string::npos;) {
            expected.replace(at, 5, dir.string());
        }
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.errors, expected);
        EXPECT_FALSE(fs::exists(dir / "out.cpp"));
    }
}

TEST(RcCompiler, ErrorsInAHeaderNameTheHeader) {
    fs::path dir = FreshDir("header");
    WriteFile(dir / "ids.h", "#define A 1\n#define B 09\n");
    WriteFile(dir / "bad.rc", "#include \"ids.h\"\nM MENU { MENUITEM \"x\", B }\n");
    RunResult run = Compile(dir / "bad.rc");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.errors, (dir / "ids.h").string() +
                              ":2: expected a number (decimal, 0x hex or 0 octal) of at most "
                              "32 bits, found 09\n");
}

std::string Repeat(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += text;
    }
    return out;
}

// `#define M<i> M<i-1> M<i-1>` from M0 = `base` up to M<levels>, then one use.
std::string DoublingMacros(int levels, const std::string& base) {
    std::string script = "#define M0 " + base + "\n";
    for (int i = 1; i <= levels; ++i) {
        script += "#define M" + std::to_string(i) + " M" + std::to_string(i - 1) + " M" +
                  std::to_string(i - 1) + "\n";
    }
    return script + "M" + std::to_string(levels) + "\n";
}

using Files = std::vector<std::pair<std::string, std::string>>; // name, text

// h0.h to h<count-1>.h, each including the next `fanOut` times; the last
// defines a macro.
Files IncludeChain(int count, int fanOut) {
    Files files;
    // Stops one short of count, as the last header is added after the loop and includes nothing.
    // With fanOut 2, h0.h is opened once, h1.h twice and h2.h four times.
    for (int i = 0; i + 1 < count; ++i) {
        files.push_back({"h" + std::to_string(i) + ".h",
                         Repeat("#include \"h" + std::to_string(i + 1) + ".h\"\n", fanOut)});
    }
    files.push_back({"h" + std::to_string(count - 1) + ".h", "#define X 1\n"});
    return files;
}

struct LimitCase {
    // Shown when a case fails, in place of the script, which can be over 100000 characters long.
    const char* what;
    std::string script;
    Files files;         // beside bad.rc
    std::string message; // after "<folder>/"; {dir} stands for the folder
};

std::vector<LimitCase> LimitCases() {
    const std::string longName = Repeat("a", 256); // one more than a file name may have
    return {
        {"an icon file name of 256 characters",
         "1 ICON \"" + longName + "\"\n",
         {},
         "bad.rc:1: cannot read icon file \"{dir}/" + longName + "\": File name too long"},
        {"an #include of 256 characters",
         "\n#include \"" + longName + "\"\n",
         {},
         "bad.rc:2: cannot read include file \"{dir}/" + longName + "\": File name too long"},
        {"24 macros, each twice the one before",
         DoublingMacros(24, "x"),
         {},
         "bad.rc:26: expected at most 65536 tokens from one macro, found more from M24 (each "
         "macro it uses counts too)"},
        {"40 macros doubling an empty one",
         DoublingMacros(40, ""),
         {},
         "bad.rc:42: expected at most 65536 tokens from one macro, found more from M40 (each "
         "macro it uses counts too)"},
        {"a script that includes itself",
         "#include \"bad.rc\"\n",
         {},
         "bad.rc:1: expected at most 32 nested #include levels"},
        {"a chain of 40 headers", "#include \"h0.h\"\n", IncludeChain(40, 1),
         "h30.h:1: expected at most 32 nested #include levels"},
        {"26 headers, each including the next twice", "#include \"h0.h\"\n", IncludeChain(26, 2),
         "h21.h:2: expected at most 1024 #include files in all (a file included again counts "
         "again)"},
        {"a macro of 60000 tokens used 20 times",
         "#define B " + Repeat("1 ", 60000) + "\n" + Repeat("B\n", 20),
         {},
         "bad.rc:19: expected at most 1048576 tokens in the script after macro expansion"},
        {"a macro of a thousand 1 KiB strings used 70 times",
         "#define S \"" + Repeat("s", 1024) + "\"\n#define T " + Repeat("S ", 1000) + "\n" +
             Repeat("T\n", 70),
         {},
         "bad.rc:68: expected at most 64 MiB of names, numbers and strings in the script after "
         "macro expansion"},
        {"300 nested parentheses",
         "M MENU { MENUITEM \"x\", " + Repeat("(", 300) + "1 }\n",
         {},
         "bad.rc:1: expected at most 256 nested parentheses and signs in an expression"},
        {"100000 minus signs",
         "LANGUAGE " + Repeat("-", 100000) + "1, 0\n",
         {},
         "bad.rc:1: expected at most 256 nested parentheses and signs in an expression"},
    };
}

// Each case stops with its message and status 1. All of them together take
// a fraction of a second; before the limits, the first two aborted and the
// doubling macros took seconds and gigabytes (bench/ is where time is
// measured, not here).
TEST(RcCompiler, InputBeyondALimitStopsWithAMessageSayingWhich) {
    for (const LimitCase& c : LimitCases()) {
        SCOPED_TRACE(c.what);
        fs::path dir = FreshDir("limit");
        WriteFile(dir / "bad.rc", c.script);
        for (const auto& [name, text] : c.files) {
            WriteFile(dir / name, text);
        }
        RunResult run = Compile(dir / "bad.rc");
        // Only the folder is put in front, since a case may blame a header instead of bad.rc.
        std::string expected = dir.string() + "/" + c.message + "\n";
        for (size_t at; (at = expected.find("{dir}")) != std::string::npos;) {
            expected.replace(at, 5, dir.string());
        }
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.errors, expected);
        EXPECT_FALSE(fs::exists(dir / "out.cpp"));
    }
}

TEST(RcCompiler, FilesTooLargeOrMissingAreRefusedByName) {
    fs::path dir = FreshDir("files");
    // 64 MiB and a byte, all zeros: sparse, so quick to make.
    fs::path big = dir / "big.ico";
    // resize_file works only on a file that exists, so an empty one is made first.
    WriteFile(big, "");
    fs::resize_file(big, (uint64_t{64} << 20) + 1);
    WriteFile(dir / "bad.rc", "1 ICON \"big.ico\"\n");
    RunResult run = Compile(dir / "bad.rc");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.errors, (dir / "bad.rc").string() + ":1: cannot read icon file \"" +
                              big.string() +
                              "\": the script and the files it reads pass 64 MiB in all\n");

    run = Compile(dir / "missing.rc");
    EXPECT_EQ(run.exitCode, 1);
    // No line number here, as no line was ever read.
    EXPECT_EQ(run.errors, (dir / "missing.rc").string() +
                              ": cannot read this file: No such file or directory\n");
}

// The limits leave room for any real script: a header chain at the deepest
// nesting allowed, a header read 900 times, a macro of 40000 tokens (a menu
// of 10000 items).
TEST(RcCompiler, ScriptsWithinTheLimitsCompile) {
    fs::path dir = FreshDir("within");
    // 31 headers and the script make exactly the 32 levels allowed. With the 900 reads of
    // guarded.h that is 931 includes, under the 1024.
    for (const auto& [name, text] : IncludeChain(31, 1)) {
        WriteFile(dir / name, text);
    }
    // Only the first read defines anything; the guard skips the body in the other 899, but each
    // still counts as an include.
    WriteFile(dir / "guarded.h", "#ifndef GUARDED\n#define GUARDED\n#define ONE 1\n#endif\n");
    // h0.h has to come first: the chain's last header defines the X that every menu item uses as
    // its id. Each item is 4 tokens, the comma included, which gives the 40000.
    WriteFile(dir / "good.rc", "#include \"h0.h\"\n" + Repeat("#include \"guarded.h\"\n", 900) +
                                   "#define MANY " + Repeat("MENUITEM \"x\", X ", 10000) +
                                   "\nM MENU { MANY }\n");
    RunResult run = Compile(dir / "good.rc");
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    // A script within the limits must not print warnings either.
    EXPECT_EQ(run.errors, "");
}

} // namespace
