// The resource compiler end to end: rc_fixtures/good.rc, compiled at build
// time by orvelle_compile_resources, read back through FindResource; and
// orvelle_rcc run on broken scripts for its messages.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "resource_table.h"

extern const layer::ResourceTable rcFixtureResources;

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

class RcTable : public ::testing::Test {
  protected:
    void SetUp() override { layer::InstallResources(&rcFixtureResources); }
    void TearDown() override { layer::InstallResources(nullptr); }
};

TEST_F(RcTable, MenuIsPreOrderWithDepthsFlagsIdsAndTexts) {
    const layer::Resource* menu = layer::FindResource(layer::ResourceType::Menu, "MAIN");
    ASSERT_NE(menu, nullptr);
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
    ASSERT_EQ(menu->count, std::size(expected));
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
    const layer::Resource* table = layer::FindResource(layer::ResourceType::Accelerators, "Main");
    ASSERT_NE(table, nullptr);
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
    for (LPCSTR name : {static_cast<LPCSTR>(MAKEINTRESOURCE(101)), "appicon"}) {
        const layer::Resource* icon = layer::FindResource(layer::ResourceType::Icon, name);
        ASSERT_NE(icon, nullptr);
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
    EXPECT_EQ(FindResource(ResourceType::Menu, "#7"), numbered);
    EXPECT_EQ(FindResource(ResourceType::Menu, "mAiN"), FindResource(ResourceType::Menu, "MAIN"));

    EXPECT_EQ(FindResource(ResourceType::Icon, "MAIN"), nullptr);
    EXPECT_EQ(FindResource(ResourceType::Menu, MAKEINTRESOURCE(101)), nullptr);
    EXPECT_EQ(FindResource(ResourceType::Menu, "MAI"), nullptr);
    EXPECT_EQ(FindResource(ResourceType::Menu, "MAINS"), nullptr);
    EXPECT_EQ(FindResource(ResourceType::Menu, "7"), nullptr); // a name, not a number
    layer::InstallResources(nullptr);
    EXPECT_EQ(FindResource(ResourceType::Menu, "MAIN"), nullptr);
}

struct RunResult {
    int exitCode;
    std::string errors;
};

// Runs orvelle_rcc on `script`, writing beside it.
RunResult Compile(const fs::path& script, const std::string& options = "") {
    fs::path out = script.parent_path() / "out.cpp";
    fs::path err = script.parent_path() / "errors.txt";
    std::string command = std::string("'") + ORVELLE_RCC + "' " + options + " -o '" + out.string() +
                          "' '" + script.string() + "' 2>'" + err.string() + "'";
    int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(err)};
}

fs::path FreshDir(const std::string& name) {
    fs::path dir = fs::path(::testing::TempDir()) / ("rc_test_" + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

TEST(RcCompiler, SameScriptGivesSameBytesWhereverItLies) {
    fs::path a = FreshDir("same_a");
    fs::path b = FreshDir("same_b") / "deeper";
    fs::create_directories(b);
    for (const char* name : {"good.rc", "ids.h", "tiny.ico"}) {
        fs::copy_file(fs::path(RC_FIXTURES) / name, a / name);
        fs::copy_file(fs::path(RC_FIXTURES) / name, b / name);
    }
    ASSERT_EQ(Compile(a / "good.rc").exitCode, 0);
    ASSERT_EQ(Compile(b / "good.rc", "--depfile '" + (b / "out.d").string() + "'").exitCode, 0);
    EXPECT_EQ(ReadFile(a / "out.cpp"), ReadFile(b / "out.cpp"));

    std::string depfile = ReadFile(b / "out.d");
    for (const char* name : {"good.rc", "ids.h", "tiny.ico"})
        EXPECT_NE(depfile.find((b / name).string()), std::string::npos) << name;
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
        fs::remove(dir / "out.cpp");
        WriteFile(dir / "bad.rc", bad.script);
        RunResult run = Compile(dir / "bad.rc");
        std::string expected = (dir / "bad.rc").string() + ":" + bad.message + "\n";
        for (size_t at; (at = expected.find("{dir}")) != std::string::npos;)
            expected.replace(at, 5, dir.string());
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

} // namespace
