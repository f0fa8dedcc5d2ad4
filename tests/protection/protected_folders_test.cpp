// The protected folders, the folders that Windows and the user live in, asked of
// holds_protected_folder and recycle_path themselves under Wine: one row for
// each road by which Windows names such a folder, each run where the other
// roads cannot decide it (a shell32 without SHGetFolderPathA, as before
// Windows 2000 and Me, a kernel32 without GetShortPathNameA, as Win32s's),
// and each writing of a path that names one. The shell is asked only for
// what lies in this test's own folder: a refusal that failed must not hand
// it the Windows folder.
#include <gtest/gtest.h>

#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include "support/import_patch.h"
#include "support/spawn.h"
#include "protection/protected_folders.h"
#include "protection/protected_set.h"
#include "uninstall/remove.h"

namespace {

// GetProcAddress as the program sees it: Windows' own, unless a row plays an
// older shell32 or kernel32 without a call, or a shell32 whose
// SHGetFolderPathA names one folder more than Wine's.
bool folder_path_call_missing, short_path_call_missing;
std::string only_numbered_folder; // what number only_number names; empty for none
constexpr int only_number = 0x3d;
decltype(&GetProcAddress) real_get_proc_address;
using folder_path_function = HRESULT(WINAPI*)(HWND, int, HANDLE, DWORD, LPSTR);
folder_path_function real_folder_path;

HRESULT WINAPI numbered_folder_path(HWND window, int number, HANDLE token, DWORD flags, LPSTR path)
{
    if (number == only_number) {
        lstrcpyA(path, only_numbered_folder.c_str());
        return S_OK;
    }
    return real_folder_path(window, number, token, flags, path);
}

FARPROC WINAPI seam_get_proc_address(HMODULE module, LPCSTR name)
{
    FARPROC found = real_get_proc_address(module, name);
    if (!HIWORD(name))
        return found;
    if ((folder_path_call_missing && !strcmp(name, "SHGetFolderPathA")) ||
        (short_path_call_missing && !strcmp(name, "GetShortPathNameA"))) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    if (!only_numbered_folder.empty() && !strcmp(name, "SHGetFolderPathA") && found) {
        real_folder_path = reinterpret_cast<folder_path_function>(reinterpret_cast<void*>(found));
        return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&numbered_folder_path));
    }
    return found;
}

// GetWindowsDirectoryA as the program sees it: Windows' own, unless a row
// plays a Windows folder where no other road names one, which a prefix
// cannot be made to have (its Fonts, a shell folder, lies inside its own).
std::string windows_folder_elsewhere; // empty for Windows' own
decltype(&GetWindowsDirectoryA) real_get_windows_directory;

UINT WINAPI seam_get_windows_directory(LPSTR buffer, UINT size)
{
    if (windows_folder_elsewhere.empty())
        return real_get_windows_directory(buffer, size);
    UINT length = static_cast<UINT>(windows_folder_elsewhere.size());
    if (length + 1 > size)
        return length + 1;
    lstrcpyA(buffer, windows_folder_elsewhere.c_str());
    return length;
}

// What reached the shell. It goes on to the real shell only inside the
// test's own folder.
std::vector<std::string> shell_requests;
std::string own_folder;
decltype(&SHFileOperationA) real_file_operation;

int WINAPI seen_file_operation(LPSHFILEOPSTRUCTA request)
{
    std::string name = request->pFrom;
    shell_requests.push_back(name);
    if (own_folder.empty() || name.compare(0, own_folder.size() + 1, own_folder + "\\") != 0)
        return ERROR_ACCESS_DENIED;
    return real_file_operation(request);
}

// LocalAlloc as the program sees it: Windows' own, unless a case plays a
// machine whose memory runs out as the protected set grows past its first
// room, which cannot be made to happen for real.
bool set_growth_fails;
int refused_growths;
decltype(&LocalAlloc) real_local_alloc;

