// Profile (INI) files: how GetPrivateProfileInt reads values, how
// WritePrivateProfileString edits files byte for byte and atomically, what
// odd files do to both, how a failed write says so, what writers that died
// leave behind, and where a bare file name lives.
#include "other_user.h"
#include "profile/internal.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <pwd.h>
#include <sched.h>
#include <sstream>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace std::string_literals;
using layer::profile::kLineCap;

namespace {

// Sets or unsets an environment variable for one test, restoring it after.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        const char* old = std::getenv(name);
        if (old) {
            old_ = old;
        }
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

  private:
    // Not owned: the name must outlive the guard, since the destructor uses it again. The tests
    // pass string literals.
    const char* name_;
    // Stays nullopt when the variable was not set, so that an unset variable is not restored as an
    // empty one.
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
        for (auto& entry : std::filesystem::recursive_directory_iterator(root_, ignored)) {
            chmod(entry.path().c_str(), 0700);
        }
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
    struct stat Stat(const std::string& name) const {
        struct stat info {};
        EXPECT_EQ(lstat(Path(name).c_str(), &info), 0) << name;
        return info;
    }
    // Sets a file's modification time to a day in 2001, so that any write,
    // however soon, shows.
    void MakeOld(const std::string& name) const {
        const timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, Path(name).c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (auto& entry : std::filesystem::directory_iterator(root_)) {
            names.push_back(entry.path().filename());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string root_;
    std::optional<ScopedEnv> config_;
};

// ---- Reading --------------------------------------------------------------

struct ReadCase {
    // Printed through SCOPED_TRACE when the case fails, as the loop's line number alone would not
    // tell the cases apart.
    const char* what;
    std::optional<std::string> file; // nullopt: no file at all
    const char* section;
    const char* key;
    // Signed, like the API's parameter. It comes back converted to UINT, so -1 is returned as
    // 0xFFFFFFFF.
    int defaultValue;
    // Unsigned, like the API's result: a stored -20 is expected as 2^32 - 20 = 4294967276.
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
        {"CR alone", "[Prefs]\rColorID=5\rTop=7\r", "Prefs", "Top", 9, 7},
        {"CR alone, last line without ending", "[A]\rTop=1\r[Prefs]\rTop=6", "Prefs", "Top", 9, 6},
        {"CR alone inside a CRLF file", "[Prefs]\r\nA=1\rTop=4\r\n", "Prefs", "Top", 9, 4},
        {"blank lines of CRs", "\r\r[Prefs]\r\r\nTop=3\r\r", "Prefs", "Top", 9, 3},
        {"names asked with blanks", "[Prefs]\nTop=3\n", " Prefs\t", "\tTop ", 9, 3},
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
        if (c.file) {
            Put("read.ini", *c.file);
        }
        EXPECT_EQ(GetPrivateProfileInt(c.section, c.key, c.defaultValue, "read.ini"), c.expected);
    }
}

// Things that exist under the asked name but hold no readable text must give the default, just as
// a missing file does.
TEST_F(ProfileTest, ReadsOddFilesAsMissing) {
    ASSERT_EQ(mkdir(Path("folder.ini").c_str(), 0700), 0);
    ASSERT_EQ(symlink(Path("nowhere").c_str(), Path("dangling.ini").c_str()), 0);
    // An ordinary open of a FIFO for reading waits until some process opens it for writing. None
    // does here, so a reader that waits would hang the test.
    ASSERT_EQ(mkfifo(Path("fifo.ini").c_str(), 0600), 0); // must not block the reader
    for (const char* name : {"folder.ini", "dangling.ini", "fifo.ini"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(GetPrivateProfileInt("Prefs", "Top", 9, name), 9u);
    }
    // A null section, key or file name, or an empty file name, gives the default as well and must
    // not be dereferenced.
    EXPECT_EQ(GetPrivateProfileInt(nullptr, "Top", 9, "x.ini"), 9u);
    EXPECT_EQ(GetPrivateProfileInt("Prefs", nullptr, 9, "x.ini"), 9u);
    EXPECT_EQ(GetPrivateProfileInt("Prefs", "Top", 9, nullptr), 9u);
    EXPECT_EQ(GetPrivateProfileInt("Prefs", "Top", 9, ""), 9u);
}

// Root is not stopped by permission bits, so the read runs in a child process as another user. The
// empty output checks that a failed read stays silent, unlike a failed write, which prints a line.
TEST_F(ProfileTest, ReadsNothingFromAnUnreadableFile) {
    Put("locked.ini", "[Prefs]\nTop=5\n");
    chmod(Path("locked.ini").c_str(), 0);
    GiveToTestUser(root_);
    std::string said;
    EXPECT_EQ(InChild([] { EXPECT_EQ(GetPrivateProfileInt("Prefs", "Top", 9, "locked.ini"), 9u); },
                      &said),
              0);
    EXPECT_EQ(said, "");
}

TEST_F(ProfileTest, ReadsThroughSymlinkAndPaths) {
    Put("real.ini", "[Prefs]\nTop=5\n");
    // The link's target is relative and is resolved against the folder of the link, not the
    // current directory of the process.
    ASSERT_EQ(symlink("real.ini", Path("link.ini").c_str()), 0);
    EXPECT_EQ(GetPrivateProfileInt("Prefs", "Top", 9, "link.ini"), 5u);
    EXPECT_EQ(GetPrivateProfileInt("Prefs", "Top", 9, Path("real.ini").c_str()), 5u);
}

// A 100 MB file whose first line is 100 MB of NUL bytes (sparse, so cheap to
// make): the key after it is still found.
TEST_F(ProfileTest, ReadsPastAHugeLine) {
    // 104857600 bytes. Seeking past the end of the empty file and then writing leaves a hole,
    // which reads back as NUL bytes without taking up disk space.
    const off_t hundredMegabytes = off_t(100) << 20;
    // The leading line feed ends the huge line; without it the header would be part of that line
    // and the section would not be found.
    const std::string tail = "\n[Prefs]\nTop=3\n";
    {
        // The inner block closes the stream, and so flushes the tail, before the file is read.
        std::ofstream out(Path("huge.ini"), std::ios::binary);
        out.seekp(hundredMegabytes);
        out << tail;
    }
    EXPECT_EQ(GetPrivateProfileInt("Prefs", "Top", 9, "huge.ini"), 3u);
}

// ---- Writing --------------------------------------------------------------

// The line a failed write gives on stderr.
std::string Said(const std::string& path, const std::string& reason) {
    // The message starts with the program's short name, which glibc keeps in
    // program_invocation_short_name, so the expected text stays right if the test binary is
    // renamed.
    return std::string(program_invocation_short_name) + ": cannot save settings to " + path + ": " +
           reason + "\n";
}

// The arguments of one call. A null value deletes the key, and a null key deletes the whole
// section.
struct Write {
    const char* section;
    const char* key;
    const char* value;
};

struct WriteCase {
    const char* what;
    std::optional<std::string> before; // nullopt: no file yet
    // Applied in order to the same file. The contents are compared once, after the last write.
    std::vector<Write> writes;
    // The whole file, byte for byte, so a stray change to a comment, a blank or a line ending
    // fails the case.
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
        {"CR-only file keeps CR",
         "[Prefs]\rColorID=3\r\r[Next]\rA=1\r",
         {{"Prefs", "ColorID", "8"}, {"Prefs", "Top", "0"}, {"Extra", "K", "v"}},
         "[Prefs]\rColorID=8\rTop=0\r\r[Next]\rA=1\r[Extra]\rK=v\r"},
        {"a value is written without surrounding blanks, the same each time",
         "[Prefs]\nC=1\n",
         {{"Prefs", "C", "  padded  "}, {"Prefs", "C", "  padded  "}, {"Prefs", "D", "\t2 "}},
         "[Prefs]\nC=padded\nD=2\n"},
        {"names asked with blanks are the names without",
         "[Prefs]\nTop=1\n",
         {{" Prefs ", "\tTop ", "2"}, {"Prefs ", " New", "3"}},
         "[Prefs]\nTop=2\nNew=3\n"},
        {"values grow and shrink in the middle of the file",
         "[Prefs]\nTop=5\nLeft=-20\n[Next]\nA=1\n",
         {{"Prefs", "Top", "-32768"}, {"Prefs", "Left", "0"}},
         "[Prefs]\nTop=-32768\nLeft=0\n[Next]\nA=1\n"},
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
    // Each case again on a file with a second name (a hard link), which is
    // updated in place: the same bytes, still one file, nothing left beside.
    for (bool linked : {false, true}) {
        for (const WriteCase& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (linked ? ", hard-linked" : ""));
            if (linked && !c.before) {
                continue;
            }
            std::filesystem::remove(Path("write.ini"));
            std::filesystem::remove(Path("second-name.ini"));
            if (c.before) {
                Put("write.ini", *c.before);
            }
            if (linked) {
                ASSERT_EQ(link(Path("write.ini").c_str(), Path("second-name.ini").c_str()), 0);
            }
            for (const Write& w : c.writes) {
                EXPECT_TRUE(WritePrivateProfileString(w.section, w.key, w.value, "write.ini"));
            }
            EXPECT_EQ(Get("write.ini"), c.after);
            if (linked) {
                EXPECT_EQ(Stat("write.ini").st_ino, Stat("second-name.ini").st_ino);
                EXPECT_EQ(Stat("write.ini").st_nlink, 2u);
                EXPECT_EQ(Names(), (std::vector<std::string>{"second-name.ini", "write.ini"}));
            }
        }
    }
}

// A write that would change nothing touches nothing: same file, same
// modification time, no temporary file, even where the file is read-only.
TEST_F(ProfileTest, UnchangedWritesTouchNothing) {
    const std::string before = "[Prefs]\nTop=5\n  Left = -3 \nEmpty=\n";
    // Each entry asks for what the file already says once names are compared without case and
    // blanks are trimmed: " 5\t" equals "5", and the empty value equals "Empty=". The null entries
    // delete a key or section that is not there.
    const Write writes[] = {
        {"Prefs", "Top", "5"},         {"Prefs", "Left", "-3"},    {"prefs", "TOP", " 5\t"},
        {"Prefs", "Empty", ""},        {"Prefs", "Gone", nullptr}, {"Missing", "Top", nullptr},
        {"Missing", nullptr, nullptr},
    };
    Put("same.ini", before);
    // With mode 0444 the calls must still succeed, because a write with nothing to change does not
    // need write permission.
    for (mode_t mode : {0644, 0444}) {
        chmod(Path("same.ini").c_str(), mode);
        MakeOld("same.ini");
        // Taken after chmod and MakeOld, so any difference seen later comes from the writes alone.
        const struct stat old = Stat("same.ini");
        for (const Write& w : writes) {
            SCOPED_TRACE(std::string(w.section) + "/" + (w.key ? w.key : "null") + "=" +
                         (w.value ? w.value : "null") + " mode " + std::to_string(mode));
            EXPECT_TRUE(WritePrivateProfileString(w.section, w.key, w.value, "same.ini"));
            const struct stat now = Stat("same.ini");
            // The inode number reveals a file replaced by rename, and the modification time
            // reveals one rewritten in place. Both checks are needed to rule out both ways of
            // writing.
            EXPECT_EQ(now.st_ino, old.st_ino);
            EXPECT_EQ(now.st_mtim.tv_sec, old.st_mtim.tv_sec);
            EXPECT_EQ(now.st_mtim.tv_nsec, old.st_mtim.tv_nsec);
        }
        EXPECT_EQ(Get("same.ini"), before);
        EXPECT_EQ(Names(), std::vector<std::string>{"same.ini"});
    }
}

TEST_F(ProfileTest, ReadsBackWhatItWrote) {
    const char* keys[] = {"ColorID", "Top", "Left", "SizeY", "SizeX"};
    const int values[] = {8, -20, -35, 500, 300};
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(WritePrivateProfileString("Prefs", keys[i], std::to_string(values[i]).c_str(),
                                              "orvelle.ini"));
    }
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(
            static_cast<int16_t>(GetPrivateProfileInt("Prefs", keys[i], 32767, "orvelle.ini")),
            values[i]);
    }
}

