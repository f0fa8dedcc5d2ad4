#include "uninstall/record.h"

#include <windows.h>

#include "osdep/guards.h"

path_buffer install_dir;
path_buffer install_files;
path_buffer install_shortcut;
int install_record_read;

namespace {

constexpr char record_key[] = "Software\\Belmoria\\Quarvo";

// Reads one value into its buffer as a text, whatever its registry type.
// Returns 0, or -1 with the buffer emptied: the registry leaves the buffer
// undefined for data that did not fit.
int query_text(HKEY key, const char* name, path_buffer& text)
{
    DWORD type;
    DWORD size = sizeof text;
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text), &size) !=
        ERROR_SUCCESS) {
        text[0] = '\0';
        return -1;
    }
    // Data is not always stored with its NUL. When it fills the whole
    // buffer without one, there is no room left to add it.
    if (size == sizeof text) {
        if (text[size - 1] != '\0') {
            text[0] = '\0';
            return -1;
        }
    } else {
        text[size] = '\0';
    }
    return 0;
}

} // namespace

int read_install_record()
{
    HKEY opened;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, record_key, 0, KEY_READ, &opened) != ERROR_SUCCESS)
        return 0;
    key_guard key(opened);

    if (query_text(key.get(), "InstallDir", install_dir) ||
        query_text(key.get(), "InstallFiles", install_files) ||
        query_text(key.get(), "InstallShortcut", install_shortcut))
        return 0;
    install_record_read = 1;
    return 0;
}
