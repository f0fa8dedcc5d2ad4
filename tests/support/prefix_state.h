// The parts of the Wine prefix that deletion at restart writes: the restart
// file in the Windows folder and the pending list in the registry. Tests
// save them, start without them, and put them back.
#pragma once

#include <optional>
#include <string>

#include <windows.h>

#include "support/spawn.h"

inline std::string restart_file()
{
    char folder[MAX_PATH];
    GetWindowsDirectoryA(folder, sizeof folder);
    return std::string(folder) + "\\WININIT.INI";
}

// A file's bytes, or nothing when it does not exist.
inline std::optional<std::string> file_bytes(const std::string& path)
{
    if (!file_exists(path))
        return std::nullopt;
    return read_file(path);
}

// Writes the file with exactly these bytes, or removes it for nothing.
inline bool put_file(const std::string& path, const std::optional<std::string>& bytes)
{
    DeleteFileA(path.c_str());
    if (!bytes)
        return true;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    WriteFile(file, bytes->data(), static_cast<DWORD>(bytes->size()), &written, nullptr);
    CloseHandle(file);
    return written == bytes->size();
}

inline constexpr char session_manager[] = "System\\CurrentControlSet\\Control\\Session Manager";
inline constexpr char pending_value[] = "PendingFileRenameOperations";

// The deletions pending on NT, as the raw REG_MULTI_SZ data; nothing when
// there is no such value.
inline std::optional<std::string> pending_list()
{
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, session_manager, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return std::nullopt;
    std::optional<std::string> list;
    DWORD type, size = 0;
    if (RegQueryValueExA(key, pending_value, nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
        std::string data(size, '\0');
        RegQueryValueExA(key, pending_value, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size);
        data.resize(size);
        list = data;
    }
    RegCloseKey(key);
    return list;
}

inline bool put_pending_list(const std::optional<std::string>& list)
{
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, session_manager, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
        return false;
    if (list)
        RegSetValueExA(key, pending_value, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(list->data()),
                       static_cast<DWORD>(list->size()));
    else
        RegDeleteValueA(key, pending_value);
    RegCloseKey(key);
    return true;
}

// The restart file and the pending list as they were before a case: kept
// when it starts, put back when it ends.
class saved_restart_state {
public:
    void keep()
    {
        file_ = file_bytes(restart_file());
        list_ = pending_list();
    }
    void put_back()
    {
        put_file(restart_file(), file_);
        put_pending_list(list_);
    }

private:
    std::optional<std::string> file_, list_;
};