TEST_F(ProfileTest, KeepsLongLinesByteForByte) {
    // Three megabytes with a NUL inside. Code that held the line in a fixed buffer, or treated it
    // as a C string, would cut it short when copying it to the new file.
    std::string longValue(3 << 20, 'v');
    longValue[100000] = '\0';
    // The line of Top is itself longer than the reader's limit, but its value sits at the front,
    // so it is replaced where it is and the 100000 blanks after it are kept.
    Put("long.ini", "[Prefs]\nBig=" + longValue + "\r\nTop=1" + std::string(100000, ' ') + "\n");
    ASSERT_TRUE(WritePrivateProfileString("Prefs", "Top", "2", "long.ini"));
    EXPECT_EQ(Get("long.ini"),
              "[Prefs]\nBig=" + longValue + "\r\nTop=2" + std::string(100000, ' ') + "\n");
}

TEST_F(ProfileTest, RefusesTextThatWouldBreakTheFile) {
    const std::string before = "[Prefs]\nTop=1\n";
    Put("args.ini", before);
    const Write bad[] = {
        {"Prefs", "Top", "1\n[Evil]"},
        {"Prefs", "Top", "1\r"},
        {"Prefs", "A=B", "1"},
        {"Pr]efs", "Top", "1"},
        {"Prefs", "", "1"},
        {"", "Top", "1"},
        {nullptr, "Top", "1"},
        {"Prefs", " \t", "1"},
        {" ", "Top", "1"},
        // Would read as a comment or a section header, never as the key.
        {"Prefs", ";Top", "1"},
        {"Prefs", " [Top", "1"},
    };
    for (const Write& w : bad) {
        EXPECT_FALSE(WritePrivateProfileString(w.section, w.key, w.value, "args.ini"));
    }
    EXPECT_FALSE(WritePrivateProfileString("Prefs", "Top", "1", nullptr));
    EXPECT_FALSE(WritePrivateProfileString("Prefs", "Top", "1", ""));
    EXPECT_EQ(Get("args.ini"), before);
}

