// The rights that Windows Vista and later ask for, through the whole
// uninstall in this process: which token, rights, User Account Control
// setting and Windows version make it ask Windows to start it elevated,
// what it asks for, the run that the elevation started, and the box with
// Windows' own text when the rights are missing. Wine gives every program a
// full administrator's token and grants every right, so the token, the
// version, the wide command line, a refused Session Manager key and the
// shell's answer come from this program's import table (GetProcAddress for
// the calls looked up); EnableLUA, the mark of the asking run and
// everything else are real. Once it asks for real: Wine's ShellExecuteExW
// with "runas" starts this program again, which then runs the uninstall
// (with /Uninstall as its argument, main below) and removes the product
// whole. limited_run_test starts the built program with a real limited
// token.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include <windows.h>
#include <shellapi.h>
#include <sddl.h>

#include "messages/messages.h"
#include "support/box_hook.h"
#include "support/googletest_thread.h"
#include "support/import_patch.h"
#include "support/prefix_state.h"
#include "support/program_state.h"
#include "support/program_boxes.h"
#include "support/record_key.h"
#include "support/spawn.h"
#include "uninstall/elevation.h"
#include "uninstall/record.h"
#include "restart/restart.h"
#include "uninstall/uninstall.h"

namespace {

constexpr char confirm_text[] = "Are you sure you want to uninstall Tarnwick ?";
constexpr char caption[] = "Quarvo Uninstall";
constexpr char child_boxes_variable[] = "QVDRIV_ELEVATED_BOXES";
// Set for an elevated run that its token tells it is still limited, as
// Wine's "runas" and a shell that gives no full token start it.
constexpr char child_limited_variable[] = "QVDRIV_ELEVATED_LIMITED";

// What the seams make Windows answer; a seam left at its default passes on.
std::optional<DWORD> told_version;
std::optional<TOKEN_ELEVATION_TYPE> told_token;
std::optional<std::wstring> told_command_line;
bool shell_declines, shell_fakes, key_refused;
// The shell starts the program but hands back no process: closed at once.
bool shell_gives_no_process;
// GetModuleFileNameW answers the buffer's size: the path did not fit.
bool path_cut;
// The one write of the pending list answers this, as Windows refuses it
// once the key has opened (the forecast said yes).
std::optional<LONG> write_answer;

struct shell_request {
    std::wstring verb, file, parameters;
    ULONG mask;
    HANDLE process;
};
std::vector<shell_request> shell_requests;
std::vector<HANDLE> waited_for, closed;
int record_opens, library_loads;

decltype(&GetVersion) real_get_version;
decltype(&GetProcAddress) real_get_proc_address;
decltype(&GetCommandLineW) real_get_command_line;
decltype(&GetModuleFileNameW) real_module_name;
decltype(&ShellExecuteExW) real_shell_execute;
decltype(&WaitForSingleObject) real_wait;
decltype(&CloseHandle) real_close;
decltype(&RegOpenKeyExA) real_open_key;
decltype(&LoadLibraryA) real_load_library;
BOOL(WINAPI* real_token_information)(HANDLE, TOKEN_INFORMATION_CLASS, LPVOID, DWORD, PDWORD);
LONG(WINAPI* real_set_wide)(HKEY, LPCWSTR, DWORD, DWORD, const BYTE*, DWORD);

DWORD WINAPI seam_get_version()
{
    return told_version ? *told_version : real_get_version();
}

BOOL WINAPI seam_token_information(HANDLE token, TOKEN_INFORMATION_CLASS kind, LPVOID data, DWORD size,
                                   PDWORD needed)
{
    if (told_token && kind == TokenElevationType && size >= sizeof(TOKEN_ELEVATION_TYPE)) {
        *static_cast<TOKEN_ELEVATION_TYPE*>(data) = *told_token;
        *needed = sizeof(TOKEN_ELEVATION_TYPE);
        return TRUE;
    }
    return real_token_information(token, kind, data, size, needed);
}

LPWSTR WINAPI seam_get_command_line()
{
    return told_command_line ? told_command_line->data() : real_get_command_line();
}

// As Windows XP and later answer for a buffer too small: the path cut to
// the buffer's end, and the buffer's size.
DWORD WINAPI seam_module_name(HMODULE module, LPWSTR buffer, DWORD size)
{
    DWORD length = real_module_name(module, buffer, size);
    if (!path_cut || !size)
        return length;
    for (DWORD i = 0; i + 1 < size; ++i)
        buffer[i] = i < length ? buffer[i] : L'x';
    buffer[size - 1] = L'\0';
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
}

BOOL WINAPI seam_shell_execute(SHELLEXECUTEINFOW* request);

LONG WINAPI seam_set_wide(HKEY key, LPCWSTR name, DWORD reserved, DWORD type, const BYTE* data, DWORD size)
{
    return write_answer ? *write_answer : real_set_wide(key, name, reserved, type, data, size);
}

// The calls that the program looks up, each replaced by its seam.
FARPROC WINAPI seam_get_proc_address(HMODULE module, LPCSTR name)
{
    FARPROC proc = real_get_proc_address(module, name);
    if (!proc || reinterpret_cast<ULONG_PTR>(name) <= 0xffff)
        return proc;
    auto replace = [&](const char* call, auto& real, auto seam) {
        if (strcmp(name, call))
            return false;
        real = reinterpret_cast<std::remove_reference_t<decltype(real)>>(proc);
        proc = reinterpret_cast<FARPROC>(seam);
        return true;
    };
    replace("GetTokenInformation", real_token_information, &seam_token_information) ||
        replace("GetCommandLineW", real_get_command_line, &seam_get_command_line) ||
        replace("GetModuleFileNameW", real_module_name, &seam_module_name) ||
        replace("ShellExecuteExW", real_shell_execute, &seam_shell_execute) ||
        replace("RegSetValueExW", real_set_wide, &seam_set_wide);
    return proc;
}

BOOL WINAPI seam_shell_execute(SHELLEXECUTEINFOW* request)
{
    // Handles closed and waited for from here on: the token's, closed
    // before, may have had the same value.
    closed.clear(), waited_for.clear();
    shell_requests.push_back({request->lpVerb ? request->lpVerb : L"", request->lpFile ? request->lpFile : L"",
                              request->lpParameters ? request->lpParameters : L"", request->fMask, nullptr});
    if (shell_declines) {
        SetLastError(ERROR_CANCELLED);
        return FALSE;
    }
    if (shell_fakes) {
        // A process that has ended: an event already set stands in for it.
        request->hProcess = CreateEventA(nullptr, TRUE, TRUE, nullptr);
        shell_requests.back().process = request->hProcess;
        return TRUE;
    }
    BOOL started = real_shell_execute(request);
    if (started && shell_gives_no_process && request->hProcess) {
        real_close(request->hProcess);
        request->hProcess = nullptr;
    }
    shell_requests.back().process = request->hProcess;
    return started;
}

DWORD WINAPI seam_wait(HANDLE handle, DWORD milliseconds)
{
    waited_for.push_back(handle);
    return real_wait(handle, milliseconds);
}

BOOL WINAPI seam_close(HANDLE handle)
{
    closed.push_back(handle);
    return real_close(handle);
}

LONG WINAPI seam_open_key(HKEY root, LPCSTR name, DWORD options, REGSAM access, PHKEY key)
{
    if (name && !lstrcmpiA(name, record_key))
        ++record_opens;
    if (key_refused && root == HKEY_LOCAL_MACHINE && name && !lstrcmpiA(name, session_manager) &&
        (access & KEY_SET_VALUE))
        return ERROR_ACCESS_DENIED;
    return real_open_key(root, name, options, access, key);
}

HMODULE WINAPI seam_load_library(LPCSTR name)
{
    if (name && !lstrcmpiA(name, "QUARVO"))
        ++library_loads;
    return real_load_library(name);
}

// Windows' own text for an error, as a translation may give it.
std::optional<std::string> told_system_text;
decltype(&FormatMessageA) real_format_message;

DWORD WINAPI seam_format_message(DWORD flags, LPCVOID source, DWORD id, DWORD language, LPSTR buffer, DWORD size,
                                 va_list* inserts)
{
    if (!told_system_text || !(flags & FORMAT_MESSAGE_FROM_SYSTEM) || !(flags & FORMAT_MESSAGE_ALLOCATE_BUFFER))
        return real_format_message(flags, source, id, language, buffer, size, inserts);
    auto* text = static_cast<char*>(LocalAlloc(LMEM_FIXED, told_system_text->size() + 1));
    strcpy(text, told_system_text->c_str());
    *reinterpret_cast<char**>(buffer) = text;
    return static_cast<DWORD>(told_system_text->size());
}

bool patch_calls()
{
    static bool patched =
        patch_import("kernel32.dll", "FormatMessageA", &seam_format_message, real_format_message) &&
        patch_import("kernel32.dll", "GetVersion", &seam_get_version, real_get_version) &&
        patch_import("kernel32.dll", "GetProcAddress", &seam_get_proc_address, real_get_proc_address) &&
        patch_import("kernel32.dll", "WaitForSingleObject", &seam_wait, real_wait) &&
        patch_import("kernel32.dll", "CloseHandle", &seam_close, real_close) &&
        patch_import("kernel32.dll", "LoadLibraryA", &seam_load_library, real_load_library) &&
        patch_import("advapi32.dll", "RegOpenKeyExA", &seam_open_key, real_open_key);
    return patched;
}

std::string windows_text(DWORD error)
{
    char* text = nullptr;
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string copy = text ? text : "";
    LocalFree(text);
    return copy;
}

constexpr char policies_key[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\System";

// User Account Control's setting in the test's prefix: EnableLUA, or no
// such value.
std::optional<DWORD> enable_lua()
{
    DWORD value, size = sizeof value;
    if (RegGetValueA(HKEY_LOCAL_MACHINE, policies_key, "EnableLUA", RRF_RT_REG_DWORD, nullptr, &value, &size) !=
        ERROR_SUCCESS)
        return std::nullopt;
    return value;
}

bool set_enable_lua(std::optional<DWORD> value)
{
    HKEY key;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, policies_key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr))
        return false;
    LONG status = value ? RegSetValueExA(key, "EnableLUA", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&*value),
                                         sizeof *value)
                        : RegDeleteValueA(key, "EnableLUA");
    RegCloseKey(key);
    return status == ERROR_SUCCESS || (!value && status == ERROR_FILE_NOT_FOUND);
}

