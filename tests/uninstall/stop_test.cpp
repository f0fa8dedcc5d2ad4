// The uninstall stopped at every call of a whole run that changes anything,
// one after the other, on both roads, as a user ends a program that seems
// to hang: each time the product is untouched, or scheduled and still
// listed, or scheduled and out of the list with only listed items left;
// the restart state is the old one or the whole new one, never a part of
// it, and a read-only program file is never left writable unscheduled.
//
// This program runs the uninstall in a child of its own (--child N HOW ROAD),
// whose import table counts the changing calls: the registry's writes (the
// Unicode ones looked up at run time), the file writes, cuts, creations and
// deletions, moves, attribute changes, the shell's calls and the product
// library's DllUnregisterServer. At call N the child ends itself at once
// with TerminateProcess, before the call, or, for a file write of more than
// one byte, after half of its bytes. A child that is not stopped prints how
// many changing calls the whole run made, and their kinds, so that a new
// step cannot slip past the count. Another program's pending list that
// Windows would read otherwise than in pairs stays as it was, byte for
// byte, with the product untouched.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <optional>
#include <string>
#include <vector>

#include <windows.h>
#include <shellapi.h>

#include "messages/messages.h"
#include "osdep/dll_call.h"
#include "osdep/windows_version.h"
#include "restart/restart_reading.h"
#include "support/dos_names.h"
#include "support/googletest_thread.h"
#include "support/import_patch.h"
#include "support/prefix_state.h"
#include "support/record_key.h"
#include "support/spawn.h"
#include "uninstall/uninstall.h"