TEST_F(ProfileTest, KeepsPermissionBitsAndGivesNewFilesTheUsualOnes) {
    Put("kept.ini", "[Prefs]\nTop=1\n");
    // 0640 differs from the 0644 that a new file gets below, so a replacement file made with
    // default permissions would be noticed.
    chmod(Path("kept.ini").c_str(), 0640);
    ASSERT_TRUE(WritePrivateProfileString("Prefs", "Top", "2", "kept.ini"));
    struct stat info {};
    ASSERT_EQ(stat(Path("kept.ini").c_str(), &info), 0);
    // The mask drops the file type, which st_mode holds in its higher bits, and keeps the
    // permission, set-id and sticky bits.
    EXPECT_EQ(info.st_mode & 07777, 0640u);

    // A new file's mode depends on the umask of the process. Fixing it at 022 makes the expected
    // result 0666 & ~022 = 0644 on any machine. The old mask is put back right after the write
    // because it applies to the whole process.
    mode_t old = umask(022);
    ASSERT_TRUE(WritePrivateProfileString("Prefs", "Top", "2", "new.ini"));
    umask(old);
    ASSERT_EQ(stat(Path("new.ini").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);
}

// Writing by rename onto the link's own name would replace the link with a regular file and leave
// the target with its old text, so the link must be resolved before the file is replaced.
TEST_F(ProfileTest, WritesThroughASymlinkToItsTarget) {
    ASSERT_EQ(mkdir(Path("dotfiles").c_str(), 0700), 0);
    Put("dotfiles/real.ini", "[Prefs]\nTop=1\n");
    ASSERT_EQ(symlink("dotfiles/real.ini", Path("link.ini").c_str()), 0);
    ASSERT_TRUE(WritePrivateProfileString("Prefs", "Top", "2", "link.ini"));
    struct stat info {};
    // lstat rather than stat, since stat would follow the link and report on the target.
    ASSERT_EQ(lstat(Path("link.ini").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_EQ(Get("dotfiles/real.ini"), "[Prefs]\nTop=2\n");
    EXPECT_EQ(Names(), (std::vector<std::string>{"dotfiles", "link.ini"}));
}

// Each failure returns FALSE and leaves the folder exactly as it was: no
// replaced file, no created file, no temporary file.
TEST_F(ProfileTest, FailedWritesTouchNothing) {
    ASSERT_EQ(mkdir(Path("folder.ini").c_str(), 0700), 0);
    // The target would lie inside the test folder, so a write that created it through the link
    // would show up in Names() as nowhere.ini.
    ASSERT_EQ(symlink(Path("nowhere.ini").c_str(), Path("dangling.ini").c_str()), 0);
    // A regular file used below as if it were a folder, which makes the system report "Not a
    // directory".
    Put("plain", "not a folder");
    // Taken after the setup and before the first write, so it is the state that the failed writes
    // must leave.
    const std::vector<std::string> before = Names();

    testing::internal::CaptureStderr();
    EXPECT_FALSE(WritePrivateProfileString("Prefs", "Top", "1", "folder.ini"));
    EXPECT_FALSE(WritePrivateProfileString("Prefs", "Top", "1", "dangling.ini"));
    EXPECT_FALSE(WritePrivateProfileString("Prefs", "Top", "1", Path("plain/x.ini").c_str()));
    EXPECT_FALSE(WritePrivateProfileString("Prefs", "Top", "1", Path("missing/x.ini").c_str()));
    // The calls concern four different files, so each prints a line of its own, in the order of
    // the calls.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              Said(Path("folder.ini"), "it is not a regular file: Is a directory") +
                  Said(Path("dangling.ini"),
                       "cannot follow the symbolic link: No such file or directory") +
                  Said(Path("plain/x.ini"), "Not a directory") +
                  Said(Path("missing/x.ini"), "No such file or directory"));
    EXPECT_EQ(Names(), before);
    EXPECT_TRUE(std::filesystem::is_empty(Path("folder.ini")));
    EXPECT_EQ(Get("plain"), "not a folder");
}

// A full disk, made real with the file size limit (which binds root too):
// the temporary file cannot be written, so the old file stays whole.
TEST_F(ProfileTest, FullDiskLeavesTheOldFile) {
    // 14 + 8192 + 1 = 8207 bytes, about twice the limit of 4096 set below, so writing out the
    // whole file again must fail partway.
    const std::string before = "[Prefs]\nTop=1\n" + std::string(8192, ';') + "\n";
    Put("full.ini", before);
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Going over the limit raises SIGXFSZ, which ends the process by default. When the signal is
    // ignored, the write fails with EFBIG instead, which reads "File too large".
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Only the soft limit is lowered. An unprivileged process may raise it again up to the hard
    // limit, but could not undo a lowered hard limit.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    testing::internal::CaptureStderr();
    BOOL written = WritePrivateProfileString("Prefs", "Top", "2", "full.ini");
    // Limit and signal handler are restored before any check, so that gtest's own output is not
    // subject to them.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(written);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), Said(Path("full.ini"), "File too large"));
    EXPECT_EQ(Get("full.ini"), before);
    EXPECT_EQ(Names(), std::vector<std::string>{"full.ini"});
}

// Where the reader stops looking at a long line (kLineCap bytes) the writer
// does not put a value: what it writes reads back.
TEST_F(ProfileTest, LongLinesReadBackWhatWasWritten) {
    // With the 4 bytes of "Top=" before them, 65533 blanks put the next byte at offset 65537,
    // beyond the 65536 bytes of a line that are read.
    const std::string blanks(65533, ' ');
    // In the last two cases "Top=" and 65530 blanks take 65534 bytes. "12" then ends at exactly
    // 65536 and stays in place, while "12345" would end at 65539, so the blanks are dropped and
    // the value moves up to the '='. Where the line holds nothing but blanks, the value goes in
    // front of them and they are kept.
    const struct {
        const char* what;
        std::string before;
        const char* value;
        std::string after;
    } cases[] = {
        {"the value would start past the bytes read", "[Prefs]\nTop=" + blanks + "\n", "120",
         "[Prefs]\nTop=120" + blanks + "\n"},
        {"a value past the bytes read is replaced", "[Prefs]\nTop=" + blanks + "77\n", "120",
         "[Prefs]\nTop=120\n"},
        {"the value would end past the bytes read",
         "[Prefs]\nTop=" + std::string(65530, ' ') + "5\n", "12345", "[Prefs]\nTop=12345\n"},
        {"the value fits where it is", "[Prefs]\nTop=" + std::string(65530, ' ') + "5 \n", "12",
         "[Prefs]\nTop=" + std::string(65530, ' ') + "12 \n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Put("long.ini", c.before);
        EXPECT_TRUE(WritePrivateProfileString("Prefs", "Top", c.value, "long.ini"));
        EXPECT_EQ(Get("long.ini"), c.after);
        // Reads the value back as a caller would. The default 9 equals none of the written
        // numbers, so a value placed out of the reader's reach fails here.
        EXPECT_EQ(GetPrivateProfileInt("Prefs", "Top", 9, "long.ini"),
                  static_cast<UINT>(std::atoi(c.value)));
    }

    // A name so long that no value fits after it, or a line that would be
    // too long to read: refused, and the file is kept.
    const std::string longKey(65535, 'K');
    // The key and its '=' take 65535 + 1 = 65536 bytes, the whole limit, so even a one-digit value
    // would make the line too long.
    const std::string before = "[Prefs]\n" + longKey + "=1\n";
    Put("long.ini", before);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(WritePrivateProfileString("Prefs", longKey.c_str(), "2", "long.ini"));
    EXPECT_FALSE(
        WritePrivateProfileString("Prefs", "New", std::string(kLineCap, '1').c_str(), "long.ini"));
    EXPECT_FALSE(
        WritePrivateProfileString(std::string(kLineCap, 'S').c_str(), "Top", "1", "long.ini"));
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Get("long.ini"), before);
    // Looks for the text instead of comparing the whole output, as all three refusals concern the
    // same file and a repeated message for one file is held back.
    EXPECT_NE(said.find("long.ini: the line would be longer than 65536 bytes\n"), std::string::npos)
        << said;
}

// A CRLF whose CR ends one read of the file and whose LF starts the next is
// still one line ending: a new key goes after it, not between its halves.
TEST_F(ProfileTest, LineEndingAcrossReads) {
    // The head is 11 bytes long, so 65535 - 11 = 65524 letters follow. The CR then has index
    // 65535, the last byte of the first 64 KB, and the LF has index 65536, the first byte of the
    // next.
    const std::string head = "[Prefs]\r\nX=";
    const std::string line = head + std::string(64 * 1024 - 1 - head.size(), 'a') + "\r\n";
    // Guards the arithmetic above: if the head were changed without adjusting the length, the test
    // would no longer cover the split.
    ASSERT_EQ(line[64 * 1024 - 1], '\r');
    Put("split.ini", line);
    ASSERT_TRUE(WritePrivateProfileString("Prefs", "Top", "4", "split.ini"));
    // The added line ends in CRLF too, so the split pair was also recognised as the file's style
    // of line ending.
    EXPECT_EQ(Get("split.ini"), line + "Top=4\r\n");
    EXPECT_EQ(GetPrivateProfileInt("Prefs", "Top", 9, "split.ini"), 4u);
}

// Two processes writing keys of their own into one file at once (as two
// instances do when a session ends): each write reads, changes and writes
// the file while holding its lock, so neither loses the other's keys,
// whether the file is replaced or, with two names, updated in place.
TEST_F(ProfileTest, ConcurrentWritersLoseNothing) {
    // Must be a multiple of 4 for the expected values below, and the last round must have two
    // digits for the size check.
    constexpr int kWrites = 24;
    for (bool linked : {false, true}) {
        SCOPED_TRACE(linked ? "two names" : "one name");
        std::filesystem::remove(Path("shared.ini"));
        std::filesystem::remove(Path("second-name.ini"));
        Put("shared.ini", "[Prefs]\n");
        if (linked) {
            ASSERT_EQ(link(Path("shared.ini").c_str(), Path("second-name.ini").c_str()), 0);
        }
        std::vector<pid_t> writers;
        for (const char* prefix : {"A", "B"}) {
            // Both children are started before either is waited for; otherwise their writes would
            // run one after the other and not compete.
            pid_t child = fork();
            if (child == 0) {
                bool all = true;
                for (int i = 0; i < kWrites; ++i) {
                    // Each process cycles through four keys, such as A0 to A3, so most writes
                    // replace a value that it wrote earlier while the other process changes the
                    // same file.
                    std::string key = prefix + std::to_string(i % 4);
                    all &= WritePrivateProfileString("Prefs", key.c_str(),
                                                     std::to_string(i).c_str(), "shared.ini") != 0;
                }
                // _exit skips the test framework's teardown, which would otherwise delete the
                // folder under the other writer. A gtest failure recorded in the child would not
                // reach the parent, so the exit status carries the result.
                _exit(all ? 0 : 1);
            }
            writers.push_back(child);
        }
        for (pid_t writer : writers) {
            int status = 0;
            ASSERT_EQ(waitpid(writer, &status, 0), writer);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        // The last values written for keys 0 to 3 come from i = 20 to 23, which is kWrites - 4 +
        // k. A lost key would return the default, -1 as UINT, and fail.
        for (const char* prefix : {"A", "B"}) {
            for (int k = 0; k < 4; ++k) {
                std::string key = prefix + std::to_string(k);
                EXPECT_EQ(GetPrivateProfileInt("Prefs", key.c_str(), -1, "shared.ini"),
                          static_cast<UINT>(kWrites - 4 + k))
                    << key;
            }
        }
        // The order of the eight keys depends on how the processes interleave, so the size is
        // compared instead of the text: 8 + 8 * 6 = 56 bytes. A duplicated key or a leftover digit
        // would make the file larger.
        EXPECT_EQ(Get("shared.ini").size(),
                  std::string("[Prefs]\n").size() + 8 * std::string("A0=20\n").size());
        EXPECT_EQ(Names().size(), linked ? 2u : 1u);
    }
}

// ---- Failed writes say so -------------------------------------------------

// As a user who is not root: each write fails with FALSE, says why on
// stderr in one line naming the file, and leaves the folder as it was.
TEST_F(ProfileTest, FailedWritesSaySoAsAUser) {
    Put("readonly.ini", "[Prefs]\nTop=1\n");
    chmod(Path("readonly.ini").c_str(), 0444);
    Put("unreadable.ini", "[Prefs]\nTop=1\n");
    chmod(Path("unreadable.ini").c_str(), 0);
    Put("readonly-linked.ini", "[Prefs]\nTop=1\n");
    chmod(Path("readonly-linked.ini").c_str(), 0444);
    ASSERT_EQ(link(Path("readonly-linked.ini").c_str(), Path("second-name.ini").c_str()), 0);
    ASSERT_EQ(mkdir(Path("readonly").c_str(), 0700), 0);
    Put("readonly/in-folder.ini", "[Prefs]\nTop=1\n");
    ASSERT_EQ(mkdir(Path("folder.ini").c_str(), 0700), 0);
    ASSERT_EQ(symlink(Path("nowhere.ini").c_str(), Path("dangling.ini").c_str()), 0);
    Put("a-file", "");
    ASSERT_EQ(mkdir(Path("readonly-home").c_str(), 0700), 0);
    GiveToTestUser(root_);
    chmod(Path("readonly").c_str(), 0500);
    chmod(Path("readonly-home").c_str(), 0500);
    const struct {
        const char* what;
        std::string file;
        std::optional<std::string> config; // XDG_CONFIG_HOME; nullopt: unset
        std::string named;                 // the path the message names
        std::string reason;
    } cases[] = {
        {"read-only file", "readonly.ini", root_, Path("readonly.ini"), "Permission denied"},
        {"unreadable file", "unreadable.ini", root_, Path("unreadable.ini"), "Permission denied"},
        {"read-only file with two names", "readonly-linked.ini", root_, Path("readonly-linked.ini"),
         "Permission denied"},
        {"read-only folder", Path("readonly/in-folder.ini"), root_, Path("readonly/in-folder.ini"),
         "Permission denied"},
        {"a folder of the file's name", "folder.ini", root_, Path("folder.ini"),
         "it is not a regular file: Is a directory"},
        {"a dangling link", "dangling.ini", root_, Path("dangling.ini"),
         "cannot follow the symbolic link: No such file or directory"},
        {"XDG_CONFIG_HOME is a file", "orvelle.ini", Path("a-file"), Path("a-file/orvelle.ini"),
         Path("a-file") + " is not a folder"},
        {"XDG_CONFIG_HOME below a file", "orvelle.ini", Path("a-file/config"),
         Path("a-file/config/orvelle.ini"),
         "cannot create the folder " + Path("a-file/config") + ": Not a directory"},
        {"a home folder the user may not write", "orvelle.ini", std::nullopt,
         Path("readonly-home/.config/orvelle.ini"),
         "cannot create the folder " + Path("readonly-home/.config") + ": Permission denied"},
    };
    const std::vector<std::string> names = Names();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string said;
        EXPECT_EQ(InChild(
                      [&] {
                          if (c.config) {
                              setenv("XDG_CONFIG_HOME", c.config->c_str(), 1);
                          } else {
                              unsetenv("XDG_CONFIG_HOME");
                          }
                          setenv("HOME", Path("readonly-home").c_str(), 1);
                          EXPECT_FALSE(
                              WritePrivateProfileString("Prefs", "Top", "2", c.file.c_str()));
                      },
                      &said),
                  0);
        EXPECT_EQ(said, Said(c.named, c.reason));
    }
    chmod(Path("readonly").c_str(), 0700);
    chmod(Path("unreadable.ini").c_str(), 0600);
    EXPECT_EQ(Names(), names);
    EXPECT_EQ(Get("readonly.ini"), "[Prefs]\nTop=1\n");
    EXPECT_EQ(Get("unreadable.ini"), "[Prefs]\nTop=1\n");
    EXPECT_EQ(Get("second-name.ini"), "[Prefs]\nTop=1\n");
    EXPECT_EQ(Get("readonly/in-folder.ini"), "[Prefs]\nTop=1\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Path("readonly")),
                            std::filesystem::directory_iterator()),
              1);
}

// As root, who passes every permission check: a file with no write bit is
// the protection its owner set, so it is left as it is (with one name or
// two) and the refusal said as for a user; a file whose mode lets someone
// write is written as ever, also when it belongs to another user, who keeps
// it.
TEST_F(ProfileTest, RootLeavesWriteProtectedFilesAlone) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "root's own permission rules";
    }
    const struct {
        const char* name;
        mode_t mode;
        bool linked;
        bool written;
    } cases[] = {
        {"r--r--r--.ini", 0444, false, false},     {"r--------.ini", 0400, false, false},
        {"---------.ini", 0000, false, false},     {"r--r--r--linked.ini", 0444, true, false},
        {"rw-r--r--.ini", 0644, false, true},      {"r---w----.ini", 0420, false, true},
        {"rw-r--r--linked.ini", 0644, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Put(c.name, "[Prefs]\nTop=1\n");
        ASSERT_EQ(chmod(Path(c.name).c_str(), c.mode), 0);
        ASSERT_EQ(chown(Path(c.name).c_str(), kNobody, kNobody), 0);
        if (c.linked) {
            ASSERT_EQ(link(Path(c.name).c_str(), Path(c.name + ".2"s).c_str()), 0);
        }
        std::string said;
        EXPECT_EQ(InChild(
                      [&] {
                          EXPECT_EQ(WritePrivateProfileString("Prefs", "Top", "2", c.name),
                                    c.written ? TRUE : FALSE);
                      },
                      &said, 0),
                  0);
        EXPECT_EQ(said, c.written ? "" : Said(Path(c.name), "Permission denied"));
        EXPECT_EQ(Get(c.name), c.written ? "[Prefs]\nTop=2\n" : "[Prefs]\nTop=1\n");
        struct stat info = Stat(c.name);
        EXPECT_EQ(info.st_mode & 07777, c.mode);
        EXPECT_EQ(info.st_uid, kNobody);
        EXPECT_EQ(info.st_nlink, c.linked ? 2u : 1u);
    }
}

