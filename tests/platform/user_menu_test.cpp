// Menus, accelerators and the modal calls, on a resource table shaped like
// the program's: a popup with a "Planet" submenu, Copy, Info and Quit, and
// character accelerators for them.
#include "headless_fixture.h"
#include "resource_table.h"

#include <layer.h>

namespace {

using layer::AccelEntry;
using layer::MenuEntry;
using layer::Resource;
using layer::ResourceType;

// Drives the layer's menu, icon, accelerator and message box calls against a simulated backend and
// checks what the window procedure received. The constant tables below are installed before a test
// body runs and removed after it. The event tests script input and answers at given milliseconds,
// then let Pump run the message loop up to an absolute time. Their onMessage hook opens the menu
// or box from inside a dispatched message, so the modal loop runs nested within Pump and calls the
// same hook again for timer ticks.
constexpr UINT kQuit = 4002, kCopy = 4003, kInfo = 4004;

// A flat list in which the first number is the nesting depth: an entry belongs to the nearest
// popup above it with a smaller depth. Moon to Jupiter at depth 2 fall under Planet, and &Copy at
// depth 1 returns to Popup. Order therefore decides both parent and position, and the tests
// address items by position.
const MenuEntry kMenu[] = {
    {0, MF_POPUP, 0, "&Popup"},   {1, MF_POPUP, 0, "&Planet"}, {2, 0, 101, "Moon"},
    {2, 0, 102, "Mercury"},       {2, 0, 103, "Mars"},         {2, 0, 104, "Jupiter"},
    {1, 0, kCopy, "&Copy"},       {1, 0, kInfo, "Info\t(I)"},  {1, MF_SEPARATOR, 0, ""},
    {1, 0, kQuit, "Quit\tAlt+Q"},
};

const AccelEntry kAccel[] = {
    {9, 0, kInfo}, {'i', 0, kInfo}, {'I', 0, kInfo}, {'q', FALT, kQuit},
    {3, 0, kCopy}, {'c', 0, kCopy}, {'C', 0, kCopy},
};

const unsigned char kIcon[] = {0, 0, 1, 0, 1, 0, 32, 32};

// The menu and the accelerators share one name and are told apart by type. The last field is a
// byte count for the icon but an entry count for the other two.
const Resource kResources[] = {
    {ResourceType::Icon, nullptr, 101, kIcon, sizeof kIcon},
    {ResourceType::Menu, "MYMENU", 0, kMenu, std::size(kMenu)},
    {ResourceType::Accelerators, "MYMENU", 0, kAccel, std::size(kAccel)},
};
const layer::ResourceTable kTable = {kResources, std::size(kResources)};

class MenuTest : public HeadlessTest {
  protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        layer::InstallResources(&kTable);
    }
    // Undoes SetUp in reverse: the table is taken out while the base fixture is still up.
    void TearDown() override {
        layer::InstallResources(nullptr);
        HeadlessTest::TearDown();
    }

    // Keeps the whole wParam. A menu choice has a zero high word, so it compares equal to the bare
    // id; an accelerator's command would not.
    std::vector<UINT> Commands() const {
        std::vector<UINT> ids;
        for (const Received& r : Only(WM_COMMAND)) {
            ids.push_back(r.wParam);
        }
        return ids;
    }
};

TEST_F(MenuTest, LoadMenuBuildsTheTreeAsLiveObjects) {
    size_t before = layer::LiveObjectCount();
    // The spelling differs from the table's MYMENU on purpose: names are matched without regard to
    // case.
    HMENU menu = LoadMenu(nullptr, "MyMenu");
    ASSERT_TRUE(menu);
    EXPECT_EQ(layer::LiveObjectCount(), before + 3); // the menu, Popup, Planet
    HMENU popup = GetSubMenu(menu, 0);
    ASSERT_TRUE(popup);
    EXPECT_EQ(GetSubMenu(menu, 1), nullptr);
    HMENU planet = GetSubMenu(popup, 0);
    ASSERT_TRUE(planet);
    EXPECT_EQ(GetSubMenu(popup, 1), nullptr); // Copy is no popup
    EXPECT_EQ(GetMenuState(planet, 3, MF_BYPOSITION), 0u);
    // Separators count as positions: Planet 0, Copy 1, Info 2, separator 3.
    EXPECT_EQ(GetMenuState(popup, 3, MF_BYPOSITION), static_cast<UINT>(MF_SEPARATOR));
    EXPECT_EQ(LoadMenu(nullptr, "NOMENU"), nullptr);
    EXPECT_TRUE(DestroyMenu(menu));
    EXPECT_EQ(layer::LiveObjectCount(), before);
    EXPECT_FALSE(DestroyMenu(popup)); // went with its parent
}

