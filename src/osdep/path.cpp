#include "osdep/osdep.h"

#include <string.h>

namespace {
constexpr char separator_text[] = "\\";
constexpr char drive_colon = ':';
} // namespace

int is_path_separator(char c)
{
    return c == '/' || c == '\\';
}

int is_network_path(const char* path)
{
    return is_path_separator(path[0]) && is_path_separator(path[1]);
}

const char* path_last_separator(const char* path)
{
    const char* last = nullptr;
    for (; *path; ++path)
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

    char last = dest[dest_length - 1];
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

int is_full_path(const char* path)
{
    char drive = path[0] | 0x20;
    if (drive >= 'a' && drive <= 'z' && path[1] == drive_colon && is_path_separator(path[2]))
        return 1;
    return is_network_path(path);
}

int has_dots_only_part(const char* path)
{
    bool in_part = false, other = false; // other: a letter neither blank nor dot
    for (;; ++path) {
        if (*path == '\0' || is_path_separator(*path)) {
            if (in_part && !other)
                return 1;
            if (*path == '\0')
                return 0;
            in_part = other = false;
        } else {
            in_part = true;
            other |= *path != '.' && *path != ' ';
        }
    }
}

int has_wildcard(const char* path)
{
    for (; *path; ++path)
        if (*path == '*' || *path == '?')
            return 1;
    return 0;
}

int has_inexact_letter(const char* path)
{
    for (; *path; ++path)
        if (*path == inexact_letter)
            return 1;
    return 0;
}

int names_one_item(const char* path)
{
    return is_full_path(path) && !has_wildcard(path) && !has_dots_only_part(path) && !has_inexact_letter(path);
}

void path_compare_form(path_buffer& form, const char* path)
{
    size_t at = 0;
    // A network path keeps the two separators that begin it.
    size_t keep = is_network_path(path) ? 2 : 0;
    for (size_t i = 0; path[i] && at + 1 < sizeof form; ++i) {
        char c = is_path_separator(path[i]) ? '\\' : path[i];
        if (c == '\\' && at > keep) {
            // Windows drops the blanks and dots that end a part.
            while (at > keep && (form[at - 1] == '.' || form[at - 1] == ' '))
                --at;
            if (at > keep && form[at - 1] == '\\')
                continue;
        }
        form[at++] = c;
    }
    while (at > keep && (form[at - 1] == '.' || form[at - 1] == ' ' || form[at - 1] == '\\'))
        --at;
    form[at] = '\0';
}

int is_drive_root(const char* form)
{
    if (form[0] && form[1] == drive_colon && form[2] == '\0')
        return 1;
    if (!is_network_path(form))
        return 0;
    // \\server or \\server\share, with nothing after the share.
    int separators = 0;
    for (const char* c = form + 2; *c; ++c)
        separators += *c == '\\';
    return separators < 2;
}

int path_is_within(const char* inner, const char* outer)
{
    size_t length = strlen(outer);
    return length && strlen(inner) >= length && memcmp(inner, outer, length) == 0 &&
           (inner[length] == '\0' || inner[length] == '\\');
}