// A user with no home folder at all (no HOME, no entry in the password
// database) has nowhere to keep a bare name.
TEST_F(ProfileTest, NoHomeFolderSaysSo) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to become a user the password database does not know";
    }
    const uid_t unknown = 54321;
    ASSERT_EQ(getpwuid(unknown), nullptr);
    std::string said;
    EXPECT_EQ(InChild(
                  [] {
                      unsetenv("XDG_CONFIG_HOME");
                      unsetenv("HOME");
                      EXPECT_FALSE(WritePrivateProfileString("Prefs", "Top", "2", "orvelle.ini"));
                  },
                  &said, unknown),
              0);
    EXPECT_EQ(said, Said("orvelle.ini", "no folder to keep it in (HOME is not set and the user has "
                                        "no home folder)"));
}

// One message for each file however many writes fail, and again when the
// file fails after a write to it worked.
TEST_F(ProfileTest, SaysOnceUntilAWriteWorks) {
    Put("once.ini", "[Prefs]\nTop=1\n");
    chmod(Path("once.ini").c_str(), 0444);
    Put("other.ini", "[Prefs]\nTop=1\n");
    chmod(Path("other.ini").c_str(), 0444);
    GiveToTestUser(root_);
    std::string said;
    EXPECT_EQ(InChild(
                  [&] {
                      for (const char* key : {"ColorID", "Top", "Left", "SizeY", "SizeX"}) {
                          EXPECT_FALSE(WritePrivateProfileString("Prefs", key, "2", "once.ini"));
                      }
                      EXPECT_FALSE(WritePrivateProfileString("Prefs", "Top", "2", "other.ini"));
                      chmod(Path("once.ini").c_str(), 0644);
                      EXPECT_TRUE(WritePrivateProfileString("Prefs", "Top", "3", "once.ini"));
                      chmod(Path("once.ini").c_str(), 0444);
                      EXPECT_FALSE(WritePrivateProfileString("Prefs", "Top", "4", "once.ini"));
                      EXPECT_FALSE(WritePrivateProfileString("Prefs", "Top", "5", "once.ini"));
                  },
                  &said),
              0);
    EXPECT_EQ(said, Said(Path("once.ini"), "Permission denied") +
                        Said(Path("other.ini"), "Permission denied") +
                        Said(Path("once.ini"), "Permission denied"));
}

