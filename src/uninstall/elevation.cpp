#include "uninstall/elevation.h"

#include <string.h>
#include <windows.h>
#include <shellapi.h>

#include "cmdline/cmdline.h"
#include "osdep/dll_call.h"
#include "osdep/osdep.h"
#include "uninstall/restart.h"

namespace {

// Windows 95 has neither call.
using open_token_function = BOOL(WINAPI*)(HANDLE, DWORD, PHANDLE);
using token_information_function = BOOL(WINAPI*)(HANDLE, TOKEN_INFORMATION_CLASS, LPVOID, DWORD, PDWORD);

// A program without a manifest gets an administrator's limited token on
// Vista and later; a standard user's token is TokenElevationTypeDefault,
// and the user who would approve is another one, whose HKEY_CURRENT_USER
// holds no record.
bool token_is_limited()
{
    if (!is_windows_nt() || windows_major_version < 6)
        return false;
    auto open_token = find_dll_call<open_token_function>("ADVAPI32", "OpenProcessToken");
    auto information = find_dll_call<token_information_function>("ADVAPI32", "GetTokenInformation");
    HANDLE token;
    if (!open_token || !information || !open_token(GetCurrentProcess(), TOKEN_QUERY, &token))
        return false;
    TOKEN_ELEVATION_TYPE type = TokenElevationTypeDefault;
    DWORD size;
    BOOL read = information(token, TokenElevationType, &type, sizeof type, &size);
    CloseHandle(token);
    return read && type == TokenElevationTypeLimited;
}

} // namespace

int run_elevated_if_limited()
{
    if (!token_is_limited())
        return 0;
    // The entry has freed its copy of the command line: the arguments come
    // from Windows' own text, after the program's word by the splitter's
    // rule, so that the elevated run reads the words this one was given.
    char program[path_size];
    DWORD length = GetModuleFileNameA(nullptr, program, sizeof program);
    if (length == 0 || length >= sizeof program)
        return 1;
    SHELLEXECUTEINFOA request;
    memset(&request, 0, sizeof request);
    request.cbSize = sizeof request;
    // No box of the shell's own when the user declines or the start fails.
    request.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    request.lpVerb = "runas";
    request.lpFile = program;
    request.lpParameters = command_line_arguments(GetCommandLineA());
    request.nShow = SW_SHOWNORMAL;
    // Windows' list and an installer that runs the old uninstall first wait
    // for the program they started: this one waits for the elevated run.
    if (ShellExecuteExA(&request) && request.hProcess) {
        WaitForSingleObject(request.hProcess, INFINITE);
        CloseHandle(request.hProcess);
    }
    return 1;
}