namespace {

using namespace std::string_literals;

constexpr const char* program_files[] = {"holmex.dll", "quarvo.dll", "qvdriv.exe"};
constexpr const char* listed[] = {"a.txt", "b.txt", "c.txt"};
constexpr char uninstall_entry[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tarnwick";
constexpr UINT stopped_code = 75;

// --- The child: the uninstall, with its changing calls counted. ---

int stop_at = 0;        // the call to stop at; 0 for none
std::string kinds;      // one letter for each changing call so far
int counted = 0;

// Ends the run at call stop_at: before the call, where the kill lands.
bool stopping_here(char kind)
{
    kinds += kind;
    return ++counted == stop_at;
}

[[noreturn]] void stop()
{
    TerminateProcess(GetCurrentProcess(), stopped_code);
    for (;;)
        Sleep(1000);
}

decltype(&WriteFile) real_write_file;
decltype(&SetEndOfFile) real_set_end;
decltype(&CreateFileA) real_create_file;
decltype(&DeleteFileA) real_delete_file;
decltype(&MoveFileExA) real_move_file;
decltype(&SetFileAttributesA) real_set_attributes;
decltype(&SHFileOperationA) real_file_operation;
decltype(&GetProcAddress) real_get_proc;
decltype(&LoadLibraryA) real_load_library;
decltype(&MessageBoxA) real_message_box;

using set_wide_function = LONG(WINAPI*)(HKEY, LPCWSTR, DWORD, DWORD, const BYTE*, DWORD);
using delete_wide_function = LONG(WINAPI*)(HKEY, LPCWSTR);
using unregister_function = HRESULT(WINAPI*)();
set_wide_function real_set_wide;
delete_wide_function real_delete_wide;
unregister_function real_unregister;

// A write cut by the kill: half of its bytes reach the file.
bool half_write = false;

BOOL WINAPI seam_write_file(HANDLE file, LPCVOID bytes, DWORD count, LPDWORD done, LPOVERLAPPED overlapped)
{
    if (stopping_here('w')) {
        if (half_write && count > 1)
            real_write_file(file, bytes, count / 2, done, overlapped);
        stop();
    }
    return real_write_file(file, bytes, count, done, overlapped);
}

BOOL WINAPI seam_set_end(HANDLE file)
{
    if (stopping_here('e'))
        stop();
    return real_set_end(file);
}

HANDLE WINAPI seam_create_file(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                               DWORD disposition, DWORD flags, HANDLE model)
{
    // Only an opening that may make a file changes anything.
    if ((access & GENERIC_WRITE) && disposition != OPEN_EXISTING && stopping_here('c'))
        stop();
    return real_create_file(name, access, share, security, disposition, flags, model);
}

BOOL WINAPI seam_delete_file(LPCSTR name)
{
    if (stopping_here('d'))
        stop();
    return real_delete_file(name);
}

BOOL WINAPI seam_move_file(LPCSTR existing, LPCSTR new_name, DWORD flags)
{
    if (stopping_here('m'))
        stop();
    return real_move_file(existing, new_name, flags);
}

BOOL WINAPI seam_set_attributes(LPCSTR name, DWORD attributes)
{
    if (stopping_here('a'))
        stop();
    return real_set_attributes(name, attributes);
}

int WINAPI seam_file_operation(LPSHFILEOPSTRUCTA request)
{
    if (stopping_here('s'))
        stop();
    return real_file_operation(request);
}

LONG WINAPI seam_set_wide(HKEY key, LPCWSTR name, DWORD reserved, DWORD type, const BYTE* data, DWORD size)
{
    if (stopping_here('r'))
        stop();
    return real_set_wide(key, name, reserved, type, data, size);
}

LONG WINAPI seam_delete_wide(HKEY key, LPCWSTR name)
{
    if (stopping_here('r'))
        stop();
    return real_delete_wide(key, name);
}

HRESULT WINAPI seam_unregister()
{
    if (stopping_here('u'))
        stop();
    return real_unregister();
}

// The looked-up calls that change something reach the seams above; so do
// the shell's own execution and every other change the program looks up.
FARPROC WINAPI seam_get_proc(HMODULE module, LPCSTR name)
{
    FARPROC proc = real_get_proc(module, name);
    if (!proc || IS_INTRESOURCE(name))
        return proc;
    auto as_proc = [](auto function) { return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(function)); };
    if (!strcmp(name, "RegSetValueExW")) {
        real_set_wide = reinterpret_cast<set_wide_function>(reinterpret_cast<void*>(proc));
        return as_proc(&seam_set_wide);
    }
    if (!strcmp(name, "RegDeleteValueW")) {
        real_delete_wide = reinterpret_cast<delete_wide_function>(reinterpret_cast<void*>(proc));
        return as_proc(&seam_delete_wide);
    }
    if (!strcmp(name, "DllUnregisterServer")) {
        real_unregister = reinterpret_cast<unregister_function>(reinterpret_cast<void*>(proc));
        return as_proc(&seam_unregister);
    }
    // A call that changes things and that no seam counts would slip past.
    static const char* const uncounted[] = {"ShellExecuteExW", "MoveFileExW", "RegSetValueExA", "RegDeleteValueA",
                                            "SetFileAttributesW", "DeleteFileW", "WriteFile"};
    for (const char* other : uncounted)
        if (!strcmp(name, other)) {
            printf("uncounted changing call looked up: %s\n", name);
            fflush(stdout);
        }
    return proc;
}

// The product library is the build's stand-in.
HMODULE WINAPI seam_load_library(LPCSTR name)
{
    return real_load_library(!lstrcmpiA(name, "QUARVO") ? built_double(true).c_str() : name);
}

// The confirmation answered Yes, the closing message OK, without a window.
int WINAPI seam_message_box(HWND, LPCSTR text, LPCSTR, UINT)
{
    printf("box: %s\n", text);
    fflush(stdout);
    return IDYES;
}

int run_child(int call, bool half, bool nt)
{
    instance_handle = LoadLibraryExA(built_program().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    windows_nt_tested = 1;
    windows_nt_answer = nt;
    stop_at = call;
    half_write = half;
    bool patched = patch_import("kernel32.dll", "WriteFile", &seam_write_file, real_write_file) &&
                   patch_import("kernel32.dll", "SetEndOfFile", &seam_set_end, real_set_end) &&
                   patch_import("kernel32.dll", "CreateFileA", &seam_create_file, real_create_file) &&
                   patch_import("kernel32.dll", "DeleteFileA", &seam_delete_file, real_delete_file) &&
                   patch_import("kernel32.dll", "MoveFileExA", &seam_move_file, real_move_file) &&
                   patch_import("kernel32.dll", "SetFileAttributesA", &seam_set_attributes, real_set_attributes) &&
                   patch_import("shell32.dll", "SHFileOperationA", &seam_file_operation, real_file_operation) &&
                   patch_import("kernel32.dll", "GetProcAddress", &seam_get_proc, real_get_proc) &&
                   patch_import("kernel32.dll", "LoadLibraryA", &seam_load_library, real_load_library) &&
                   patch_import("user32.dll", "MessageBoxA", &seam_message_box, real_message_box);
    if (!patched || !instance_handle) {
        printf("no seam\n");
        return 2;
    }
    forget_dll_calls();
    run_uninstall();
    printf("changing calls: %d %s\n", counted, kinds.c_str());
    fflush(stdout);
    return 0;
}

// --- The test: a fresh product for each stopping point, and its state. ---

enum class road { nt, no_file, section_last, section_before_another };

struct road_case {
    const char* name;
    road how;
};

const road_case roads[] = {
    {"nt", road::nt},
    {"windows_95_no_restart_file", road::no_file},
    {"windows_95_section_last", road::section_last},
    {"windows_95_section_before_another", road::section_before_another},
};

std::string pending_pair(const std::string& from, const std::string& to)
{
    return from + '\0' + to + '\0';
}
const std::string others_pending =
    pending_pair("\\??\\C:\\setup\\new.dll", "\\??\\C:\\windows\\old.dll") + pending_pair("\\??\\C:\\setup\\t.tmp", "");

std::optional<std::string> others_file(road how)
{
    if (how == road::section_last)
        return "[boot]\r\na=1\r\n[Rename]\r\nNUL=C:\\OLD.TMP\r\nC:\\NEW.DLL=C:\\SETUP\\NEW.DLL\r\n";
    if (how == road::section_before_another)
        return "[Rename]\r\nNUL=C:\\OLD.TMP\r\n\r\n[CombineVxDs]\r\nk=v\r\n";
    return std::nullopt;
}

bool has_uninstall_entry()
{
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, uninstall_entry, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

class stopped : public ::testing::TestWithParam<road_case> {
protected:
    void SetUp() override
    {
        saved_.keep();
        ASSERT_TRUE(empty_trash());
        base_ = make_temp_folder("qvstop");
        char log[MAX_PATH];
        GetTempPathA(sizeof log, log);
        log_ = std::string(log) + "qvstop-quarvo.log";
        SetEnvironmentVariableA("QUARVO_LOG", log_.c_str());
    }
    void TearDown() override
    {
        clear_product();
        remove_record();
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, uninstall_entry);
        saved_.put_back();
        remove_tree(base_);
        DeleteFileA(log_.c_str());
        empty_trash();
    }

    std::string folder() const { return base_ + "\\Tarnwick"; }
    std::string at(const std::string& name) const { return folder() + "\\" + name; }

    void clear_product()
    {
        for (const char* name : program_files)
            SetFileAttributesA(at(name).c_str(), FILE_ATTRIBUTE_NORMAL);
        remove_tree(folder());
    }

    // The product as installed: the program files, holmex.dll and
    // qvdriv.exe read-only as copied from a CD, the listed files and the
    // shortcut, the record, the entry in Windows' list, and the other
    // programs' restart state.
    void install(road how, const std::string& list = others_pending + '\0')
    {
        clear_product();
        empty_trash();
        DeleteFileA(log_.c_str());
        ASSERT_TRUE(CreateDirectoryA(folder().c_str(), nullptr));
        for (const char* name : program_files)
            ASSERT_TRUE(put_file(at(name), std::string("x")));
        for (const char* name : {"holmex.dll", "qvdriv.exe"})
            ASSERT_TRUE(SetFileAttributesA(at(name).c_str(), FILE_ATTRIBUTE_READONLY));
        for (const char* name : listed)
            ASSERT_TRUE(put_file(at(name), std::string("listed")));
        ASSERT_TRUE(put_file(at("link.lnk"), std::string("shortcut")));
        remove_record();
        HKEY key;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, record_key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                  nullptr),
                  ERROR_SUCCESS);
        for (const value& v : {sz("InstallDir", folder()), sz("InstallFiles", "a.txt;b.txt;c.txt"),
                               sz("InstallShortcut", at("link.lnk"))})
            RegSetValueExA(key, v.name, 0, v.type, reinterpret_cast<const BYTE*>(v.data.data()),
                           static_cast<DWORD>(v.data.size()));
        RegCloseKey(key);
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, uninstall_entry, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                  &key, nullptr),
                  ERROR_SUCCESS);
        RegCloseKey(key);
        ASSERT_TRUE(put_pending_list(how == road::nt ? std::optional(list) : std::nullopt));
        ASSERT_TRUE(put_file(restart_file(), others_file(how)));
        list_before_ = pending_list();
        file_before_ = file_bytes(restart_file());
    }

    spawn_result run(road how, int call, bool half)
    {
        char program[MAX_PATH];
        GetModuleFileNameA(nullptr, program, sizeof program);
        return spawn(program, "\"" + std::string(program) + "\" --child " + std::to_string(call) + (half ? " half " : " whole ") +
                                  (how == road::nt ? "nt" : "95"));
    }

    // Whether the restart state is the old one (0), the whole new one (1),
    // or neither (-1).
    int restart_state(road how) const
    {
        std::optional<std::string> list = pending_list(), file = file_bytes(restart_file());
        if (how == road::nt) {
            if (file != file_before_)
                return -1;
            if (list == list_before_)
                return 0;
            std::string ours;
            for (const char* name : program_files)
                ours += "\\??\\" + at(name) + std::string(2, '\0');
            // Ours after the others' entries, then the empty name that ends
            // the list.
            std::string entries = list_before_ ? list_before_->substr(0, list_before_->size() - 1) : "";
            return list == entries + ours + '\0' ? 1 : -1;
        }
        if (list != list_before_)
            return -1;
        using namespace restart_reading;
        reading before = reading_of(file_before_.value_or("")), now = reading_of(file.value_or(""));
        if (now == before)
            return 0;
        std::vector<std::string> forms;
        for (const char* name : program_files)
            forms.push_back(short_form(at(name)));
        return now == with_deletions(before, forms) ? 1 : -1;
    }

    // Which of the three states the run left; fails on any other.
    std::string state(road how)
    {
        for (const char* name : program_files)
            EXPECT_TRUE(file_exists(at(name))) << name;
        int restart = restart_state(how);
        EXPECT_GE(restart, 0) << "the restart state is neither the old one nor the whole new one";
        std::string log = file_exists(log_) ? read_file(log_) : "";
        bool unregistered = log.find("DllUnregisterServer") != std::string::npos;
        EXPECT_EQ(has_uninstall_entry(), !unregistered);
        std::vector<std::string> here, gone;
        for (const char* name : listed)
            (file_exists(at(name)) ? here : gone).push_back(name);
        for (const std::string& name : gone)
            EXPECT_TRUE(in_trash(at(name))) << name << " went elsewhere than the Recycle Bin";
        // The attributes as they were, or the files scheduled; once cleared,
        // in the order of the files.
        bool holmex = GetFileAttributesA(at("holmex.dll").c_str()) & FILE_ATTRIBUTE_READONLY;
        bool qvdriv = GetFileAttributesA(at("qvdriv.exe").c_str()) & FILE_ATTRIBUTE_READONLY;
        if (restart != 1)
            EXPECT_TRUE(holmex && qvdriv) << "a read-only file left writable, not scheduled";
        EXPECT_TRUE(!holmex || qvdriv) << "qvdriv.exe writable before holmex.dll";
        if (restart == 0) {
            EXPECT_FALSE(unregistered);
            EXPECT_TRUE(gone.empty() && file_exists(at("link.lnk")));
            return "untouched";
        }
        if (!unregistered) {
            EXPECT_TRUE(gone.empty() && file_exists(at("link.lnk")));
            return "scheduled";
        }
        EXPECT_FALSE(holmex || qvdriv) << "unregistered with a program file still read-only";
        return "unlisted";
    }

    saved_restart_state saved_;
    std::string base_, log_;
    std::optional<std::string> list_before_, file_before_;
};