// A folder that another program keeps locked (a backup or sync tool, a
// stuck writer) for as long as the program runs: the reads of a start give
// the file's values as it stands, the writes of a save fail and say so
// once, and the file is left as it was. Once the folder is free, a save
// works. (How long the calls wait is bench/locked_folder_bench.py's.)
TEST_F(ProfileTest, AFolderLockedByAnotherProgram) {
    const std::string settings = "[Prefs]\nColorID=2\nTop=40\nLeft=60\nSizeY=400\nSizeX=400\n";
    Put("held.ini", settings);
    MakeOld("held.ini");
    GiveToTestUser(root_);
    int folder = open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_EQ(flock(folder, LOCK_EX), 0);
    const std::pair<const char*, UINT> keys[] = {
        {"ColorID", 2}, {"Top", 40}, {"Left", 60}, {"SizeY", 400}, {"SizeX", 400}};
    std::string said;
    EXPECT_EQ(InChild(
                  [&] {
                      for (auto [key, value] : keys) {
                          EXPECT_EQ(GetPrivateProfileInt("Prefs", key, 32767, "held.ini"), value)
                              << key;
                      }
                      for (auto [key, value] : keys) {
                          EXPECT_FALSE(WritePrivateProfileString("Prefs", key, "1", "held.ini"))
                              << key;
                      }
                  },
                  &said),
              0);
    EXPECT_EQ(said, Said(Path("held.ini"), "another program keeps its folder locked"));
    EXPECT_EQ(Get("held.ini"), settings);
    EXPECT_EQ(Stat("held.ini").st_mtime, 1000000000);
    EXPECT_EQ(Names(), (std::vector<std::string>{"held.ini"}));

    close(folder);
    EXPECT_EQ(
        InChild([&] { EXPECT_TRUE(WritePrivateProfileString("Prefs", "Top", "1", "held.ini")); },
                &said),
        0);
    EXPECT_EQ(said, "");
    EXPECT_EQ(GetPrivateProfileInt("Prefs", "Top", 32767, "held.ini"), 1u);
}

