// Arbitrary bytes as a restart file, and the line for a path added to it.
// Checks what must hold whatever the file: every byte it held is kept, in
// order, with the added bytes in one place; the new line is one whole line
// inside the first [Rename] section, read line by line with the module's
// own reading of lines and headers, before a Ctrl-Z that ends the file; a
// file in UTF-16 or over the size limit is left alone. The file lies in a
// heap block with exactly the room the module is promised, so the sanitizer
// stops any write past it.
//
// Input: the first byte sets the path's length (4 to 259 characters), the
// bytes after it are the file.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "cmdline/fuzz/check.h"
#include "restart/restart_file.h"

namespace {

std::string path_of_length(size_t length)
{
    std::string path = "C:\\";
    while (path.size() < length)
        path += path.size() % 9 == 2 ? '\\' : static_cast<char>('A' + path.size() % 26);
    return path;
}

bool is_utf16(const char* text, size_t size)
{
    return size >= 2 && ((text[0] == '\xff' && text[1] == '\xfe') || (text[0] == '\xfe' && text[1] == '\xff'));
}

// Whether the whole line at offset at, its line end included, lies in the
// first [Rename] section of the text: from that header to the next header
// of any name.
bool in_first_section(const std::string& text, size_t at, const std::string& line)
{
    size_t start = restart_text_start(text.data(), text.size());
    size_t end = restart_text_end(text.data(), text.size());
    bool inside = false;
    for (size_t length; start < end; start += length) {
        length = restart_line_length(text.data() + start, end - start);
        restart_line_kind kind = restart_line_kind_of(text.data() + start, length);
        if (inside && (kind == restart_line_kind::rename_header || kind == restart_line_kind::other_header))
            return false;
        if (kind == restart_line_kind::rename_header)
            inside = true;
        if (start == at)
            return inside && text.compare(start, length, line) == 0;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    std::string path = path_of_length(data[0] + 4 < 259 ? data[0] + 4 : 259);
    std::string file(reinterpret_cast<const char*>(data) + 1, size - 1);

    std::vector<char> text(file.size() + restart_line_room);
    memcpy(text.data(), file.data(), file.size());
    restart_line added{};
    int result = add_restart_line(text.data(), file.size(), path.c_str(), added);
    if (is_utf16(file.data(), file.size())) {
        FUZZ_CHECK(result == -1);
        FUZZ_CHECK(memcmp(text.data(), file.data(), file.size()) == 0);
        return 0;
    }
    FUZZ_CHECK(result == 0);
    FUZZ_CHECK(added.at <= file.size() && added.length <= restart_line_room);
    std::string after(text.data(), file.size() + added.length);
    FUZZ_CHECK(after.compare(0, added.at, file, 0, added.at) == 0);
    FUZZ_CHECK(after.compare(added.at + added.length, std::string::npos, file, added.at) == 0);

    // The added bytes end with the line; before it they hold at most a line
    // end that the file lacked and a new header.
    std::string line = "NUL=" + path + "\r\n";
    FUZZ_CHECK(added.length >= line.size());
    size_t line_at = added.at + added.length - line.size();
    FUZZ_CHECK(in_first_section(after, line_at, line));

    // Over the limit the file is left alone, whatever it holds; the limit
    // is tested before a byte is read.
    static std::vector<char> large(restart_file_limit + 1 + restart_line_room);
    memcpy(large.data(), file.data(), file.size());
    FUZZ_CHECK(add_restart_line(large.data(), restart_file_limit + 1, path.c_str(), added) == -1);
    FUZZ_CHECK(memcmp(large.data(), file.data(), file.size()) == 0);
    return 0;
}
