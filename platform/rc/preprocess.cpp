// The C preprocessor's part that resource scripts use: #include of headers
// of #define lines, object-like macros, #ifdef/#ifndef/#else/#endif, and
// comments. <...> includes name the system's headers, which only windres
// reads; they are skipped. RC_INVOKED is defined, as windres defines it.
// Limits (script.h) bound the #include nesting and count and what macros
// may expand to.
#include <map>

#include "script.h"

namespace rcc {
namespace {

namespace fs = std::filesystem;

// Plain range tests rather than the library's isalpha, so the answer does not depend on the locale
// and bytes above 0x7F are not name characters.
bool IsNameStart(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool IsNameChar(char c) {
    return IsNameStart(c) || (c >= '0' && c <= '9');
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Anything that is not a hex digit gives 99, above every base used here, so one comparison with
// the base rejects both a letter such as 'g' and a digit too large for the base, such as '8' in
// octal.
int DigitValue(char c) {
    if (IsDigit(c)) {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return 99;
}

// A newline is put into words because the raw character would break the message in two.
std::string Describe(char c) {
    if (c == '\n') {
        return "the end of the line";
    }
    if (c == '\0') {
        return "a NUL character";
    }
    return std::string("'") + c + "'";
}

// One file's characters, as tokens and raw lines.
class Lexer {
  public:
    Lexer(std::string text, std::string file)
        : text_(std::move(text)), file_(std::make_shared<const std::string>(std::move(file))) {}

    Location Here() const { return {file_, line_}; }
    bool AtEnd() const { return pos_ >= text_.size(); }
    // Past the end this gives '\0', so looking ahead needs no bounds check. A NUL byte in the text
    // looks the same, which is why loops that must tell the two apart also ask AtEnd.
    char Peek(size_t ahead = 0) const {
        return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0';
    }
    // Every step over a character goes through here, because line_ is counted from the newlines
    // passed. Moving pos_ directly would make later messages name the wrong line.
    void Advance() {
        if (Peek() == '\n') {
            ++line_;
        }
        ++pos_;
    }

    // Steps over blanks, comments and line continuations, stopping at a
    // newline (a block comment counts as one blank, whatever it spans).
    void SkipBlanks() {
        while (!AtEnd()) {
            char c = Peek();
            if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
                Advance();
            } else if (c == '\\' && (Peek(1) == '\n' || (Peek(1) == '\r' && Peek(2) == '\n'))) {
                Advance();
                // The test above has already seen the newline, so this steps over at most a '\r'
                // before it. The newline is then consumed here, so callers see one joined line
                // while line_ still counts two.
                while (Peek() != '\n') {
                    Advance();
                }
                Advance();
            } else if (c == '/' && Peek(1) == '/') {
                while (!AtEnd() && Peek() != '\n') {
                    Advance();
                }
            } else if (c == '/' && Peek(1) == '*') {
                SkipBlockComment();
            } else {
                return;
            }
        }
    }

    // Up to the newline, stepping over comments: the rest of a directive, or
    // a line in a block that a conditional leaves out.
    void SkipLine() {
        while (!AtEnd() && Peek() != '\n') {
            if (Peek() == '/' && (Peek(1) == '*' || Peek(1) == '/')) {
                // A comment is known to start here, so SkipBlanks is sure to move forward. It also
                // takes a block comment whole, so newlines inside it do not end the line.
                SkipBlanks();
            } else {
                Advance();
            }
        }
    }

    // Expects the caller to have stepped over blanks and to have checked for the end: a blank, a
    // newline or the end of the text is an error here, not an empty token.
    Token Next();
    std::string IncludeName(bool* system);

  private:
    void SkipBlockComment();
    Token LexNumber();
    Token LexString();
    char LexEscape();

    std::string text_;
    // Shared with the Locations that Here gives out, so the name is stored once and not copied for
    // every token.
    std::shared_ptr<const std::string> file_;
    size_t pos_ = 0;
    int line_ = 1;
};

void Lexer::SkipBlockComment() {
    Location start = Here();
    Advance();
    Advance();
    while (!(Peek() == '*' && Peek(1) == '/')) {
        if (AtEnd()) {
            throw CompileError(start, "expected */ to close this comment");
        }
        Advance();
    }
    Advance();
    Advance();
}

Token Lexer::Next() {
    Token token;
    token.where = Here();
    char c = Peek();
    // Tested before names, or the L would come out as a Name of its own, followed by a separate
    // string.
    if (c == 'L' && Peek(1) == '"') {
        Advance(); // a wide string; the layer keeps text as bytes either way
        return LexString();
    }
    if (IsNameStart(c)) {
        token.kind = TokenKind::Name;
        while (IsNameChar(Peek())) {
            token.text += Peek();
            Advance();
        }
        return token;
    }
    if (IsDigit(c)) {
        return LexNumber();
    }
    if (c == '"') {
        return LexString();
    }
    // Operators are one character each, so "||" comes out as two tokens.
    if (std::string(",{}()|+-~&").find(c) != std::string::npos && c != '\0') {
        token.kind = TokenKind::Punct;
        token.text = c;
        Advance();
        return token;
    }
    throw CompileError(token.where,
                       "expected a name, a number, a string or one of , { } ( ) | + - ~ &, found " +
                           Describe(c));
}

// Decimal, 0x hex or 0 octal, as in C, with an optional U or L suffix.
Token Lexer::LexNumber() {
    Token token;
    token.kind = TokenKind::Number;
    token.where = Here();
    // Takes all name characters, not just digits, so that "12ab" is refused as one bad number
    // instead of being split into 12 and the name ab.
    while (IsNameChar(Peek())) {
        token.text += Peek();
        Advance();
    }
    std::string digits = token.text;
    // Drops at most two suffix letters: "0x10UL" becomes "0x10". None of them is a hex digit, so
    // no part of the value is lost. token.text keeps the spelling with its suffix.
    for (int i = 0;
         i < 2 && !digits.empty() && std::string("uUlL").find(digits.back()) != std::string::npos;
         ++i) {
        digits.pop_back();
    }
    int base = 10;
    // The length tests keep a lone "0" decimal and send "0x" without digits to the octal branch,
    // where 'x' is refused as a digit.
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        base = 16;
        digits = digits.substr(2);
    } else if (digits.size() > 1 && digits[0] == '0') {
        base = 8;
    }
    uint64_t value = 0;
    for (char d : digits) {
        // The size is tested before each multiplication, so value is at most 0xFFFFFFFF when
        // multiplied by 16 at most, and 64 bits cannot overflow however many digits follow.
        if (DigitValue(d) >= base || value > 0xFFFFFFFFu) {
            throw CompileError(token.where,
                               "expected a number (decimal, 0x hex or 0 octal) of at most 32 "
                               "bits, found " +
                                   token.text);
        }
        value = value * base + DigitValue(d);
    }
    // The loop tests the value before it adds a digit, so the result of the last digit is tested
    // here. 4294967296 passes the loop, since 429496729 was still in range before its final 6.
    if (value > 0xFFFFFFFFu) {
        throw CompileError(token.where,
                           "expected a number of at most 32 bits, found " + token.text);
    }
    token.value = static_cast<uint32_t>(value);
    return token;
}

// A quoted string: "" stands for one quote, and C's backslash escapes apply.
Token Lexer::LexString() {
    Token token;
    token.kind = TokenKind::String;
    token.where = Here();
    Advance();
    while (true) {
        char c = Peek();
        // AtEnd is asked as well as the character, since a NUL byte inside the string is ordinary
        // text and must not end it.
        if (AtEnd() || c == '\n') {
            throw CompileError(token.where, "expected a closing quote on the same line");
        }
        Advance();
        // The first quote is already passed, so Peek sees what follows it. "a""b" is therefore one
        // token holding a"b, not two strings side by side.
        if (c == '"' && Peek() == '"') {
            Advance();
            token.text += '"';
        } else if (c == '"') {
            return token;
        } else if (c == '\\') {
            token.text += LexEscape();
        } else {
            token.text += c;
        }
    }
}

// Starts just after the backslash and stops just after the escape, giving the one byte it stands
// for. A backslash at the end of a line is an error, so a string cannot be continued that way.
char Lexer::LexEscape() {
    Location at = Here();
    if (AtEnd()) {
        throw CompileError(at, "expected a closing quote on the same line");
    }
    char c = Peek();
    const std::string simple = "abfnrtv\\\"'?";
    // Runs parallel to simple: the character at index i there has its byte at index i here. An
    // addition must go into both at the same place.
    const std::string meaning = "\a\b\f\n\r\t\v\\\"'?";
    if (size_t i = simple.find(c); i != std::string::npos && c != '\0') {
        Advance();
        return meaning[i];
    }
    int value = 0;
    if (c >= '0' && c <= '7') {
        // At most three octal digits: \101 is 1*64 + 0*8 + 1 = 65, an 'A'. Three digits can reach
        // 511, so the mask below keeps the low 8 bits and \777 gives 255.
        for (int n = 0; n < 3 && Peek() >= '0' && Peek() <= '7'; ++n, Advance()) {
            value = value * 8 + (Peek() - '0');
        }
        return static_cast<char>(value & 0xFF);
    }
    if (c == 'x' && DigitValue(Peek(1)) < 16) {
        Advance();
        // At most two hex digits, so \x41 is 4*16 + 1 = 65, and "\x414" is an 'A' followed by a
        // '4'. C itself would take all three digits as one escape.
        for (int n = 0; n < 2 && DigitValue(Peek()) < 16; ++n, Advance()) {
            value = value * 16 + DigitValue(Peek());
        }
        return static_cast<char>(value);
    }
    throw CompileError(at, "expected an escape such as \\t, \\n, \\\\, \\\" or \\x41 after \\, "
                           "found " +
                               Describe(c));
}

// The name in #include "name" or #include <name>.
std::string Lexer::IncludeName(bool* system) {
    Location at = Here();
    char open = Peek();
    char close = open == '<' ? '>' : '"';
    if (open != '<' && open != '"') {
        throw CompileError(at, "expected \"file\" or <file> after #include");
    }
    *system = open == '<';
    Advance();
    std::string name;
    // Characters are taken as they stand, without LexString's escapes, so a backslash in a path
    // stays a backslash.
    while (Peek() != close) {
        if (AtEnd() || Peek() == '\n') {
            throw CompileError(at, std::string("expected ") + close + " to end the file name");
        }
        name += Peek();
        Advance();
    }
    Advance();
    return name;
}

// One conditional still waiting for its #endif. They form a stack with the innermost at the back.
struct OpenConditional {
    bool outerActive; // the enclosing block is taken
    bool taking;      // this branch is taken
    // Needed to refuse a second #else, which would otherwise flip taking back again.
    bool seenElse;
    Location where;
};

// The body holds the tokens as they were at #define, with names in it not yet expanded. They are
// looked up at each use, so a body may name a macro that is defined later.
struct Macro {
    std::vector<Token> body;
    bool expanding = false; // being expanded now: its name inside stays a name
};

// Turns one script into one flat list of tokens. ReadFile walks a file and hands each # line to
// Directive and other tokens to Expand, which passes the results to Output; Include calls ReadFile
// again for the nested file. Macros, open conditionals and the counts for the limits are shared by
// all files of the run. The input is held by reference and must outlive the object.
class Preprocessor {
  public:
    Preprocessor(const Input& input, Files* files) : input_(input), files_(files) {
        Token one;
        one.kind = TokenKind::Number;
        one.text = "1";
        one.value = 1;
        // A body of one token, so the name passes #ifdef and also expands to the number 1 where it
        // is used.
        macros_["RC_INVOKED"].body = {one};
    }

    std::vector<Token> Run() {
        std::string shown = input_.script.string();
        std::string text;
        if (files_->ReadFirst({input_.script}, At(shown, 0), "", &text) < 0) {
            // ReadFirst tells only that it failed, so this finds out which message fits. With an
            // error_code, exists does not throw, and a path that cannot be examined counts as
            // missing.
            std::error_code error;
            bool there = fs::exists(input_.script, error);
            throw CompileError(
                At(shown, 0),
                "cannot read this file: " +
                    (there ? std::string("it is not a regular file")
                           : std::make_error_code(std::errc::no_such_file_or_directory).message()));
        }
        ReadFile(input_.script, shown, std::move(text), 0);
        // A new Token is of kind End, which is also how NextOnLine marks the end of a line. Here
        // it closes the whole list.
        Token end;
        end.where = At(shown, lastLine_);
        out_.push_back(end);
        // Moves the list out, so an object is good for one Run.
        return std::move(out_);
    }

  private:
    // Looking at the innermost conditional is enough: HandleConditional lets no branch be taken
    // inside a block that is itself left out.
    bool Active() const { return conditionals_.empty() || conditionals_.back().taking; }
    void ReadFile(const fs::path& path, const std::string& shown, std::string text, int depth);
    void Directive(Lexer& lex, const fs::path& path, int depth);
    void HandleConditional(Lexer& lex, const std::string& directive, Location at);
    void Define(Lexer& lex);
    void Include(Lexer& lex, const fs::path& path, int depth);
    Token NextOnLine(Lexer& lex);
    Macro* Expandable(const Token& token);
    void Expand(const Token& token);
    void Output(Token token);

    const Input& input_;
    Files* files_;
    std::map<std::string, Macro> macros_;
    std::vector<OpenConditional> conditionals_;
    std::vector<Token> out_;
    uint64_t outBytes_ = 0; // of the text of out_'s tokens
    int includes_ = 0;
    int lastLine_ = 1; // of the script's last text: where its end is reported
};

void Preprocessor::ReadFile(const fs::path& path, const std::string& shown, std::string text,
                            int depth) {
    Lexer lex(std::move(text), shown);
    // A file must close the conditionals it opens. If the stack is higher at the end than here,
    // the innermost one was left open, and it is reported where it began.
    size_t openAtStart = conditionals_.size();
    bool lineStart = true;
    while (true) {
        lex.SkipBlanks();
        if (lex.AtEnd()) {
            break;
        }
        // Blanks and comments are already passed, so this marks lines with real text. Included
        // files have a depth above 0 and leave it alone.
        if (depth == 0 && lex.Peek() != '\n') {
            lastLine_ = lex.Here().line;
        }
        if (lex.Peek() == '\n') {
            lex.Advance();
            lineStart = true;
        } else if (lineStart && lex.Peek() == '#') {
            Directive(lex, path, depth);
        } else if (!Active()) {
            // Left-out text is not split into tokens, so it may hold characters that Next would
            // refuse.
            lex.SkipLine();
        } else {
            lineStart = false;
            Expand(lex.Next());
        }
    }
    if (conditionals_.size() > openAtStart) {
        throw CompileError(conditionals_.back().where, "expected #endif to close this conditional");
    }
}

Macro* Preprocessor::Expandable(const Token& token) {
    // The kind matters because a string's text may be spelled like a macro's name and must stay a
    // string.
    if (token.kind != TokenKind::Name) {
        return nullptr;
    }
    auto macro = macros_.find(token.text);
    return macro == macros_.end() || macro->second.expanding ? nullptr : &macro->second;
}

// Object-like macros expand where they are used, as often as they nest,
// but never into themselves. Each use may take Limits::kMacroTokens steps:
// one for every token it puts out and every macro it passes through (a
// macro that expands to nothing costs as much as one that does not).
void Preprocessor::Expand(const Token& token) {
    Macro* macro = Expandable(token);
    if (macro == nullptr) {
        return Output(token);
    }
    struct Level {
        Macro* macro;
        size_t next; // index into its body
    };
    // A stack of its own instead of recursion, so long chains of macros do not use up the call
    // stack. With A defined as "B 2" and B as "A 1", a use of A opens A, then B, puts out the
    // inner A as a plain name, then 1, closes B, and puts out 2. That makes 5 steps: two macros
    // and three tokens.
    std::vector<Level> open = {{macro, 0}};
    macro->expanding = true;
    uint64_t steps = 1;
    while (!open.empty()) {
        Level& level = open.back();
        if (level.next == level.macro->body.size()) {
            level.macro->expanding = false;
            open.pop_back();
            continue;
        }
        // next moves on before an inner macro is opened, so this level resumes after the name. The
        // push_back below may move the levels, so level must not be used after it.
        const Token& part = level.macro->body[level.next++];
        if (++steps > Limits::kMacroTokens) {
            throw CompileError(token.where, "expected at most " +
                                                std::to_string(Limits::kMacroTokens) +
                                                " tokens from one macro, found more from " +
                                                token.text + " (each macro it uses counts too)");
        }
        if (Macro* inner = Expandable(part)) {
            inner->expanding = true;
            open.push_back({inner, 0});
            continue;
        }
        Token copy = part;
        // The token is placed where the macro was used, not where it was defined, so later errors
        // point at the line being compiled.
        copy.where = token.where;
        Output(std::move(copy));
    }
}

void Preprocessor::Output(Token token) {
    // The totals cover the whole script, since many uses of macros could each stay within the
    // limit in Expand and still add up to too much.
    outBytes_ += token.text.size();
    if (out_.size() >= Limits::kTokens) {
        throw CompileError(token.where, "expected at most " + std::to_string(Limits::kTokens) +
                                            " tokens in the script after macro expansion");
    }
    if (outBytes_ > Limits::kTokenBytes) {
        throw CompileError(token.where, "expected at most " +
                                            std::to_string(Limits::kTokenBytes >> 20) +
                                            " MiB of names, numbers and strings in the script "
                                            "after macro expansion");
    }
    out_.push_back(std::move(token));
}

// Stops before the newline without consuming it and returns an End token, so a directive cannot
// take its arguments from the next line unless a continuation or a block comment joins the two.
Token Preprocessor::NextOnLine(Lexer& lex) {
    lex.SkipBlanks();
    if (lex.AtEnd() || lex.Peek() == '\n') {
        Token end;
        end.where = lex.Here();
        return end;
    }
    return lex.Next();
}

void Preprocessor::Directive(Lexer& lex, const fs::path& path, int depth) {
    Location at = lex.Here();
    lex.Advance(); // '#'
    Token name = NextOnLine(lex);
    if (name.kind == TokenKind::End) {
        return; // a lone # is a null directive
    }
    const std::string& d = name.text;
    if (name.kind != TokenKind::Name) {
        throw CompileError(at, "expected a directive name after #");
    }
    // Handled whether or not the block is taken: conditionals nested in a left-out block must be
    // counted, or the inner #endif would close the outer one.
    if (d == "ifdef" || d == "ifndef" || d == "if" || d == "elif" || d == "else" || d == "endif") {
        HandleConditional(lex, d, at);
    } else if (!Active() || d == "pragma") {
        ; // left-out blocks may hold anything; pragmas such as code_page do not concern us
    } else if (d == "define") {
        Define(lex);
    } else if (d == "undef") {
        // Erasing a name that is not defined does nothing, so such an #undef is no error.
        macros_.erase(NextOnLine(lex).text);
    } else if (d == "include") {
        Include(lex, path, depth);
    } else {
        throw CompileError(at, "expected a directive (include, define, undef, ifdef, ifndef, else, "
                               "endif or pragma), found #" +
                                   d);
    }
    // Leaves the lexer at the newline, as ReadFile expects, and drops whatever the directive did
    // not read, such as words after #endif. After an #include the nested file has already been
    // read in full by a lexer of its own.
    lex.SkipLine();
}

void Preprocessor::HandleConditional(Lexer& lex, const std::string& d, Location at) {
    if (d == "ifdef" || d == "ifndef" || d == "if") {
        bool outer = Active();
        bool taking = false;
        // In a left-out block #if is accepted, as its condition does not matter there. It is
        // pushed like the others so that its #endif has a match.
        if (outer && d == "if") {
            throw CompileError(at, "expected #ifdef or #ifndef (#if is not supported)");
        }
        if (outer) {
            Token macro = NextOnLine(lex);
            if (macro.kind != TokenKind::Name) {
                throw CompileError(at, "expected a macro name after #" + d);
            }
            // True when being defined agrees with what the directive asks. For #ifndef of an
            // unknown name both sides are false, so the block is taken.
            taking = (macros_.count(macro.text) != 0) == (d == "ifdef");
        }
        conditionals_.push_back({outer, taking, false, at});
        return;
    }
    if (conditionals_.empty()) {
        throw CompileError(at, "expected #ifdef or #ifndef before #" + d);
    }
    OpenConditional& open = conditionals_.back();
    // Like #if, #elif is refused only where its condition would matter. Inside a left-out block it
    // changes nothing.
    if (d == "elif" && open.outerActive) {
        throw CompileError(at, "expected #else or #endif (#elif is not supported)");
    }
    if (d == "else") {
        if (open.seenElse) {
            throw CompileError(at, "expected #endif after #else");
        }
        // Without outerActive, the #else of a conditional inside a left-out block would switch
        // text back on.
        open.taking = open.outerActive && !open.taking;
        open.seenElse = true;
    } else if (d == "endif") {
        conditionals_.pop_back();
    }
}

void Preprocessor::Define(Lexer& lex) {
    Token name = NextOnLine(lex);
    if (name.kind != TokenKind::Name) {
        throw CompileError(name.where, "expected a macro name after #define");
    }
    // Next stops right after the name, so a '(' here touches it and begins a parameter list. In
    // "#define A (1)" a blank comes between, and the parentheses belong to the body.
    if (lex.Peek() == '(') {
        throw CompileError(
            name.where, "expected an object-like macro (macros with arguments are not supported)");
    }
    std::vector<Token> body;
    for (Token t = NextOnLine(lex); t.kind != TokenKind::End; t = NextOnLine(lex)) {
        body.push_back(t);
    }
    // A second #define replaces the body without complaint, and an empty body still counts as
    // defined. Expand finishes with each token before another directive is read, so no body
    // changes while it is being expanded.
    macros_[name.text].body = std::move(body);
}

void Preprocessor::Include(Lexer& lex, const fs::path& path, int depth) {
    lex.SkipBlanks();
    Location at = lex.Here();
    bool system = false;
    std::string name = lex.IncludeName(&system);
    if (system) {
        return; // <windows.h> and its kin: only windres needs them
    }
    // The script has depth 0, so files at depths 0 to kIncludeDepth - 1 can be open at once. This
    // ends a header that includes itself, which would otherwise make ReadFile recurse without end.
    if (depth + 1 >= Limits::kIncludeDepth) {
        throw CompileError(at, "expected at most " + std::to_string(Limits::kIncludeDepth) +
                                   " nested #include levels");
    }
    // Counts over the whole run and does not go down when a file ends. The depth limit alone would
    // still let a few headers that include each other several times multiply.
    if (++includes_ > Limits::kIncludes) {
        throw CompileError(at, "expected at most " + std::to_string(Limits::kIncludes) +
                                   " #include files in all (a file included again counts again)");
    }
    // Shown as the including file's name shows its folder, so that messages
    // stay relative where the command line was.
    fs::path shownDir = fs::path(at.File()).parent_path();
    // The folder of the including file is tried first, then the include folders in their given
    // order. files holds the paths to open and shown the names for messages; both must be filled
    // in step, since found is an index into each.
    std::vector<fs::path> files = {path.parent_path() / name};
    std::vector<fs::path> shown = {shownDir / name};
    for (const fs::path& dir : input_.includeDirs) {
        files.push_back(dir / name);
        shown.push_back(dir / name);
    }
    std::string text;
    int found = files_->ReadFirst(files, at, "include file", &text);
    if (found < 0) {
        throw CompileError(at, "cannot find include file \"" + name + "\"");
    }
    // Normalizing tidies only the name shown, so "res/../ids.h" appears as "ids.h"; the path that
    // later includes start from is left as it was built.
    ReadFile(files[found], shown[found].lexically_normal().string(), std::move(text), depth + 1);
}

} // namespace

// Each call starts with fresh macros and limits. The result ends with an End token, and a fault in
// the script comes out as a CompileError instead of a partial list.
std::vector<Token> Preprocess(const Input& input, Files* files) {
    return Preprocessor(input, files).Run();
}

} // namespace rcc
