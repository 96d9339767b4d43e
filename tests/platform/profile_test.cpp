// Profile (INI) files: how GetPrivateProfileInt reads values, how
// WritePrivateProfileString edits files byte for byte and atomically, what
// odd files do to both, and where a bare file name lives.
#include "profile_internal.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <pwd.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace std::string_literals;

namespace {

// Sets or unsets an environment variable for one test, restoring it after.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        const char* old = std::getenv(name);
        if (old)
            old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

  private:
    const char* name_;
    std::optional<std::string> old_;
};

class ProfileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = std::filesystem::temp_directory_path() / "orvelle-profile-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        config_.emplace("XDG_CONFIG_HOME", root_.c_str());
    }
    void TearDown() override {
        std::error_code ignored;
        for (auto& entry : std::filesystem::recursive_directory_iterator(root_, ignored))
            chmod(entry.path().c_str(), 0700);
        std::filesystem::remove_all(root_, ignored);
    }

    std::string Path(const std::string& name) const { return root_ + "/" + name; }
    void Put(const std::string& name, const std::string& bytes) const {
        std::ofstream(Path(name), std::ios::binary) << bytes;
    }
    std::string Get(const std::string& name) const {
        std::ifstream in(Path(name), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (auto& entry : std::filesystem::directory_iterator(root_))
            names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string root_;
    std::optional<ScopedEnv> config_;
};

// ---- Reading --------------------------------------------------------------

struct ReadCase {
    const char* what;
    std::optional<std::string> file; // nullopt: no file at all
    const char* section;
    const char* key;
    int defaultValue;
    UINT expected;
};

TEST_F(ProfileTest, ReadsValuesAsWindowsDoes) {
    const std::string megabyte(1 << 20, 'a');
    const ReadCase cases[] = {
        {"plain", "[Prefs]\nColorID=5\n", "Prefs", "ColorID", 1, 5},
        {"blanks around names and value", "  [ Prefs ]  \n \t ColorID \t=  7 \t\n", "Prefs",
         "ColorID", 1, 7},
        {"names ignore ASCII case", "[pREFS]\ncolorid=3\n", "Prefs", "COLORID", 1, 3},
        {"negative wraps to UINT", "[Prefs]\nTop=-20\n", "Prefs", "Top", 32767, 0u - 20u},
        {"plus sign", "[Prefs]\nTop=+12\n", "Prefs", "Top", 32767, 12},
        {"blank after sign: no digits", "[Prefs]\nTop=- 5\n", "Prefs", "Top", 32767, 0},
        {"two signs: no digits", "[Prefs]\nTop=--5\n", "Prefs", "Top", 32767, 0},
        {"digits up to the first other character", "[Prefs]\nTop=12ab3\n", "Prefs", "Top", 9, 12},
        {"digits up to an inner blank", "[Prefs]\nTop=1 2\n", "Prefs", "Top", 9, 1},
        {"text without digits is 0", "[Prefs]\nTop=abc\n", "Prefs", "Top", 9, 0},
        {"hexadecimal reads its leading 0", "[Prefs]\nTop=0x10\n", "Prefs", "Top", 9, 0},
        {"65535 is -1 in 16 bits", "[Prefs]\nTop=65535\n", "Prefs", "Top", 9, 65535},
        {"past 2^31 stays unsigned", "[Prefs]\nTop=2147483648\n", "Prefs", "Top", 9, 2147483648u},
        {"past 2^32 wraps", "[Prefs]\nTop=4294967297\n", "Prefs", "Top", 9, 1},
        {"negative past 2^32 wraps", "[Prefs]\nTop=-4294967295\n", "Prefs", "Top", 9, 1},
        {"double quotes dropped", "[Prefs]\nTop=\"42\"\n", "Prefs", "Top", 9, 42},
        {"single quotes dropped", "[Prefs]\nTop='42'\n", "Prefs", "Top", 9, 42},
        {"blanks inside quotes", "[Prefs]\nTop=\" 43 \"\n", "Prefs", "Top", 9, 43},
        {"unpaired quote is text", "[Prefs]\nTop=\"42\n", "Prefs", "Top", 9, 0},
        {"mixed quotes are text", "[Prefs]\nTop=\"42'\n", "Prefs", "Top", 9, 0},
        {"empty quotes: default", "[Prefs]\nTop=\"\"\n", "Prefs", "Top", 9, 9},
        {"empty value: default", "[Prefs]\nTop=\n", "Prefs", "Top", 9, 9},
        {"blank value: default", "[Prefs]\nTop=  \t\n", "Prefs", "Top", 9, 9},
        {"line without '=': default", "[Prefs]\nTop\n", "Prefs", "Top", 9, 9},
        {"line without '=' is no key", "[Prefs]\nTop 3\nTop=4\n", "Prefs", "Top", 9, 4},
        {"first of duplicate keys", "[Prefs]\nTop=1\nTop=2\n", "Prefs", "Top", 9, 1},
        {"first of duplicate sections", "[Prefs]\nTop=1\n[Prefs]\nTop=2\n", "Prefs", "Top", 9, 1},
        {"later duplicate section is not read", "[Prefs]\nLeft=1\n[Prefs]\nTop=2\n", "Prefs", "Top",
         9, 9},
        {"comment is no key", "[Prefs]\n;Top=8\n  ; Top=7\nTop=4\n", "Prefs", "Top", 9, 4},
        {"only a comment: default", "[Prefs]\n;Top=8\n", "Prefs", "Top", 9, 9},
        {"CRLF", "[Prefs]\r\nTop=6\r\n", "Prefs", "Top", 9, 6},
        {"CRLF, empty value", "[Prefs]\r\nTop=\r\n", "Prefs", "Top", 9, 9},
        {"last line without ending", "[Prefs]\nTop=6", "Prefs", "Top", 9, 6},
        {"byte-order mark at the start", "\xEF\xBB\xBF[Prefs]\nTop=2\n", "Prefs", "Top", 9, 2},
        {"byte-order mark elsewhere is text", "[Prefs]\n\xEF\xBB\xBFTop=2\n", "Prefs", "Top", 9, 9},
        {"NUL inside a name", "[Prefs]\nTo\0p=5\nTop=8\n"s, "Prefs", "Top", 9, 8},
        {"NUL ends the digits",
         "[Prefs]\nTop=1\0"
         "2\n"s,
         "Prefs", "Top", 9, 1},
        {"binary before the section", "\x01\xFF\x00\x80]=[\n[Prefs]\nTop=3\n"s, "Prefs", "Top", 9,
         3},
        {"megabyte line before the key", "[Prefs]\nX=" + megabyte + "\nTop=11\n", "Prefs", "Top", 9,
         11},
        {"megabyte of blanks after the value", "[Prefs]\nTop=5" + std::string(1 << 20, ' ') + "x\n",
         "Prefs", "Top", 9, 5},
        {"megabyte key name is another key", "[Prefs]\n" + megabyte + "Top=5\n", "Prefs", "Top", 9,
         9},
        {"header without ']'", "[Prefs\nTop=5\n", "Prefs", "Top", 9, 5},
        {"text after ']'", "[Prefs] junk\nTop=5\n", "Prefs", "Top", 9, 5},
        {"similar section name", "[Prefs2]\nTop=5\n", "Prefs", "Top", 9, 9},
        {"key in another section", "[Other]\nTop=5\n[Prefs]\n", "Prefs", "Top", 9, 9},
        {"key before any section", "Top=5\n[Prefs]\n", "Prefs", "Top", 9, 9},
        {"missing key", "[Prefs]\nLeft=5\n", "Prefs", "Top", 9, 9},
        {"missing section", "[Other]\n", "Prefs", "Top", 9, 9},
        {"empty file", "", "Prefs", "Top", 9, 9},
        {"missing file", std::nullopt, "Prefs", "Top", 9, 9},
        {"negative default as UINT", std::nullopt, "Prefs", "Top", -1, 0xFFFFFFFFu},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(Path("read.ini"));
        if (c.file)
            Put("read.ini", *c.file);
        EXPECT_EQ(GetPrivateProfileInt(c.section, c.key, c.defaultValue, "read.ini"), c.expected);
    }
}

TEST_F(ProfileTest, ReadsOddFilesAsMissing) {
    ASSERT_EQ(mkdir(Path("folder.ini").c_str(), 0700), 0);
    ASSERT_EQ(symlink(Path("nowhere").c_str(), Path("dangling.ini").c_str()), 0);
    ASSERT_EQ(mkfifo(Path("fifo.ini").c_str(), 0600), 0); // must not block the reader
    for (const char* name : {"folder.ini", "dangling.ini", "fifo.ini"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(GetPrivateProfileInt("Prefs", "Top", 9, name), 9u);
    }
    EXPECT_EQ(GetPrivateProfileInt(nullptr, "Top", 9, "x.ini"), 9u);
    EXPECT_EQ(GetPrivateProfileInt("Prefs", nullptr, 9, "x.ini"), 9u);
    EXPECT_EQ(GetPrivateProfileInt("Prefs", "Top", 9, nullptr), 9u);
    EXPECT_EQ(GetPrivateProfileInt("Prefs", "Top", 9, ""), 9u);
}

TEST_F(ProfileTest, ReadsNothingFromAnUnreadableFile) {
    if (geteuid() == 0)
        GTEST_SKIP() << "permission bits do not stop root";
    Put("locked.ini", "[Prefs]\nTop=5\n");
    chmod(Path("locked.ini").c_str(), 0);
    EXPECT_EQ(GetPrivateProfileInt("Prefs", "Top", 9, "locked.ini"), 9u);
}

TEST_F(ProfileTest, ReadsThroughSymlinkAndPaths) {
    Put("real.ini", "[Prefs]\nTop=5\n");
    ASSERT_EQ(symlink("real.ini", Path("link.ini").c_str()), 0);
    EXPECT_EQ(GetPrivateProfileInt("Prefs", "Top", 9, "link.ini"), 5u);
    EXPECT_EQ(GetPrivateProfileInt("Prefs", "Top", 9, Path("real.ini").c_str()), 5u);
}

// A 100 MB file whose first line is 100 MB of NUL bytes (sparse, so cheap to
// make): the key after it is still found.
TEST_F(ProfileTest, ReadsPastAHugeLine) {
    const off_t hundredMegabytes = off_t(100) << 20;
    const std::string tail = "\n[Prefs]\nTop=3\n";
    {
        std::ofstream out(Path("huge.ini"), std::ios::binary);
        out.seekp(hundredMegabytes);
        out << tail;
    }
    EXPECT_EQ(GetPrivateProfileInt("Prefs", "Top", 9, "huge.ini"), 3u);
}

// ---- Writing --------------------------------------------------------------

struct Write {
    const char* section;
    const char* key;
    const char* value;
};

struct WriteCase {
    const char* what;
    std::optional<std::string> before; // nullopt: no file yet
    std::vector<Write> writes;
    std::string after;
};

TEST_F(ProfileTest, WritesOnlyWhatChanges) {
    const WriteCase cases[] = {
        {"new file, keys in the order written",
         std::nullopt,
         {{"Prefs", "ColorID", "1"},
          {"Prefs", "Top", "-20"},
          {"Prefs", "Left", "0"},
          {"Prefs", "SizeY", "400"},
          {"Prefs", "SizeX", "400"}},
         "[Prefs]\nColorID=1\nTop=-20\nLeft=0\nSizeY=400\nSizeX=400\n"},
        {"empty file", "", {{"Prefs", "ColorID", "1"}}, "[Prefs]\nColorID=1\n"},
        {"replace keeps blanks, comments, other sections",
         "; my settings\n[Other]\nColorID=9\n\n[Prefs]\n  Top = 5 \t\nColorID=3\n\n; end\n",
         {{"Prefs", "Top", "12"}, {"Prefs", "ColorID", "7"}},
         "; my settings\n[Other]\nColorID=9\n\n[Prefs]\n  Top = 12 \t\nColorID=7\n\n; end\n"},
        {"replace keeps the file's spelling",
         "[prefs]\ncolorid=3\n",
         {{"Prefs", "ColorID", "4"}},
         "[prefs]\ncolorid=4\n"},
        {"replace a quoted value whole",
         "[Prefs]\nTop=\"5\"\n",
         {{"Prefs", "Top", "6"}},
         "[Prefs]\nTop=6\n"},
        {"replace an empty value",
         "[Prefs]\nTop=  \nLeft=\n",
         {{"Prefs", "Top", "1"}, {"Prefs", "Left", "2"}},
         "[Prefs]\nTop=1  \nLeft=2\n"},
        {"first of duplicate keys",
         "[Prefs]\nTop=1\nTop=2\n",
         {{"Prefs", "Top", "3"}},
         "[Prefs]\nTop=3\nTop=2\n"},
        {"new key into the first of duplicate sections",
         "[Prefs]\nA=1\n[Prefs]\nTop=2\n",
         {{"Prefs", "Top", "5"}},
         "[Prefs]\nA=1\nTop=5\n[Prefs]\nTop=2\n"},
        {"new key after the last key, before blanks and comments",
         "[Prefs]\nA=1\n; note\n\n[Next]\nB=2\n",
         {{"Prefs", "Top", "5"}},
         "[Prefs]\nA=1\nTop=5\n; note\n\n[Next]\nB=2\n"},
        {"new key into an empty section",
         "[Prefs]\n\n[Next]\n",
         {{"Prefs", "Top", "5"}},
         "[Prefs]\nTop=5\n\n[Next]\n"},
        {"CRLF file keeps CRLF",
         "[Prefs]\r\nColorID=3\r\n\r\n[Next]\r\nA=1\r\n",
         {{"Prefs", "ColorID", "8"}, {"Prefs", "Top", "0"}, {"Extra", "K", "v"}},
         "[Prefs]\r\nColorID=8\r\nTop=0\r\n\r\n[Next]\r\nA=1\r\n[Extra]\r\nK=v\r\n"},
        {"last line without ending",
         "[Prefs]\nColorID=3",
         {{"Prefs", "Top", "1"}},
         "[Prefs]\nColorID=3\nTop=1"},
        {"new section after a last line without ending",
         "[A]\nx=1",
         {{"Prefs", "ColorID", "1"}},
         "[A]\nx=1\n[Prefs]\nColorID=1\n"},
        {"byte-order mark kept",
         "\xEF\xBB\xBF[Prefs]\nTop=1\n",
         {{"Prefs", "Top", "2"}},
         "\xEF\xBB\xBF[Prefs]\nTop=2\n"},
        {"NUL and binary bytes kept",
         "\x01\0\xFF\n[Prefs]\nTop=1\n\0\n"s,
         {{"Prefs", "Top", "2"}},
         "\x01\0\xFF\n[Prefs]\nTop=2\n\0\n"s},
        {"NULL value deletes the key",
         "[Prefs]\nTop=1\nLeft=2\n",
         {{"Prefs", "Top", nullptr}},
         "[Prefs]\nLeft=2\n"},
        {"NULL key deletes the section",
         "[A]\nx=1\n[Prefs]\nTop=1\n; c\n[B]\ny=2\n",
         {{"Prefs", nullptr, nullptr}},
         "[A]\nx=1\n[B]\ny=2\n"},
        {"NULL key deletes the last section",
         "[A]\nx=1\n[Prefs]\nTop=1\n",
         {{"Prefs", nullptr, nullptr}},
         "[A]\nx=1\n"},
        {"deleting what is missing changes nothing",
         "[A]\nx=1",
         {{"Prefs", "Top", nullptr}, {"A", "y", nullptr}, {"Prefs", nullptr, nullptr}},
         "[A]\nx=1"},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(Path("write.ini"));
        if (c.before)
            Put("write.ini", *c.before);
        for (const Write& w : c.writes)
            EXPECT_TRUE(WritePrivateProfileString(w.section, w.key, w.value, "write.ini"));
        EXPECT_EQ(Get("write.ini"), c.after);
    }
}

TEST_F(ProfileTest, ReadsBackWhatItWrote) {
    const char* keys[] = {"ColorID", "Top", "Left", "SizeY", "SizeX"};
    const int values[] = {8, -20, -35, 500, 300};
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(WritePrivateProfileString("Prefs", keys[i], std::to_string(values[i]).c_str(),
                                              "orvelle.ini"));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(
            static_cast<int16_t>(GetPrivateProfileInt("Prefs", keys[i], 32767, "orvelle.ini")),
            values[i]);
}

TEST_F(ProfileTest, KeepsLongLinesByteForByte) {
    std::string longValue(3 << 20, 'v');
    longValue[100000] = '\0';
    Put("long.ini", "[Prefs]\nBig=" + longValue + "\r\nTop=1" + std::string(100000, ' ') + "\n");
    ASSERT_TRUE(WritePrivateProfileString("Prefs", "Top", "2", "long.ini"));
    EXPECT_EQ(Get("long.ini"),
              "[Prefs]\nBig=" + longValue + "\r\nTop=2" + std::string(100000, ' ') + "\n");
}

TEST_F(ProfileTest, RefusesTextThatWouldBreakTheFile) {
    const std::string before = "[Prefs]\nTop=1\n";
    Put("args.ini", before);
    const Write bad[] = {
        {"Prefs", "Top", "1\n[Evil]"}, {"Prefs", "Top", "1\r"}, {"Prefs", "A=B", "1"},
        {"Pr]efs", "Top", "1"},        {"Prefs", "", "1"},      {"", "Top", "1"},
        {nullptr, "Top", "1"},
    };
    for (const Write& w : bad)
        EXPECT_FALSE(WritePrivateProfileString(w.section, w.key, w.value, "args.ini"));
    EXPECT_FALSE(WritePrivateProfileString("Prefs", "Top", "1", nullptr));
    EXPECT_FALSE(WritePrivateProfileString("Prefs", "Top", "1", ""));
    EXPECT_EQ(Get("args.ini"), before);
}

TEST_F(ProfileTest, KeepsPermissionBitsAndGivesNewFilesTheUsualOnes) {
    Put("kept.ini", "[Prefs]\nTop=1\n");
    chmod(Path("kept.ini").c_str(), 0640);
    ASSERT_TRUE(WritePrivateProfileString("Prefs", "Top", "2", "kept.ini"));
    struct stat info {};
    ASSERT_EQ(stat(Path("kept.ini").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);

    mode_t old = umask(022);
    ASSERT_TRUE(WritePrivateProfileString("Prefs", "Top", "2", "new.ini"));
    umask(old);
    ASSERT_EQ(stat(Path("new.ini").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);
}

TEST_F(ProfileTest, WritesThroughASymlinkToItsTarget) {
    ASSERT_EQ(mkdir(Path("dotfiles").c_str(), 0700), 0);
    Put("dotfiles/real.ini", "[Prefs]\nTop=1\n");
    ASSERT_EQ(symlink("dotfiles/real.ini", Path("link.ini").c_str()), 0);
    ASSERT_TRUE(WritePrivateProfileString("Prefs", "Top", "2", "link.ini"));
    struct stat info {};
    ASSERT_EQ(lstat(Path("link.ini").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_EQ(Get("dotfiles/real.ini"), "[Prefs]\nTop=2\n");
    EXPECT_EQ(Names(), (std::vector<std::string>{"dotfiles", "link.ini"}));
}

// Each failure returns FALSE and leaves the folder exactly as it was: no
// replaced file, no created file, no temporary file.
TEST_F(ProfileTest, FailedWritesTouchNothing) {
    ASSERT_EQ(mkdir(Path("folder.ini").c_str(), 0700), 0);
    ASSERT_EQ(symlink(Path("nowhere.ini").c_str(), Path("dangling.ini").c_str()), 0);
    Put("plain", "not a folder");
    const std::vector<std::string> before = Names();

    EXPECT_FALSE(WritePrivateProfileString("Prefs", "Top", "1", "folder.ini"));
    EXPECT_FALSE(WritePrivateProfileString("Prefs", "Top", "1", "dangling.ini"));
    EXPECT_FALSE(WritePrivateProfileString("Prefs", "Top", "1", Path("plain/x.ini").c_str()));
    EXPECT_FALSE(WritePrivateProfileString("Prefs", "Top", "1", Path("missing/x.ini").c_str()));
    EXPECT_EQ(Names(), before);
    EXPECT_TRUE(std::filesystem::is_empty(Path("folder.ini")));
    EXPECT_EQ(Get("plain"), "not a folder");
}

// A full disk, made real with the file size limit (which binds root too):
// the temporary file cannot be written, so the old file stays whole.
TEST_F(ProfileTest, FullDiskLeavesTheOldFile) {
    const std::string before = "[Prefs]\nTop=1\n" + std::string(8192, ';') + "\n";
    Put("full.ini", before);
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    BOOL written = WritePrivateProfileString("Prefs", "Top", "2", "full.ini");
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(written);
    EXPECT_EQ(Get("full.ini"), before);
    EXPECT_EQ(Names(), std::vector<std::string>{"full.ini"});
}

TEST_F(ProfileTest, ReadOnlyFolderLeavesTheOldFile) {
    if (geteuid() == 0)
        GTEST_SKIP() << "permission bits do not stop root";
    Put("ro.ini", "[Prefs]\nTop=1\n");
    chmod(root_.c_str(), 0500);
    EXPECT_FALSE(WritePrivateProfileString("Prefs", "Top", "2", "ro.ini"));
    chmod(root_.c_str(), 0700);
    EXPECT_EQ(Get("ro.ini"), "[Prefs]\nTop=1\n");
    EXPECT_EQ(Names(), std::vector<std::string>{"ro.ini"});
}

// ---- Where bare names live --------------------------------------------------

std::string PasswdConfig() {
    passwd* entry = getpwuid(getuid());
    return entry ? std::string(entry->pw_dir) + "/.config" : std::string();
}

TEST_F(ProfileTest, WindowsDirectoryFollowsXdgThenHomeThenPasswd) {
    using layer::profile::WindowsDirectory;
    {
        ScopedEnv home("HOME", "/home/someone");
        EXPECT_EQ(WindowsDirectory(), root_);
        ScopedEnv relative("XDG_CONFIG_HOME", "relative/config");
        EXPECT_EQ(WindowsDirectory(), "/home/someone/.config");
        ScopedEnv empty("XDG_CONFIG_HOME", "");
        EXPECT_EQ(WindowsDirectory(), "/home/someone/.config");
        ScopedEnv unset("XDG_CONFIG_HOME", nullptr);
        EXPECT_EQ(WindowsDirectory(), "/home/someone/.config");
    }
    ScopedEnv unsetConfig("XDG_CONFIG_HOME", nullptr);
    {
        ScopedEnv home("HOME", nullptr);
        EXPECT_EQ(WindowsDirectory(), PasswdConfig());
    }
    {
        ScopedEnv home("HOME", "");
        EXPECT_EQ(WindowsDirectory(), PasswdConfig());
    }
}

TEST_F(ProfileTest, BareNamesGoToTheWindowsDirectoryCreatedWhenMissing) {
    const std::string home = Path("home");
    ASSERT_EQ(mkdir(home.c_str(), 0755), 0);
    ScopedEnv homeEnv("HOME", home.c_str());
    ScopedEnv config("XDG_CONFIG_HOME", nullptr);
    ASSERT_TRUE(WritePrivateProfileString("Prefs", "Top", "1", "orvelle.ini"));
    EXPECT_EQ(Get("home/.config/orvelle.ini"), "[Prefs]\nTop=1\n");
    struct stat info {};
    ASSERT_EQ(stat((home + "/.config").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);

    ScopedEnv deep("XDG_CONFIG_HOME", Path("a/b/c").c_str());
    ASSERT_TRUE(WritePrivateProfileString("Prefs", "Top", "2", "orvelle.ini"));
    EXPECT_EQ(Get("a/b/c/orvelle.ini"), "[Prefs]\nTop=2\n");
    EXPECT_EQ(GetPrivateProfileInt("Prefs", "Top", 9, "orvelle.ini"), 2u);

    // A name with a path ignores the Windows directory.
    ASSERT_TRUE(WritePrivateProfileString("Prefs", "Top", "3", Path("own.ini").c_str()));
    EXPECT_EQ(Get("own.ini"), "[Prefs]\nTop=3\n");
}

} // namespace
