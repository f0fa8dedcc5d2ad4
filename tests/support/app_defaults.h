// Wine's settings for one program, by its file name: the key
// HKEY_CURRENT_USER\Software\Wine\AppDefaults\<name>, with its Version (the
// Windows version that program is told) and its sub-keys (X11 Driver).
#pragma once

#include <string.h>

#include <string>

#include <windows.h>

inline std::string app_defaults_key(const std::string& program)
{
    return "Software\\Wine\\AppDefaults\\" + program.substr(program.find_last_of("\\/") + 1);
}

// The file name of this test program, whose own settings a test sets.
inline std::string this_program()
{
    char path[MAX_PATH] = "";
    GetModuleFileNameA(nullptr, path, sizeof path);
    return path;
}

// Sets one value of the program's settings, under sub_key when not null.
inline bool set_app_default(const std::string& program, const char* sub_key, const char* name, const char* text)
{
    std::string key_name = app_defaults_key(program);
    if (sub_key)
        key_name += std::string("\\") + sub_key;
    HKEY key;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, key_name.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return false;
    LONG status = RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                                 static_cast<DWORD>(strlen(text) + 1));
    RegCloseKey(key);
    return status == ERROR_SUCCESS;
}

// The Windows version Wine tells the program: "win95", "win31", "nt40", ...
inline bool set_app_version(const std::string& program, const char* version)
{
    return set_app_default(program, nullptr, "Version", version);
}

// Without a window manager Wine waits two seconds for every box it hides to
// be withdrawn by one; a window that is not to be managed is not waited
// for. Read when the program makes its first window.
inline bool set_app_unmanaged(const std::string& program)
{
    return set_app_default(program, "X11 Driver", "Managed", "N");
}

// Takes the program's settings away whole.
inline void remove_app_defaults(const std::string& program)
{
    std::string key_name = app_defaults_key(program);
    RegDeleteTreeA(HKEY_CURRENT_USER, key_name.c_str());
    RegDeleteKeyA(HKEY_CURRENT_USER, key_name.c_str());
}
