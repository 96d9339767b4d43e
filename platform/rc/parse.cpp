// The statements of a resource script that the layer reads: ICON, MENU and
// ACCELERATORS, with the syntax windres accepts for them. Keywords are upper
// case, as windres wants them; resource names are upper-cased.
#include <map>
#include <set>
#include <tuple>

#include "script.h"

namespace rcc {
namespace {

namespace fs = std::filesystem;

// An accelerator flag of the resource format that <windows.h> has no name
// for here, since no program calls for it.
constexpr uint8_t kAccelNoInvert = 0x02; // FNOINVERT

// Parses the preprocessed tokens into Resource records by recursive descent. Run reads statements
// up to the End token; the keyword after each resource's name picks Icon, Menu or Accelerators to
// fill the record, and AddResource refuses duplicates before storing it. Numbers are computed in
// 32 bits by Expression and narrowed by Word. The first syntax error throws CompileError and ends
// the parse, while warnings gather in the caller's vector and let it go on.
std::string Upper(std::string text) {
    for (char& c : text) {
        // Only ASCII letters change, whatever the locale; other bytes pass through as they are.
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}

std::string Describe(const Token& t) {
    switch (t.kind) {
    case TokenKind::Name:
        return t.text;
    case TokenKind::Number:
        return t.text;
    case TokenKind::String:
        return "\"" + t.text + "\"";
    case TokenKind::Punct:
        return "'" + t.text + "'";
    case TokenKind::End:
        break;
    }
    return "the end of the file";
}

std::string TypeWord(layer::ResourceType type) {
    switch (type) {
    case layer::ResourceType::Icon:
        return "ICON";
    case layer::ResourceType::Menu:
        return "MENU";
    case layer::ResourceType::Accelerators:
        break;
    }
    return "ACCELERATORS";
}

// Holds references to the tokens and the input, so both must outlive it, and serves for one Run,
// which moves the resources out. The token list must not be empty and must finish with an End
// token: Peek and Take stop at the last token, and Run's loop ends only on End.
class Parser {
  public:
    Parser(const std::vector<Token>& tokens, const Input& input, Files* files,
           std::vector<std::string>* warnings)
        : tokens_(tokens), input_(input), files_(files), warnings_(warnings) {}

    std::vector<Resource> Run() {
        while (Peek().kind != TokenKind::End) {
            Statement();
        }
        return std::move(resources_);
    }

  private:
    // Looking past the end gives the last token again, so callers can look ahead without checking
    // the length.
    const Token& Peek(size_t ahead = 0) const {
        return tokens_[std::min(next_ + ahead, tokens_.size() - 1)];
    }
    // The reference points into the token list, so it stays valid after later tokens are taken.
    // The last token can be taken repeatedly, as the position never moves beyond it.
    const Token& Take() {
        const Token& t = Peek();
        next_ = std::min(next_ + 1, tokens_.size() - 1);
        return t;
    }
    // The kind is compared too, so a quoted "MENU" is never taken for the keyword.
    static bool IsWord(const Token& t, const char* word) {
        return t.kind == TokenKind::Name && t.text == word;
    }
    static bool IsPunct(const Token& t, char c) {
        return t.kind == TokenKind::Punct && t.text[0] == c;
    }
    [[noreturn]] static void Fail(const Token& at, const std::string& expected) {
        throw CompileError(at.where, "expected " + expected + ", found " + Describe(at));
    }
    void ExpectPunct(char c, const std::string& what) {
        if (!IsPunct(Peek(), c)) {
            Fail(Peek(), what);
        }
        Take();
    }
    std::string QuotedText(const std::string& what) {
        if (Peek().kind != TokenKind::String) {
            Fail(Peek(), what);
        }
        return Take().text;
    }

    uint32_t Expression(const std::string& what);
    uint32_t Sum(const std::string& what);
    uint32_t Unary(const std::string& what);
    uint16_t Word(const std::string& what);
    void Nest(const Token& at, int by);
    void SkipExpression();
    void SkipOperand();

    void Statement();
    void ResourceName(Resource* r);
    void SkipOptions(bool language);
    void Icon(Resource* r);
    bool Block(bool open, const std::string& what, const Location& start);
    void Menu(Resource* r, int depth);
    void MenuItem(Resource* r, int depth, const Token& keyword);
    unsigned ItemOptions();
    void Accelerators(Resource* r);
    void Accelerator(Resource* r);
    void AddResource(Resource r);

    const std::vector<Token>& tokens_;
    const Input& input_;
    Files* files_;
    std::vector<std::string>* warnings_;
    size_t next_ = 0;
    int nesting_ = 0; // of the expression being read: '(', '-' and '~' open
    std::vector<Resource> resources_;
    // Type, name and number of each resource, to the index of the first.
    std::map<std::tuple<layer::ResourceType, std::string, uint16_t>, size_t> defined_;
};

// One level deeper (by = 1) or back (by = -1) in an expression.
void Parser::Nest(const Token& at, int by) {
    // Counted before the recursion it guards, which bounds the stack a deeply nested script can
    // use. A throw leaves the count raised, but it also ends the parse.
    nesting_ += by;
    if (nesting_ > Limits::kExpressionDepth) {
        throw CompileError(at.where, "expected at most " +
                                         std::to_string(Limits::kExpressionDepth) +
                                         " nested parentheses and signs in an expression");
    }
}

// Numbers combine as in C, with | & + - ~ and parentheses, in 32 bits.
uint32_t Parser::Expression(const std::string& what) {
    // Sums are read first and so bind tighter than | and &: 1 | 1 + 1 is 1 | 2, which gives 3.
    uint32_t value = Sum(what);
    while (IsPunct(Peek(), '|') || IsPunct(Peek(), '&')) {
        char op = Take().text[0];
        uint32_t right = Sum(what);
        value = op == '|' ? value | right : value & right;
    }
    return value;
}

// Works left to right and wraps modulo 2^32, so a negative step on the way does no harm: 3 - 4 + 5
// passes through 0xFFFFFFFF and ends at 4.
uint32_t Parser::Sum(const std::string& what) {
    uint32_t value = Unary(what);
    while (IsPunct(Peek(), '+') || IsPunct(Peek(), '-')) {
        char op = Take().text[0];
        uint32_t right = Unary(what);
        value = op == '+' ? value + right : value - right;
    }
    return value;
}

// A sign applies to the next operand alone: -1 + 3 is (-1) + 3, which is 2. A parenthesis starts
// again at Expression.
uint32_t Parser::Unary(const std::string& what) {
    const Token& t = Take();
    if (t.kind == TokenKind::Number) {
        return t.value;
    }
    if (IsPunct(t, '-') || IsPunct(t, '~') || IsPunct(t, '(')) {
        Nest(t, 1);
        uint32_t value;
        if (IsPunct(t, '-')) {
            value = 0u - Unary(what);
        } else if (IsPunct(t, '~')) {
            value = ~Unary(what);
        } else {
            value = Expression(what);
            ExpectPunct(')', "')' to close the '('");
        }
        Nest(t, -1);
        return value;
    }
    // The preprocessor has already replaced the words #defined as numbers, so a name still here
    // has no value.
    if (t.kind == TokenKind::Name) {
        throw CompileError(t.where,
                           "expected " + what + ", found " + t.text + ", which is not #defined");
    }
    Fail(t, what);
}

// The range is checked on the final value only. -1 arrives as 0xFFFFFFFF and is refused; the
// signed cast makes the message say -1 rather than 4294967295.
uint16_t Parser::Word(const std::string& what) {
    const Token& start = Peek();
    uint32_t value = Expression(what);
    if (value > 0xFFFF) {
        throw CompileError(start.where, "expected " + what + " from 0 to 65535, found " +
                                            std::to_string(static_cast<int32_t>(value)));
    }
    return static_cast<uint16_t>(value);
}

// LANGUAGE and the like are read and dropped; their names come from the
// system's headers, which only windres reads, so they need not be known.
void Parser::SkipExpression() {
    // Operators need no ranking here because no value is computed; only the extent of the
    // expression matters.
    SkipOperand();
    while (IsPunct(Peek(), '|') || IsPunct(Peek(), '&') || IsPunct(Peek(), '+') ||
           IsPunct(Peek(), '-')) {
        Take();
        SkipOperand();
    }
}

// Mirrors Unary, with the same nesting limit, but accepts names that have no value.
void Parser::SkipOperand() {
    const Token& t = Take();
    if (IsPunct(t, '-') || IsPunct(t, '~')) {
        Nest(t, 1);
        SkipOperand();
        Nest(t, -1);
    } else if (IsPunct(t, '(')) {
        Nest(t, 1);
        SkipExpression();
        ExpectPunct(')', "')' to close the '('");
        Nest(t, -1);
    } else if (t.kind != TokenKind::Number && t.kind != TokenKind::Name) {
        Fail(t, "a number or a name");
    }
}

void Parser::Statement() {
    // Tested before a name is read, so an unquoted LANGUAGE cannot name a resource.
    if (IsWord(Peek(), "LANGUAGE")) {
        SkipOptions(true);
        return;
    }
    Resource r;
    // Taken before the name is consumed, so a duplicate is reported at the line where the
    // statement starts.
    r.where = Peek().where;
    ResourceName(&r);
    const Token& type = Take();
    if (IsWord(type, "ICON")) {
        Icon(&r);
    } else if (IsWord(type, "MENU")) {
        Menu(&r, 0);
    } else if (IsWord(type, "ACCELERATORS")) {
        Accelerators(&r);
    } else {
        Fail(type, "ICON, MENU or ACCELERATORS after the resource name");
    }
    AddResource(std::move(r));
}

// A name (a word or a quoted string) or a number; a word #defined as a
// number has become that number already.
void Parser::ResourceName(Resource* r) {
    const Token& t = Peek();
    // Upper-casing makes app, APP and "app" the same name. An empty string is not accepted and
    // fails below.
    if (t.kind == TokenKind::Name || (t.kind == TokenKind::String && !t.text.empty())) {
        r->name = Upper(Take().text);
        return;
    }
    if (t.kind != TokenKind::Number && !IsPunct(t, '(') && !IsPunct(t, '-') && !IsPunct(t, '~')) {
        Fail(t, "a resource name or number");
    }
    r->id = Word("a resource number");
    // Zero is refused, so a resource has either a name or a nonzero number; AddResource relies on
    // the empty name to know which to print.
    if (r->id == 0) {
        throw CompileError(t.where, "expected a resource number from 1 to 65535, found 0");
    }
}

void Parser::AddResource(Resource r) {
    // Records the index this resource will get if it is new; an index stays valid when the vector
    // grows, where a pointer would not. The type is part of the key, so an ICON and a MENU may
    // both be number 1.
    auto [first, added] = defined_.try_emplace({r.type, r.name, r.id}, resources_.size());
    if (!added) {
        const Resource& other = resources_[first->second];
        std::string name = r.name.empty() ? std::to_string(r.id) : r.name;
        throw CompileError(r.where, "duplicate " + TypeWord(r.type) + " " + name +
                                        " (first defined at " + other.where.File() + ":" +
                                        std::to_string(other.where.line) + ")");
    }
    resources_.push_back(std::move(r));
}

// Memory flags, which Win32 ignores, and the optional statements between a
// MENU or ACCELERATORS keyword and its block. `language` reads one
// top-level LANGUAGE statement instead.
void Parser::SkipOptions(bool language) {
    static const std::set<std::string> memoryFlags = {
        "DISCARDABLE", "LOADONCALL", "MOVEABLE", "PURE", "PRELOAD", "FIXED", "IMPURE"};
    // Options may repeat and come in any order. The first token that is none of them is left
    // unread for the caller.
    while (true) {
        const Token& t = Peek();
        if (t.kind == TokenKind::Name && memoryFlags.count(t.text) && !language) {
            Take();
        } else if (IsWord(t, "LANGUAGE")) {
            Take();
            SkipExpression();
            ExpectPunct(',', "',' between the language and the sublanguage");
            SkipExpression();
            // Statement calls with LANGUAGE as the next token, so one pass reads the statement;
            // going on would swallow a second one or whatever follows.
            if (language) {
                return;
            }
        } else if (IsWord(t, "CHARACTERISTICS") || IsWord(t, "VERSION")) {
            Take();
            SkipExpression();
        } else {
            return;
        }
    }
}

// An .ico file: a 6-byte header (0, type 1, image count) and a 16-byte
// directory entry per image. The images themselves are the loader's concern.
bool LooksLikeIcon(const std::vector<uint8_t>& b) {
    if (b.size() < 6 || b[0] != 0 || b[1] != 0 || b[2] != 1 || b[3] != 0) {
        return false;
    }
    // The count is little-endian. Two images need at least 6 + 32 = 38 bytes; a count of 0 is
    // refused.
    size_t count = b[4] | (b[5] << 8);
    return count > 0 && b.size() >= 6 + 16 * count;
}

// The file is looked for beside the file naming it, beside the script,
// then in the include folders.
void Parser::Icon(Resource* r) {
    r->type = layer::ResourceType::Icon;
    SkipOptions(false);
    // Kept from before the name is consumed, so each error below points at the file name in the
    // script.
    const Token& file = Peek();
    std::string name = QuotedText("the icon's file name in quotes");
    // The token's own file comes first because an included script may name icons that lie beside
    // it. An absolute name replaces the folder it is joined to.
    std::vector<fs::path> candidates = {fs::path(file.where.File()).parent_path() / name,
                                        input_.script.parent_path() / name};
    for (const fs::path& dir : input_.includeDirs) {
        candidates.push_back(dir / name);
    }
    std::string bytes;
    int found = files_->ReadFirst(candidates, file.where, "icon file", &bytes);
    // ReadFirst throws by itself for a file that exists but cannot be read; a negative result
    // means there was none, and the message shows the first place tried.
    if (found < 0) {
        throw CompileError(file.where, "cannot read icon file \"" + candidates[0].string() + "\"");
    }
    r->bytes.assign(bytes.begin(), bytes.end());
    if (!LooksLikeIcon(r->bytes)) {
        throw CompileError(file.where, "expected an icon (.ico) file, found \"" +
                                           candidates[found].string() + "\", which is none");
    }
}

// BEGIN or { when `open`, else END or }; false when the word is not there.
bool Parser::Block(bool open, const std::string& what, const Location& start) {
    // When closing, false leaves the token unread for the caller to take as an item. When opening,
    // a wrong token throws, so false is never returned. Words and braces may be mixed: BEGIN can
    // be closed by }.
    const Token& t = Peek();
    if (open ? IsWord(t, "BEGIN") || IsPunct(t, '{') : IsWord(t, "END") || IsPunct(t, '}')) {
        Take();
        return true;
    }
    if (open) {
        Fail(t, "BEGIN or { to start " + what);
    }
    // Caught here so that the message can name the line where the block began.
    if (t.kind == TokenKind::End) {
        Fail(t, "END or } to close " + what + " begun at line " + std::to_string(start.line));
    }
    return false;
}

// The items in pre-order: a POPUP is followed by its own items, one deeper.
void Parser::Menu(Resource* r, int depth) {
    r->type = layer::ResourceType::Menu;
    // Only the MENU keyword can be followed by these options; a popup goes straight to its block.
    if (depth == 0) {
        SkipOptions(false);
    }
    Location start = Peek().where;
    Block(true, depth == 0 ? "the menu" : "the popup's items", start);
    while (!Block(false, depth == 0 ? "the menu" : "the popup", start)) {
        const Token& keyword = Take();
        if (!IsWord(keyword, "MENUITEM") && !IsWord(keyword, "POPUP")) {
            Fail(keyword, "MENUITEM, POPUP, END or }");
        }
        MenuItem(r, depth, keyword);
    }
}

void Parser::MenuItem(Resource* r, int depth, const Token& keyword) {
    // Qualified because MenuItem alone names the member function inside this class.
    rcc::MenuItem item;
    item.depth = depth;
    if (IsWord(keyword, "MENUITEM") && IsWord(Peek(), "SEPARATOR")) {
        Take();
        item.flags = MF_SEPARATOR;
        r->menu.push_back(item);
        return;
    }
    item.text = QuotedText(IsWord(keyword, "POPUP") ? "the popup's text in quotes"
                                                    : "the item's text in quotes, or SEPARATOR");
    if (IsWord(keyword, "POPUP")) {
        // The popup is stored before its items are read, which gives the pre-order: a popup at
        // depth 0, its items at depth 1, then the next item at depth 0 shows that the popup has
        // ended.
        item.flags = MF_POPUP | ItemOptions();
        r->menu.push_back(item);
        // Checked before recursing, so the limit bounds the stack as well as the menu. With a
        // limit of 3, popups at depths 0 to 2 would pass and one at depth 3 would fail.
        if (depth + 1 > Limits::kMenuDepth) {
            throw CompileError(keyword.where, "expected at most " +
                                                  std::to_string(Limits::kMenuDepth) +
                                                  " nested popups");
        }
        Menu(r, depth + 1);
        return;
    }
    ExpectPunct(',', "',' after the item's text");
    item.id = Word("the item's command id");
    item.flags = ItemOptions();
    r->menu.push_back(item);
}

// CHECKED, GRAYED, INACTIVE: separated by commas or blanks.
unsigned Parser::ItemOptions() {
    unsigned flags = 0;
    while (true) {
        // Looks past a comma without taking it; the comma is consumed only once an option is known
        // to follow.
        bool comma = IsPunct(Peek(), ',');
        const Token& t = Peek(comma ? 1 : 0);
        unsigned flag = IsWord(t, "CHECKED")    ? MF_CHECKED
                        : IsWord(t, "GRAYED")   ? MF_GRAYED
                        : IsWord(t, "INACTIVE") ? MF_DISABLED
                                                : 0;
        if (flag == 0 && comma) {
            Fail(t, "CHECKED, GRAYED or INACTIVE after ','");
        }
        // Without a comma, an unknown token just ends the options and stays unread, usually as the
        // next item or the end of the block.
        if (flag == 0) {
            return flags;
        }
        if (comma) {
            Take();
        }
        Take();
        flags |= flag;
    }
}

void Parser::Accelerators(Resource* r) {
    r->type = layer::ResourceType::Accelerators;
    SkipOptions(false);
    Location start = Peek().where;
    Block(true, "the accelerators", start);
    // A block without entries is accepted and leaves the table empty.
    while (!Block(false, "the accelerators", start)) {
        Accelerator(r);
    }
}

// Zero means the token is no flag. ASCII has no bit of its own and gives zero too, so callers test
// for it separately.
uint8_t AccelFlag(const Token& t) {
    if (t.kind != TokenKind::Name) {
        return 0;
    }
    if (t.text == "VIRTKEY") {
        return FVIRTKEY;
    }
    if (t.text == "NOINVERT") {
        return kAccelNoInvert;
    }
    if (t.text == "SHIFT") {
        return FSHIFT;
    }
    if (t.text == "CONTROL") {
        return FCONTROL;
    }
    if (t.text == "ALT") {
        return FALT;
    }
    return 0;
}

// "c" is the character c, "^C" the control character Ctrl+C makes (3), a
// number the character or, with VIRTKEY, the virtual key of that code.
void Parser::Accelerator(Resource* r) {
    const Token& event = Peek();
    layer::AccelEntry entry{};
    bool caret = false;
    if (event.kind == TokenKind::String) {
        const std::string& s = Take().text;
        // Stays '\0' for any other length, which fails the letter test below. Upper makes "^z" and
        // "^Z" alike: 'Z' - '@' is 90 - 64 = 26.
        char letter = s.size() == 2 ? Upper(s.substr(1))[0] : '\0';
        caret = s.size() == 2 && s[0] == '^' && letter >= 'A' && letter <= 'Z';
        // A lone "^" has length 1 and means the character itself.
        if (s.size() != 1 && !caret) {
            Fail(event, "one character in quotes, or ^ and a letter, for the key");
        }
        // The cast keeps a character above 127 from turning negative where char is signed.
        entry.key = caret ? letter - '@' : static_cast<uint8_t>(s[0]);
    } else {
        entry.key = Word("the key: a character in quotes, or a number");
    }
    ExpectPunct(',', "',' after the key");
    entry.command = Word("the accelerator's command id");
    // Without this test, an option lacking its comma would be taken for the next accelerator's key
    // and give a misleading message.
    if (AccelFlag(Peek()) != 0 || IsWord(Peek(), "ASCII")) {
        Fail(Peek(), "',' before the accelerator's options");
    }
    bool ascii = false;
    bool more = IsPunct(Peek(), ',');
    // Only the first option must have a comma before it; later ones may follow a comma or a blank,
    // as in , VIRTKEY SHIFT, ALT. A trailing comma fails, because the token after it must be an
    // option.
    while (more) {
        if (IsPunct(Peek(), ',')) {
            Take();
        }
        const Token& t = Take();
        // Remembered only to detect the clash with VIRTKEY; it sets no flag, since a key without
        // VIRTKEY is a character already.
        ascii = ascii || IsWord(t, "ASCII");
        if (AccelFlag(t) == 0 && !IsWord(t, "ASCII")) {
            Fail(t, "ASCII, VIRTKEY, ALT, SHIFT, CONTROL or NOINVERT");
        }
        entry.flags |= AccelFlag(t);
        more = IsPunct(Peek(), ',') || AccelFlag(Peek()) != 0 || IsWord(Peek(), "ASCII");
    }
    bool virtkey = (entry.flags & FVIRTKEY) != 0;
    if (ascii && virtkey) {
        throw CompileError(event.where, "expected ASCII or VIRTKEY, not both");
    }
    // A caret has already turned the key into a control code such as 3, which is not meant as a
    // virtual key.
    if (caret && virtkey) {
        throw CompileError(event.where, "expected no VIRTKEY with a ^ control character");
    }
    // Only a warning: the entry is still stored, with these flags set. ALT is left out of the test
    // because it also applies to character keys.
    if (!virtkey && (entry.flags & (FSHIFT | FCONTROL))) {
        warnings_->push_back(event.where.File() + ":" + std::to_string(event.where.line) +
                             ": warning: SHIFT and CONTROL apply to VIRTKEY accelerators only");
    }
    r->accelerators.push_back(entry);
}

} // namespace

std::vector<Resource> Parse(const std::vector<Token>& tokens, const Input& input, Files* files,
                            std::vector<std::string>* warnings) {
    // The parser lives only for this call, and the resources returned own their data, with no
    // reference to it.
    return Parser(tokens, input, files, warnings).Run();
}

} // namespace rcc