// A full disk and a file system out of inodes, for real: a tiny tmpfs
// mounted in a mount namespace of the test's own, which needs root. Both a
// file with one name (replaced) and one with two (updated in place) are
// kept whole.
TEST_F(ProfileTest, FullFileSystemsLeaveTheOldFile) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "mounting a small file system needs root";
    }
    const std::string before = "[Prefs]\nTop=1\n" + std::string(5000, ';') + "\n";
    const struct {
        const char* what;
        const char* options;
        bool linked;
    } cases[] = {
        {"full disk", "size=8k,nr_inodes=64", false},
        {"full disk, two names", "size=8k,nr_inodes=64", true},
        {"no free inodes", "size=1m,nr_inodes=2", false},
        {"no free inodes, two names", "size=1m,nr_inodes=3", true},
    };
    const std::string small = Path("small");
    ASSERT_EQ(mkdir(small.c_str(), 0700), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string said;
        int status = InChild(
            [&] {
                if (unshare(CLONE_NEWNS) != 0 ||
                    mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                    mount("orvelle-test", small.c_str(), "tmpfs", 0, c.options) != 0) {
                    _exit(77);
                }
                std::ofstream(small + "/full.ini", std::ios::binary) << before;
                if (c.linked) {
                    ASSERT_EQ(link((small + "/full.ini").c_str(), (small + "/link.ini").c_str()),
                              0);
                }
                EXPECT_FALSE(WritePrivateProfileString("Prefs", "Top", "-32768",
                                                       (small + "/full.ini").c_str()));
                std::ifstream in(small + "/full.ini", std::ios::binary);
                std::ostringstream bytes;
                bytes << in.rdbuf();
                EXPECT_EQ(bytes.str(), before);
                std::vector<std::string> names;
                for (auto& entry : std::filesystem::directory_iterator(small)) {
                    names.push_back(entry.path().filename());
                }
                EXPECT_EQ(names.size(), c.linked ? 2u : 1u);
            },
            &said, 0);
        if (status == 77) {
            GTEST_SKIP() << "this machine lets no test mount a file system";
        }
        EXPECT_EQ(status, 0);
        EXPECT_EQ(said, Said(small + "/full.ini", "No space left on device"));
    }
}

// ---- What writers that died leave behind ----------------------------------

// A process that has ended: its pid is free until the system hands it out
// again, which it does only after going round all the others.
pid_t EndedProcess() {
    pid_t child = fork();
    if (child == 0) {
        _exit(0);
    }
    waitpid(child, nullptr, 0);
    return child;
}

// A process of the test's own, ended (SIGKILL) when the object goes.
class Child {
  public:
    Child() = default;
    explicit Child(pid_t pid) : pid_(pid) {}
    Child(Child&& other) noexcept : pid_(std::exchange(other.pid_, -1)) {}
    ~Child() { Kill(); }
    pid_t pid() const { return pid_; }
    void Kill() {
        if (pid_ <= 0) {
            return;
        }
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

  private:
    pid_t pid_ = -1;
};

// Runs body in a child process and gives back what it says on a pipe: the
// first line it writes to `say` once it is ready (body's own business to
// write it). body's return is the child's exit status.
struct Started {
    Child child;
    std::string said;
};
Started Start(const std::function<int(int say)>& body) {
    int pipeFds[2];
    EXPECT_EQ(pipe(pipeFds), 0);
    pid_t pid = fork();
    if (pid == 0) {
        close(pipeFds[0]);
        _exit(body(pipeFds[1]));
    }
    close(pipeFds[1]);
    Started started{Child(pid), {}};
    char c = 0;
    while (read(pipeFds[0], &c, 1) == 1 && c != '\n') {
        started.said += c;
    }
    close(pipeFds[0]);
    return started;
}

void Say(int fd, const std::string& text) {
    std::string line = text + "\n";
    EXPECT_EQ(write(fd, line.data(), line.size()), static_cast<ssize_t>(line.size()));
}

// body as the first process (pid 1) of a new pid namespace with a /proc of
// its own, as `unshare --pid --fork --mount-proc` runs a command (which
// needs root). The child is the namespace's init's parent; ending it with
// SIGKILL ends the namespace too. Says "no namespace" when the machine
// allows none.
Started StartInPidNamespace(const std::function<int(int say)>& body) {
    return Start([&](int say) {
        if (unshare(CLONE_NEWPID | CLONE_NEWNS) != 0 ||
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            Say(say, "no namespace");
            return 77;
        }
        pid_t init = fork();
        if (init == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0) {
                Say(say, "no namespace");
                _exit(77);
            }
            _exit(body(say));
        }
        int status = 0;
        waitpid(init, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    });
}

// A live writer, as far as its leftover shows: a process that holds an
// exclusive flock on the file, as a writer holds its own, and waits.
int HoldLocked(const std::string& path, int say) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || flock(fd, LOCK_EX) != 0) {
        return 1;
    }
    Say(say, "holding, as pid " + std::to_string(getpid()));
    pause();
    return 0;
}

// Builds the name a writer gives its working file: Leftover("t.ini", 1234, 0, ".tmp") is
// ".t.ini.1234.0.tmp". The tests depend on this matching the names the writer itself looks for.
std::string Leftover(const std::string& file, long pid, int n, const char* kind) {
    return "." + file + "." + std::to_string(pid) + "." + std::to_string(n) + kind;
}

