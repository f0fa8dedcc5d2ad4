// Every way that the scheduling of the program files can fail, through the
// plan and schedule_program_files: the three files are scheduled all
// together or not at all, and a failure (of the one write, of the restart
// file's edit, or of an attribute that stays once the files are scheduled,
// which takes the scheduling back) leaves the restart file and the pending
// list as they were, the entries of other programs included: a list that
// was not there is not there again, of the same three entries listed twice
// ours go, and entries that another program adds meanwhile stay. A missing
// file is left out of the plan, and the others are scheduled; a file
// without an 8.3 form on Windows 95 is refused with the rest. The failures
// that cannot be caused for real come from this program's import table (a
// short read, a refusal of the NT write, which Wine grants to everyone, an
// 8.3 form that Wine always makes); a missing file is real.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <windows.h>

#include "messages/messages.h"
#include "support/box_hook.h"
#include "support/dos_names.h"
#include "support/import_patch.h"
#include "support/prefix_state.h"
#include "support/program_boxes.h"
#include "support/spawn.h"
#include "uninstall/plan.h"
#include "uninstall/record.h"
#include "osdep/windows_version.h"
#include "restart/restart.h"
#include "uninstall/uninstall.h"

namespace {

enum class failure { cannot_open, over_the_size_limit, short_read, second_write, missing_file, write_refused, read_only_kept,
                     read_only_kept_on_nt, read_only_kept_on_nt_no_list, read_only_kept_on_nt_ours_listed,
                     read_only_kept_on_nt_others_after, read_only_kept_before_another,
                     read_only_kept_file_changed_meanwhile, no_dos_form };

bool on_nt(failure how)
{
    return how == failure::write_refused || how == failure::read_only_kept_on_nt ||
           how == failure::read_only_kept_on_nt_no_list || how == failure::read_only_kept_on_nt_ours_listed ||
           how == failure::read_only_kept_on_nt_others_after;
}

bool keeps_read_only(failure how)
{
    return how == failure::read_only_kept || how == failure::read_only_kept_before_another ||
           how == failure::read_only_kept_file_changed_meanwhile ||
           (on_nt(how) && how != failure::write_refused);
}

constexpr const char* program_files[] = {"holmex.dll", "quarvo.dll", "qvdriv.exe"};

// The failing scheduling: which of the three, and how.
int failing_file = -1;
failure failing_how;
int schedulings; // restart-file opens or NT calls so far in the run
int attribute_changes; // SetFileAttributesA calls so far in the run
HANDLE failing_handle;
int failing_writes;

decltype(&CreateFileA) real_create_file;
decltype(&GetFileSize) real_get_file_size;
decltype(&ReadFile) real_read_file;
decltype(&WriteFile) real_write_file;
decltype(&SetFileAttributesA) real_set_attributes;

bool names_restart_file(const char* name)
{
    size_t length = strlen(name);
    return length >= 12 && !lstrcmpiA(name + length - 12, "\\WININIT.INI");
}

HANDLE WINAPI seam_create_file(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                               DWORD disposition, DWORD flags, HANDLE model)
{
    if (failing_file < 0 || !names_restart_file(name))
        return real_create_file(name, access, share, security, disposition, flags, model);
    bool failing = schedulings++ == failing_file;
    if (failing && failing_how == failure::cannot_open) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    HANDLE file = real_create_file(name, access, share, security, disposition, flags, model);
    DWORD error = GetLastError();
    failing_handle = failing ? file : nullptr;
    failing_writes = 0;
    SetLastError(error);
    return file;
}

DWORD WINAPI seam_get_file_size(HANDLE file, LPDWORD high)
{
    DWORD size = real_get_file_size(file, high);
    if (file == failing_handle && failing_how == failure::over_the_size_limit)
        return 16 * 1024 * 1024 + 1;
    return size;
}

BOOL WINAPI seam_read_file(HANDLE file, LPVOID bytes, DWORD count, LPDWORD done, LPOVERLAPPED overlapped)
{
    if (file == failing_handle && failing_how == failure::short_read && count)
        --count;
    return real_read_file(file, bytes, count, done, overlapped);
}

BOOL WINAPI seam_write_file(HANDLE file, LPCVOID bytes, DWORD count, LPDWORD done, LPOVERLAPPED overlapped)
{
    if (file == failing_handle && failing_how == failure::second_write && ++failing_writes == 2) {
        *done = 0;
        SetLastError(ERROR_DISK_FULL);
        return FALSE;
    }
    return real_write_file(file, bytes, count, done, overlapped);
}

// NT's one write of the pending list, looked up at run time: refused as
// Windows refuses a user without the right.
using set_wide_function = LONG(WINAPI*)(HKEY, LPCWSTR, DWORD, DWORD, const BYTE*, DWORD);
set_wide_function real_set_wide;
decltype(&GetProcAddress) real_get_proc;
// The 8.3 form, looked up at run time: for the failing file the long path
// as it is, as Windows answers for a file on a volume that keeps no 8.3
// names.
using short_path_function = DWORD(WINAPI*)(LPCSTR, LPSTR, DWORD);
short_path_function real_short_path;
const char* no_dos_form_name;

LONG WINAPI seam_set_wide(HKEY key, LPCWSTR name, DWORD reserved, DWORD type, const BYTE* data, DWORD size)
{
    if (failing_file >= 0 && failing_how == failure::write_refused && schedulings++ == failing_file)
        return ERROR_ACCESS_DENIED;
    return real_set_wide(key, name, reserved, type, data, size);
}

DWORD WINAPI seam_short_path(LPCSTR path, LPSTR form, DWORD size)
{
    size_t length = strlen(path), name = no_dos_form_name ? strlen(no_dos_form_name) : 0;
    if (failing_file < 0 || failing_how != failure::no_dos_form || length < name + 1 ||
        lstrcmpiA(path + length - name, no_dos_form_name) || path[length - name - 1] != '\\')
        return real_short_path(path, form, size);
    if (length >= size)
        return static_cast<DWORD>(length + 1);
    memcpy(form, path, length + 1);
    return static_cast<DWORD>(length);
}

FARPROC WINAPI seam_get_proc(HMODULE module, LPCSTR name)
{
    FARPROC proc = real_get_proc(module, name);
    if (proc && !IS_INTRESOURCE(name) && !strcmp(name, "GetShortPathNameA")) {
        real_short_path = reinterpret_cast<short_path_function>(reinterpret_cast<void*>(proc));
        return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&seam_short_path));
    }
    if (!proc || IS_INTRESOURCE(name) || strcmp(name, "RegSetValueExW"))
        return proc;
    real_set_wide = reinterpret_cast<set_wide_function>(reinterpret_cast<void*>(proc));
    return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&seam_set_wide));
}

