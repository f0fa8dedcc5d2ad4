// What a reader of Windows 95's restart file takes from it, and every file
// that an edit of it passes through, for the tests that check that a stop
// at any byte leaves the old reading or the new one. The reader is the
// module's own reading of lines and headers: for each section name the
// first section of that name, and in it the lines with an equals sign that
// are no comment; a line without one does nothing. The section under which
// the edit parks its lines is read by no one.
#pragma once

#include <stddef.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "restart/restart_file.h"

namespace restart_reading {

using reading = std::map<std::string, std::vector<std::string>>;

inline std::string trimmed(const std::string& line)
{
    auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r') || c == '\x1a'; };
    size_t first = 0, last = line.size();
    while (first < last && blank(line[first]))
        ++first;
    while (last > first && blank(line[last - 1]))
        --last;
    return line.substr(first, last - first);
}

inline reading reading_of(const std::string& text)
{
    reading sections;
    size_t start = restart_text_start(text.data(), text.size());
    size_t end = restart_text_end(text.data(), text.size());
    std::vector<std::string>* current = nullptr;
    for (size_t length; start < end; start += length) {
        length = restart_line_length(text.data() + start, end - start);
        std::string line = trimmed(text.substr(start, length));
        restart_line_kind kind = restart_line_kind_of(text.data() + start, length);
        if (kind == restart_line_kind::rename_header || kind == restart_line_kind::other_header) {
            std::string name = kind == restart_line_kind::rename_header
                                   ? "rename"
                                   : trimmed(line.substr(1, line.rfind(']') - 1));
            for (char& c : name)
                if (c >= 'A' && c <= 'Z')
                    c = static_cast<char>(c - 'A' + 'a');
            bool first = !sections.count(name);
            current = first && name != "renam_" ? &sections[name] : nullptr;
            continue;
        }
        if (current && line.find('=') != std::string::npos && line[0] != ';')
            current->push_back(line);
    }
    return sections;
}

// The reading with the lines for the paths added to the first [Rename].
inline reading with_deletions(reading sections, const std::vector<std::string>& paths)
{
    for (const std::string& path : paths)
        sections["rename"].push_back("NUL=" + path);
    return sections;
}

// Every file the edit passes through, in order, from the old one to the
// new one: each prefix of the added bytes over the file (of more than a few
// thousand, those near either end and a sample between), then each commit.
inline std::vector<std::string> files_of_edit(const std::string& old, const restart_edit& edit)
{
    std::string added;
    for_each_added_part(edit, old.data(), [&](const char* bytes, size_t length) {
        added.append(bytes, length);
        return true;
    });
    std::vector<std::string> files;
    // Of a large copy, every byte near its two ends and a sample between.
    constexpr size_t edge = 600, step = 4093;
    size_t n = added.size();
    for (size_t k = 0; k <= n; k = k < edge || k + edge >= n ? k + 1 : std::min(k + step, n - edge)) {
        std::string file = old.substr(0, edit.at) + added.substr(0, k);
        if (edit.at + k < old.size())
            file += old.substr(edit.at + k);
        files.push_back(file);
    }
    std::string file = files.back();
    for (int i = 0; i < edit.commit_count; ++i) {
        file[edit.commits[i].at] = edit.commits[i].byte;
        files.push_back(file);
    }
    return files;
}

// Every file that taking the edit back passes through, from the new one to
// the old: each commit undone, the last first, the text cut where the added
// bytes began, then each prefix of the tail written again.
inline std::vector<std::string> files_of_take_back(const std::string& old, const restart_edit& edit)
{
    std::vector<std::string> edited = files_of_edit(old, edit);
    std::string file = edited.back();
    std::vector<std::string> files{file};
    for (int i = edit.commit_count; i-- > 0;) {
        file[edit.commits[i].at] = edit.commits[i].old;
        files.push_back(file);
    }
    std::string tail = file.substr(file.size() - edit.tail_length);
    for (size_t k = 0; k <= tail.size(); ++k)
        files.push_back(file.substr(0, edit.at) + tail.substr(0, k));
    return files;
}

} // namespace restart_reading
