// Profile files as lines: the streaming line scanner, the reading of one
// line (blank, comment, section header, key, other) and of an integer value,
// and the look-up of a key that every reader uses.
// Memory stays bounded whatever the file holds: one read buffer and at most
// kLineCap bytes of the current line.
#include "internal.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace layer::profile {

namespace {

constexpr std::string_view kBlanks = " \t\r";

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// pread that retries on interruption; -1 on error, 0 at end of file.
ssize_t ReadAt(int fd, char* buffer, size_t size, uint64_t offset) {
    for (;;) {
        ssize_t got = pread(fd, buffer, size, static_cast<off_t>(offset));
        if (got >= 0 || errno != EINTR) {
            return got;
        }
    }
}

// Offset where the first line starts: 3 past a UTF-8 byte-order mark.
uint64_t FirstLineStart(int fd) {
    char head[3];
    ssize_t got = ReadAt(fd, head, sizeof head, 0);
    return (got == 3 && std::memcmp(head, "\xEF\xBB\xBF", 3) == 0) ? 3 : 0;
}

// Adds bytes [at, at + size) of the file, none of them a line break, to the
// open line.
void AppendToLine(Line& line, const char* bytes, size_t size, uint64_t at) {
    size_t room = kLineCap - line.text.size();
    line.text.append(bytes, size < room ? size : room);
    for (size_t i = size; i > 0; --i) {
        if (!IsBlank(bytes[i - 1])) {
            line.solidEnd = at + i;
            break;
        }
    }
}

void StartLine(Line& line, uint64_t at) {
    line.start = line.contentEnd = line.end = line.solidEnd = at;
    line.ending = "";
    line.text.clear();
}

// Closes the open line: its content ends at offset contentEnd, where the
// ending begins.
void EndLine(Line& line, uint64_t contentEnd, const char* ending) {
    line.contentEnd = contentEnd;
    line.end = contentEnd + std::strlen(ending);
    line.ending = ending;
}

// The next line break ('\r' or '\n') in a chunk of the file. Each kind is
// looked for with memchr and its next place remembered, so a chunk is
// searched once for each kind whatever its lines are like.
class BreakFinder {
  public:
    BreakFinder(const char* start, const char* stop)
        : stop_(stop), cr_(Find(start, '\r')), lf_(Find(start, '\n')) {}
    const char* Next(const char* from) {
        if (cr_ < from) {
            cr_ = Find(from, '\r');
        }
        if (lf_ < from) {
            lf_ = Find(from, '\n');
        }
        return cr_ < lf_ ? cr_ : lf_;
    }

  private:
    const char* Find(const char* from, char c) const {
        const void* found = std::memchr(from, c, static_cast<size_t>(stop_ - from));
        return found ? static_cast<const char*>(found) : stop_;
    }
    const char* stop_;
    const char* cr_;
    const char* lf_;
};

} // namespace

bool ScanLines(int fd, const std::function<bool(const Line&)>& onLine) {
    std::vector<char> buffer(kReadChunk);
    uint64_t offset = FirstLineStart(fd);
    Line line;
    StartLine(line, offset);
    // The open line's content ended at a CR, the last byte read so far: the
    // next byte says whether the ending is "\r" or "\r\n".
    bool endsAtCr = false;
    for (;;) {
        ssize_t got = ReadAt(fd, buffer.data(), buffer.size(), offset);
        if (got < 0) {
            return false;
        }
        if (got == 0) {
            break;
        }
        const char* next = buffer.data();
        const char* stop = buffer.data() + got;
        auto at = [&](const char* p) { return offset + static_cast<uint64_t>(p - buffer.data()); };
        if (endsAtCr) {
            endsAtCr = false;
            bool crlf = *next == '\n';
            EndLine(line, offset - 1, crlf ? "\r\n" : "\r");
            next += crlf ? 1 : 0;
            if (!onLine(line)) {
                return true;
            }
            StartLine(line, at(next));
        }
        BreakFinder breaks(next, stop);
        while (next < stop) {
            const char* lineBreak = breaks.Next(next);
            AppendToLine(line, next, static_cast<size_t>(lineBreak - next), at(next));
            if (lineBreak == stop) {
                break;
            }
            if (*lineBreak == '\r' && lineBreak + 1 == stop) {
                endsAtCr = true;
                break;
            }
            const char* ending = *lineBreak == '\n' ? "\n" : lineBreak[1] == '\n' ? "\r\n" : "\r";
            EndLine(line, at(lineBreak), ending);
            next = lineBreak + std::strlen(ending);
            if (!onLine(line)) {
                return true;
            }
            StartLine(line, at(next));
        }
        offset += static_cast<uint64_t>(got);
    }
    if (endsAtCr) {
        EndLine(line, offset - 1, "\r");
        onLine(line);
    } else if (offset > line.start) {
        line.contentEnd = line.end = offset;
        onLine(line);
    }
    return true;
}