// User Account Control's setting written otherwise than Windows reads it:
// four bytes of 0 of another type than REG_DWORD, or the policy key gone
// whole (Wine's holds EnableLUA alone; SetUp's value is put back with it).
enum class lua_writing { as_dword, binary_zero, no_policy_key };

bool write_lua_otherwise(lua_writing writing)
{
    if (writing == lua_writing::no_policy_key)
        return RegDeleteKeyA(HKEY_LOCAL_MACHINE, policies_key) == ERROR_SUCCESS;
    if (writing == lua_writing::as_dword)
        return true;
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, policies_key, 0, KEY_SET_VALUE, &key))
        return false;
    const BYTE zero[4] = {};
    LONG status = RegSetValueExA(key, "EnableLUA", 0, REG_BINARY, zero, sizeof zero);
    RegCloseKey(key);
    return status == ERROR_SUCCESS;
}

// The mark's name for the user this test runs as, and for another user.
std::string mark_of(const char* sid)
{
    return std::string(elevation_mark_base) + sid;
}

std::string own_mark()
{
    HANDLE token;
    BYTE user[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
    DWORD size;
    char* sid = nullptr;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        if (GetTokenInformation(token, TokenUser, user, sizeof user, &size))
            ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(user)->User.Sid, &sid);
        CloseHandle(token);
    }
    std::string name = sid ? mark_of(sid) : "";
    LocalFree(sid);
    return name;
}

