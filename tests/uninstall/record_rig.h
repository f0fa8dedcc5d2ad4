// The rig of the tests that run the whole uninstall in this process on a
// record of their own: the calls it makes of the shell, of the scheduling
// and of the registry, recorded in this program's import table while the
// real calls still happen; the record written to the real key; and the
// restart file and pending list kept and put back around each case.
#pragma once

#include <string.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <windows.h>
#include <shellapi.h>

#include "support/import_patch.h"
#include "support/prefix_state.h"
#include "support/record_key.h"
#include "support/spawn.h"
#include "uninstall/registry_road.h"

namespace {

// Paths are kept as UTF-8 here, so that names outside the code page can be
// made, listed and compared; Windows calls take them as UTF-16.
std::wstring widen(const std::string& text)
{
    std::wstring wide(text.size(), L'\0');
    wide.resize(MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                                    static_cast<int>(wide.size())));
    return wide;
}

// What the code under test asked of Windows during one run.
struct recycle_call {
    std::vector<std::string> names; // the names of pFrom's list, in order
    UINT function;
    FILEOP_FLAGS flags;
    bool bare;  // no owner window, no destination, nothing else set
    bool there; // its one name named an item when the shell was asked
};

struct schedule_call {
    std::string path;
    bool no_new_name;
    DWORD flags;
};

struct query_call {
    std::string value;
    const void* data;
    DWORD size; // the room the call was given
};

std::vector<recycle_call> recycles;
std::vector<schedule_call> schedules;
std::vector<query_call> queries;
bool recording;

decltype(&SHFileOperationA) real_file_operation;
decltype(&MoveFileExA) real_move_file;
decltype(&RegQueryValueExA) real_query_value;

int WINAPI seen_file_operation(LPSHFILEOPSTRUCTA request)
{
    if (recording) {
        recycle_call call{{}, request->wFunc, request->fFlags,
                          !request->hwnd && !request->pTo && !request->fAnyOperationsAborted &&
                              !request->hNameMappings && !request->lpszProgressTitle, false};
        // Names closed by their NULs and ended by an empty one; read no
        // further than a source buffer may reach.
        const char* name = request->pFrom;
        const char* end = name + 2 * MAX_PATH;
        while (name < end && *name) {
            size_t length = strnlen(name, end - name);
            call.names.emplace_back(name, length);
            name += length + 1;
        }
        WIN32_FIND_DATAA found;
        HANDLE search = call.names.size() == 1 ? FindFirstFileA(call.names[0].c_str(), &found)
                                                : INVALID_HANDLE_VALUE;
        call.there = search != INVALID_HANDLE_VALUE;
        if (call.there)
            FindClose(search);
        recycles.push_back(call);
    }
    return real_file_operation(request);
}

BOOL WINAPI seen_move_file(LPCSTR existing, LPCSTR new_name, DWORD flags)
{
    if (recording)
        schedules.push_back({existing, new_name == nullptr, flags});
    return real_move_file(existing, new_name, flags);
}

LSTATUS WINAPI seen_query_value(HKEY key, LPCSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data,
                                LPDWORD size)
{
    // The record's values only: the uninstall also reads where Windows keeps
    // its own folders.
    static const std::set<std::string> record_values = {"InstallDir", "InstallFiles", "InstallShortcut"};
    if (recording && name && record_values.count(name))
        queries.push_back({name, data, size ? *size : 0});
    return real_query_value(key, name, reserved, type, data, size);
}

bool patch_record_calls()
{
    static bool patched = patch_import("shell32.dll", "SHFileOperationA", &seen_file_operation,
                                       real_file_operation) &&
                          patch_import("kernel32.dll", "MoveFileExA", &seen_move_file, real_move_file) &&
                          patch_import("advapi32.dll", "RegQueryValueExA", &seen_query_value, real_query_value) &&
                          patch_registry_road();
    return patched;
}

// The record's values as the case has them, texts that only a Unicode
// installer writes (unicode, by name) through the W call.
void write_record(const std::vector<value>& record, const std::map<std::string, std::wstring>& unicode = {})
{
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, record_key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    for (const value& v : record) {
        auto wide = unicode.find(v.name);
        if (wide != unicode.end()) {
            const std::wstring& text = wide->second;
            EXPECT_EQ(RegSetValueExW(key, widen(v.name).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                     static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))),
                      ERROR_SUCCESS)
                << v.name;
            continue;
        }
        EXPECT_EQ(RegSetValueExA(key, v.name, 0, v.type, reinterpret_cast<const BYTE*>(v.data.data()),
                                 static_cast<DWORD>(v.data.size())),
                  ERROR_SUCCESS)
            << v.name;
    }
    RegCloseKey(key);
}

// What the restart will delete, as it was before a case: kept when the case
// starts, with no record left over, and put back when it ends.
class kept_restart_state {
public:
    void keep()
    {
        saved_.keep();
        remove_record();
    }
    void put_back()
    {
        remove_record();
        saved_.put_back();
    }

private:
    saved_restart_state saved_;
};

std::string last_part(const std::string& path)
{
    return path.substr(path.find_last_of("\\/") + 1);
}

} // namespace
