#include "uninstall/elevation.h"

#include <string.h>
#include <windows.h>
#include <shellapi.h>

#include "cmdline/cmdline.h"
#include "osdep/dll_call.h"
#include "osdep/guards.h"
#include "osdep/osdep.h"
#include "osdep/windows_version.h"

namespace {

// Looked up at run time, as the calls that older Windows lack: the import
// table stays as Windows 95 and Win32s load it, and only Vista and later
// come this far. The program is named and started by its Unicode path: the
// A forms convert it by best fit, and C:\Tārnwick\qvdriv.exe would become
// C:\Tarnwick\qvdriv.exe, a file that any user may lay there, started with
// an administrator's rights.
using open_token_function = BOOL(WINAPI*)(HANDLE, DWORD, PHANDLE);
using token_information_function = BOOL(WINAPI*)(HANDLE, TOKEN_INFORMATION_CLASS, LPVOID, DWORD, PDWORD);
using create_mutex_function = HANDLE(WINAPI*)(LPSECURITY_ATTRIBUTES, BOOL, LPCSTR);
using module_name_function = DWORD(WINAPI*)(HMODULE, LPWSTR, DWORD);
using command_line_function = LPWSTR(WINAPI*)();
using shell_execute_function = BOOL(WINAPI*)(SHELLEXECUTEINFOW*);

constexpr char session_manager_key[] = "System\\CurrentControlSet\\Control\\Session Manager";
constexpr char policies_key[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\System";

// A standard user's token, and any token with User Account Control off,
// is TokenElevationTypeDefault; an administrator's without a manifest is
// limited. Default where the token cannot be read.
TOKEN_ELEVATION_TYPE token_type()
{
    auto open_token = find_dll_call<open_token_function>("ADVAPI32", "OpenProcessToken");
    auto information = find_dll_call<token_information_function>("ADVAPI32", "GetTokenInformation");
    HANDLE opened;
    TOKEN_ELEVATION_TYPE type = TokenElevationTypeDefault;
    if (!open_token || !information || !open_token(GetCurrentProcess(), TOKEN_QUERY, &opened))
        return type;
    object_guard token(opened);
    DWORD size;
    if (!information(opened, TokenElevationType, &type, sizeof type, &size))
        return TokenElevationTypeDefault;
    return type;
}

// The deletion at restart writes the Session Manager key: Windows refuses
// it to a user who is no administrator, or not elevated.
bool rights_missing()
{
    HKEY opened;
    LONG status = RegOpenKeyExA(HKEY_LOCAL_MACHINE, session_manager_key, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &opened);
    if (status != ERROR_SUCCESS)
        return status == ERROR_ACCESS_DENIED;
    key_guard key(opened);
    return false;
}

// Whether Windows can ask for an administrator: EnableLUA not 0, in the
// machine's own view under WOW64 too. Missing counts as on, as it does for
// Windows.
bool account_control_on()
{
    HKEY opened;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, policies_key, 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY, &opened) !=
        ERROR_SUCCESS)
        return true;
    key_guard key(opened);
    DWORD value, type, size = sizeof value;
    return RegQueryValueExA(opened, "EnableLUA", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) !=
               ERROR_SUCCESS ||
           type != REG_DWORD || value != 0;
}

// An administrator's limited token always; a standard user's where Windows
// refuses the rights and can ask for an administrator, whose password the
// user may have.
bool asking_is_due()
{
    TOKEN_ELEVATION_TYPE type = token_type();
    if (type == TokenElevationTypeLimited)
        return true;
    return type == TokenElevationTypeDefault && rights_missing() && account_control_on();
}

// Asks Windows to start this program again elevated, with the arguments
// this run was given, and waits for that run. The entry has freed its copy
// of the command line: the arguments come from Windows' own wide text,
// after the program's word by the splitter's rule, so that the elevated run
// reads the words this one was given, letters outside the code page too.
void start_elevated_and_wait(module_name_function module_name, command_line_function command_line,
                             shell_execute_function shell_execute)
{
    wchar_t program[path_size];
    DWORD length = module_name(nullptr, program, path_size);
    if (length == 0 || length >= path_size)
        return;
    SHELLEXECUTEINFOW request;
    memset(&request, 0, sizeof request);
    request.cbSize = sizeof request;
    // No box of the shell's own when the user declines or the start fails.
    request.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    request.lpVerb = L"runas";
    request.lpFile = program;
    request.lpParameters = command_line_arguments(command_line());
    request.nShow = SW_SHOWNORMAL;
    // Windows' list and an installer that runs the old uninstall first wait
    // for the program they started: this one waits for the elevated run.
    if (shell_execute(&request) && request.hProcess) {
        object_guard process(request.hProcess);
        WaitForSingleObject(request.hProcess, INFINITE);
    }
}

} // namespace

int run_elevated_if_due()
{
    if (!is_vista_or_later())
        return 0;
    // Every Windows from Vista on has these; one that lacks them is not asked.
    auto create_mutex = find_dll_call<create_mutex_function>("KERNEL32", "CreateMutexA");
    auto module_name = find_dll_call<module_name_function>("KERNEL32", "GetModuleFileNameW");
    auto command_line = find_dll_call<command_line_function>("KERNEL32", "GetCommandLineW");
    auto shell_execute = find_dll_call<shell_execute_function>("SHELL32", "ShellExecuteExW");
    if (!create_mutex || !module_name || !command_line || !shell_execute)
        return 0;
    // Found (ERROR_ALREADY_EXISTS), or held by another user (no handle,
    // ERROR_ACCESS_DENIED): the elevation started this run, which never
    // asks again, whatever its token. A run that cannot set the mark asks
    // no one either. The mark is held until the elevated run has ended.
    HANDLE made = create_mutex(nullptr, FALSE, elevation_mark);
    bool found = GetLastError() == ERROR_ALREADY_EXISTS;
    object_guard mark(made);
    if (!made || found || !asking_is_due())
        return 0;
    start_elevated_and_wait(module_name, command_line, shell_execute);
    return 1;
}