TEST_F(MenuTest, CheckMenuItemFindsItemsInsideSubmenus) {
    HMENU popup = GetSubMenu(LoadMenu(nullptr, "MYMENU"), 0);
    HMENU planet = GetSubMenu(popup, 0);
    // The return value is the state before the call, so the first check yields 0 and the repeated
    // one yields MF_CHECKED. Item 103 sits in Planet, yet the search by command starts from its
    // parent.
    EXPECT_EQ(CheckMenuItem(popup, 103, MF_BYCOMMAND | MF_CHECKED), 0u);
    EXPECT_EQ(GetMenuState(planet, 103, MF_BYCOMMAND), static_cast<UINT>(MF_CHECKED));
    EXPECT_EQ(CheckMenuItem(popup, 103, MF_BYCOMMAND | MF_CHECKED), static_cast<DWORD>(MF_CHECKED));
    EXPECT_EQ(CheckMenuItem(popup, 103, MF_BYCOMMAND | MF_UNCHECKED),
              static_cast<DWORD>(MF_CHECKED));
    EXPECT_EQ(GetMenuState(popup, 103, MF_BYCOMMAND), 0u);
    // By position: the third planet is Mars.
    EXPECT_EQ(CheckMenuItem(planet, 2, MF_BYPOSITION | MF_CHECKED), 0u);
    EXPECT_EQ(GetMenuState(popup, 103, MF_BYCOMMAND), static_cast<UINT>(MF_CHECKED));
    // Unknown ids change nothing.
    EXPECT_EQ(CheckMenuItem(popup, 112, MF_BYCOMMAND | MF_CHECKED), static_cast<DWORD>(-1));
    // Planet has positions 0 to 3, so 9 is out of range and fails just like an unknown id.
    EXPECT_EQ(CheckMenuItem(planet, 9, MF_BYPOSITION | MF_CHECKED), static_cast<DWORD>(-1));
    EXPECT_EQ(GetMenuState(popup, 112, MF_BYCOMMAND), static_cast<UINT>(-1));
    // Mars was checked last, by position; its neighbours must have stayed clear through all the
    // calls, the failing ones included.
    for (UINT id = 101; id <= 104; ++id) {
        EXPECT_EQ(GetMenuState(popup, id, MF_BYCOMMAND), id == 103 ? MF_CHECKED : 0u) << id;
    }
}

TEST_F(MenuTest, LoadIconAndCursor) {
    EXPECT_TRUE(LoadIcon(nullptr, MAKEINTRESOURCE(101)));
    // "#101" is the text form of the numeric id, and repeated loads must give the same handle.
    EXPECT_EQ(LoadIcon(nullptr, MAKEINTRESOURCE(101)), LoadIcon(nullptr, "#101"));
    EXPECT_EQ(LoadIcon(nullptr, MAKEINTRESOURCE(102)), nullptr);
    EXPECT_TRUE(LoadCursor(nullptr, IDC_ARROW));
    // The class icon's bytes reach the native window.
    WNDCLASS wc = {};
    wc.lpfnWndProc = DefWindowProc;
    wc.hIcon = LoadIcon(nullptr, MAKEINTRESOURCE(101));
    wc.lpszClassName = "WithIcon";
    ASSERT_TRUE(RegisterClass(&wc));
    HWND w = CreateWindow("WithIcon", "ORVELLE", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr, nullptr,
                          nullptr);
    const headless::NativeWindow* native = backend->Find(w);
    ASSERT_TRUE(native);
    EXPECT_EQ(native->icon, std::vector<unsigned char>(std::begin(kIcon), std::end(kIcon)));
    EXPECT_EQ(native->title, "ORVELLE");
}

