#include "restart/restart_file.h"

#include <string.h>

#include "osdep/osdep.h"

namespace {

constexpr char section_header[] = "[Rename]\r\n";
constexpr char section_name[] = "rename";
constexpr char line_key[] = "NUL=";
constexpr char line_end[] = "\r\n";
constexpr char ctrl_z = '\x1a';

static_assert(restart_line_room == 2 + (sizeof section_header - 1) + (sizeof line_key - 1) + (path_size - 1) + 2);

// What the profile reader takes for blanks, which it trims from each line
// and from a section's name; Ctrl-Z was the end of a file in DOS.
bool is_profile_blank(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r') || c == ctrl_z;
}

bool is_line_end(char c)
{
    return c == '\r' || c == '\n';
}

// The reader compares section names without regard to the case of ASCII
// letters; name is in lower case.
bool same_name(const char* text, const char* name, size_t length)
{
    for (size_t i = 0; i < length; ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != name[i])
            return false;
    }
    return true;
}

bool starts_with(const char* text, size_t size, const char* mark, size_t mark_size)
{
    return size >= mark_size && !memcmp(text, mark, mark_size);
}

struct line_place {
    size_t at;    // where the new line goes
    bool section; // whether the file already has the section
};

// The new line goes after the last line of the first [Rename] section that is
// not blank, as Windows reads the first such section only; without the
// section it goes with a new header at the end of the text.
line_place place_line(const char* text, size_t start, size_t end)
{
    line_place place{end, false};
    bool inside = false;
    for (size_t length; start < end; start += length) {
        length = restart_line_length(text + start, end - start);
        restart_line_kind kind = restart_line_kind_of(text + start, length);
        if (kind == restart_line_kind::blank)
            continue;
        // Any header ends the section, another [Rename] too: the reader
        // looks no further than the first.
        if (inside && kind != restart_line_kind::other)
            break;
        if (kind == restart_line_kind::rename_header)
            inside = place.section = true;
        if (inside)
            place.at = start + length;
    }
    return place;
}

// One part of a path in 8.3 form, from part to end: one to eight bytes,
// then a dot and one to three more or nothing, none of them a blank, a
// control character or one that DOS keeps for itself. DOS in a double-byte
// code page takes a letter of two bytes anywhere in a name, and counts both
// bytes.
bool is_dos_name(const char* part, const char* end)
{
    size_t base = 0, extension = 0;
    bool dot = false;
    for (const char* c = part; c < end; c = next_letter(c)) {
        if (is_lone_lead_byte(c))
            return false;
        size_t size = static_cast<size_t>(next_letter(c) - c);
        unsigned char first = static_cast<unsigned char>(*c);
        if (first == '.' && !dot) {
            dot = true;
            continue;
        }
        if (size == 1 && (first < 0x20 || strchr("\"*+,./:;<=>?[\\]| ", first)))
            return false;
        (dot ? extension : base) += size;
    }
    return base > 0 && base <= 8 && extension <= 3 && (!dot || extension > 0);
}

} // namespace

size_t restart_line_length(const char* text, size_t rest)
{
    size_t length = 0;
    while (length < rest && !is_line_end(text[length]))
        ++length;
    if (length < rest && text[length++] == '\r' && length < rest && text[length] == '\n')
        ++length;
    return length;
}

// A header names the section between its '[' and the last ']' of the line,
// without the blanks around the name; a '[' with no ']' after it makes an
// ordinary line.
restart_line_kind restart_line_kind_of(const char* line, size_t length)
{
    while (length && is_profile_blank(line[length - 1]))
        --length;
    size_t first = 0;
    while (first < length && is_profile_blank(line[first]))
        ++first;
    if (first == length)
        return restart_line_kind::blank;
    if (line[first] != '[')
        return restart_line_kind::other;
    size_t close = length - 1;
    while (close > first && line[close] != ']')
        --close;
    if (close == first)
        return restart_line_kind::other;
    size_t name = first + 1;
    while (name < close && is_profile_blank(line[name]))
        ++name;
    while (close > name && is_profile_blank(line[close - 1]))
        --close;
    constexpr size_t name_length = sizeof section_name - 1;
    return close - name == name_length && same_name(line + name, section_name, name_length)
               ? restart_line_kind::rename_header
               : restart_line_kind::other_header;
}

// The reader skips a UTF-8 byte-order mark.
size_t restart_text_start(const char* text, size_t size)
{
    return starts_with(text, size, "\xef\xbb\xbf", 3) ? 3 : 0;
}

// The first Ctrl-Z that only blanks follow: a reader of DOS's time stops
// at it, and a line after it would never be read there.
size_t restart_text_end(const char* text, size_t size)
{
    size_t start = restart_text_start(text, size);
    size_t end = size;
    for (size_t at = size; at > start && is_profile_blank(text[at - 1]); --at)
        if (text[at - 1] == ctrl_z)
            end = at - 1;
    return end;
}

int add_restart_line(char* text, size_t size, const char* path, restart_line& added)
{
    if (!restart_file_fits(size) || !path_fits(path))
        return -1;
    size_t path_length = strlen(path);
    // A file in UTF-16 is read as such: ANSI bytes added to it would be no
    // line of it.
    if (starts_with(text, size, "\xff\xfe", 2) || starts_with(text, size, "\xfe\xff", 2))
        return -1;
    size_t start = restart_text_start(text, size);
    line_place place = place_line(text, start, restart_text_end(text, size));

    char line[restart_line_room];
    size_t length = 0;
    auto add = [&](const char* part, size_t part_length) {
        memcpy(line + length, part, part_length);
        length += part_length;
    };
    if (place.at > start && !is_line_end(text[place.at - 1]))
        add(line_end, sizeof line_end - 1);
    if (!place.section)
        add(section_header, sizeof section_header - 1);
    add(line_key, sizeof line_key - 1);
    add(path, path_length);
    add(line_end, sizeof line_end - 1);

    memmove(text + place.at + length, text + place.at, size - place.at);
    memcpy(text + place.at, line, length);
    added = {place.at, length};
    return 0;
}

int is_dos_path(const char* path)
{
    if (!begins_with_drive(path) || path[2] != '\\')
        return 0;
    // A part ends at a backslash that is a letter of its own, never at the
    // second byte of a letter.
    const char* part = path + 3;
    for (const char* c = part;; c = next_letter(c)) {
        if (*c != '\\' && *c != '\0')
            continue;
        if (!is_dos_name(part, c))
            return 0;
        if (*c == '\0')
            return 1;
        part = c + 1;
    }
}