bool FindValue(int fd, std::string_view section, std::string_view key, std::string* value) {
    section = Trim(section);
    key = Trim(key);
    bool inSection = false;
    bool sectionSeen = false;
    bool found = false;
    ScanLines(fd, [&](const Line& line) {
        ParsedLine parsed = ParseLine(line.text);
        if (parsed.kind == LineKind::Section) {
            if (sectionSeen) {
                return false; // the first section of the name is over
            }
            inSection = sectionSeen = NameEquals(parsed.name, section);
        } else if (inSection && parsed.kind == LineKind::Key && NameEquals(parsed.name, key)) {
            value->assign(parsed.value);
            found = true;
            return false;
        }
        return true;
    });
    return found;
}

ParsedLine ParseLine(std::string_view text) {
    ParsedLine parsed;
    size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) {
        return parsed;
    }
    if (text[first] == ';') {
        parsed.kind = LineKind::Comment;
        return parsed;
    }
    if (text[first] == '[') {
        // The name ends at the first ']'; a header missing it takes the rest.
        parsed.kind = LineKind::Section;
        std::string_view rest = text.substr(first + 1);
        parsed.name = Trim(rest.substr(0, rest.find(']')));
        return parsed;
    }
    size_t equals = text.find('=', first);
    if (equals == std::string_view::npos) {
        parsed.kind = LineKind::Other;
        return parsed;
    }
    parsed.kind = LineKind::Key;
    parsed.name = Trim(text.substr(first, equals - first));
    parsed.equals = equals;
    size_t valueStart = text.find_first_not_of(kBlanks, equals + 1);
    parsed.valueStart = valueStart == std::string_view::npos ? text.size() : valueStart;
    parsed.value = Trim(text.substr(parsed.valueStart));
    return parsed;
}

std::string_view Trim(std::string_view text) {
    size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) {
        return {};
    }
    size_t last = text.find_last_not_of(kBlanks);
    return text.substr(first, last - first + 1);
}

bool NameEquals(std::string_view inFile, std::string_view asked) {
    if (inFile.size() != asked.size()) {
        return false;
    }
    for (size_t i = 0; i < inFile.size(); ++i) {
        if (Lower(inFile[i]) != Lower(asked[i])) {
            return false;
        }
    }
    return true;
}

bool ReadInt(std::string_view value, uint32_t* result) {
    bool quoted = value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                  value.back() == value.front();
    if (quoted) {
        value = value.substr(1, value.size() - 2);
    }
    if (Trim(value).empty()) {
        return false;
    }
    size_t i = value.find_first_not_of(kBlanks);
    bool negative = value[i] == '-';
    if (value[i] == '-' || value[i] == '+') {
        ++i;
    }
    uint32_t number = 0; // unsigned, so overflow wraps modulo 2^32 as on Windows
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
        number = number * 10u + static_cast<uint32_t>(value[i] - '0');
    }
    *result = negative ? 0u - number : number;
    return true;
}

} // namespace layer::profile