// Each key as the backend reports it (virtual key, character typed, Alt),
// through the program's loop: TranslateAccelerator, then TranslateMessage
// and DispatchMessage for what it does not take.
TEST_F(MenuTest, AcceleratorsMatchCharactersExactly) {
    // Character and Alt state must both agree with an entry. Alt+c fails because the 'c' entry
    // lacks FALT, q without Alt because its entry has it, and Alt+Q because only the small letter
    // is listed.
    struct Case {
        const char* key;
        unsigned vk, ch;
        bool alt;
        UINT command; // 0: no match, the character is dispatched
    } cases[] = {
        {"Ctrl+I", 'I', 9, false, kInfo},
        {"Tab", VK_TAB, 9, false, kInfo},
        {"i", 'I', 'i', false, kInfo},
        {"I", 'I', 'I', false, kInfo},
        {"Alt+q", 'Q', 'q', true, kQuit},
        {"Ctrl+C", 'C', 3, false, kCopy},
        {"c", 'C', 'c', false, kCopy},
        {"C", 'C', 'C', false, kCopy},
        {"q without Alt", 'Q', 'q', false, 0},
        {"Alt+c", 'C', 'c', true, 0},
        {"Alt+Q", 'Q', 'Q', true, 0},
        {"Alt+i", 'I', 'i', true, 0},
        {"x", 'X', 'x', false, 0},
    };
    HACCEL accel = LoadAccelerators(nullptr, "MYMENU");
    ASSERT_TRUE(accel);
    HWND w = CreateTestWindow(0, 0, 100, 100);
    ShowWindow(w, SW_SHOW);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // One window and one log serve all cases, so the counts below hold only if the log starts
        // empty.
        received.clear();
        backend->Key(backend->NowMs() + 1, c.vk, c.ch, c.alt);
        Pump(backend->NowMs() + 2, accel, w);
        if (c.command) {
            ASSERT_EQ(Count(WM_COMMAND), 1);
            // The high word 1 marks a command that came from an accelerator: for kInfo the value
            // is 65536 + 4004 = 69540.
            EXPECT_EQ(Only(WM_COMMAND)[0].wParam, static_cast<WPARAM>(MAKELONG(c.command, 1)));
            EXPECT_EQ(Only(WM_COMMAND)[0].lParam, 0);
            EXPECT_EQ(Count(WM_CHAR) + Count(WM_SYSCHAR), 0); // taken, not dispatched
        } else {
            EXPECT_EQ(Count(WM_COMMAND), 0);
            // A refused key still types its character, as WM_SYSCHAR with Alt and WM_CHAR without.
            EXPECT_EQ(Count(WM_CHAR) + Count(WM_SYSCHAR), 1);
        }
    }
    // A key message never matches a character entry: WM_KEYDOWN of 'C' is 67.
    MSG keyDown = {w, WM_KEYDOWN, 'C', 1, 0, {0, 0}};
    EXPECT_EQ(TranslateAccelerator(w, accel, &keyDown), 0);
    // Bit 29 of lParam says Alt is held, as the FALT entry wants, but the message is a key press
    // and its code is 81, not the 113 of 'q'.
    MSG sysKey = {w, WM_SYSKEYDOWN, 'Q', 1 << 29, 0, {0, 0}};
    EXPECT_EQ(TranslateAccelerator(w, accel, &sysKey), 0);
}

