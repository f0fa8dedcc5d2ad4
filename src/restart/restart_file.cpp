#include "restart/restart_file.h"

#include <string.h>

#include "osdep/osdep.h"

namespace {

// The header of the section that our lines are written under before they
// count: one byte from [Rename], and read by no one.
constexpr char parked_header[] = "[Renam_]\r\n";
constexpr size_t parked_letter = 6;
static_assert(parked_header[parked_letter] == '_');
constexpr char section_name[] = "rename";
constexpr char line_key[] = "NUL=";
constexpr char line_end[] = "\r\n";
constexpr char ctrl_z = '\x1a';

static_assert(restart_line_room == (sizeof line_key - 1) + (path_size - 1) + 2);
static_assert(sizeof restart_edit{}.fresh == 2 + (sizeof parked_header - 1) + restart_edit_lines * restart_line_room);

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

// A header names the section between its '[' and the last ']' of the line,
// without the blanks around the name; a '[' with no ']' after it makes an
// ordinary line. name_end is where the name ends in a header.
restart_line_kind header_kind(const char* line, size_t length, size_t& name_end)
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
    name_end = close;
    constexpr size_t name_length = sizeof section_name - 1;
    return close - name == name_length && same_name(line + name, section_name, name_length)
               ? restart_line_kind::rename_header
               : restart_line_kind::other_header;
}

// Where the first [Rename] section lies, as the reader finds it: Windows
// reads that section only, and any header ends it.
struct file_layout {
    bool section = false;    // whether there is one
    size_t name_end = 0;     // just after the last letter of the name in it
    size_t body_at = 0;      // its lines, up to the next header or the end
    size_t body_end = 0;
    bool followed = false;   // whether another header comes after it
    bool second = false;     // whether that, or a later one, is [Rename] again
};

file_layout find_layout(const char* text, size_t start, size_t end)
{
    file_layout layout;
    for (size_t length; start < end; start += length) {
        length = restart_line_length(text + start, end - start);
        size_t name_end;
        restart_line_kind kind = header_kind(text + start, length, name_end);
        if (kind == restart_line_kind::blank || kind == restart_line_kind::other)
            continue;
        if (layout.section) {
            if (!layout.followed)
                layout.body_end = start;
            layout.followed = true;
            layout.second |= kind == restart_line_kind::rename_header;
        } else if (kind == restart_line_kind::rename_header) {
            layout = {true, start + name_end, start + length, end};
        }
    }
    return layout;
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

restart_line_kind restart_line_kind_of(const char* line, size_t length)
{
    size_t name_end;
    return header_kind(line, length, name_end);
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

int plan_restart_edit(const char* text, size_t size, const char* const* paths, int count, restart_edit& edit)
{
    if (!restart_file_fits(size) || count < 0 || count > restart_edit_lines)
        return -1;
    for (int i = 0; i < count; ++i)
        if (!path_fits(paths[i]))
            return -1;
    // A file in UTF-16 is read as such: ANSI bytes added to it would be no
    // line of it.
    if (starts_with(text, size, "\xff\xfe", 2) || starts_with(text, size, "\xfe\xff", 2))
        return -1;
    size_t start = restart_text_start(text, size);
    size_t end = restart_text_end(text, size);
    file_layout layout = find_layout(text, start, end);
    if (layout.second)
        return -1;

    edit = {};
    edit.at = end;
    edit.tail_length = size - end;
    size_t length = 0;
    auto add = [&](const char* part, size_t part_length) {
        memcpy(edit.fresh + length, part, part_length);
        length += part_length;
    };
    if (end > start && !is_line_end(text[end - 1]))
        add(line_end, sizeof line_end - 1);
    size_t parked = end + length;
    add(parked_header, sizeof parked_header - 1);
    edit.head_length = length;
    for (int i = 0; i < count; ++i) {
        add(line_key, sizeof line_key - 1);
        add(paths[i], strlen(paths[i]));
        add(line_end, sizeof line_end - 1);
    }
    edit.lines_length = length - edit.head_length;

    // The parked header's "_", which makes it [Rename].
    restart_commit named{parked + parked_letter, 'e', '_'};
    if (!layout.section) {
        edit.commits[edit.commit_count++] = named;
    } else if (!layout.followed) {
        edit.commits[edit.commit_count++] = {parked, ';', '['};
    } else {
        edit.body_at = layout.body_at;
        edit.body_length = layout.body_end - layout.body_at;
        edit.commits[edit.commit_count++] = named;
        edit.commits[edit.commit_count++] = {layout.name_end - 1, '_', text[layout.name_end - 1]};
    }
    edit.new_size = size + edit.head_length + edit.body_length + edit.lines_length;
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