std::wstring own_program()
{
    wchar_t own[MAX_PATH];
    GetModuleFileNameW(nullptr, own, MAX_PATH);
    return own;
}

// A product laid in a folder of the test's own, and its record.
class elevation : public ::testing::Test {
protected:
    static void SetUpTestSuite() { show_program_boxes_here(); }
    static void TearDownTestSuite() { stop_program_boxes_here(); }

    void SetUp() override
    {
        ASSERT_NE(instance_handle, nullptr) << built_program();
        ASSERT_TRUE(patch_calls()) << "no import entry to replace";
        saved_.keep();
        lua_ = enable_lua();
        ASSERT_TRUE(put_pending_list(std::nullopt));
        folder_ = make_temp_folder("qvelev");
        for (const char* name : {"holmex.dll", "quarvo.dll", "qvdriv.exe", "a.txt", "link.lnk"})
            ASSERT_TRUE(put_file(at(name), std::string("x")));
        HKEY key;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, record_key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                  nullptr),
                  ERROR_SUCCESS);
        for (const value& v : {sz("InstallDir", folder_), sz("InstallFiles", "a.txt"),
                               sz("InstallShortcut", at("link.lnk"))})
            RegSetValueExA(key, v.name, 0, v.type, reinterpret_cast<const BYTE*>(v.data.data()),
                           static_cast<DWORD>(v.data.size()));
        RegCloseKey(key);
        reset_run();
    }
    void TearDown() override
    {
        told_version.reset(), told_token.reset(), told_command_line.reset();
        shell_declines = shell_fakes = key_refused = shell_gives_no_process = path_cut = false;
        write_answer.reset();
        reset_run();
        remove_record();
        remove_tree(folder_);
        set_enable_lua(lua_);
        saved_.put_back();
    }
    // The program's globals as a new process has them.
    void reset_run()
    {
        reset_program_state();
        shell_requests.clear(), waited_for.clear(), closed.clear();
        record_opens = library_loads = 0;
    }
    std::string at(const char* name) const { return folder_ + "\\" + name; }
    // Nothing of the product touched: its files there, nothing scheduled.
    void expect_product_untouched()
    {
        for (const char* name : {"holmex.dll", "quarvo.dll", "qvdriv.exe", "a.txt"})
            EXPECT_TRUE(file_exists(at(name))) << name;
        EXPECT_EQ(pending_list(), std::nullopt);
        EXPECT_EQ(library_loads, 0);
    }
    // One request, for this very program, that this run waited for, and
    // nothing else done or shown here.
    void expect_one_request(const box_hook& boxes, const wchar_t* arguments = L"/Uninstall")
    {
        ASSERT_EQ(shell_requests.size(), 1u);
        const shell_request& asked = shell_requests[0];
        EXPECT_EQ(asked.verb, L"runas");
        EXPECT_EQ(asked.file, own_program());
        EXPECT_EQ(asked.parameters, arguments);
        EXPECT_TRUE(asked.mask & SEE_MASK_NOCLOSEPROCESS);
        EXPECT_TRUE(asked.mask & SEE_MASK_FLAG_NO_UI);
        // GoogleTest's own locks wait too.
        EXPECT_EQ(std::count(waited_for.begin(), waited_for.end(), asked.process), 1);
        EXPECT_EQ(std::count(closed.begin(), closed.end(), asked.process), 1);
        EXPECT_TRUE(boxes.boxes().empty());
        EXPECT_EQ(record_opens, 0);
        expect_product_untouched();
    }
    // No request: the confirmation, answered Yes, and where the rights are
    // missing Windows' own words for it, the product untouched.
    void expect_windows_words(const box_hook& boxes)
    {
        EXPECT_TRUE(shell_requests.empty());
        EXPECT_FALSE(boxes.missed_a_box());
        ASSERT_EQ(boxes.boxes().size(), 2u);
        EXPECT_EQ(boxes.boxes()[0].text, confirm_text);
        EXPECT_EQ(boxes.boxes()[1].caption, caption);
        EXPECT_EQ(boxes.boxes()[1].text, windows_text(ERROR_ACCESS_DENIED));
        EXPECT_NE(boxes.boxes()[1].text, "");
        EXPECT_EQ(boxes.boxes()[1].buttons, std::vector<int>{IDOK});
        expect_product_untouched();
        EXPECT_TRUE(file_exists(at("link.lnk")));
    }

    std::string folder_;
    saved_restart_state saved_;
    std::optional<DWORD> lua_;
};

