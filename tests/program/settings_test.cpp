// The settings file: what Quit writes, what the next start makes of it.
#include "program.h"

#include "other_user.h"
#include "settings.h"

#include <sys/stat.h>

namespace program {
namespace {

using headless::Headless;

// What a start shows: the window's outer rectangle and the checked item.
struct Start {
    headless::NativeRect rect;
    std::vector<std::string> checked;
};

class SettingsTest : public ProgramTest {
  protected:
    // Starts the program, looks at the window, opens the menu in the
    // window's middle to see the checked item, and quits.
    Start StartAndQuit() {
        Headless h;
        Start start;
        h.At(50, [&] {
            start.rect = h.WindowRect(h.TopWindow());
            int x = start.rect.x + start.rect.width / 2, y = start.rect.y + start.rect.height / 2;
            h.PointerDown(x, y, headless::Button::Right);
            h.PointerUp(x, y, headless::Button::Right);
        });
        QuitAt(h, 100);
        EXPECT_EQ(0, Run(h));
        if (!h.Menus().empty()) {
            start.checked = CheckedPlanets(h.Menus().back().menu);
        }
        return start;
    }
};

// A first run creates the file with the five keys in the order written.
TEST_F(SettingsTest, QuitWritesTheFiveKeys) {
    ASSERT_FALSE(SettingsExist());
    StartAndQuit();
    EXPECT_EQ((std::vector<std::string>{"[Prefs]", "ColorID=1", "Top=0", "Left=0", "SizeY=400",
                                        "SizeX=400"}),
              SettingsLines());
}

// After a drag, a resize and a scheme, the file holds the window as it was
// at the end, and the next start restores it.
TEST_F(SettingsTest, NextStartRestoresPlaceSizeAndScheme) {
    {
        Headless h;
        h.Press(100, 200, 200);
        h.Move(110, 260, 230);
        h.Release(120, 260, 230);
        h.At(130,
             [&] { SetWindowPos(h.TopWindow(), NULL, 0, 0, 300, 500, SWP_NOMOVE | SWP_NOZORDER); });
        h.AnswerMenu(IDM_SATURN);
        h.Press(140, 100, 100, headless::Button::Right);
        h.Release(145, 100, 100, headless::Button::Right);
        QuitAt(h, 200);
        ASSERT_EQ(0, Run(h));
    }
    EXPECT_EQ((std::vector<std::string>{"[Prefs]", "ColorID=8", "Top=30", "Left=60", "SizeY=500",
                                        "SizeX=300"}),
              SettingsLines());
    Start start = StartAndQuit();
    EXPECT_EQ(60, start.rect.x);
    EXPECT_EQ(30, start.rect.y);
    EXPECT_EQ(300, start.rect.width);
    EXPECT_EQ(500, start.rect.height);
    EXPECT_EQ(std::vector<std::string>{"Saturn"}, start.checked);
}

// Only the nine menu schemes come back; any other "ColorID" is "Mercury".
TEST_F(SettingsTest, ColorIdPicksTheScheme) {
    const struct {
        const char* value;
        const char* planet;
    } cases[] = {{"0", "Moon"},    {"1", "Mercury"},  {"2", "Mars"},      {"8", "Saturn"},
                 {"9", "Mercury"}, {"13", "Mercury"}, {"100", "Mercury"}, {"-1", "Mercury"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        Restart();
        WriteSettings(std::string("[Prefs]\nColorID=") + c.value + "\n");
        Start start = StartAndQuit();
        EXPECT_EQ(std::vector<std::string>{c.planet}, start.checked);
        // A file with only "ColorID" gives the default window.
        EXPECT_EQ(0, start.rect.x);
        EXPECT_EQ(0, start.rect.y);
        EXPECT_EQ(400, start.rect.width);
        EXPECT_EQ(400, start.rect.height);
    }
}

// Positions may be negative (a window dragged partly off the screen comes
// back there); 32767 stands for a missing key.
TEST_F(SettingsTest, PlaceAndSizeAsStored) {
    const struct {
        const char* text;
        int x, y, width, height;
    } cases[] = {
        {"Top=-20\nLeft=-35\nSizeX=300\nSizeY=250\n", -35, -20, 300, 250},
        {"Top=32767\nLeft=32767\nSizeX=32767\nSizeY=32767\n", 0, 0, 400, 400},
        {"Top=5\nLeft=32767\nSizeX=32767\nSizeY=120\n", 0, 5, 400, 120},
        // The smallest size the window takes is used as it is.
        {"SizeX=38\nSizeY=38\n", 0, 0, 38, 38},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Restart();
        WriteSettings(std::string("[Prefs]\n") + c.text);
        Headless h;
        headless::NativeRect rect;
        h.At(50, [&] { rect = h.WindowRect(h.TopWindow()); });
        h.At(60, [&] { SendMessage(h.TopWindow(), WM_COMMAND, IDM_QUIT, 0); });
        EXPECT_EQ(0, Run(h));
        EXPECT_EQ(c.x, rect.x);
        EXPECT_EQ(c.y, rect.y);
        EXPECT_EQ(c.width, rect.width);
        EXPECT_EQ(c.height, rect.height);
    }
}

// A stored size too small for a usable window opens at the smallest one,
// a 32 x 32 star inside the frame, which is what is saved again; the other
// side keeps its stored size.
TEST_F(SettingsTest, SizesTooSmallOpenAtTheMinimumWithTheStar) {
    const struct {
        const char* text;
        int width, height;
    } cases[] = {
        {"SizeX=0\nSizeY=0\n", 38, 38},    {"SizeX=1\nSizeY=1\n", 38, 38},
        {"SizeX=-1\nSizeY=-1\n", 38, 38},  {"SizeX=-32768\nSizeY=-32768\n", 38, 38},
        {"SizeX=6\nSizeY=300\n", 38, 300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Restart();
        WriteSettings(std::string("[Prefs]\n") + c.text);
        Headless h;
        headless::NativeRect rect;
        Image client;
        h.At(250, [&] {
            rect = h.WindowRect(h.TopWindow());
            client = ClientOnScreen(h, h.TopWindow());
        });
        QuitAt(h, 300);
        ASSERT_EQ(0, Run(h));
        EXPECT_EQ(c.width, rect.width);
        EXPECT_EQ(c.height, rect.height);
        EXPECT_NE(-1, StepShown(client, IDM_MERCURY));
        EXPECT_EQ((std::vector<std::string>{"[Prefs]", "SizeX=" + std::to_string(c.width),
                                            "SizeY=" + std::to_string(c.height), "ColorID=1",
                                            "Top=0", "Left=0"}),
                  SettingsLines());
    }
}

// The rest of an existing file is kept as it was.
TEST_F(SettingsTest, OtherContentSurvivesTheWrite) {
    WriteSettings("; my notes\n[Other]\nKey=value\n[Prefs]\nColorID=2\nExtra=7\n");
    StartAndQuit();
    EXPECT_EQ(
        (std::vector<std::string>{"; my notes", "[Other]", "Key=value", "[Prefs]", "ColorID=2",
                                  "Extra=7", "Top=0", "Left=0", "SizeY=400", "SizeX=400"}),
        SettingsLines());
}

// As a user who is not root. A settings file the user made read-only is
// kept as it is after a drag and a scheme change, and the save says once,
// on stderr, that it could not be made; the program still ends as usual.
TEST_F(SettingsTest, ReadOnlyFileIsKeptAndTheFailureSaid) {
    const std::string before = "[Prefs]\nColorID=3\nTop=10\nLeft=20\nSizeY=300\nSizeX=350\n";
    WriteSettings(before);
    chmod(SettingsPath().c_str(), 0444);
    GiveToTestUser(folder_);
    struct stat old {};
    ASSERT_EQ(stat(SettingsPath().c_str(), &old), 0);
    std::string said;
    EXPECT_EQ(InChild(
                  [&] {
                      Headless h;
                      h.Press(100, 200, 200);
                      h.Move(110, 260, 230);
                      h.Release(120, 260, 230);
                      h.AnswerMenu(IDM_SATURN);
                      h.Press(140, 100, 100, headless::Button::Right);
                      h.Release(145, 100, 100, headless::Button::Right);
                      QuitAt(h, 200);
                      EXPECT_EQ(0, Run(h));
                  },
                  &said),
              0);
    EXPECT_EQ(said, std::string(program_invocation_short_name) + ": cannot save settings to " +
                        SettingsPath() + ": Permission denied\n");
    struct stat now {};
    ASSERT_EQ(stat(SettingsPath().c_str(), &now), 0);
    EXPECT_EQ(now.st_ino, old.st_ino);
    EXPECT_EQ(now.st_mode & 07777, 0444u);
    chmod(SettingsPath().c_str(), 0644);
    std::ifstream in(SettingsPath(), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), before);
}

// A settings file the user may not read gives the default window and
// scheme, and nothing is said at start.
TEST_F(SettingsTest, UnreadableFileStartsWithTheDefaults) {
    WriteSettings("[Prefs]\nColorID=8\nTop=10\nLeft=20\nSizeY=300\nSizeX=350\n");
    chmod(SettingsPath().c_str(), 0);
    GiveToTestUser(folder_);
    std::string said;
    EXPECT_EQ(InChild(
                  [&] {
                      Start start = StartAndQuit();
                      EXPECT_EQ(0, start.rect.x);
                      EXPECT_EQ(0, start.rect.y);
                      EXPECT_EQ(400, start.rect.width);
                      EXPECT_EQ(400, start.rect.height);
                      EXPECT_EQ(std::vector<std::string>{"Mercury"}, start.checked);
                  },
                  &said),
              0);
    // What is said comes from the save at the end, which cannot keep the
    // file's other content without reading it.
    EXPECT_EQ(said, std::string(program_invocation_short_name) + ": cannot save settings to " +
                        SettingsPath() + ": Permission denied\n");
}

TEST(FormatIntTest, WritesDecimalIntoOneBuffer) {
    EXPECT_STREQ("-32768", FormatInt(-32768));
    EXPECT_STREQ("32767", FormatInt(32767));
    EXPECT_STREQ("0", FormatInt(0));
    const char* first = FormatInt(-1);
    EXPECT_EQ(first, FormatInt(12));
    EXPECT_STREQ("12", first);
}

} // namespace
} // namespace program
