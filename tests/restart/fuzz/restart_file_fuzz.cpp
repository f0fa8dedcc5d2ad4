// Arbitrary bytes as a restart file, and the edit that adds the lines for
// one to three paths to it. Checks what must hold whatever the file: every
// file that the edit and its taking back pass through reads, with the
// module's own reading of lines and headers, as the old file until the last
// commit and as the new one from it on, the new one the old with our lines
// at the end of the first [Rename] section; the bytes before the added ones
// stay, but for the commits; taken back, the file is the old one byte for
// byte; a file in UTF-16, with two [Rename] sections or over the size limit
// is left alone.
//
// Input: the first byte sets the path's length (4 to 259 characters) and,
// in its two low bits, how many paths (1 to 3); the bytes after it are the
// file.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "cmdline/fuzz/check.h"
#include "restart/restart_file.h"
#include "restart/restart_reading.h"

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

int rename_sections(const std::string& text)
{
    int count = 0;
    size_t start = restart_text_start(text.data(), text.size());
    size_t end = restart_text_end(text.data(), text.size());
    for (size_t length; start < end; start += length) {
        length = restart_line_length(text.data() + start, end - start);
        count += restart_line_kind_of(text.data() + start, length) == restart_line_kind::rename_header;
    }
    return count;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace restart_reading;
    if (size == 0)
        return 0;
    std::string path = path_of_length(data[0] + 4 < 259 ? data[0] + 4 : 259);
    int count = data[0] % 3 + 1;
    std::string file(reinterpret_cast<const char*>(data) + 1, size - 1);
    const char* forms[] = {path.c_str(), path.c_str(), path.c_str()};

    restart_edit edit{};
    int result = plan_restart_edit(file.data(), file.size(), forms, count, edit);
    if (is_utf16(file.data(), file.size()) || rename_sections(file) > 1) {
        FUZZ_CHECK(result == -1);
        return 0;
    }
    FUZZ_CHECK(result == 0);
    FUZZ_CHECK(edit.at <= file.size() && edit.commit_count >= 1 && edit.commit_count <= 2);

    reading before = reading_of(file);
    reading after = with_deletions(before, std::vector<std::string>(count, path));
    std::vector<std::string> files = files_of_edit(file, edit);
    FUZZ_CHECK(files.back().size() == edit.new_size);
    for (size_t i = 0; i < files.size(); ++i)
        FUZZ_CHECK(reading_of(files[i]) == (i + 1 == files.size() ? after : before));
    // What the file held before the added bytes stays, but for the commits.
    std::string kept = files.back().substr(0, edit.at);
    for (int i = 0; i < edit.commit_count; ++i)
        if (edit.commits[i].at < edit.at)
            kept[edit.commits[i].at] = edit.commits[i].old;
    FUZZ_CHECK(kept == file.substr(0, edit.at));
    std::vector<std::string> back = files_of_take_back(file, edit);
    for (size_t i = 0; i < back.size(); ++i)
        FUZZ_CHECK(reading_of(back[i]) == (i == 0 ? after : before));
    FUZZ_CHECK(back.back() == file);

    // Over the limit the file is left alone, whatever it holds; the limit
    // is tested before a byte is read.
    static std::vector<char> large(restart_file_limit + 1);
    FUZZ_CHECK(plan_restart_edit(large.data(), restart_file_limit + 1, forms, count, edit) == -1);
    return 0;
}