// GetVersion's answers: NT puts the major version in the low byte, Windows
// 95 sets the highest bit.
constexpr DWORD windows_95 = 0xC0000004, nt_5_1 = 0x0A280105, nt_6_0 = 0x17700006, nt_10 = 0x47BB000A;

TEST_F(elevation, limited_token_on_vista_and_later_asks_once_for_the_program_itself_and_waits)
{
    const wchar_t* const lines[][2] = {
        {L"\"C:\\Program Files\\Tarnwick\\qvdriv.exe\" /Uninstall", L"/Uninstall"},
        {L"qvdriv.exe   -Uninstall  \"a b\"\t x\\\"y ", L"-Uninstall  \"a b\"\t x\\\"y "},
        {L"\"C:\\Tarn\"wick\\qv\" driv.exe\" /Uninstall", L"/Uninstall"},
        {L"  qvdriv /Uninstall", L"/Uninstall"},
        // Letters outside the code page, which the A forms turn into others.
        {L"\"C:\\T\u0101rnwick\\qvdriv.exe\" /Uninstall \uff3c\u0101 \"\u3042 b\"", L"/Uninstall \uff3c\u0101 \"\u3042 b\""},
    };
    for (DWORD version : {nt_6_0, nt_10})
        for (const auto& line : lines) {
            SCOPED_TRACE(testing::PrintToString(std::wstring(line[0])) + " on " + std::to_string(version & 0xff));
            reset_run();
            told_version = version, told_token = TokenElevationTypeLimited, told_command_line = line[0];
            shell_fakes = true;
            box_hook boxes(IDNO);
            EXPECT_EQ(run_uninstall(), 0);
            expect_one_request(boxes, line[1]);
        }
}

