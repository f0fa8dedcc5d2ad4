#include "uninstall/recycle_bin.h"

#include <stdio.h>
#include <string.h>
#include <windows.h>

#include "osdep/dll_call.h"
#include "osdep/drive.h"
#include "osdep/guards.h"
#include "osdep/letter_case.h"
#include "osdep/osdep.h"
#include "osdep/windows_version.h"

namespace {

constexpr char policy_key[] = "Policies\\Explorer";
constexpr char bit_bucket_key[] = "Explorer\\BitBucket";

using volume_name_function = BOOL(WINAPI*)(LPCSTR, LPSTR, DWORD);
dll_call<volume_name_function> volume_name_call{kernel32_dll, "GetVolumeNameForVolumeMountPointA"};
// Wine's own: the unix path of a Windows path, in a block of the process
// heap, which Wine's LocalFree frees as its own.
using unix_name_function = char*(CDECL*)(LPCWSTR);
dll_call<unix_name_function> unix_name_call{kernel32_dll, "wine_get_unix_file_name"};

// A DWORD value of Windows' key below root whose name ends in part and
// then more; false where there is none.
bool read_number(HKEY root, const char* part, const char* more, const char* name, DWORD& number)
{
    char key_name[128];
    sprintf(key_name, "Software\\Microsoft\\Windows\\CurrentVersion\\%s%s", part, more);
    HKEY opened;
    if (RegOpenKeyExA(root, key_name, 0, KEY_QUERY_VALUE, &opened) != ERROR_SUCCESS)
        return false;
    key_guard key(opened);
    DWORD type, size = sizeof number;
    return RegQueryValueExA(key.get(), name, nullptr, &type, reinterpret_cast<BYTE*>(&number), &size) ==
               ERROR_SUCCESS &&
           type == REG_DWORD && size == sizeof number;
}

bool setting_on(HKEY root, const char* part, const char* more, const char* name)
{
    DWORD number = 0;
    return read_number(root, part, more, name, number) && number != 0;
}

// The volume's own key from Vista on: BitBucket\Volume\{GUID}, the GUID of
// the volume's name (\\?\Volume{GUID}\).
bool deletes_at_once_from_vista(const char* volume)
{
    auto volume_name = volume_name_call.get();
    char name[64];
    if (!volume_name || !volume_name(volume, name, sizeof name - 1))
        return false;
    // \\?\Volume{GUID}\ becomes \Volume\{GUID} after its \\?.
    char* open = strchr(name, '{');
    char* close = open ? strchr(open, '}') : nullptr;
    if (!close || open != name + 10)
        return false;
    close[1] = '\0';
    memmove(open + 1, open, static_cast<size_t>(close - open) + 2);
    *open = '\\';
    return setting_on(HKEY_CURRENT_USER, bit_bucket_key, name + 3, "NukeOnDelete");
}

// Windows 95 to XP: one setting for every drive, unless UseGlobalSettings
// is 0; then the drive's own subkey, named by its letter.
bool deletes_at_once_before_vista(const char* volume)
{
    DWORD global = 1;
    read_number(HKEY_LOCAL_MACHINE, bit_bucket_key, "", "UseGlobalSettings", global);
    char drive[] = {'\\', volume[0], '\0'};
    return setting_on(HKEY_LOCAL_MACHINE, bit_bucket_key, global ? "" : drive, "NukeOnDelete");
}

// The Z: form of a unix path, in volume.
bool z_form(const char* unix_path, path_buffer& form)
{
    if (unix_path[0] != '/' || strlen(unix_path) + 3 > sizeof form)
        return false;
    form[0] = 'Z';
    form[1] = ':';
    char* to = form + 2;
    for (const char* from = unix_path; *from; ++from)
        *to++ = *from == '/' ? '\\' : *from;
    *to = '\0';
    return true;
}

// Where Wine's trash lies: in $XDG_DATA_HOME for an absolute path, else in
// the home (WINEHOMEDIR, \??\Z:\...), on whose file system its
// .local\share is taken to lie.
bool find_trash(path_buffer& trash)
{
    path_buffer text;
    if (answer_fits(GetEnvironmentVariableA("XDG_DATA_HOME", text, sizeof text)) && text[0] == '/')
        return z_form(text, trash);
    // \??\ and a drive: the drive's path from after that start.
    DWORD length = GetEnvironmentVariableA("WINEHOMEDIR", text, sizeof text);
    if (!answer_fits(length) || length < 6 || text[5] != ':')
        return false;
    strcpy(trash, text + 4);
    return true;
}

// The unix path of full, in its Z: form; false where it passes through a
// drive letter of Wine's configuration other than its own C: and Z:.
bool wine_z_form(unix_name_function unix_name, const char* full, path_buffer& form)
{
    wchar_t wide[path_size];
    if (MultiByteToWideChar(CP_ACP, 0, full, -1, wide, path_size) <= 0)
        return false;
    char* unix_path = unix_name(wide);
    if (!unix_path)
        return false;
    const char* devices = strstr(unix_path, "dosdevices/");
    bool own_letter = !devices || ((devices[11] | 0x20) == 'c' || (devices[11] | 0x20) == 'z');
    bool formed = own_letter && z_form(unix_path, form);
    LocalFree(unix_path);
    return formed;
}

} // namespace

int recycle_bin_deletes_at_once(const char* full)
{
    if (setting_on(HKEY_CURRENT_USER, policy_key, "", "NoRecycleFiles") ||
        setting_on(HKEY_LOCAL_MACHINE, policy_key, "", "NoRecycleFiles"))
        return 1;
    path_buffer volume;
    if (!find_volume(full, volume))
        return 0;
    return is_vista_or_later() ? deletes_at_once_from_vista(volume) : deletes_at_once_before_vista(volume);
}

int recycle_bin_takes_whole(const char* full)
{
    auto unix_name = unix_name_call.get();
    if (!unix_name)
        return 1;
    path_buffer trash, folder, trash_volume, folder_volume;
    return find_trash(trash) && wine_z_form(unix_name, full, folder) && find_volume(trash, trash_volume) &&
           find_volume(folder, folder_volume) && same_letters(trash_volume, folder_volume);
}
