#include "osdep/osdep.h"

#include <string.h>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {
constexpr char separator_text[] = "\\";
constexpr char drive_colon = ':';

#ifdef _WIN32
int ansi_lead_byte(unsigned char c)
{
    return IsDBCSLeadByte(c);
}
#else
int single_byte(unsigned char)
{
    return 0;
}
#endif

bool is_dot_or_blank(char c)
{
    return c == '.' || c == ' ';
}

// Ends the compare form of path, at bytes long, after its last letter that
// is no blank, dot or separator (solid_end), but never before the keep bytes
// that begin it. A drive's root keeps its separator ("C:\"): "C:" alone is
// the current folder of that drive, as path_join and Windows read it.
void end_compare_form(path_buffer& form, size_t at, size_t keep, size_t solid_end, const char* path)
{
    if (at > keep)
        at = solid_end > keep ? solid_end : keep;
    if (at == 2 && begins_with_drive(form) && is_path_separator(path[2]))
        form[at++] = '\\';
    form[at] = '\0';
}

// The last letter of a text that is not empty.
const char* last_letter(const char* text)
{
    const char* last = text;
    for (const char* c = text; *c; c = next_letter(c))
        last = c;
    return last;
}
} // namespace

#ifdef _WIN32
lead_byte_test path_lead_byte = ansi_lead_byte;
#else
lead_byte_test path_lead_byte = single_byte;
#endif

const char* next_letter(const char* text)
{
    return path_lead_byte(static_cast<unsigned char>(*text)) && text[1] ? text + 2 : text + 1;
}

int is_lone_lead_byte(const char* text)
{
    return text[0] && !text[1] && path_lead_byte(static_cast<unsigned char>(*text));
}

int is_path_separator(char c)
{
    return c == '/' || c == '\\';
}

int is_network_or_device_path(const char* path)
{
    return is_path_separator(path[0]) && is_path_separator(*next_letter(path));
}

int path_fits(const char* text)
{
    return strlen(text) < path_size;
}

const char* path_last_separator(const char* path)
{
    const char* last = nullptr;
    for (; *path; path = next_letter(path))
        if (is_path_separator(*path))
            last = path;
    return last;
}

int path_join(path_buffer& dest, const char* name)
{
    size_t dest_length = strlen(dest);
    size_t name_length = strlen(name);

    if (dest_length == 0) {
        if (name_length >= sizeof dest)
            return -1;
        strcpy(dest, name);
        return 0;
    }

    // A letter of two bytes is neither a separator nor the colon; a lead
    // byte that ends the folder would take the separator after it for its
    // second byte.
    const char* last_at = last_letter(dest);
    if (is_lone_lead_byte(last_at))
        return -1;
    char last = *last_at;
    bool cut = is_path_separator(last) && is_path_separator(name[0]);
    bool insert = !is_path_separator(last) && last != drive_colon && !is_path_separator(name[0]);
    if (dest_length - cut + insert + name_length >= sizeof dest)
        return -1;

    if (cut)
        dest[dest_length - 1] = '\0';
    if (insert)
        strcat(dest, separator_text);
    strcat(dest, name);
    return 0;
}

int begins_with_drive(const char* path)
{
    char letter = static_cast<char>(path[0] | 0x20);
    return letter >= 'a' && letter <= 'z' && path[1] == drive_colon;
}

int is_full_path(const char* path)
{
    if (begins_with_drive(path) && is_path_separator(path[2]))
        return 1;
    return is_network_or_device_path(path);
}

int has_dots_only_part(const char* path)
{
    bool in_part = false, other = false; // other: a letter neither blank nor dot
    for (;; path = next_letter(path)) {
        if (*path == '\0' || is_path_separator(*path)) {
            if (in_part && !other)
                return 1;
            if (*path == '\0')
                return 0;
            in_part = other = false;
        } else if (!is_lone_lead_byte(path)) {
            in_part = true;
            other |= !is_dot_or_blank(*path);
        }
    }
}

int has_wildcard(const char* path)
{
    for (; *path; path = next_letter(path))
        if (*path == '*' || *path == '?')
            return 1;
    return 0;
}

int has_inexact_letter(const char* path)
{
    for (; *path; path = next_letter(path)) {
        if (*path == inexact_letter || is_lone_lead_byte(path))
            return 1;
        // No letter of these code pages has a second byte below 0x40, where
        // '*', '?', '/', '.' and ':' lie: Windows' conversion of such a pair
        // gives no letter of the code page's own.
        if (next_letter(path) == path + 2 && static_cast<unsigned char>(path[1]) < 0x40)
            return 1;
    }
    return 0;
}

int names_one_item(const char* path)
{
    return is_full_path(path) && !has_wildcard(path) && !has_dots_only_part(path) && !has_inexact_letter(path);
}

void path_compare_form(path_buffer& form, const char* path)
{
    // A network path keeps the two separators that begin it.
    size_t keep = is_network_or_device_path(path) ? 2 : 0;
    size_t at = 0;
    // Where the form ends without the blanks and dots that end its last
    // part, and whether the letter there is a separator; and where it ends
    // without those and its separators too. The form is only ever cut back
    // to such a place, never inside a letter.
    size_t part_end = 0, solid_end = 0;
    bool part_end_separator = false;
    for (const char* c = path; *c;) {
        const char* next = next_letter(c);
        size_t size = static_cast<size_t>(next - c);
        if (at + size >= sizeof form)
            break;
        bool separator = is_path_separator(*c);
        if (separator && at > keep) {
            // Windows drops the blanks and dots that end a part.
            at = part_end > keep ? part_end : keep;
            if (at > keep && part_end_separator) {
                c = next;
                continue;
            }
        }
        if (separator)
            form[at] = '\\';
        else
            memcpy(form + at, c, size);
        at += size;
        if (!is_dot_or_blank(*c)) {
            part_end = at;
            part_end_separator = separator;
            if (!separator)
                solid_end = at;
        }
        c = next;
    }
    end_compare_form(form, at, keep, solid_end, path);
}

int is_drive_root(const char* form)
{
    // The root as the compare form writes it, and the drive's current
    // folder, which is no less than the drive.
    if (begins_with_drive(form) && (form[2] == '\0' || (form[2] == '\\' && form[3] == '\0')))
        return 1;
    if (!is_network_or_device_path(form))
        return 0;
    // \\server or \\server\share, with nothing after the share.
    int separators = 0;
    for (const char* c = form + 2; *c; c = next_letter(c))
        separators += *c == '\\';
    return separators < 2;
}

int path_is_within(const char* inner, const char* outer)
{
    size_t length = strlen(outer);
    if (!length || strlen(inner) < length || memcmp(inner, outer, length) != 0)
        return 0;
    // The same bytes, but outer may end in the first byte of a letter of
    // inner.
    const char* c = inner;
    while (c < inner + length)
        c = next_letter(c);
    // A drive's root ends in its separator: everything on the drive is
    // within it.
    return c == inner + length &&
           (inner[length] == '\0' || inner[length] == '\\' || (length == 3 && begins_with_drive(outer) && outer[2] == '\\'));
}
