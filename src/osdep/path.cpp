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
    return is_path_separator(path[0]) && is_path_separator(path[1]);
}