TEST_P(stopped, at_every_changing_call_leaves_one_of_three_states)
{
    road how = GetParam().how;
    install(how);
    spawn_result whole = run(how, 0, false);
    ASSERT_EQ(whole.exit_code, 0u) << whole.out << whole.err;
    size_t at_count = whole.out.find("changing calls: ");
    ASSERT_NE(at_count, std::string::npos) << whole.out;
    EXPECT_EQ(whole.out.find("uncounted"), std::string::npos) << whole.out;
    int calls = atoi(whole.out.c_str() + at_count + 16);
    std::string kinds = whole.out.substr(whole.out.find(' ', at_count + 16) + 1);
    kinds = kinds.substr(0, kinds.find_first_of("\r\n"));
    printf("[ %s ] a whole run makes %d changing calls: %s\n", GetParam().name, calls, kinds.c_str());
    RecordProperty("changing_calls", calls);
    EXPECT_EQ(state(how), "unlisted");
    // Each kind of step that the uninstall takes is among them: the
    // scheduling's one write, the attributes, the library, the Recycle Bin.
    for (char kind : std::string(how == road::nt ? "r" : "cw") + "aus")
        EXPECT_NE(kinds.find(kind), std::string::npos) << kind << " in " << kinds;

    std::vector<std::string> seen;
    for (int call = 1; call <= calls; ++call) {
        for (bool half : {false, true}) {
            if (half && kinds[call - 1] != 'w')
                continue;
            SCOPED_TRACE("stopped at call " + std::to_string(call) + " (" + kinds[call - 1] + ")" +
                         (half ? ", half written" : ""));
            install(how);
            spawn_result result = run(how, call, half);
            EXPECT_EQ(result.exit_code, stopped_code) << result.out << result.err;
            seen.push_back(state(how));
        }
    }
    std::string states;
    for (const std::string& s : seen)
        states += s + " ";
    printf("[ %s ] states: %s\n", GetParam().name, states.c_str());
    // The run passes through all three.
    for (const char* s : {"untouched", "scheduled", "unlisted"})
        EXPECT_NE(states.find(s), std::string::npos) << s;
}