// What another program adds to the pending list while the attribute is
// refused, for failure::read_only_kept_on_nt_others_after.
std::string added_meanwhile;
// The restart file as another program left it meanwhile, for
// failure::read_only_kept_file_changed_meanwhile.
std::optional<std::string> file_meanwhile;

// The attribute stays: Windows refuses to change it (Wine lets root do so).
BOOL WINAPI seam_set_attributes(LPCSTR name, DWORD attributes)
{
    if (failing_file >= 0 && keeps_read_only(failing_how) && attribute_changes++ == failing_file) {
        if (failing_how == failure::read_only_kept_on_nt_others_after) {
            std::optional<std::string> list = pending_list();
            put_pending_list(list->substr(0, list->size() - 1) + added_meanwhile + '\0');
        }
        if (failing_how == failure::read_only_kept_file_changed_meanwhile) {
            file_meanwhile = file_bytes(restart_file()).value_or("") + "NUL=C:\\New.tmp\r\n";
            put_file(restart_file(), file_meanwhile);
        }
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return real_set_attributes(name, attributes);
}

bool patch_calls()
{
    static bool patched = patch_import("kernel32.dll", "CreateFileA", &seam_create_file, real_create_file) &&
                          patch_import("kernel32.dll", "GetFileSize", &seam_get_file_size, real_get_file_size) &&
                          patch_import("kernel32.dll", "ReadFile", &seam_read_file, real_read_file) &&
                          patch_import("kernel32.dll", "WriteFile", &seam_write_file, real_write_file) &&
                          patch_import("kernel32.dll", "GetProcAddress", &seam_get_proc, real_get_proc) &&
                          patch_import("kernel32.dll", "SetFileAttributesA", &seam_set_attributes,
                                       real_set_attributes);
    return patched;
}

struct failure_case {
    const char* name;
    failure how;
    int file; // which program file fails; off NT, 0 is the plan's look at the file and 1 its edit; on NT
              // the one write
};

std::vector<failure_case> all_cases()
{
    const std::pair<const char*, failure> ways[] = {
        {"cannot_open", failure::cannot_open},   {"over_the_size_limit", failure::over_the_size_limit},
        {"short_read", failure::short_read},     {"second_write", failure::second_write},
        {"missing_file", failure::missing_file}, {"write_refused_on_nt", failure::write_refused},
        {"read_only_kept", failure::read_only_kept},     {"read_only_kept_on_nt", failure::read_only_kept_on_nt},
        {"no_dos_form", failure::no_dos_form},
    };
    std::vector<failure_case> cases;
    for (auto [name, how] : ways)
        for (int file = 0; file < 3; ++file)
            if (file < 2 || how == failure::missing_file || how == failure::no_dos_form || keeps_read_only(how))
                if ((file > 0 || how != failure::second_write) && (file == 0 || how != failure::write_refused))
                    cases.push_back({name, how, file});
    // The taking back of the pending list, once the last attribute stays:
    // a list that held nothing before goes again, and one that already
    // held the same three entries (an earlier run's) loses only ours.
    cases.push_back({"read_only_kept_on_nt_no_list", failure::read_only_kept_on_nt_no_list, 2});
    cases.push_back({"read_only_kept_on_nt_ours_listed", failure::read_only_kept_on_nt_ours_listed, 2});
    // Another program adds entries meanwhile whose text holds ours from
    // the middle of its first name: only our own entries go.
    cases.push_back({"read_only_kept_on_nt_others_after", failure::read_only_kept_on_nt_others_after, 2});
    // Off NT, a [Rename] section before another: the edit's second commit
    // lies in the old text, and is written back.
    cases.push_back({"read_only_kept_before_another", failure::read_only_kept_before_another, 2});
    // Another program adds its line to the restart file meanwhile: the edit
    // is not there as written, and the file stays as that program left it,
    // our lines with it.
    cases.push_back({"read_only_kept_file_changed_meanwhile", failure::read_only_kept_file_changed_meanwhile, 2});
    return cases;
}

const std::string others_lines = "[boot]\r\na=1\r\n[Rename]\r\nNUL=C:\\Old.tmp\r\n";
// Another program's rename, and its deletion, waiting in the pending list.
std::string pending_pair(const std::string& from, const std::string& to)
{
    return from + '\0' + to + '\0';
}
const std::string others_pending = pending_pair("\\??\\C:\\setup\\new.dll", "\\??\\C:\\windows\\old.dll") +
                                   pending_pair("\\??\\C:\\setup\\temp.tmp", "");

class one_file_fails : public ::testing::TestWithParam<failure_case> {
protected:
    static void SetUpTestSuite()
    {
        show_program_boxes_here();
    }
    static void TearDownTestSuite()
    {
        stop_program_boxes_here();
    }

    void SetUp() override
    {
        ASSERT_NE(instance_handle, nullptr) << built_program();
        ASSERT_TRUE(patch_calls()) << "no import entry to replace";
        saved_.keep();
        base_ = make_temp_folder("qvfail");
        std::string folder = base_ + "\\Program Files";
        ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
        ASSERT_TRUE(CreateDirectoryA((folder += "\\Tarnwick").c_str(), nullptr));
        for (const char* name : program_files) {
            paths_.push_back(folder + "\\" + name);
            ASSERT_TRUE(put_file(paths_.back(), std::string("x")));
        }
        memset(install_dir, 0, sizeof install_dir);
        strcpy(install_dir, folder.c_str());
        nt_ = on_nt(GetParam().how);
        std::optional<std::string> list = others_pending + '\0';
        if (GetParam().how == failure::read_only_kept_on_nt_no_list)
            list.reset();
        if (GetParam().how == failure::read_only_kept_on_nt_ours_listed)
            list = ours_pending() + *list;
        ASSERT_TRUE(put_pending_list(list));
        no_dos_form_name = program_files[GetParam().file];
        added_meanwhile = "\\??\\C:\\setup" + ours_pending();
        windows_nt_tested = 1;
        windows_nt_answer = nt_;
        std::optional<std::string> lines = others_lines;
        if (GetParam().how == failure::read_only_kept_before_another)
            *lines += "[Other]\r\nk=v\r\n";
        ASSERT_TRUE(put_file(restart_file(), nt_ ? std::nullopt : lines));
    }
    void TearDown() override
    {
        failing_file = -1;
        failing_handle = nullptr;
        for (const std::string& path : paths_)
            SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        windows_nt_tested = windows_nt_answer = 0;
        saved_.put_back();
        remove_tree(base_);
    }

    // Our three deletions, as the one write puts them.
    std::string ours_pending() const
    {
        std::string entries;
        for (const std::string& path : paths_)
            entries += "\\??\\" + path + std::string(2, '\0');
        return entries;
    }

    saved_restart_state saved_;
    std::string base_;
    std::vector<std::string> paths_;
    bool nt_ = false;
};

TEST_P(one_file_fails, schedules_all_or_leaves_the_restart_state_as_it_was)
{
    const failure_case& c = GetParam();
    if (c.how == failure::missing_file)
        ASSERT_TRUE(DeleteFileA(paths_[c.file].c_str()));
    bool read_only = keeps_read_only(c.how);
    if (read_only)
        for (const std::string& path : paths_)
            ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
    std::vector<std::string> scheduled;
    for (int i = 0; i < 3; ++i)
        if (c.how != failure::missing_file || i != c.file)
            scheduled.push_back(paths_[i]);
    std::optional<std::string> file_before = file_bytes(restart_file()), list_before = pending_list();

    failing_file = c.file, failing_how = c.how, schedulings = attribute_changes = 0;
    uninstall_plan plan;
    make_plan(plan);
    int error = plan.verdict == removal::whole ? schedule_program_files(plan) : -1;
    failing_file = -1;

    if (c.how != failure::missing_file) {
        // Nothing scheduled, nothing changed, every file still read-only
        // where it was.
        EXPECT_NE(error, 0);
        // Windows' own answer, which tells the want of rights.
        if (c.how == failure::write_refused)
            EXPECT_EQ(error, ERROR_ACCESS_DENIED);
        EXPECT_EQ(file_bytes(restart_file()),
                  c.how == failure::read_only_kept_file_changed_meanwhile ? file_meanwhile : file_before);
        if (c.how == failure::read_only_kept_on_nt_others_after)
            list_before->insert(list_before->size() - 1, added_meanwhile);
        EXPECT_EQ(pending_list(), list_before);
        for (const std::string& path : paths_)
            EXPECT_EQ(GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_READONLY,
                      read_only ? DWORD(FILE_ATTRIBUTE_READONLY) : 0u) << path;
        return;
    }
    EXPECT_EQ(error, 0);
    if (nt_) {
        std::string list = others_pending;
        for (const std::string& path : scheduled)
            list += "\\??\\" + path + std::string(2, '\0');
        EXPECT_EQ(pending_list(), list + '\0');
        EXPECT_EQ(file_bytes(restart_file()), std::nullopt);
    } else {
        // The other program's lines, and a line for each file there that
        // deletes it on Windows 95; none for the one that is missing.
        std::string lines;
        for (const std::string& path : scheduled) {
            lines += "NUL=" + short_form(path) + "\r\n";
            EXPECT_TRUE(deletes_on_windows_95("NUL=" + short_form(path), path)) << path;
        }
        // The section is the last: our lines are parked after it, and the
        // parked header turned into a comment.
        EXPECT_EQ(file_bytes(restart_file()), others_lines + ";Renam_]\r\n" + lines);
        EXPECT_EQ(pending_list(), others_pending + '\0');
    }
}

INSTANTIATE_TEST_SUITE_P(schedule, one_file_fails, ::testing::ValuesIn(all_cases()), [](const auto& info) {
    return std::string(info.param.name) + "_" + std::string(program_files[info.param.file]).substr(0, 6);
});

// Memory that LocalAlloc hands out while armed ends where a page that may
// not be touched begins: a write past a block stops the test at once,
// where Windows' heap is damaged without a word.
bool guarding_memory;
std::map<void*, void*> guarded_blocks; // each block, and the pages it lies in
decltype(&LocalAlloc) real_local_alloc;
decltype(&LocalFree) real_local_free;

HLOCAL WINAPI seam_local_alloc(UINT flags, SIZE_T size)
{
    if (!guarding_memory || (flags & LMEM_MOVEABLE))
        return real_local_alloc(flags, size);
    constexpr SIZE_T page = 4096;
    SIZE_T used = (size + 1) / 2 * 2, room = (used + page - 1) / page * page;
    auto* pages = static_cast<BYTE*>(VirtualAlloc(nullptr, room + page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    DWORD old;
    if (!pages || !VirtualProtect(pages + room, page, PAGE_NOACCESS, &old))
        return nullptr;
    BYTE* block = pages + room - used;
    guarded_blocks[block] = pages;
    return block;
}

// A write past a block ends the test with a word, not in the debugger.
LONG WINAPI stop_at_guard_page(EXCEPTION_POINTERS* exception)
{
    if (!guarding_memory || exception->ExceptionRecord->ExceptionCode != EXCEPTION_ACCESS_VIOLATION)
        return EXCEPTION_CONTINUE_SEARCH;
    fputs("a write past the memory that LocalAlloc handed out\n", stderr);
    fflush(stderr);
    ExitProcess(3);
}

HLOCAL WINAPI seam_local_free(HLOCAL memory)
{
    auto found = guarded_blocks.find(memory);
    if (found == guarded_blocks.end())
        return real_local_free(memory);
    VirtualFree(found->second, 0, MEM_RELEASE);
    guarded_blocks.erase(found);
    return nullptr;
}

// Three program files of paths as long as they may be, on NT: the one
// write holds the three whole entries after the other program's, in
// memory with room for all three, and the taking back leaves the list as
// it was.
TEST(longest_paths, three_fit_the_room_of_the_pending_list)
{
    ASSERT_TRUE(patch_calls()) << "no import entry to replace";
    static bool patched = patch_import("kernel32.dll", "LocalAlloc", &seam_local_alloc, real_local_alloc) &&
                          patch_import("kernel32.dll", "LocalFree", &seam_local_free, real_local_free);
    ASSERT_TRUE(patched) << "no import entry for LocalAlloc";
    static void* handler = AddVectoredExceptionHandler(1, &stop_at_guard_page);
    ASSERT_NE(handler, nullptr);
    saved_restart_state saved;
    saved.keep();
    ASSERT_TRUE(put_pending_list(others_pending + '\0'));
    ASSERT_TRUE(put_file(restart_file(), std::nullopt));
    std::string base = make_temp_folder("qvlong");
    std::string folder = base + "\\" + std::string(248 - base.size() - 1, 'l');
    ASSERT_EQ(folder.size(), 248u);
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr)) << folder;
    std::string ours;
    for (const char* name : program_files) {
        std::string path = folder + "\\" + name;
        ASSERT_TRUE(put_file(path, std::string("x"))) << path;
        ours += "\\??\\" + path + std::string(2, '\0');
    }
    memset(install_dir, 0, sizeof install_dir);
    strcpy(install_dir, folder.c_str());
    windows_nt_tested = 1, windows_nt_answer = 1;

    uninstall_plan plan;
    make_plan(plan);
    ASSERT_EQ(plan.verdict, removal::whole);
    ASSERT_EQ(plan.restart.count, 3);
    guarding_memory = true;
    unsigned long error = schedule_restart_plan(plan.restart);
    guarding_memory = false;
    EXPECT_EQ(error, 0u);
    EXPECT_EQ(pending_list(), others_pending + ours + '\0');
    guarding_memory = true;
    int taken = unschedule_restart_plan(plan.restart);
    guarding_memory = false;
    EXPECT_EQ(taken, 0);
    EXPECT_EQ(pending_list(), others_pending + '\0');

    windows_nt_tested = windows_nt_answer = 0;
    saved.put_back();
    remove_tree(base);
}

} // namespace