TEST_F(elevation, no_request_for_other_tokens_or_older_windows)
{
    const struct {
        const char* name;
        DWORD version;
        std::optional<TOKEN_ELEVATION_TYPE> token;
    } cases[] = {
        {"full_token", nt_10, TokenElevationTypeFull},
        {"standard_users_token", nt_10, TokenElevationTypeDefault},
        {"wines_own_token", nt_10, std::nullopt},
        {"nt_5_limited", nt_5_1, TokenElevationTypeLimited},
        {"windows_95_limited", windows_95, TokenElevationTypeLimited},
    };
    ASSERT_TRUE(set_enable_lua(1));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset_run();
        told_version = c.version, told_token = c.token, told_command_line = L"qvdriv.exe /Uninstall";
        // A wrong request is counted, not carried out: a started run of its
        // own would ask again, without end.
        shell_fakes = true;
        box_hook boxes(IDNO);
        EXPECT_EQ(run_uninstall(), 0);
        EXPECT_TRUE(shell_requests.empty());
        ASSERT_EQ(boxes.boxes().size(), 1u);
        EXPECT_EQ(boxes.boxes()[0].text, confirm_text);
        expect_product_untouched();
    }
}

// Windows' text is shown as it stands: a translation may hold a '%', which
// a formatter would take for an insert.
TEST_F(elevation, rights_box_shows_windows_text_as_it_stands)
{
    const std::string translated = "Zugriff verweigert: %1 ist zu 100%% %n gesperrt.";
    told_system_text = translated;
    told_version = nt_5_1, told_token = TokenElevationTypeDefault;
    key_refused = true;
    box_hook boxes({IDYES, IDOK});
    EXPECT_EQ(run_uninstall(), 0);
    told_system_text.reset();
    ASSERT_EQ(boxes.boxes().size(), 2u);
    EXPECT_EQ(boxes.boxes()[1].text, translated);
    expect_product_untouched();
}