// The next write removes temporary files that nobody holds a lock on, and
// only those: not a live writer's (locked, whatever pid its name gives),
// not another file's, not a name that only looks like one. The pid in a
// name says nothing about its writer: a running process's, this process's,
// pid 1, they all go unless locked.
TEST_F(ProfileTest, RemovesDeadWritersTemporaryFiles) {
    const pid_t dead = EndedProcess();
    Put("t.ini", "[Prefs]\nTop=1\n");
    const std::string gone[] = {
        Leftover("t.ini", dead, 0, ".tmp"),      Leftover("t.ini", dead, 7, ".tmp"),
        Leftover("t.ini", getpid(), 0, ".tmp"),  Leftover("t.ini", 1, 0, ".tmp"),
        Leftover("t.ini", getppid(), 0, ".tmp"), // the pid of a process that runs
    };
    const std::string held = Leftover("t.ini", dead, 1, ".tmp");
    const std::string kept[] = {
        held,
        Leftover("other.ini", dead, 0, ".tmp"),
        Leftover("t.ini", dead, 0, ".old"),
        Leftover("t.ini", dead, 0, ".tmp~"),
        ".t.ini.x" + std::to_string(dead) + ".0.tmp",
        ".t.ini." + std::to_string(dead) + ".tmp",
        ".t.ini.-" + std::to_string(dead) + ".0.tmp",
    };
    for (const std::string& name : gone) {
        Put(name, "[Prefs]\nTop=half");
    }
    for (const std::string& name : kept) {
        Put(name, "[Prefs]\nTop=half");
    }
    Started holder = Start([&](int say) { return HoldLocked(Path(held), say); });
    ASSERT_NE(holder.said.find("holding"), std::string::npos);

    ASSERT_TRUE(WritePrivateProfileString("Prefs", "Top", "2", "t.ini"));
    std::vector<std::string> expected(std::begin(kept), std::end(kept));
    expected.push_back("t.ini");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Names(), expected);
    EXPECT_EQ(Get("t.ini"), "[Prefs]\nTop=2\n");

    holder.child.Kill(); // its writer is gone now: the next write removes it
    ASSERT_TRUE(WritePrivateProfileString("Prefs", "Top", "3", "t.ini"));
    EXPECT_FALSE(std::filesystem::exists(Path(held)));
}

// A writer that died while updating a file with two names in place may have
// left it half written, beside its complete copy: the reader reads the copy,
// the next writer brings the file to it first. A copy that is older than
// the file (the file was changed after its writer was done: by another
// program, say) is outdated: read by nobody, removed. A live writer's copy
// is left alone, and a reader that meets one reads it: the file is on its
// way there.
TEST_F(ProfileTest, FinishesADeadWritersUpdate) {
    const pid_t dead = EndedProcess();
    Put("t.ini", "[Prefs]\nTop=123Left=3\n"); // "Top=12" became "Top=123", the rest not yet moved
    ASSERT_EQ(link(Path("t.ini").c_str(), Path("u.ini").c_str()), 0);
    MakeOld("t.ini");
    Put(Leftover("t.ini", dead, 0, ".new"), "[Prefs]\nTop=123\nLeft=3\n");
    EXPECT_EQ(GetPrivateProfileInt("Prefs", "Left", 9, "t.ini"), 3u);
    EXPECT_EQ(GetPrivateProfileInt("Prefs", "Top", 9, "t.ini"), 123u);

    ASSERT_TRUE(WritePrivateProfileString("Prefs", "Top", "5", "t.ini"));
    EXPECT_EQ(Get("u.ini"), "[Prefs]\nTop=5\nLeft=3\n");
    EXPECT_EQ(Stat("t.ini").st_ino, Stat("u.ini").st_ino);
    EXPECT_EQ(Names(), (std::vector<std::string>{"t.ini", "u.ini"}));

    const std::string outdated = Leftover("t.ini", dead, 1, ".new");
    Put(outdated, "[Prefs]\nTop=44\nLeft=44\n");
    MakeOld(outdated);
    EXPECT_EQ(GetPrivateProfileInt("Prefs", "Left", 9, "t.ini"), 3u);
    ASSERT_TRUE(WritePrivateProfileString("Prefs", "Top", "6", "t.ini"));
    EXPECT_EQ(Get("t.ini"), "[Prefs]\nTop=6\nLeft=3\n");
    EXPECT_EQ(Names(), (std::vector<std::string>{"t.ini", "u.ini"}));

    MakeOld("t.ini");
    const std::string busy = Leftover("t.ini", dead, 2, ".new");
    Put(busy, "[Prefs]\nTop=77\nLeft=77\n");
    Started writer = Start([&](int say) { return HoldLocked(Path(busy), say); });
    ASSERT_NE(writer.said.find("holding"), std::string::npos);
    EXPECT_EQ(GetPrivateProfileInt("Prefs", "Left", 9, "t.ini"), 77u);
    ASSERT_TRUE(WritePrivateProfileString("Prefs", "Top", "8", "t.ini"));
    EXPECT_EQ(Get("t.ini"), "[Prefs]\nTop=8\nLeft=3\n");
    EXPECT_EQ(Get(busy), "[Prefs]\nTop=77\nLeft=77\n");
}