// The menu opens at the point asked for; while it is open timers and paint
// go on and input is swallowed; the choice arrives afterwards, posted.
TEST_F(MenuTest, TrackPopupMenuKeepsTimersAndPostsTheChoice) {
    HMENU popup = GetSubMenu(LoadMenu(nullptr, "MYMENU"), 0);
    CheckMenuItem(popup, 103, MF_BYCOMMAND | MF_CHECKED);
    HWND w = CreateTestWindow(0, 0, 100, 100);
    ShowWindow(w, SW_SHOW);
    SetTimer(w, 1, 100, nullptr);
    // Picks Jupiter 450 ms after the menu opens. The right press comes at 50, so the menu closes
    // at 500.
    backend->AnswerMenu(104, 450);
    // Starts at a value the count cannot plausibly reach, so the 0 expected later proves that the
    // handler ran past TrackPopupMenu.
    size_t commandsWhenReturned = 99;
    onMessage = [&](HWND h, UINT m, WPARAM, LPARAM, LRESULT*) {
        if (m == WM_TIMER) {
            InvalidateRect(h, nullptr, FALSE);
        }
        if (m == WM_RBUTTONDOWN) {
            // Blocks here until the menu closes; the ticks meanwhile re-enter this lambda and take
            // the WM_TIMER branch.
            EXPECT_TRUE(TrackPopupMenu(popup, TPM_RIGHTBUTTON, 40, 50, 0, h, nullptr));
            commandsWhenReturned = Count(WM_COMMAND);
        }
        return false;
    };
    backend->Press(50, 20, 20, layer::Button::Right);
    // Hands the key straight to the layer at 200, while the menu is open, to show that the layer
    // itself drops it.
    backend->At(200, [&] { layer::NotifyKey(w, 'C', 'c', false, true); });
    backend->At(
        300, [&] { layer::NotifyMouseButton(w, layer::Button::Left, true, 10, 10, MK_LBUTTON); });
    Pump(1000);
    EXPECT_EQ(commandsWhenReturned, 0u);
    EXPECT_EQ(Commands(), (std::vector<UINT>{104}));
    // Ticks at 100 to 400 came while the menu was open (50 to 500), each
    // painted, and the timer went on at its rate afterwards.
    std::vector<uint64_t> ticks;
    for (const Received& r : Only(WM_TIMER)) {
        ticks.push_back(r.atMs);
    }
    EXPECT_EQ(ticks, (std::vector<uint64_t>{100, 200, 300, 400, 500, 600, 700, 800, 900}));
    EXPECT_EQ(Count(WM_PAINT), 10); // the first show, then one per tick
    EXPECT_EQ(Count(WM_KEYDOWN) + Count(WM_CHAR) + Count(WM_LBUTTONDOWN), 0);

    ASSERT_EQ(backend->Menus().size(), 1u);
    const headless::OpenedMenu& opened = backend->Menus()[0];
    EXPECT_EQ(opened.owner, w);
    EXPECT_EQ(opened.x, 40);
    EXPECT_EQ(opened.y, 50);
    EXPECT_EQ(opened.atMs, 50u);
    // The view starts at the popup passed in, so its children are Planet, Copy, Info, the
    // separator and Quit.
    ASSERT_EQ(opened.menu.children.size(), 5u);
    const layer::MenuView& planet = opened.menu.children[0];
    EXPECT_EQ(planet.text, "&Planet");
    ASSERT_EQ(planet.children.size(), 4u);
    EXPECT_EQ(planet.children[2].text, "Mars");
    EXPECT_EQ(planet.children[2].id, 103u);
    EXPECT_TRUE(planet.children[2].flags & MF_CHECKED);
    EXPECT_FALSE(planet.children[1].flags & MF_CHECKED);
    EXPECT_EQ(opened.menu.children[2].text, "Info\t(I)");
    EXPECT_TRUE(opened.menu.children[3].flags & MF_SEPARATOR);
}

TEST_F(MenuTest, AMenuClosedWithoutChoiceSendsNothing) {
    HMENU popup = GetSubMenu(LoadMenu(nullptr, "MYMENU"), 0);
    HWND w = CreateTestWindow(0, 0, 100, 100);
    backend->AnswerMenu(0, 100);
    // Called outside Pump, so the call has to run its own loop for the 100 ms. Closing without a
    // choice still returns TRUE; the Pump after it would deliver a command had one been posted.
    EXPECT_TRUE(TrackPopupMenu(popup, TPM_RIGHTBUTTON, 0, 0, 0, w, nullptr));
    Pump(500);
    EXPECT_EQ(Count(WM_COMMAND), 0);
}