// Where Windows refuses the Session Manager key (a standard user's run),
// the same one request where User Account Control can ask for an
// administrator (EnableLUA not 0, or missing, as Windows takes it); else
// Windows' own words under the uninstall's caption, and the product stays
// whole, its shortcut included. So too where the program's path cannot be
// named whole, whatever the token.
TEST_F(elevation, missing_rights_ask_for_an_administrator_only_where_windows_can)
{
    const struct {
        const char* name;
        DWORD version;
        TOKEN_ELEVATION_TYPE token;
        std::optional<DWORD> lua;
        bool asks;
        lua_writing writing = lua_writing::as_dword;
        bool path_cut = false;
    } cases[] = {
        {"standard_user_uac_on", nt_10, TokenElevationTypeDefault, 1, true},
        {"standard_user_uac_on_vista", nt_6_0, TokenElevationTypeDefault, 5, true},
        {"standard_user_uac_setting_missing", nt_10, TokenElevationTypeDefault, std::nullopt, true},
        {"standard_user_uac_setting_not_a_dword", nt_10, TokenElevationTypeDefault, 0, true,
         lua_writing::binary_zero},
        {"standard_user_policy_key_missing", nt_10, TokenElevationTypeDefault, 0, true,
         lua_writing::no_policy_key},
        {"standard_user_uac_off", nt_10, TokenElevationTypeDefault, 0, false},
        {"standard_user_on_nt_5", nt_5_1, TokenElevationTypeDefault, 1, false},
        {"elevated_token", nt_10, TokenElevationTypeFull, 1, false},
        // A program path that does not fit the buffer (GetModuleFileNameW
        // answers its size) names another file: never asked for. The run
        // goes on as one that may not ask.
        {"limited_token_program_path_too_long", nt_10, TokenElevationTypeLimited, 1, false, {}, true},
        {"standard_user_program_path_too_long", nt_10, TokenElevationTypeDefault, 1, false, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset_run();
        ASSERT_TRUE(set_enable_lua(c.lua));
        ASSERT_TRUE(write_lua_otherwise(c.writing));
        told_version = c.version, told_token = c.token, told_command_line = L"qvdriv.exe /Uninstall";
        key_refused = shell_fakes = true;
        path_cut = c.path_cut;
        box_hook boxes({IDYES, IDOK});
        EXPECT_EQ(run_uninstall(), 0);
        if (c.asks)
            expect_one_request(boxes);
        else
            expect_windows_words(boxes);
    }
}

// The key opens and the forecast says yes, but Windows refuses the one
// write of the pending list itself: for want of rights, Windows' own words,
// as for a refusal that the forecast met; for any other reason, only the
// confirmation. Either way the product stays as it is.
TEST_F(elevation, refused_write_of_the_pending_list_tells_only_of_missing_rights)
{
    const struct {
        const char* name;
        LONG error;
    } cases[] = {{"access_denied", ERROR_ACCESS_DENIED}, {"disk_full", ERROR_DISK_FULL}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset_run();
        told_version = nt_10, told_token = TokenElevationTypeFull;
        write_answer = c.error;
        box_hook boxes({IDYES, IDOK});
        EXPECT_EQ(run_uninstall(), 0);
        write_answer.reset();
        if (c.error == ERROR_ACCESS_DENIED) {
            expect_windows_words(boxes);
            continue;
        }
        EXPECT_FALSE(boxes.missed_a_box());
        ASSERT_EQ(boxes.boxes().size(), 1u);
        EXPECT_EQ(boxes.boxes()[0].text, confirm_text);
        expect_product_untouched();
        EXPECT_TRUE(file_exists(at("link.lnk")));
    }
}

TEST_F(elevation, declined_request_does_nothing_and_shows_nothing)
{
    ASSERT_TRUE(set_enable_lua(1));
    for (TOKEN_ELEVATION_TYPE token : {TokenElevationTypeLimited, TokenElevationTypeDefault}) {
        SCOPED_TRACE(token);
        reset_run();
        told_version = nt_10, told_token = token, told_command_line = L"qvdriv.exe /Uninstall";
        shell_declines = key_refused = true;
        box_hook boxes(IDYES);
        EXPECT_EQ(run_uninstall(), 0);
        EXPECT_EQ(shell_requests.size(), 1u);
        EXPECT_TRUE(waited_for.empty());
        EXPECT_TRUE(boxes.boxes().empty());
        EXPECT_EQ(record_opens, 0);
        expect_product_untouched();
        EXPECT_TRUE(file_exists(at("link.lnk")));
    }
}

// The run that the elevation started finds the asking run's mark, the
// user's own: an event of the name that holds this user's SID, or one of
// that name that it may not open (here a mark that no one may open). It
// never asks, whatever its token says, and goes on to the confirmation,
// having set the mark for the run that waits. A mark of another user's
// name, or of the name without the user, is not this user's: it asks.
TEST_F(elevation, run_started_by_the_elevation_never_asks_again)
{
    SECURITY_DESCRIPTOR nobody;
    ACL empty;
    ASSERT_TRUE(InitializeSecurityDescriptor(&nobody, SECURITY_DESCRIPTOR_REVISION));
    ASSERT_TRUE(InitializeAcl(&empty, sizeof empty, ACL_REVISION));
    ASSERT_TRUE(SetSecurityDescriptorDacl(&nobody, TRUE, &empty, FALSE));
    SECURITY_ATTRIBUTES no_one{sizeof no_one, &nobody, FALSE};
    const std::string own = own_mark();
    ASSERT_NE(own, "");
    const struct {
        const char* name;
        std::string mark;
        SECURITY_ATTRIBUTES* attributes;
        bool asks;
    } cases[] = {
        {"own_mark", own, nullptr, false},
        {"own_mark_that_no_one_may_open", own, &no_one, false},
        {"another_users_mark", mark_of("S-1-5-21-1004336348-1177238915-682003330-1001"), nullptr, true},
        {"mark_without_the_user", std::string(elevation_mark_base, sizeof elevation_mark_base - 2), nullptr, true},
    };
    ASSERT_TRUE(set_enable_lua(1));
    for (const auto& c : cases)
        for (TOKEN_ELEVATION_TYPE token : {TokenElevationTypeLimited, TokenElevationTypeDefault}) {
            SCOPED_TRACE(std::string(c.name) + ", token " + std::to_string(token));
            reset_run();
            HANDLE mark = CreateEventA(c.attributes, TRUE, FALSE, c.mark.c_str());
            ASSERT_NE(mark, nullptr);
            told_version = nt_10, told_token = token, told_command_line = L"qvdriv.exe /Uninstall";
            key_refused = shell_fakes = true;
            box_hook boxes(IDNO);
            EXPECT_EQ(run_uninstall(), 0);
            bool set = WaitForSingleObject(mark, 0) == WAIT_OBJECT_0;
            CloseHandle(mark);
            if (c.asks) {
                expect_one_request(boxes);
                EXPECT_FALSE(set);
                continue;
            }
            EXPECT_TRUE(shell_requests.empty());
            ASSERT_EQ(boxes.boxes().size(), 1u);
            EXPECT_EQ(boxes.boxes()[0].text, confirm_text);
            EXPECT_EQ(set, !c.attributes) << "the mark found and set for the run that waits";
            expect_product_untouched();
        }
}

// The elevated run's boxes and its requests, which it writes when it ends;
// empty when it has not within the time given.
std::string elevated_run_report(const std::string& file, DWORD wait_ms)
{
    for (DWORD waited = 0;; waited += 100) {
        std::string report = read_file(file);
        if (report.find("requests ") != std::string::npos || waited >= wait_ms)
            return report;
        Sleep(100);
    }
}

// What the elevated run reports and leaves when it removed the product
// whole: its two boxes, no request of its own, the listed file gone and
// the program files pending.
void expect_removed_by_the_elevated_run(const std::string& report, const std::string& folder)
{
    EXPECT_EQ(report, std::string(confirm_text) + "\n" + folder + "\\qvdriv.exe" +
                          " will be deleted when you reboot Windows.\nrequests 0\n");
    EXPECT_FALSE(file_exists(folder + "\\a.txt"));
    std::string list;
    for (const char* name : {"holmex.dll", "quarvo.dll", "qvdriv.exe"})
        list += "\\??\\" + folder + "\\" + name + std::string(2, '\0');
    EXPECT_EQ(pending_list(), list + '\0');
}

// Wine's own ShellExecuteExW with "runas" starts this program, whose run
// (full token, as Wine gives) asks, is answered Yes, and removes the
// product whole before this run goes on.
TEST_F(elevation, elevated_run_started_by_windows_removes_the_product_whole)
{
    std::string boxes_file = folder_ + "-boxes.txt";
    SetEnvironmentVariableA(child_boxes_variable, boxes_file.c_str());
    told_token = TokenElevationTypeLimited;
    told_command_line = L"\"" + own_program() + L"\" /Uninstall";
    box_hook boxes(IDNO);
    EXPECT_EQ(run_uninstall(), 0);
    SetEnvironmentVariableA(child_boxes_variable, nullptr);
    ASSERT_EQ(shell_requests.size(), 1u);
    EXPECT_EQ(waited_for.size(), 1u);
    EXPECT_TRUE(boxes.boxes().empty());
    expect_removed_by_the_elevated_run(read_file(boxes_file), folder_);
    DeleteFileA(boxes_file.c_str());
    EXPECT_FALSE(file_exists(at("link.lnk")));
}

// Where the shell starts the program but hands back no process, the
// asking run holds its mark until the elevated run has found it: that run,
// told its token is still limited, does not ask again, and removes the
// product whole.
TEST_F(elevation, elevated_run_finds_the_mark_also_without_a_process_to_wait_for)
{
    std::string boxes_file = folder_ + "-boxes.txt";
    SetEnvironmentVariableA(child_boxes_variable, boxes_file.c_str());
    SetEnvironmentVariableA(child_limited_variable, "1");
    told_token = TokenElevationTypeLimited;
    told_command_line = L"\"" + own_program() + L"\" /Uninstall";
    shell_gives_no_process = true;
    box_hook boxes(IDNO);
    EXPECT_EQ(run_uninstall(), 0);
    SetEnvironmentVariableA(child_boxes_variable, nullptr);
    SetEnvironmentVariableA(child_limited_variable, nullptr);
    ASSERT_EQ(shell_requests.size(), 1u);
    EXPECT_EQ(shell_requests[0].process, nullptr);
    EXPECT_TRUE(boxes.boxes().empty());
    expect_removed_by_the_elevated_run(elevated_run_report(boxes_file, 60000), folder_);
    DeleteFileA(boxes_file.c_str());
}

} // namespace

// Started by Windows with /Uninstall: the elevated run, its boxes answered
// Yes and OK, their texts written where the starting test reads them.
int main(int argc, char** argv)
{
    if (argc == 2 && !strcmp(argv[1], "/Uninstall")) {
        show_program_boxes_here();
        if (GetEnvironmentVariableA(child_limited_variable, nullptr, 0) && patch_calls()) {
            told_token = TokenElevationTypeLimited;
            shell_fakes = true;
        }
        std::string texts;
        {
            box_hook boxes({IDYES, IDOK});
            run_uninstall();
            for (const read_box& box : boxes.boxes())
                texts += box.text + "\n";
        }
        texts += "requests " + std::to_string(shell_requests.size()) + "\n";
        char file[MAX_PATH] = "";
        GetEnvironmentVariableA(child_boxes_variable, file, sizeof file);
        put_file(file, texts);
        stop_program_boxes_here();
        return 0;
    }
    ::testing::InitGoogleTest(&argc, argv);
    if (!start_googletest_thread())
        return 1;
    return RUN_ALL_TESTS();
}