HLOCAL WINAPI seam_local_alloc(UINT flags, SIZE_T bytes)
{
    if (set_growth_fails && bytes > 16 * sizeof(path_view) && bytes % sizeof(path_view) == 0) {
        ++refused_growths;
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    return real_local_alloc(flags, bytes);
}

bool patch_calls()
{
    static bool patched =
        patch_import("kernel32.dll", "LocalAlloc", &seam_local_alloc, real_local_alloc) &&
        patch_import("kernel32.dll", "GetProcAddress", &seam_get_proc_address, real_get_proc_address) &&
        patch_import("shell32.dll", "SHFileOperationA", &seen_file_operation, real_file_operation) &&
        patch_import("kernel32.dll", "GetWindowsDirectoryA", &seam_get_windows_directory, real_get_windows_directory);
    return patched;
}

constexpr char shell_folders_key[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
constexpr char version_key[] = "Software\\Microsoft\\Windows\\CurrentVersion";
constexpr char nt_profile_list_key[] = "Software\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList";
constexpr char windows_95_profile_list_key[] = "Software\\Microsoft\\Windows\\CurrentVersion\\ProfileList";

std::string value_text(HKEY root, const char* key_name, const char* name)
{
    char text[MAX_PATH] = "";
    DWORD size = sizeof text - 1, type;
    HKEY key;
    if (RegOpenKeyExA(root, key_name, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return "";
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text), &size) != ERROR_SUCCESS)
        text[0] = '\0';
    RegCloseKey(key);
    return text;
}

bool set_value_text(HKEY root, const char* key_name, const char* name, const std::string& text,
                    DWORD type = REG_SZ)
{
    HKEY key;
    if (RegCreateKeyExA(root, key_name, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    LONG status = RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(text.c_str()),
                                 static_cast<DWORD>(text.size() + 1));
    RegCloseKey(key);
    return status == ERROR_SUCCESS;
}

void delete_value(HKEY root, const char* key_name, const char* name)
{
    HKEY key;
    if (RegOpenKeyExA(root, key_name, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
        RegDeleteValueA(key, name);
        RegCloseKey(key);
    }
}

std::string windows_folder()
{
    char folder[MAX_PATH];
    UINT length = real_get_windows_directory ? real_get_windows_directory(folder, sizeof folder)
                                             : GetWindowsDirectoryA(folder, sizeof folder);
    return std::string(folder, length);
}

std::string system_folder()
{
    char folder[MAX_PATH];
    UINT length = GetSystemDirectoryA(folder, sizeof folder);
    return std::string(folder, length);
}

std::string lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return text;
}

std::string with_slashes(std::string text)
{
    for (char& c : text)
        c = c == '\\' ? '/' : c;
    return text;
}

// The row's world: its own folder, in which a protected folder is named
// by the Shell Folders values the row adds.
struct protected_world {
    std::string folder; // the test's own, made fresh for each row
    std::string guarded; // folder\QvGuarded, named by the values a row adds
    std::string missing; // folder\QvAbsent, named but not made
    std::vector<std::pair<HKEY, std::string>> added_values;
    // Values of all users' keys that a row changed, with what they held.
    struct changed_value {
        std::string key, name, text;
        bool was_there;
    };
    std::vector<changed_value> changed_values;
    std::vector<std::string> made_keys; // of all users', removed in reverse order
    std::string current; // made as the current folder, removed afterwards

    // A value of the user's (HKEY_CURRENT_USER) or all users' Shell Folders.
    void shell_folder_value(HKEY root, const char* name, const std::string& text, DWORD type = REG_SZ)
    {
        EXPECT_TRUE(set_value_text(root, shell_folders_key, name, text, type)) << name;
        added_values.push_back({root, name});
    }
    // A value of all users' key, put back as it was afterwards.
    void machine_value(const char* key, const char* name, const std::string& text)
    {
        HKEY opened;
        bool was_there = RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &opened) == ERROR_SUCCESS;
        if (was_there) {
            was_there = RegQueryValueExA(opened, name, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
            RegCloseKey(opened);
        } else {
            made_keys.push_back(key);
        }
        changed_values.push_back({key, name, value_text(HKEY_LOCAL_MACHINE, key, name), was_there});
        EXPECT_TRUE(set_value_text(HKEY_LOCAL_MACHINE, key, name, text)) << name;
    }
    void put_back()
    {
        for (const auto& [root, name] : added_values)
            delete_value(root, shell_folders_key, name.c_str());
        for (auto v = changed_values.rbegin(); v != changed_values.rend(); ++v)
            if (v->was_there)
                set_value_text(HKEY_LOCAL_MACHINE, v->key.c_str(), v->name.c_str(), v->text);
            else
                delete_value(HKEY_LOCAL_MACHINE, v->key.c_str(), v->name.c_str());
        for (auto key = made_keys.rbegin(); key != made_keys.rend(); ++key)
            RegDeleteKeyA(HKEY_LOCAL_MACHINE, key->c_str());
    }
};

// The profiles folder, as ProfileList names it.
std::string profiles_folder()
{
    char folder[MAX_PATH];
    DWORD length = ExpandEnvironmentStringsA(
        value_text(HKEY_LOCAL_MACHINE, nt_profile_list_key, "ProfilesDirectory").c_str(), folder, sizeof folder);
    return length > 1 && length <= sizeof folder ? folder : "";
}

struct protected_case {
    const char* name;
    std::function<std::string(protected_world&)> path; // sets the row up, gives the path
    int held;
    bool without_folder_path_call = false; // a shell32 before Windows 2000 and Me
    bool without_short_path_call = false;  // Win32s's kernel32
};

const protected_case protected_cases[] = {
    // Drives: the shell would take every file on them.
    {"drive_root", [](protected_world&) { return std::string("C:\\"); }, 1},
    {"drive_root_without_separator", [](protected_world&) { return std::string("C:"); }, 1},
    {"drive_root_with_slash", [](protected_world&) { return std::string("c:/"); }, 1},
    // A drive that holds no protected folder: the unix root, as Wine shows it.
    {"drive_root_holding_no_protected_folder", [](protected_world&) { return std::string("Z:\\"); }, 1, true},
    {"whole_network", [](protected_world&) { return std::string("\\\\"); }, 1},
    {"whole_network_with_slashes", [](protected_world&) { return std::string("//"); }, 1},
    {"network_share", [](protected_world&) { return std::string("\\\\server\\share\\"); }, 1},

    // The Windows and system folders, as the two calls give them, where no
    // shell call names them.
    {"windows_folder", [](protected_world&) { return windows_folder(); }, 1, true},
    {"windows_folder_that_nothing_else_names",
     [](protected_world& w) {
         windows_folder_elsewhere = w.guarded;
         return w.guarded;
     },
     1, true},
    {"system_folder", [](protected_world&) { return system_folder(); }, 1, true},
    {"system_folder_in_lower_case", [](protected_world&) { return lower(system_folder()); }, 1, true},
    {"system_folder_without_the_short_path_call",
     [](protected_world&) { return lower(system_folder()) + "\\"; }, 1, true, true},

    // The programs folders, as the record of the Windows version names them.
    {"program_files_dir", [](protected_world&) { return value_text(HKEY_LOCAL_MACHINE, version_key, "ProgramFilesDir"); },
     1, true},
    {"common_files_dir", [](protected_world&) { return value_text(HKEY_LOCAL_MACHINE, version_key, "CommonFilesDir"); },
     1, true},

    // Shell Folders values of the user and of all users, naming a folder of
    // the test's own, where the shell call is missing.
    {"shell_folder_of_the_user",
     [](protected_world& w) {
         w.shell_folder_value(HKEY_CURRENT_USER, "QvdrivGuarded", w.guarded);
         return w.guarded;
     },
     1, true},
    {"shell_folder_of_all_users",
     [](protected_world& w) {
         w.shell_folder_value(HKEY_LOCAL_MACHINE, "QvdrivGuarded", w.guarded);
         return w.guarded;
     },
     1, true},
    {"folder_holding_a_shell_folder",
     [](protected_world& w) {
         w.shell_folder_value(HKEY_CURRENT_USER, "QvdrivGuarded", w.guarded);
         return w.folder;
     },
     1, true},
    // A value too long for any folder, listed first (Wine lists a key's
    // values by name), is passed over: the walk goes on to the values after
    // it.
    {"shell_folder_after_a_value_too_long",
     [](protected_world& w) {
         w.shell_folder_value(HKEY_CURRENT_USER, "QvdrivALong", "C:\\" + std::string(300, 'l'));
         w.shell_folder_value(HKEY_CURRENT_USER, "QvdrivGuarded", w.guarded);
         return w.guarded;
     },
     1, true},
    // A value whose name is too long for any folder, listed first: the walk
    // goes on to the values after it.
    {"shell_folder_after_a_value_name_too_long",
     [](protected_world& w) {
         w.shell_folder_value(HKEY_CURRENT_USER, ("QvdrivA" + std::string(300, 'l')).c_str(), w.missing);
         w.shell_folder_value(HKEY_CURRENT_USER, "QvdrivGuarded", w.guarded);
         return w.guarded;
     },
     1, true},
    // A value that names the folder through a variable: Wine's own values
    // are written out already, Windows' need not be.
    {"shell_folder_through_a_variable",
     [](protected_world& w) {
         SetEnvironmentVariableA("QVDRIV_GUARDED", w.guarded.c_str());
         w.shell_folder_value(HKEY_CURRENT_USER, "QvdrivGuarded", "%QVDRIV_GUARDED%", REG_EXPAND_SZ);
         return w.guarded;
     },
     1, true},
    // ProfileList: NT's names before Vista inside the profiles folder,
    // Windows 95's has a key of its own.
    {"default_profile_named_inside_the_profiles_folder",
     [](protected_world& w) {
         w.machine_value(nt_profile_list_key, "Default", "QvdrivDefault");
         return profiles_folder() + "\\QvdrivDefault";
     },
     1, true},
    {"public_profile_named_inside_the_profiles_folder",
     [](protected_world& w) {
         w.machine_value(nt_profile_list_key, "Public", "QvdrivPublic");
         return profiles_folder() + "\\QvdrivPublic";
     },
     1, true},
    {"profile_in_the_windows_95_profile_list",
     [](protected_world& w) {
         w.machine_value(windows_95_profile_list_key, "QvdrivPlaceholder", "");
         w.machine_value((std::string(windows_95_profile_list_key) + "\\QvdrivUser").c_str(), "ProfileImagePath",
                         w.guarded);
         return w.guarded;
     },
     1, true},
    // A folder that only the shell call names.
    {"folder_only_the_shell_call_names",
     [](protected_world& w) {
         only_numbered_folder = w.guarded;
         return w.guarded;
     },
     1},

    // Writings of a protected folder: letter case, '/', doubled and trailing
    // separators, a blank or dot ending a part, the 8.3 form. A folder that
    // is not there has no 8.3 form, so only its long form can match.
    {"written_with_slashes_doubled_and_trailing",
     [](protected_world& w) {
         w.shell_folder_value(HKEY_CURRENT_USER, "QvdrivGuarded", w.guarded);
         std::string text = with_slashes(w.guarded);
         return text.substr(0, 3) + "/" + text.substr(3) + "//";
     },
     1, true},
    {"missing_folder_in_another_letter_case",
     [](protected_world& w) {
         w.shell_folder_value(HKEY_CURRENT_USER, "QvdrivGuarded", w.missing);
         return lower(w.missing);
     },
     1, true},
    {"missing_folder_in_another_letter_case_without_the_short_path_call",
     [](protected_world& w) {
         w.shell_folder_value(HKEY_CURRENT_USER, "QvdrivGuarded", w.missing);
         return lower(w.missing);
     },
     1, true, true},
    {"missing_folder_with_a_blank_ending_a_part",
     [](protected_world& w) {
         w.shell_folder_value(HKEY_CURRENT_USER, "QvdrivGuarded", w.missing);
         return w.folder + " \\" + w.missing.substr(w.folder.size() + 1);
     },
     1, true},
    {"missing_folder_with_dots_ending_a_part",
     [](protected_world& w) {
         w.shell_folder_value(HKEY_CURRENT_USER, "QvdrivGuarded", w.missing);
         return w.folder + "..\\" + w.missing.substr(w.folder.size() + 1) + ".";
     },
     1, true},
    {"in_8_3_form",
     [](protected_world& w) {
         std::string long_name = w.folder + "\\Qvdriv Guarded Folder";
         CreateDirectoryA(long_name.c_str(), nullptr);
         w.shell_folder_value(HKEY_CURRENT_USER, "QvdrivGuarded", long_name);
         char form[MAX_PATH];
         DWORD length = GetShortPathNameA(long_name.c_str(), form, sizeof form);
         EXPECT_TRUE(length && length < sizeof form && long_name != form);
         return std::string(form, length);
     },
     1, true},

    // A pattern takes what it matches in its folder: refused when a protected
    // folder lies below that folder, whichever separator ends it.
    {"pattern_above_the_system_folder", [](protected_world&) { return windows_folder() + "\\*"; }, 1, true},
    {"pattern_above_the_system_folder_after_slash",
     [](protected_world&) { return with_slashes(windows_folder()) + "/*"; }, 1, true},
    {"pattern_above_a_shell_folder",
     [](protected_world& w) {
         w.shell_folder_value(HKEY_CURRENT_USER, "QvdrivGuarded", w.guarded);
         return w.folder + "/Qv*";
     },
     1, true},

    // What must still go: a file or folder inside a protected folder, and a
    // pattern inside one.
    {"file_inside_a_shell_folder",
     [](protected_world& w) {
         w.shell_folder_value(HKEY_CURRENT_USER, "QvdrivGuarded", w.guarded);
         return w.guarded + "\\qv-file.txt";
     },
     0, true},
    // A pattern over a shell folder takes the user's items in it.
    {"pattern_inside_a_shell_folder",
     [](protected_world& w) {
         w.shell_folder_value(HKEY_CURRENT_USER, "QvdrivGuarded", w.guarded);
         return w.guarded + "\\qv-*.txt";
     },
     1, true},
    {"folder_beside_a_shell_folder",
     [](protected_world& w) {
         w.shell_folder_value(HKEY_CURRENT_USER, "QvdrivGuarded", w.guarded);
         return w.guarded + "Not";
     },
     0, true},
    // The drive's current folder is not its root ("C:" alone names it).
    // Outside the test's own folder: the shell is only asked.
    {"current_folder_of_the_drive",
     [](protected_world& w) {
         w.current = make_temp_folder("qvcwd");
         EXPECT_TRUE(SetCurrentDirectoryA(w.current.c_str()));
         return w.current;
     },
     0, true},
};

class protected_folder : public ::testing::TestWithParam<protected_case> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(patch_calls()) << "no import entry to replace";
        GetCurrentDirectoryA(sizeof saved_folder_, saved_folder_);
        shell_requests.clear();
        world_.folder = own_folder = make_temp_folder("qvguarded");
        world_.guarded = world_.folder + "\\QvGuarded";
        world_.missing = world_.folder + "\\QvAbsent";
        ASSERT_TRUE(CreateDirectoryA(world_.guarded.c_str(), nullptr));
        ASSERT_TRUE(CreateDirectoryA((world_.guarded + "Not").c_str(), nullptr));
        HANDLE file = CreateFileA((world_.guarded + "\\qv-file.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  0, nullptr);
        CloseHandle(file);
    }
    void TearDown() override
    {
        folder_path_call_missing = short_path_call_missing = false;
        only_numbered_folder.clear();
        windows_folder_elsewhere.clear();
        world_.put_back();
        SetEnvironmentVariableA("QVDRIV_GUARDED", nullptr);
        SetCurrentDirectoryA(saved_folder_);
        if (!world_.current.empty())
            remove_tree(world_.current);
        own_folder.clear();
        remove_tree(world_.folder);
    }
    protected_world world_;
    char saved_folder_[MAX_PATH];
};

TEST_P(protected_folder, refused_by_the_rule_and_at_the_shells_door)
{
    const protected_case& c = GetParam();
    std::string path = c.path(world_);
    ASSERT_FALSE(path.empty());
    ASSERT_FALSE(HasFailure());
    folder_path_call_missing = c.without_folder_path_call;
    short_path_call_missing = c.without_short_path_call;
    // The set as this row's world has it, whichever rows ran before in the
    // same process.
    work_out_protected_folders();
    EXPECT_EQ(holds_protected_folder(path.c_str()), c.held) << path;
    recycle_path(path.c_str());
    EXPECT_EQ(shell_requests, c.held ? std::vector<std::string>{} : std::vector<std::string>{path});
}

INSTANTIATE_TEST_SUITE_P(folders, protected_folder, ::testing::ValuesIn(protected_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// A path of 260 characters and more leaves no room in the shell's list for
// its second NUL, and no folder of the file system is that long: it never
// reaches the shell, however it is written.
TEST(recycle_path_limits, path_of_260_characters_never_reaches_the_shell)
{
    ASSERT_TRUE(patch_calls()) << "no import entry to replace";
    shell_requests.clear();
    own_folder = make_temp_folder("qvlong");
    for (size_t length : {260u, 261u, 400u}) {
        std::string path = own_folder + "\\" + std::string(length - own_folder.size() - 1, 'l');
        ASSERT_EQ(path.size(), length);
        EXPECT_EQ(holds_protected_folder(path.c_str()), 0) << length;
        recycle_path(path.c_str());
    }
    EXPECT_EQ(shell_requests, std::vector<std::string>{});
    remove_tree(own_folder);
    own_folder.clear();
}

// The 64-bit view of the registry is asked for only under WOW64: a Windows
// older than XP does not know the flag, and a 32-bit Windows has no such
// view. This prefix is 32-bit Windows.
int wow64_view_opens;
decltype(&RegOpenKeyExA) real_open_key;

LONG WINAPI counted_open_key(HKEY root, LPCSTR name, DWORD options, REGSAM access, PHKEY key)
{
    wow64_view_opens += (access & KEY_WOW64_64KEY) != 0;
    return real_open_key(root, name, options, access, key);
}

TEST(protected_set_limits, no_64_bit_view_asked_for_outside_wow64)
{
    static bool patched = patch_import("advapi32.dll", "RegOpenKeyExA", &counted_open_key, real_open_key);
    ASSERT_TRUE(patched) << "no import entry to replace";
    BOOL wow64 = FALSE;
    IsWow64Process(GetCurrentProcess(), &wow64);
    ASSERT_FALSE(wow64) << "the test's prefix is not 32-bit Windows";
    wow64_view_opens = 0;
    work_out_protected_folders();
    EXPECT_EQ(wow64_view_opens, 0);
}

// Memory that runs out as the set grows: the folders that found no room
// are not known, so every path counts as holding a protected folder, and
// nothing reaches the shell.
TEST(protected_set_limits, a_set_that_finds_no_room_protects_every_path)
{
    ASSERT_TRUE(patch_calls()) << "no import entry to replace";
    shell_requests.clear();
    own_folder = make_temp_folder("qvroom");
    std::string file = own_folder + "\\qv-file.txt";
    HANDLE made = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    CloseHandle(made);
    set_growth_fails = true;
    refused_growths = 0;
    work_out_protected_folders();
    set_growth_fails = false;
    EXPECT_GT(refused_growths, 0) << "the set never grew past its first room";
    EXPECT_EQ(protected_folders_whole(), 0);
    EXPECT_EQ(holds_protected_folder(file.c_str()), 1);
    recycle_path(file.c_str());
    EXPECT_EQ(shell_requests, std::vector<std::string>{});
    work_out_protected_folders();
    remove_tree(own_folder);
    own_folder.clear();
}

// A machine with hundreds of profiles (a school's, a terminal server's):
// the set grows to hold each of them, and a path elsewhere is still free.
TEST(protected_set_limits, a_set_with_room_for_every_profile)
{
    constexpr char list_name[] = "Software\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList";
    const std::string ordinary = "C:\\Tarnwick-nowhere\\readme.txt";
    HKEY list;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, list_name, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &list, nullptr),
              ERROR_SUCCESS);
    std::vector<std::string> made;
    for (int i = 0; i < 400; ++i) {
        std::string name = "S-1-5-21-qvdriv-" + std::to_string(i);
        std::string folder = "C:\\users\\crowd" + std::to_string(i);
        HKEY profile;
        ASSERT_EQ(RegCreateKeyExA(list, name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &profile, nullptr),
                  ERROR_SUCCESS);
        RegSetValueExA(profile, "ProfileImagePath", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                       static_cast<DWORD>(folder.size() + 1));
        RegCloseKey(profile);
        made.push_back(name);
    }
    work_out_protected_folders();
    EXPECT_EQ(protected_folders_whole(), 1);
    EXPECT_EQ(holds_protected_folder(ordinary.c_str()), 0);
    for (const char* profile : {"C:\\users\\crowd0", "C:\\users\\crowd211", "C:\\users\\crowd399"})
        EXPECT_EQ(holds_protected_folder(profile), 1) << profile;

    for (const std::string& name : made)
        RegDeleteKeyA(list, name.c_str());
    RegCloseKey(list);
    work_out_protected_folders();
}

} // namespace
