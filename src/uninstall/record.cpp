#include "uninstall/record.h"

#include <string.h>
#include <windows.h>

#include "osdep/ansi_form.h"
#include "osdep/dll_call.h"
#include "osdep/guards.h"
#include "osdep/registry.h"

path_buffer install_dir;
path_buffer install_files;
path_buffer install_shortcut;
int install_record_read;
int install_record_unreadable;

namespace {

constexpr char record_key[] = "Software\\Belmoria\\Quarvo";

struct record_value {
    const char* name;
    const wchar_t* wide_name;
    path_buffer& text;
};

// Windows NT keeps the texts in UTF-16, and the A call would hand out a
// similar letter for one that the ANSI code page lacks ("best fit": o for
// o-macron, '\' for a fullwidth backslash), naming another file. Null where
// the registry is ANSI anyway: Win32s lacks the call; Windows 95 has it but
// answers ERROR_CALL_NOT_IMPLEMENTED, and its first such answer sets this to
// null for the rest of the run.
query_wide_function query_wide;

bool is_text_type(DWORD type)
{
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

// The NT road: the texts as stored, converted here. Data of other types is
// the same bytes on both roads and is taken as they are. Returns 0, the
// registry's error, or -1 for a text that does not fit.
long query_text_wide(HKEY key, const record_value& v)
{
    wchar_t data[path_size]; // room for every text whose ANSI form fits
    DWORD type;
    DWORD size = sizeof data;
    LONG status = query_wide(key, v.wide_name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
    int length = -1;
    if (status == ERROR_SUCCESS) {
        if (is_text_type(type)) {
            length = to_exact_ansi(data, static_cast<int>(size / sizeof data[0]), v.text, sizeof v.text);
        } else if (size <= sizeof v.text) {
            memcpy(v.text, data, size);
            length = static_cast<int>(size);
        }
    }
    if (length < 0) {
        v.text[0] = '\0';
        return status == ERROR_SUCCESS ? -1 : status;
    }
    return end_text(v.text, static_cast<DWORD>(length));
}

// Reads one value into its buffer as a text, whatever its registry type.
// Returns 0, or -1 with the buffer emptied: the registry leaves the buffer
// undefined for data that did not fit. A value that is there but cannot be
// read whole marks the record (install_record_unreadable); a missing one
// does not.
int query_text(HKEY key, const record_value& v)
{
    long status = ERROR_CALL_NOT_IMPLEMENTED;
    if (query_wide)
        status = query_text_wide(key, v);
    if (status == ERROR_CALL_NOT_IMPLEMENTED) {
        query_wide = nullptr;
        DWORD type;
        status = query_ansi_text(key, v.name, v.text, type);
    }
    if (status == 0)
        return 0;
    install_record_unreadable |= status != ERROR_FILE_NOT_FOUND;
    return -1;
}

} // namespace

int read_install_record()
{
    HKEY opened;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, record_key, 0, KEY_READ, &opened) != ERROR_SUCCESS)
        return 0;
    key_guard key(opened);

    query_wide = find_query_wide();

    const record_value values[] = {{"InstallDir", L"InstallDir", install_dir},
                                   {"InstallFiles", L"InstallFiles", install_files},
                                   {"InstallShortcut", L"InstallShortcut", install_shortcut}};
    for (const record_value& v : values)
        if (query_text(key.get(), v))
            return 0;
    install_record_read = 1;
    return 0;
}