// Writers in other pid namespaces (a sandboxed or containerised ORVELLE
// sharing the folder), where a pid number means another process than here.
// A real writer inside saves a big file with two names over and over; it is
// stopped in the middle of an in-place update (its copy there), then killed
// there. Stopped, it still holds its copy: a reader here, which cannot get
// the folder's lock it holds, reads the copy. Killed, its copy is a
// leftover: a save here brings the file to it and removes it. A reader
// inside, which is pid 1 there as that writer was, reads the file, not a
// copy outdated by the save. A live writer's copy inside is kept.
TEST_F(ProfileTest, TellsWritersInOtherPidNamespaces) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "a pid namespace of the test's own needs root";
    }
    // A line far longer than what the reader looks at, so that an in-place
    // update takes a while; Top comes first, so each update rewrites it all.
    const std::string pad(8 << 20, 'x');
    Put("big.ini", "[Prefs]\nTop=0\nPad=" + pad + "\nLeft=5\n");
    ASSERT_EQ(link(Path("big.ini").c_str(), Path("other-name.ini").c_str()), 0);
    auto copies = [&] {
        std::vector<std::string> found;
        for (const std::string& name : Names()) {
            if (name.starts_with(".big.ini.") && name.ends_with(".new")) {
                found.push_back(name);
            }
        }
        return found;
    };

    std::string copy;
    std::optional<Started> writer;
    for (int attempt = 0; attempt < 200 && copy.empty(); ++attempt) {
        writer.emplace(StartInPidNamespace([&](int say) {
            Say(say, "writing, as pid " + std::to_string(getpid()));
            for (int i = 1;; ++i) {
                WritePrivateProfileString("Prefs", "Top", std::to_string(i % 9 + 1).c_str(),
                                          Path("big.ini").c_str());
            }
            return 0;
        }));
        if (writer->said == "no namespace") {
            GTEST_SKIP() << "this machine lets no test make a pid namespace";
        }
        ASSERT_EQ(writer->said, "writing, as pid 1");
        // The writer's process inside is the child's only child.
        pid_t inside = -1;
        for (int tries = 0; tries < 10000 && inside < 0; ++tries) {
            std::ifstream children("/proc/" + std::to_string(writer->child.pid()) + "/task/" +
                                   std::to_string(writer->child.pid()) + "/children");
            if (!(children >> inside)) {
                inside = -1;
            }
        }
        ASSERT_GT(inside, 0);
        for (int polls = 0; polls < 20000 && copy.empty(); ++polls) {
            if (copies().empty()) {
                continue;
            }
            kill(inside, SIGSTOP);
            std::vector<std::string> now = copies();
            if (now.size() == 1) {
                copy = now[0];
                break;
            }
            kill(inside, SIGCONT);
        }
        if (copy.empty()) {
            writer.reset();
            continue;
        }
        EXPECT_EQ(copy.substr(0, std::string(".big.ini.1.").size()), ".big.ini.1.");
        // Stopped in the middle: it holds the folder and its copy.
        UINT top = GetPrivateProfileInt("Prefs", "Top", 99, "big.ini");
        std::ifstream in(Path(copy));
        std::string header, line;
        std::getline(in, header);
        std::getline(in, line);
        EXPECT_EQ("Top=" + std::to_string(top), line);
        EXPECT_EQ(GetPrivateProfileInt("Prefs", "Left", 99, "big.ini"), 5u);
        kill(inside, SIGKILL);
        writer.reset();
    }
    ASSERT_FALSE(copy.empty()) << "the writer was never caught in an in-place update";
    ASSERT_TRUE(std::filesystem::exists(Path(copy)));

    ASSERT_TRUE(WritePrivateProfileString("Prefs", "Left", "6", "big.ini"));
    EXPECT_EQ(Names(), (std::vector<std::string>{"big.ini", "other-name.ini"}));
    EXPECT_EQ(Stat("big.ini").st_ino, Stat("other-name.ini").st_ino);
    std::string text = Get("other-name.ini");
    EXPECT_EQ(text.substr(text.size() - 8), "\nLeft=6\n");
    EXPECT_EQ(text.find(pad), 18u); // after "[Prefs]\nTop=N\nPad=": whole
    const UINT top = GetPrivateProfileInt("Prefs", "Top", 99, "big.ini");
    EXPECT_TRUE(top >= 1 && top <= 9) << top;

    // A copy with pid 1 in its name, older than the file, as writers that
    // judged by pid numbers left them: outdated for every reader.
    Put(Leftover("big.ini", 1, 0, ".new"), "[Prefs]\nTop=7\nLeft=1\n");
    MakeOld(Leftover("big.ini", 1, 0, ".new"));
    Started reader = StartInPidNamespace([&](int say) {
        Say(say,
            std::to_string(getpid()) +
                ": Top=" + std::to_string(GetPrivateProfileInt("Prefs", "Top", 99, "big.ini")) +
                " Left=" + std::to_string(GetPrivateProfileInt("Prefs", "Left", 99, "big.ini")));
        return 0;
    });
    EXPECT_EQ(reader.said, "1: Top=" + std::to_string(top) + " Left=6");

    const std::string busy = Leftover("big.ini", 1, 1, ".new");
    Put(busy, "[Prefs]\nTop=3\nLeft=3\n");
    Started holder = StartInPidNamespace([&](int say) { return HoldLocked(Path(busy), say); });
    ASSERT_EQ(holder.said, "holding, as pid 1");
    ASSERT_TRUE(WritePrivateProfileString("Prefs", "Left", "7", "big.ini"));
    EXPECT_EQ(Get(busy), "[Prefs]\nTop=3\nLeft=3\n");
    EXPECT_FALSE(std::filesystem::exists(Path(Leftover("big.ini", 1, 0, ".new"))));
    EXPECT_EQ(Get("big.ini").substr(Get("big.ini").size() - 8), "\nLeft=7\n");
}

// ---- Where bare names live --------------------------------------------------

std::string PasswdConfig() {
    // getpwuid returns a pointer to storage that later calls may overwrite, so the path is built
    // into a string at once. A user without an entry gives an empty string.
    passwd* entry = getpwuid(getuid());
    return entry ? std::string(entry->pw_dir) + "/.config" : std::string();
}

// The guards are stacked on purpose: each changes one variable on top of the last, and the end of
// a block undoes them in reverse order.
TEST_F(ProfileTest, WindowsDirectoryFollowsXdgThenHomeThenPasswd) {
    using layer::profile::WindowsDirectory;
    {
        ScopedEnv home("HOME", "/home/someone");
        EXPECT_EQ(WindowsDirectory(), root_);
        // A relative path is passed over, in line with the XDG convention that such values are
        // ignored; otherwise the folder would depend on the current directory.
        ScopedEnv relative("XDG_CONFIG_HOME", "relative/config");
        EXPECT_EQ(WindowsDirectory(), "/home/someone/.config");
        ScopedEnv empty("XDG_CONFIG_HOME", "");
        EXPECT_EQ(WindowsDirectory(), "/home/someone/.config");
        ScopedEnv unset("XDG_CONFIG_HOME", nullptr);
        EXPECT_EQ(WindowsDirectory(), "/home/someone/.config");
    }
    // Placed after the first block, whose end restores XDG_CONFIG_HOME to the test folder. Without
    // this guard that value would win and HOME would not be consulted.
    ScopedEnv unsetConfig("XDG_CONFIG_HOME", nullptr);
    {
        ScopedEnv home("HOME", nullptr);
        EXPECT_EQ(WindowsDirectory(), PasswdConfig());
    }
    {
        // An empty HOME counts as unset; using it literally would give "/.config" at the root of
        // the file system.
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
    // The created folder is private to its owner, although the home folder around it is 0755.
    EXPECT_EQ(info.st_mode & 07777, 0700u);

    // None of the three levels exists yet, so the write has to create them all. This guard goes on
    // top of the one that unset the variable.
    ScopedEnv deep("XDG_CONFIG_HOME", Path("a/b/c").c_str());
    ASSERT_TRUE(WritePrivateProfileString("Prefs", "Top", "2", "orvelle.ini"));
    EXPECT_EQ(Get("a/b/c/orvelle.ini"), "[Prefs]\nTop=2\n");
    EXPECT_EQ(GetPrivateProfileInt("Prefs", "Top", 9, "orvelle.ini"), 2u);

    // A name with a path ignores the Windows directory.
    ASSERT_TRUE(WritePrivateProfileString("Prefs", "Top", "3", Path("own.ini").c_str()));
    // Found directly in the test folder, although XDG_CONFIG_HOME points to a/b/c at this moment.
    EXPECT_EQ(Get("own.ini"), "[Prefs]\nTop=3\n");
}

} // namespace