INSTANTIATE_TEST_SUITE_P(uninstall, stopped, ::testing::ValuesIn(roads),
                         [](const auto& info) { return std::string(info.param.name); });

// Another program's pending list that Windows reads otherwise than in
// pairs as we would write them: it stays as it was, byte for byte, the
// product untouched, and the changing calls are none but the shell's
// nothing.
TEST_F(stopped, odd_pending_list_of_another_program_is_never_rewritten)
{
    const std::pair<const char*, std::string> lists[] = {
        {"odd_count_of_names", "a.dll\0\0lone.dll\0\0"s},
        {"no_final_empty_name", "a.dll\0\0"s},
        {"letters_after_the_end", "a.dll\0\0\0b.dll\0\0\0"s},
        {"empty_first_name", "\0b.dll\0\0"s},
    };
    for (const auto& [name, list] : lists) {
        SCOPED_TRACE(name);
        install(road::nt, list);
        spawn_result result = run(road::nt, 0, false);
        EXPECT_EQ(result.exit_code, 0u) << result.out;
        EXPECT_EQ(pending_list(), list);
        EXPECT_EQ(state(road::nt), "untouched");
        EXPECT_NE(result.out.find("changing calls: 0"), std::string::npos) << result.out;
    }
    // A value of another type: Windows cannot add to it either, also where
    // its letters read as a list of pairs would, or it holds none.
    for (const std::string& text : {"C:\\setup\\new.dll\0"s, "C:\\setup\\new.dll\0\0\0"s, ""s}) {
        SCOPED_TRACE(text.size());
        install(road::nt);
        HKEY key;
        ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, session_manager, 0, KEY_SET_VALUE, &key), ERROR_SUCCESS);
        RegSetValueExA(key, pending_value, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.data()),
                       static_cast<DWORD>(text.size()));
        RegCloseKey(key);
        list_before_ = pending_list();
        spawn_result result = run(road::nt, 0, false);
        EXPECT_EQ(pending_list(), text);
        EXPECT_EQ(state(road::nt), "untouched");
        EXPECT_NE(result.out.find("changing calls: 0"), std::string::npos) << result.out;
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 5 && !strcmp(argv[1], "--child"))
        return run_child(atoi(argv[2]), !strcmp(argv[3], "half"), !strcmp(argv[4], "nt"));
    ::testing::InitGoogleTest(&argc, argv);
    if (!start_googletest_thread())
        return 1;
    return RUN_ALL_TESTS();
}
