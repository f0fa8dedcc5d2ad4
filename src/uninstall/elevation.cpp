#include "uninstall/elevation.h"

#include <string.h>
#include <windows.h>
#include <shellapi.h>

#include "cmdline/cmdline.h"
#include "osdep/dll_call.h"
#include "osdep/guards.h"
#include "osdep/osdep.h"
#include "osdep/windows_version.h"
#include "restart/restart.h"

namespace {

// Looked up at run time, as the calls that older Windows lack: the import
// table stays as Windows 95 and Win32s load it, and only Vista and later
// come this far. The program is named and started by its Unicode path: the
// A forms convert it by best fit, and C:\Tārnwick\qvdriv.exe would become
// C:\Tarnwick\qvdriv.exe, a file that any user may lay there, started with
// an administrator's rights.
using open_token_function = BOOL(WINAPI*)(HANDLE, DWORD, PHANDLE);
using token_information_function = BOOL(WINAPI*)(HANDLE, TOKEN_INFORMATION_CLASS, LPVOID, DWORD, PDWORD);
using create_event_function = HANDLE(WINAPI*)(LPSECURITY_ATTRIBUTES, BOOL, BOOL, LPCSTR);
using set_event_function = BOOL(WINAPI*)(HANDLE);
using sid_text_function = BOOL(WINAPI*)(PSID, LPSTR*);
using module_name_function = DWORD(WINAPI*)(HMODULE, LPWSTR, DWORD);
using command_line_function = LPWSTR(WINAPI*)();
using shell_execute_function = BOOL(WINAPI*)(SHELLEXECUTEINFOW*);

constexpr char policies_key[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\System";

// A waiting run without a handle of the elevated run holds its mark this
// long at most for the elevated run to find it: Windows starting a program
// on a busy machine, not an administrator's run for a standard user, which
// looks for a mark of its own name and never finds this one.
constexpr DWORD found_wait_ms = 30000;

// One kind of information of this process's token.
bool read_token(TOKEN_INFORMATION_CLASS kind, void* data, DWORD size)
{
    auto open_token = find_dll_call<open_token_function>("ADVAPI32", "OpenProcessToken");
    auto information = find_dll_call<token_information_function>("ADVAPI32", "GetTokenInformation");
    HANDLE opened;
    if (!open_token || !information || !open_token(GetCurrentProcess(), TOKEN_QUERY, &opened))
        return false;
    object_guard token(opened);
    return information(opened, kind, data, size, &size);
}

// A standard user's token, and any token with User Account Control off,
// is TokenElevationTypeDefault; an administrator's without a manifest is
// limited. Default where the token cannot be read.
TOKEN_ELEVATION_TYPE token_type()
{
    TOKEN_ELEVATION_TYPE type;
    return read_token(TokenElevationType, &type, sizeof type) ? type : TokenElevationTypeDefault;
}

// The mark's name: elevation_mark_base and the user's SID as text, so that
// a run of another user in the same session neither holds this user's
// mark nor finds it. False where the SID cannot be read or written.
bool mark_name(path_buffer& name)
{
    auto sid_text = find_dll_call<sid_text_function>("ADVAPI32", "ConvertSidToStringSidA");
    alignas(TOKEN_USER) BYTE user[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
    char* text;
    if (!sid_text || !read_token(TokenUser, user, sizeof user) ||
        !sid_text(reinterpret_cast<TOKEN_USER*>(user)->User.Sid, &text))
        return false;
    bool fits = sizeof elevation_mark_base + strlen(text) <= sizeof name;
    if (fits)
        strcat(strcpy(name, elevation_mark_base), text);
    LocalFree(text);
    return fits;
}

// The deletion at restart writes the Session Manager key: Windows refuses
// it to a user who is no administrator, or not elevated.
bool rights_missing()
{
    HKEY opened;
    LONG status = open_session_manager(opened);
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

// Asks Windows to start this program (its path, whole) again elevated,
// with the arguments this run was given, and waits for that run. The entry
// has freed its copy of the command line: the arguments come from Windows'
// own wide text, after the program's word by the splitter's rule, so that
// the elevated run reads the words this one was given, letters outside the
// code page too.
void start_elevated_and_wait(const wchar_t* program, command_line_function command_line,
                             shell_execute_function shell_execute, HANDLE mark)
{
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
    if (!shell_execute(&request))
        return;
    if (request.hProcess) {
        object_guard process(request.hProcess);
        WaitForSingleObject(request.hProcess, INFINITE);
        return;
    }
    // Started, but no process to wait for (the shell may hand the start on):
    // the mark stays until the elevated run has found it, or a run still
    // limited would not find it and ask again.
    WaitForSingleObject(mark, found_wait_ms);
}

} // namespace

int run_elevated_if_due()
{
    if (!is_vista_or_later())
        return 0;
    // Every Windows from Vista on has these; one that lacks them is not asked.
    auto create_event = find_dll_call<create_event_function>(kernel32_dll, "CreateEventA");
    auto set_event = find_dll_call<set_event_function>(kernel32_dll, "SetEvent");
    auto module_name = find_dll_call<module_name_function>(kernel32_dll, "GetModuleFileNameW");
    auto command_line = find_dll_call<command_line_function>(kernel32_dll, "GetCommandLineW");
    auto shell_execute = find_dll_call<shell_execute_function>("SHELL32", "ShellExecuteExW");
    path_buffer name;
    if (!create_event || !set_event || !module_name || !command_line || !shell_execute || !mark_name(name))
        return 0;
    // Found (ERROR_ALREADY_EXISTS: this run says so to the run that
    // waits), or of this name but not to be opened (ERROR_ACCESS_DENIED):
    // the elevation started this run, which never asks again, whatever its
    // token. A run that cannot set the mark asks no one either. The mark is
    // held until the elevated run has ended, or found it.
    HANDLE made = create_event(nullptr, TRUE, FALSE, name);
    bool found = GetLastError() == ERROR_ALREADY_EXISTS;
    object_guard mark(made);
    if (made && found)
        set_event(made);
    if (!made || found || !asking_is_due())
        return 0;
    // A path cut at the buffer's end names another file: never asked for.
    // This run goes on as one that may not ask, and where the rights are
    // missing the user sees Windows' words for it.
    wchar_t program[path_size];
    DWORD length = module_name(nullptr, program, path_size);
    if (length == 0 || length >= path_size)
        return 0;
    start_elevated_and_wait(program, command_line, shell_execute, made);
    return 1;
}
