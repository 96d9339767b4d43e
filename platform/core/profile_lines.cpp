// Profile files as lines: the streaming line scanner and the reading of one
// line (blank, comment, section header, key, other) and of an integer value.
// Memory stays bounded whatever the file holds: one read buffer and at most
// kLineCap bytes of the current line.
#include "profile_internal.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace layer::profile {

namespace {

constexpr std::string_view kBlanks = " \t\r";
constexpr size_t kReadChunk = 64 * 1024;

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

std::string_view Trim(std::string_view text) {
    size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos)
        return {};
    size_t last = text.find_last_not_of(kBlanks);
    return text.substr(first, last - first + 1);
}

char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// pread that retries on interruption; -1 on error, 0 at end of file.
ssize_t ReadAt(int fd, char* buffer, size_t size, uint64_t offset) {
    for (;;) {
        ssize_t got = pread(fd, buffer, size, static_cast<off_t>(offset));
        if (got >= 0 || errno != EINTR)
            return got;
    }
}

// Offset where the first line starts: 3 past a UTF-8 byte-order mark.
uint64_t FirstLineStart(int fd) {
    char head[3];
    ssize_t got = ReadAt(fd, head, sizeof head, 0);
    return (got == 3 && std::memcmp(head, "\xEF\xBB\xBF", 3) == 0) ? 3 : 0;
}

// Adds bytes [at, at + size) of the file, none of them '\n', to the open line.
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

// Closes the open line at the '\n' at offset newline; lastByte is the byte
// before it (or 0 when the line is empty).
void EndLine(Line& line, uint64_t newline, char lastByte) {
    line.end = newline + 1;
    line.contentEnd = newline;
    line.crlf = lastByte == '\r';
    if (!line.crlf)
        return;
    line.contentEnd = newline - 1;
    if (line.contentEnd - line.start < line.text.size())
        line.text.pop_back(); // the CR fit into the kept bytes
}

void StartLine(Line& line, uint64_t at) {
    line.start = line.contentEnd = line.end = line.solidEnd = at;
    line.crlf = false;
    line.text.clear();
}

} // namespace

bool ScanLines(int fd, const std::function<bool(const Line&)>& onLine) {
    std::vector<char> buffer(kReadChunk);
    uint64_t offset = FirstLineStart(fd);
    Line line;
    StartLine(line, offset);
    char lastByte = 0;
    for (;;) {
        ssize_t got = ReadAt(fd, buffer.data(), buffer.size(), offset);
        if (got < 0)
            return false;
        if (got == 0)
            break;
        const char* next = buffer.data();
        const char* stop = buffer.data() + got;
        while (next < stop) {
            const char* newline = static_cast<const char*>(std::memchr(next, '\n', stop - next));
            const char* segmentEnd = newline ? newline : stop;
            uint64_t at = offset + (next - buffer.data());
            AppendToLine(line, next, segmentEnd - next, at);
            if (segmentEnd > next)
                lastByte = segmentEnd[-1];
            if (!newline)
                break;
            uint64_t newlineAt = offset + (newline - buffer.data());
            EndLine(line, newlineAt, newlineAt > line.start ? lastByte : 0);
            if (!onLine(line))
                return true;
            StartLine(line, newlineAt + 1);
            next = newline + 1;
        }
        offset += static_cast<uint64_t>(got);
    }
    if (offset > line.start) {
        line.contentEnd = line.end = offset;
        onLine(line);
    }
    return true;
}

ParsedLine ParseLine(std::string_view text) {
    ParsedLine parsed;
    size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos)
        return parsed;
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

bool NameEquals(std::string_view inFile, std::string_view asked) {
    if (inFile.size() != asked.size())
        return false;
    for (size_t i = 0; i < inFile.size(); ++i) {
        if (Lower(inFile[i]) != Lower(asked[i]))
            return false;
    }
    return true;
}

bool ReadInt(std::string_view value, uint32_t* result) {
    bool quoted = value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                  value.back() == value.front();
    if (quoted)
        value = value.substr(1, value.size() - 2);
    if (Trim(value).empty())
        return false;
    size_t i = value.find_first_not_of(kBlanks);
    bool negative = value[i] == '-';
    if (value[i] == '-' || value[i] == '+')
        ++i;
    uint32_t number = 0; // unsigned, so overflow wraps modulo 2^32 as on Windows
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i)
        number = number * 10u + static_cast<uint32_t>(value[i] - '0');
    *result = negative ? 0u - number : number;
    return true;
}

} // namespace layer::profile
