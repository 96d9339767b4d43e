// The session ends (a signal, the display gone) instead of Quit: the
// settings are saved all the same, and the program ends with the session's
// exit code.
#include "program.h"

namespace program {
namespace {

using headless::Headless;

class SessionTest : public ProgramTest {};

// After a drag and a scheme change, whatever the program is doing when the
// session ends, the file holds the new place and scheme.
TEST_F(SessionTest, ASessionEndSavesTheSettings) {
    const struct {
        const char* name;
        layer::SessionEnd reason;
        bool infoOpen; // the information box is open when the session ends
        int exitCode;
    } cases[] = {
        {"asked to end", layer::SessionEnd::Requested, false, 0},
        {"display lost", layer::SessionEnd::DisplayLost, false, 1},
        {"asked to end, box open", layer::SessionEnd::Requested, true, 0},
        {"display lost, box open", layer::SessionEnd::DisplayLost, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        Headless h;
        h.Press(100, 200, 200);
        h.Move(110, 260, 230);
        h.Release(120, 260, 230);
        h.AnswerMenu(IDM_VENUS);
        h.Press(140, 100, 100, headless::Button::Right);
        h.Release(145, 100, 100, headless::Button::Right);
        if (c.infoOpen) {
            h.AnswerMessageBox(IDOK, 60 * 1000); // still open at the end
            h.Key(200, 'I', 'i');
        }
        h.EndSession(300, c.reason);
        EXPECT_EQ(c.exitCode, Run(h));
        EXPECT_EQ(300u, h.NowMs());
        EXPECT_EQ(c.infoOpen ? 1u : 0u, h.Boxes().size());
        EXPECT_TRUE(h.Windows().empty());
        EXPECT_EQ((std::vector<std::string>{"[Prefs]", "ColorID=4", "Top=30", "Left=60",
                                            "SizeY=400", "SizeX=400"}),
                  SettingsLines());
    }
}

} // namespace
} // namespace program
