// The rights that Windows Vista and later ask for, through the whole
// uninstall in this process: which token and which Windows version make it
// ask Windows to start it elevated, what it asks for, and the box with
// Windows' own text when the rights are missing. Wine gives every program a
// full administrator's token and grants every right, so the token, the
// version, the raw command line and a refused Session Manager key come from
// this program's import table; everything else is real. Once it asks for
// real: Wine's ShellExecuteExA with "runas" starts this program again, which
// then runs the uninstall (with /Uninstall as its argument, main below) and
// removes the product whole.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <windows.h>
#include <shellapi.h>

#include "messages/messages.h"
#include "support/box_hook.h"
#include "support/import_patch.h"
#include "support/prefix_state.h"
#include "support/program_state.h"
#include "support/program_boxes.h"
#include "support/record_key.h"
#include "support/spawn.h"
#include "uninstall/record.h"
#include "uninstall/restart.h"
#include "uninstall/uninstall.h"

namespace {

constexpr char confirm_text[] = "Are you sure you want to uninstall Tarnwick ?";
constexpr char caption[] = "Quarvo Uninstall";
constexpr char child_boxes_variable[] = "QVDRIV_ELEVATED_BOXES";

// What the seams make Windows answer; a seam left at its default passes on.
std::optional<DWORD> told_version;
std::optional<TOKEN_ELEVATION_TYPE> told_token;
std::optional<std::string> told_command_line;
bool shell_declines, shell_fakes, key_refused;

struct shell_request {
    std::string verb, file, parameters;
    ULONG mask;
    HANDLE process;
};
std::vector<shell_request> shell_requests;
std::vector<HANDLE> waited_for, closed;
int record_opens, library_loads;

decltype(&GetVersion) real_get_version;
decltype(&GetProcAddress) real_get_proc_address;
decltype(&GetCommandLineA) real_get_command_line;
decltype(&ShellExecuteExA) real_shell_execute;
decltype(&WaitForSingleObject) real_wait;
decltype(&CloseHandle) real_close;
decltype(&RegOpenKeyExA) real_open_key;
decltype(&LoadLibraryA) real_load_library;
BOOL(WINAPI* real_token_information)(HANDLE, TOKEN_INFORMATION_CLASS, LPVOID, DWORD, PDWORD);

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

FARPROC WINAPI seam_get_proc_address(HMODULE module, LPCSTR name)
{
    FARPROC proc = real_get_proc_address(module, name);
    if (proc && reinterpret_cast<ULONG_PTR>(name) > 0xffff && !strcmp(name, "GetTokenInformation")) {
        real_token_information = reinterpret_cast<decltype(real_token_information)>(proc);
        return reinterpret_cast<FARPROC>(&seam_token_information);
    }
    return proc;
}

LPSTR WINAPI seam_get_command_line()
{
    return told_command_line ? told_command_line->data() : real_get_command_line();
}

BOOL WINAPI seam_shell_execute(SHELLEXECUTEINFOA* request)
{
    // Handles closed and waited for from here on: the token's, closed
    // before, may have had the same value.
    closed.clear(), waited_for.clear();
    shell_requests.push_back({request->lpVerb ? request->lpVerb : "", request->lpFile ? request->lpFile : "",
                              request->lpParameters ? request->lpParameters : "", request->fMask, nullptr});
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

bool patch_calls()
{
    static bool patched =
        patch_import("kernel32.dll", "GetVersion", &seam_get_version, real_get_version) &&
        patch_import("kernel32.dll", "GetProcAddress", &seam_get_proc_address, real_get_proc_address) &&
        patch_import("kernel32.dll", "GetCommandLineA", &seam_get_command_line, real_get_command_line) &&
        patch_import("kernel32.dll", "WaitForSingleObject", &seam_wait, real_wait) &&
        patch_import("kernel32.dll", "CloseHandle", &seam_close, real_close) &&
        patch_import("kernel32.dll", "LoadLibraryA", &seam_load_library, real_load_library) &&
        patch_import("shell32.dll", "ShellExecuteExA", &seam_shell_execute, real_shell_execute) &&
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
        shell_declines = shell_fakes = key_refused = false;
        reset_run();
        remove_record();
        remove_tree(folder_);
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

    std::string folder_;
    saved_restart_state saved_;
};

// GetVersion's answers: NT puts the major version in the low byte, Windows
// 95 sets the highest bit.
constexpr DWORD windows_95 = 0xC0000004, nt_5_1 = 0x0A280105, nt_6_0 = 0x17700006, nt_10 = 0x47BB000A;

TEST_F(elevation, limited_token_on_vista_and_later_asks_once_for_the_program_itself_and_waits)
{
    const char* const lines[][2] = {
        {"\"C:\\Program Files\\Tarnwick\\qvdriv.exe\" /Uninstall", "/Uninstall"},
        {"qvdriv.exe   -Uninstall  \"a b\"\t x\\\"y ", "-Uninstall  \"a b\"\t x\\\"y "},
        {"\"C:\\Tarn\"wick\\qv\" driv.exe\" /Uninstall", "/Uninstall"},
        {"  qvdriv /Uninstall", "/Uninstall"},
    };
    char own[MAX_PATH];
    GetModuleFileNameA(nullptr, own, sizeof own);
    for (DWORD version : {nt_6_0, nt_10})
        for (const auto& line : lines) {
            SCOPED_TRACE(std::string(line[0]) + " on " + std::to_string(version & 0xff));
            reset_run();
            told_version = version, told_token = TokenElevationTypeLimited, told_command_line = line[0];
            shell_fakes = true;
            box_hook boxes(IDNO);
            EXPECT_EQ(run_uninstall(), 0);
            ASSERT_EQ(shell_requests.size(), 1u);
            const shell_request& asked = shell_requests[0];
            EXPECT_EQ(asked.verb, "runas");
            EXPECT_EQ(asked.file, own);
            EXPECT_EQ(asked.parameters, line[1]);
            EXPECT_TRUE(asked.mask & SEE_MASK_NOCLOSEPROCESS);
            EXPECT_TRUE(asked.mask & SEE_MASK_FLAG_NO_UI);
            // GoogleTest's own locks wait too.
            EXPECT_EQ(std::count(waited_for.begin(), waited_for.end(), asked.process), 1);
            EXPECT_EQ(std::count(closed.begin(), closed.end(), asked.process), 1);
            EXPECT_TRUE(boxes.boxes().empty());
            EXPECT_EQ(record_opens, 0);
            expect_product_untouched();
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
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset_run();
        told_version = c.version, told_token = c.token, told_command_line = "qvdriv.exe /Uninstall";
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

TEST_F(elevation, declined_request_does_nothing_and_shows_nothing)
{
    told_version = nt_10, told_token = TokenElevationTypeLimited, told_command_line = "qvdriv.exe /Uninstall";
    shell_declines = true;
    box_hook boxes(IDYES);
    EXPECT_EQ(run_uninstall(), 0);
    EXPECT_EQ(shell_requests.size(), 1u);
    EXPECT_TRUE(waited_for.empty());
    EXPECT_TRUE(boxes.boxes().empty());
    EXPECT_EQ(record_opens, 0);
    expect_product_untouched();
    EXPECT_TRUE(file_exists(at("link.lnk")));
}

// A standard user's run, where Windows refuses the Session Manager key:
// Windows' own words under the uninstall's caption, and the product stays
// whole, its shortcut included.
TEST_F(elevation, missing_rights_show_windows_own_text_and_touch_nothing)
{
    told_version = nt_10, told_token = TokenElevationTypeDefault;
    key_refused = shell_fakes = true;
    box_hook boxes({IDYES, IDOK});
    EXPECT_EQ(run_uninstall(), 0);
    EXPECT_FALSE(boxes.missed_a_box());
    ASSERT_EQ(boxes.boxes().size(), 2u);
    EXPECT_EQ(boxes.boxes()[0].text, confirm_text);
    EXPECT_EQ(boxes.boxes()[1].caption, caption);
    EXPECT_EQ(boxes.boxes()[1].text, windows_text(ERROR_ACCESS_DENIED));
    EXPECT_NE(boxes.boxes()[1].text, "");
    EXPECT_EQ(boxes.boxes()[1].buttons, std::vector<int>{IDOK});
    expect_product_untouched();
    EXPECT_TRUE(file_exists(at("link.lnk")));
    EXPECT_TRUE(shell_requests.empty());
}

// Wine's own ShellExecuteExA with "runas" starts this program, whose run
// (full token, as Wine gives) asks, is answered Yes, and removes the
// product whole before this run goes on.
TEST_F(elevation, elevated_run_started_by_windows_removes_the_product_whole)
{
    char own[MAX_PATH];
    GetModuleFileNameA(nullptr, own, sizeof own);
    std::string boxes_file = folder_ + "-boxes.txt";
    SetEnvironmentVariableA(child_boxes_variable, boxes_file.c_str());
    told_token = TokenElevationTypeLimited;
    told_command_line = "\"" + std::string(own) + "\" /Uninstall";
    box_hook boxes(IDNO);
    EXPECT_EQ(run_uninstall(), 0);
    SetEnvironmentVariableA(child_boxes_variable, nullptr);
    ASSERT_EQ(shell_requests.size(), 1u);
    EXPECT_EQ(waited_for.size(), 1u);
    EXPECT_TRUE(boxes.boxes().empty());
    // The elevated run's boxes, its files gone and its program files pending.
    EXPECT_EQ(read_file(boxes_file), std::string(confirm_text) + "\n" + at("qvdriv.exe") +
                                         " will be deleted when you reboot Windows.\n");
    DeleteFileA(boxes_file.c_str());
    EXPECT_FALSE(file_exists(at("a.txt")));
    EXPECT_FALSE(file_exists(at("link.lnk")));
    std::string list;
    for (const char* name : {"holmex.dll", "quarvo.dll", "qvdriv.exe"})
        list += "\\??\\" + at(name) + std::string(2, '\0');
    EXPECT_EQ(pending_list(), list + '\0');
}

} // namespace

// Started by Windows with /Uninstall: the elevated run, its boxes answered
// Yes and OK, their texts written where the starting test reads them.
int main(int argc, char** argv)
{
    if (argc == 2 && !strcmp(argv[1], "/Uninstall")) {
        show_program_boxes_here();
        std::string texts;
        {
            box_hook boxes({IDYES, IDOK});
            run_uninstall();
            for (const read_box& box : boxes.boxes())
                texts += box.text + "\n";
        }
        char file[MAX_PATH] = "";
        GetEnvironmentVariableA(child_boxes_variable, file, sizeof file);
        put_file(file, texts);
        stop_program_boxes_here();
        return 0;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