// The box disables its owner (no input, no frame resize) while timers keep
// their rate and paints go on; afterwards the owner is enabled again.
TEST_F(MenuTest, MessageBoxDisablesItsOwnerAndKeepsTimers) {
    HWND w = CreateTestWindow(100, 100, 200, 200);
    ShowWindow(w, SW_SHOW);
    SetTimer(w, 1, 100, nullptr);
    // The box opens at 50 and is answered 500 ms later, at 550, which places the ticks from 100 to
    // 500 inside it and the press at 600 after it.
    backend->AnswerMessageBox(IDOK, 500);
    int result = 0;
    bool enabledDuring = true;
    std::vector<uint64_t> ticksDuring;
    onMessage = [&](HWND h, UINT m, WPARAM, LPARAM, LRESULT*) {
        if (m == WM_TIMER && backend->BoxOpen()) {
            ticksDuring.push_back(backend->NowMs());
            // Turns false at the first tick that finds the owner disabled and stays so.
            enabledDuring = enabledDuring && IsWindowEnabled(h);
            InvalidateRect(h, nullptr, FALSE);
        }
        if (m == WM_USER) {
            result = MessageBox(h, "text\n", "caption", MB_ICONINFORMATION);
        }
        return false;
    };
    // Posted rather than called directly, so that the box opens from within the window's own
    // message handling.
    backend->At(50, [&] { PostMessage(w, WM_USER, 0, 0); });
    backend->Press(120, 200, 200); // client: swallowed
    backend->Release(130, 200, 200);
    backend->Key(140, 'C', 'c');
    backend->Press(210, 299, 200); // right edge of the frame: no resize
    backend->Move(220, 350, 200);
    backend->Release(230, 350, 200);
    backend->Close(240, w);        // a disabled window cannot be closed
    backend->Press(600, 200, 200); // after the box: delivered
    Pump(1000);
    EXPECT_EQ(result, IDOK);
    EXPECT_FALSE(enabledDuring);
    EXPECT_TRUE(IsWindowEnabled(w));
    EXPECT_EQ(ticksDuring, (std::vector<uint64_t>{100, 200, 300, 400, 500}));
    // One paint for the first show and one for each of the five ticks during the box.
    EXPECT_GE(Count(WM_PAINT), 6);
    EXPECT_EQ(Count(WM_KEYDOWN) + Count(WM_CHAR) + Count(WM_CLOSE), 0);
    EXPECT_EQ(Count(WM_LBUTTONDOWN), 1);
    EXPECT_EQ(Only(WM_LBUTTONDOWN)[0].atMs, 600u);
    RECT r;
    GetWindowRect(w, &r);
    // The window spans 100 to 300; a resize by the drag from 299 to 350 would have moved this
    // edge.
    EXPECT_EQ(r.right, 300);
    ASSERT_EQ(backend->Boxes().size(), 1u);
    EXPECT_EQ(backend->Boxes()[0].text, "text\n");
    EXPECT_EQ(backend->Boxes()[0].caption, "caption");
    EXPECT_EQ(backend->Boxes()[0].type, static_cast<unsigned>(MB_ICONINFORMATION));
    EXPECT_EQ(backend->Boxes()[0].owner, w);
    EXPECT_TRUE(IsWindow(w));
}

TEST_F(MenuTest, QuitEndsAModalLoopAndReachesTheOuterLoop) {
    HWND w = CreateTestWindow(0, 0, 100, 100);
    // Far beyond the 1000 ms pumped, so only the quit at 300 can end the box.
    backend->AnswerMessageBox(IDOK, 100000);
    backend->At(300, [] { PostQuitMessage(5); });
    int result = -1;
    onMessage = [&](HWND h, UINT m, WPARAM, LPARAM, LRESULT*) {
        if (m == WM_USER) {
            result = MessageBox(h, "t", "c", MB_OK);
        }
        return false;
    };
    PostMessage(w, WM_USER, 0, 0);
    EXPECT_FALSE(Pump(1000));
    EXPECT_EQ(quitCode, 5);
    // A box ended by a quit returns 0, which is no button's id; the initial -1 shows that the call
    // did return. The owner must be enabled again on this path too.
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(IsWindowEnabled(w));
}

} // namespace
