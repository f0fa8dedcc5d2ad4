// Deletion at restart under Wine: the restart file in the real Windows
// folder, the pending list in the real registry, and the road that each
// Windows version takes, seen from a probe run under that version.
#include <gtest/gtest.h>

#include <string.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <windows.h>

#include "osdep/dll_call.h"
#include "support/app_defaults.h"
#include "support/dos_names.h"
#include "support/import_patch.h"
#include "support/prefix_state.h"
#include "support/program_state.h"
#include "support/spawn.h"
#include "restart/restart_layouts.h"
#include "osdep/windows_version.h"
#include "restart/restart.h"

namespace {

// GetWindowsDirectoryA as the program sees it: Windows' own answer, unless a
// case gives another folder or a failure, which Wine cannot be made to give.
std::optional<std::string> fake_windows_folder;
bool windows_folder_fails;
decltype(&GetWindowsDirectoryA) real_get_windows_directory;

UINT WINAPI seam_get_windows_directory(LPSTR buffer, UINT size)
{
    if (windows_folder_fails)
        return 0;
    if (!fake_windows_folder)
        return real_get_windows_directory(buffer, size);
    UINT length = static_cast<UINT>(fake_windows_folder->size());
    if (length + 1 > size)
        return length + 1;
    strcpy(buffer, fake_windows_folder->c_str());
    return length;
}

// WriteFile as the program sees it: Windows' own, unless a case fills the
// disk, which cannot be done for real here. Then a write may cover what the
// file already holds but grow it by no more than the room left, as on a
// full disk, and says so. Or a case fails one chosen write, the n-th from
// now, after none or half of its bytes reached the file.
std::optional<DWORD> disk_room;
int writes_before_failure; // 0 for none
bool failing_write_half;
decltype(&WriteFile) real_write_file;

BOOL WINAPI seam_write_file(HANDLE file, LPCVOID bytes, DWORD count, LPDWORD written, LPOVERLAPPED overlapped)
{
    if (writes_before_failure && --writes_before_failure == 0) {
        DWORD done = 0;
        if (failing_write_half)
            real_write_file(file, bytes, count / 2, &done, nullptr);
        *written = done;
        SetLastError(ERROR_DISK_FULL);
        return FALSE;
    }
    if (!disk_room || overlapped)
        return real_write_file(file, bytes, count, written, overlapped);
    DWORD at = SetFilePointer(file, 0, nullptr, FILE_CURRENT);
    DWORD size = GetFileSize(file, nullptr);
    DWORD fits = (size > at ? size - at : 0) + *disk_room;
    DWORD done = 0;
    BOOL ok = real_write_file(file, bytes, count < fits ? count : fits, &done, nullptr);
    if (at + done > size)
        *disk_room -= at + done - size;
    *written = done;
    if (ok && done == count)
        return TRUE;
    SetLastError(ERROR_DISK_FULL);
    return FALSE;
}

// GetDriveTypeA as the program sees it: Windows' own, unless a case plays a
// drive letter mapped to a share, which needs Wine's mount manager started
// again. Then that drive's root is remote, and any text that is not the
// root of a drive names no drive at all, as Windows' documentation of the
// call says (Wine answers for a whole path too).
char remote_drive; // 0 for none
decltype(&GetDriveTypeA) real_get_drive_type;

UINT WINAPI seam_get_drive_type(LPCSTR root)
{
    if (!remote_drive)
        return real_get_drive_type(root);
    if (!root || !root[0] || root[1] != ':' || (root[2] != '\\' && root[2] != '/') || root[3])
        return DRIVE_NO_ROOT_DIR;
    return (root[0] | 0x20) == (remote_drive | 0x20) ? DRIVE_REMOTE : real_get_drive_type(root);
}

// The seams stand in this program's import table from the first case on.
bool patch_seams()
{
    static bool patched =
        patch_import("kernel32.dll", "GetWindowsDirectoryA", &seam_get_windows_directory, real_get_windows_directory) &&
        patch_import("kernel32.dll", "WriteFile", &seam_write_file, real_write_file) &&
        patch_import("kernel32.dll", "GetDriveTypeA", &seam_get_drive_type, real_get_drive_type);
    return patched;
}

// QueryDosDeviceA as the program sees it, where a case gives the answer
// itself: Windows answers \??\C:\Folder for a letter substituted for a
// folder, and Wine for no letter that also reaches its files. An empty
// answer is a failure, as for a letter that the call does not know.
std::optional<std::string> dos_device_answer;

DWORD WINAPI seam_query_dos_device(LPCSTR, LPSTR target, DWORD size)
{
    if (dos_device_answer->empty() || dos_device_answer->size() + 2 > size) {
        SetLastError(dos_device_answer->empty() ? ERROR_FILE_NOT_FOUND : ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // A list of texts, closed by an empty one.
    memcpy(target, dos_device_answer->c_str(), dos_device_answer->size() + 1);
    target[dos_device_answer->size() + 1] = '\0';
    return static_cast<DWORD>(dos_device_answer->size() + 2);
}

// GetProcAddress as the program sees it: Windows' own, unless a case plays
// a kernel32 without GetShortPathNameA, as Win32s's is, or answers for
// QueryDosDeviceA itself.
bool short_path_call_missing;
decltype(&GetProcAddress) real_get_proc_address;

FARPROC WINAPI seam_get_proc_address(HMODULE module, LPCSTR name)
{
    if (short_path_call_missing && HIWORD(name) && !strcmp(name, "GetShortPathNameA")) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    if (dos_device_answer && HIWORD(name) && !strcmp(name, "QueryDosDeviceA"))
        return reinterpret_cast<FARPROC>(&seam_query_dos_device);
    return real_get_proc_address(module, name);
}

bool patch_proc_address_seam()
{
    return patch_import("kernel32.dll", "GetProcAddress", &seam_get_proc_address, real_get_proc_address) ||
           real_get_proc_address;
}

// The restart file and the pending list are the prefix's own: each case
// starts without them and leaves them as it found them. The program files
// are real, in an install folder of long names with a blank, as Windows 95
// installs them.
constexpr char install_folder[] = "C:\\Program Files\\Tarnwick";
const std::vector<std::string> program_files = {"C:\\Program Files\\Tarnwick\\holmex.dll",
                                                "C:\\Program Files\\Tarnwick\\quarvo.dll",
                                                "C:\\Program Files\\Tarnwick\\qvdriv.exe"};

class restart_state : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(patch_seams()) << "no import entry to replace";
        saved_.keep();
        put_file(restart_file(), std::nullopt);
        ASSERT_TRUE(put_pending_list(std::nullopt));
        reset_program_state();
        made_folder_ = CreateDirectoryA(install_folder, nullptr);
        for (const std::string& path : program_files)
            ASSERT_TRUE(put_file(path, std::string("x"))) << path;
    }
    void TearDown() override
    {
        saved_.put_back();
        fake_windows_folder.reset();
        windows_folder_fails = false;
        disk_room.reset();
        writes_before_failure = 0;
        short_path_call_missing = false;
        dos_device_answer.reset();
        remote_drive = 0;
        for (const std::string& path : program_files)
            DeleteFileA(path.c_str());
        if (made_folder_)
            RemoveDirectoryA(install_folder);
    }

    // The road of Windows 95, taken here without asking Windows.
    static void take_restart_file_road() { windows_nt_tested = 1, windows_nt_answer = 0; }

    saved_restart_state saved_;
    bool made_folder_ = false;
};

using namespace restart_layouts;

// Our three lines: the paths' 8.3 forms, known only once the files exist.
std::string with_our_lines(const std::string& text)
{
    std::string lines;
    for (const std::string& path : program_files)
        lines += "NUL=" + short_form(path) + "\r\n";
    return with_lines(text, lines);
}

// The section as Windows reads it, one entry for each line it takes: Wine's
// own profile reader, on a copy of its own name each time, since the reader
// keeps files it has read.
std::vector<std::string> section_as_read(const std::optional<std::string>& bytes)
{
    static int copies;
    char folder[MAX_PATH];
    GetTempPathA(sizeof folder, folder);
    std::string copy = std::string(folder) + "qvsection-" + std::to_string(GetCurrentProcessId()) + "-" +
                       std::to_string(++copies) + ".ini";
    std::vector<std::string> entries;
    if (!put_file(copy, bytes.value_or("")))
        return {"(no copy)"};
    std::string text(1 << 20, '\0');
    DWORD length = GetPrivateProfileSectionA("Rename", text.data(), static_cast<DWORD>(text.size()), copy.c_str());
    DeleteFileA(copy.c_str());
    if (length >= text.size() - 2)
        return {"(section too large to read)"};
    for (const char* entry = text.data(); *entry; entry += strlen(entry) + 1)
        entries.push_back(entry);
    return entries;
}

// What the section gained, read as Windows reads it, each a line that
// deletes its program file on Windows 95.
void expect_our_lines_added(const std::optional<std::string>& before, const std::optional<std::string>& after,
                            const std::vector<std::string>& paths)
{
    std::vector<std::string> old_lines = section_as_read(before), lines = section_as_read(after);
    ASSERT_EQ(lines.size(), old_lines.size() + paths.size());
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + old_lines.size()), old_lines);
    for (size_t i = 0; i < paths.size(); ++i)
        EXPECT_TRUE(deletes_on_windows_95(lines[old_lines.size() + i], paths[i]))
            << lines[old_lines.size() + i] << " for " << paths[i];
}

class restart_file_lines : public restart_state, public ::testing::WithParamInterface<file_case> {};

TEST_P(restart_file_lines, three_added_and_every_line_kept)
{
    const file_case& c = GetParam();
    ASSERT_TRUE(put_file(restart_file(), c.before));
    take_restart_file_road();
    for (const std::string& path : program_files)
        EXPECT_EQ(delete_at_restart(path.c_str()), c.after ? 0 : -1) << path;
    EXPECT_EQ(pending_list(), std::nullopt);
    if (!c.after) {
        EXPECT_EQ(file_bytes(restart_file()), c.before);
        return;
    }
    // Read as Windows reads it, the section holds what the layout says.
    EXPECT_EQ(section_as_read(file_bytes(restart_file())), section_as_read(with_our_lines(*c.after)));
    expect_our_lines_added(c.before, file_bytes(restart_file()), program_files);
}

INSTANTIATE_TEST_SUITE_P(restart_file, restart_file_lines, ::testing::ValuesIn(file_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// A file that is not there has no 8.3 form, and nothing names it: no line,
// and no restart file made for it.
TEST_F(restart_state, missing_file_schedules_nothing)
{
    const std::string others = "[Rename]\r\nNUL=C:\\Old.tmp\r\n";
    take_restart_file_road();
    for (const std::optional<std::string>& before : {std::optional<std::string>(), std::optional(others)}) {
        ASSERT_TRUE(put_file(restart_file(), before));
        for (const std::string& path :
             {program_files[0] + ".gone", std::string(install_folder) + "\\gone\\qvdriv.exe"}) {
            EXPECT_NE(delete_at_restart(path.c_str()), 0) << path;
            EXPECT_EQ(file_bytes(restart_file()), before);
        }
    }
}

// The forecast only reads: on either road, with the restart file or the
// pending list there or not, the plan of the three leaves them as it found
// them (a product that is then refused must leave no trace).
TEST_F(restart_state, forecast_changes_nothing)
{
    const char* paths[] = {program_files[0].c_str(), program_files[1].c_str(), program_files[2].c_str()};
    const std::string others = "[Rename]\r\nNUL=C:\\Old.tmp\r\n";
    for (int nt : {1, 0}) {
        windows_nt_tested = 1, windows_nt_answer = nt;
        for (const std::optional<std::string>& before : {std::optional<std::string>(), std::optional(others)}) {
            ASSERT_TRUE(put_file(restart_file(), before));
            restart_plan plan{};
            EXPECT_EQ(plan_restart(paths, 3, plan), restart_outlook::writable) << "nt " << nt;
            EXPECT_EQ(plan.count, 3);
            EXPECT_EQ(file_bytes(restart_file()), before) << "nt " << nt;
            EXPECT_EQ(pending_list(), std::nullopt) << "nt " << nt;
        }
    }
}

// A plan that holds no file, all three missing, writes nothing on either
// road: no restart file made, no parked header added, no pending list of
// one NUL.
TEST_F(restart_state, plan_without_files_writes_nothing)
{
    const char* paths[] = {program_files[0].c_str(), program_files[1].c_str(), program_files[2].c_str()};
    for (const std::string& path : program_files)
        ASSERT_TRUE(DeleteFileA(path.c_str())) << path;
    const std::string others = "[Rename]\r\nNUL=C:\\Old.tmp\r\n";
    for (int nt : {1, 0}) {
        windows_nt_tested = 1, windows_nt_answer = nt;
        for (const std::optional<std::string>& before : {std::optional<std::string>(), std::optional(others)}) {
            ASSERT_TRUE(put_file(restart_file(), before));
            restart_plan plan{};
            EXPECT_EQ(plan_restart(paths, 3, plan), restart_outlook::writable) << "nt " << nt;
            EXPECT_EQ(plan.count, 0);
            EXPECT_EQ(schedule_restart_plan(plan), 0u) << "nt " << nt;
            EXPECT_EQ(file_bytes(restart_file()), before) << "nt " << nt;
            EXPECT_EQ(pending_list(), std::nullopt) << "nt " << nt;
        }
    }
}

// A pending list of NULs only holds no entry: Windows reads nothing in it,
// and it is written as our three entries and the empty name that ends them.
TEST_F(restart_state, pending_list_of_nuls_only_counts_as_empty)
{
    const char* paths[] = {program_files[0].c_str(), program_files[1].c_str(), program_files[2].c_str()};
    windows_nt_tested = 1, windows_nt_answer = 1;
    std::string ours;
    for (const std::string& path : program_files)
        ours += "\\??\\" + path + std::string(2, '\0');
    for (size_t nuls : {1, 2, 3}) {
        SCOPED_TRACE(nuls);
        ASSERT_TRUE(put_pending_list(std::string(nuls, '\0')));
        restart_plan plan{};
        ASSERT_EQ(plan_restart(paths, 3, plan), restart_outlook::writable);
        EXPECT_EQ(schedule_restart_plan(plan), 0u);
        EXPECT_EQ(pending_list(), ours + '\0');
    }
}

// A folder is no file: on either road nothing is scheduled for it, though
// Windows would take it (and on NT delete an empty one).
TEST_F(restart_state, folder_schedules_nothing)
{
    for (int nt : {1, 0}) {
        windows_nt_tested = 1, windows_nt_answer = nt;
        EXPECT_NE(delete_at_restart(install_folder), 0) << "nt " << nt;
        EXPECT_EQ(pending_list(), std::nullopt);
        EXPECT_EQ(file_bytes(restart_file()), std::nullopt);
    }
}

// On NT, only a file on a drive letter that Windows gives to a device is
// scheduled: a letter substituted for a folder does not exist yet when the
// pending list is worked through at boot. The drive is C: throughout, a
// fixed drive; only the answer about its letter changes.
TEST_F(restart_state, nt_schedules_only_on_a_letter_of_a_device)
{
    ASSERT_TRUE(patch_proc_address_seam()) << "no import entry for GetProcAddress";
    struct letter_case {
        std::optional<std::string> answer; // none: Windows' own
        bool scheduled;
    };
    const letter_case cases[] = {
        {std::nullopt, true},
        {"\\Device\\HarddiskVolume1", true},
        {"\\Device\\Harddisk0\\Partition1", true},
        {"\\??\\C:\\Program Files", false},
        {"\\??\\D:\\", false},
        {"", false},
    };
    for (const letter_case& c : cases) {
        dos_device_answer = c.answer;
        forget_dll_calls(); // each case a run of its own, which looks the call up
        windows_nt_tested = 1, windows_nt_answer = 1;
        const std::string& path = program_files[2];
        EXPECT_EQ(delete_at_restart(path.c_str()), c.scheduled ? 0 : -1) << c.answer.value_or("(own)");
        EXPECT_EQ(pending_list().has_value(), c.scheduled) << c.answer.value_or("(own)");
        ASSERT_TRUE(put_pending_list(std::nullopt));
    }
    // The restart-file road has no such call to ask, and takes the letter.
    dos_device_answer = "";
    take_restart_file_road();
    EXPECT_EQ(delete_at_restart(program_files[2].c_str()), 0);
}

// Paths that name no file Windows can delete at the restart: on either road
// the call says so, no pending entry is made and no line is written.
TEST_F(restart_state, path_naming_no_local_file_is_refused_on_both_roads)
{
    const std::string folder = install_folder;
    struct refused_case {
        const char* name;
        std::string path;
    };
    const refused_case refused_cases[] = {
        {"missing_file", folder + "\\gone.dll"},
        {"missing_folder", "C:\\Nowhere\\qvdriv.exe"},
        {"tab_in_the_folder", "C:\\Program Files\\Tarn\twick\\qvdriv.exe"},
        {"line_break_after_the_name", program_files[2] + "\n"},
        {"the_folder_itself", folder},
        {"the_folder_with_its_separator", folder + "\\"},
        {"network_path", "\\\\server\\share\\Tarnwick\\qvdriv.exe"},
        {"network_path_with_slashes", "//server/share/Tarnwick/qvdriv.exe"},
        // Two separators begin a network path; the device forms that begin
        // so too reach the same file, which Wine finds.
        {"device_form", "\\\\?\\" + program_files[2]},
        {"device_form_with_dot", "\\\\.\\" + program_files[2]},
    };
    for (const refused_case& c : refused_cases)
        for (int nt : {1, 0}) {
            SCOPED_TRACE(std::string(c.name) + (nt ? " on NT" : " on Windows 95"));
            windows_nt_tested = 1, windows_nt_answer = nt;
            EXPECT_NE(delete_at_restart(c.path.c_str()), 0);
            EXPECT_EQ(pending_list(), std::nullopt);
            EXPECT_EQ(file_bytes(restart_file()), std::nullopt);
        }
}

// A drive that Windows calls remote: its root is what the drive type is
// asked of, not the whole path, which names no drive.
TEST_F(restart_state, file_on_a_remote_drive_is_refused_on_both_roads)
{
    remote_drive = install_folder[0];
    for (int nt : {1, 0}) {
        SCOPED_TRACE(nt ? "on NT" : "on Windows 95");
        windows_nt_tested = 1, windows_nt_answer = nt;
        for (const std::string& path : program_files)
            EXPECT_NE(delete_at_restart(path.c_str()), 0) << path;
        EXPECT_EQ(pending_list(), std::nullopt);
        EXPECT_EQ(file_bytes(restart_file()), std::nullopt);
    }
    // Another drive's files still go.
    remote_drive = 'q';
    windows_nt_tested = 1, windows_nt_answer = 0;
    EXPECT_EQ(delete_at_restart(program_files[2].c_str()), 0);
}

// On the road of Windows 95 a path written otherwise (with '/', doubled
// separators, a part of dots) gets the 8.3 form of its full form, the one
// line that Windows 95 reads; the 8.3 form of the text as written would keep
// its writing, and Windows 95 passes such a line over.
TEST_F(restart_state, path_written_otherwise_gets_the_8_3_form_of_its_full_form)
{
    const std::string file = program_files[2];
    const std::string writings[] = {
        "C:/Program Files/Tarnwick/qvdriv.exe",
        "C:\\Program Files\\\\Tarnwick\\qvdriv.exe",
        "C:\\Program Files\\.\\Tarnwick\\qvdriv.exe",
        "C:\\Program Files\\Other\\..\\Tarnwick\\qvdriv.exe",
    };
    take_restart_file_road();
    for (const std::string& path : writings) {
        SCOPED_TRACE(path);
        ASSERT_TRUE(put_file(restart_file(), std::nullopt));
        EXPECT_EQ(delete_at_restart(path.c_str()), 0);
        EXPECT_EQ(file_bytes(restart_file()), "[Rename]\r\nNUL=" + short_form(file) + "\r\n");
        expect_our_lines_added(std::nullopt, file_bytes(restart_file()), {file});
    }
}

// On a kernel32 without the call, as Win32s's is, the path goes as it is
// when it is an 8.3 path of a file that is there, as every path is on
// Win32s; a long name or a missing file is not written.
TEST_F(restart_state, without_the_short_name_call_only_an_8_3_path_goes)
{
    ASSERT_TRUE(patch_proc_address_seam()) << "no import entry for GetProcAddress";
    short_path_call_missing = true;
    take_restart_file_road();
    const std::string folder = make_temp_folder("qvw32s");
    const std::string dos_folder = short_form(folder);
    ASSERT_TRUE(is_dos_path(dos_folder.c_str())) << dos_folder;
    const std::string file = dos_folder + "\\HOLMEX.DLL";
    ASSERT_TRUE(put_file(file, std::string("x")));
    EXPECT_EQ(delete_at_restart(file.c_str()), 0);
    EXPECT_NE(delete_at_restart(program_files[0].c_str()), 0);
    EXPECT_NE(delete_at_restart((dos_folder + "\\GONE.DLL").c_str()), 0);
    EXPECT_EQ(file_bytes(restart_file()), "[Rename]\r\nNUL=" + file + "\r\n");
    remove_tree(folder);
}

// Any write that fails, of the added bytes or of a commit, having written
// nothing or half of its bytes: the scheduling fails, and the file holds exactly what
// it held before, or is gone when it was not there.
TEST_F(restart_state, failing_write_leaves_the_file_as_it_was)
{
    const std::optional<std::string> befores[] = {
        std::nullopt,
        "",
        "[boot]\r\na=1\r\n[Rename]\r\nNUL=C:\\Old.tmp\r\n[Other]\r\nk=v\r\n",
        "[boot]\r\na=1\r\n[Rename]\r\nNUL=C:\\Old.tmp\r\n",
        "[boot]\r\na=1",
        "\xef\xbb\xbf[Rename]\rNUL=C:\\Old.tmp\r[Other]\rk=v",
    };
    take_restart_file_road();
    for (const std::optional<std::string>& before : befores) {
        for (bool half : {false, true}) {
            int writes = 0;
            for (int failing = 1;; ++failing) {
                SCOPED_TRACE(before.value_or("(no file)") + ", write " + std::to_string(failing) +
                             (half ? " half done" : " not done"));
                ASSERT_TRUE(put_file(restart_file(), before));
                writes_before_failure = failing;
                failing_write_half = half;
                int result = delete_at_restart(program_files[0].c_str());
                bool reached = writes_before_failure == 0;
                writes_before_failure = 0;
                if (!reached) {
                    // Every write of the call has failed once.
                    EXPECT_EQ(result, 0);
                    expect_our_lines_added(before, file_bytes(restart_file()), {program_files[0]});
                    break;
                }
                ++writes;
                EXPECT_NE(result, 0);
                EXPECT_EQ(file_bytes(restart_file()), before);
            }
            // The added bytes, in one write or more, and a commit at least.
            EXPECT_GE(writes, 2);
        }
    }
}

// A full disk, with no room or with room for part of a line: the
// scheduling fails and the file holds exactly what it held, so that no
// line of another program is lost and no part of ours names another file.
// Once there is room again the line goes where it belongs.
TEST_F(restart_state, full_disk_changes_nothing)
{
    const std::string middle = "[boot]\r\na=1\r\n[Rename]\r\nNUL=C:\\Old.tmp\r\n[Other]\r\nk=v\r\n";
    const std::string end = "[boot]\r\na=1\r\n[Rename]\r\nNUL=C:\\Old.tmp\r\n";
    struct full_case {
        std::string before;
    };
    const full_case full_cases[] = {{middle}, {end}, {"[boot]\r\na=1"}, {""}};
    take_restart_file_road();
    for (const full_case& c : full_cases) {
        for (DWORD room : {0u, 10u, 30u}) {
            SCOPED_TRACE(c.before + " with room for " + std::to_string(room));
            ASSERT_TRUE(put_file(restart_file(), c.before));
            disk_room = room;
            EXPECT_NE(delete_at_restart(program_files[0].c_str()), 0);
            disk_room.reset();
            EXPECT_EQ(file_bytes(restart_file()), c.before);
        }
        EXPECT_EQ(delete_at_restart(program_files[0].c_str()), 0);
        expect_our_lines_added(c.before, file_bytes(restart_file()), {program_files[0]});
    }
}

// A file of up to 16 MiB is read whole and gets the line; a larger one is
// left alone.
TEST_F(restart_state, file_over_the_size_limit_is_left_alone)
{
    constexpr size_t limit = 16 * 1024 * 1024;
    const std::string header = "[Rename]\r\n";
    const std::string line = "NUL=" + short_form(program_files[0]) + "\r\n";
    take_restart_file_road();
    for (size_t size : {limit, limit + 1}) {
        std::string before = header + std::string(size - header.size(), '\n');
        ASSERT_TRUE(put_file(restart_file(), before));
        if (size == limit) {
            EXPECT_EQ(delete_at_restart(program_files[0].c_str()), 0);
            // The section is the last one: the line is parked at the end, and
            // its header turned into a comment.
            EXPECT_TRUE(file_bytes(restart_file()) == before + ";Renam_]\r\n" + line);
        } else {
            EXPECT_NE(delete_at_restart(program_files[0].c_str()), 0);
            EXPECT_TRUE(file_bytes(restart_file()) == before);
        }
    }
}

// Another program that holds the restart file open without sharing, in a
// process of its own, restart_locker.exe.
class locker {
public:
    locker(DWORD held, DWORD free)
    {
        std::string id = std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++count_);
        ready_ = CreateEventA(nullptr, TRUE, FALSE, ("qvlocker-ready-" + id).c_str());
        stop_ = CreateEventA(nullptr, TRUE, FALSE, ("qvlocker-stop-" + id).c_str());
        std::string line = "restart_locker \"" + restart_file() + "\" " + std::to_string(held) + " " +
                           std::to_string(free) + " qvlocker-ready-" + id + " qvlocker-stop-" + id;
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        std::string program = windows_path(QVDRIV_RESTART_LOCKER);
        if (CreateProcessA(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                           &process_))
            CloseHandle(process_.hThread);
    }
    ~locker()
    {
        stop();
        CloseHandle(ready_);
        CloseHandle(stop_);
    }
    // Whether it holds the file now, or has held it.
    bool holding() const { return process_.hProcess && WaitForSingleObject(ready_, 10000) == WAIT_OBJECT_0; }
    void stop()
    {
        if (!process_.hProcess)
            return;
        SetEvent(stop_);
        if (WaitForSingleObject(process_.hProcess, 10000) != WAIT_OBJECT_0)
            TerminateProcess(process_.hProcess, 1);
        CloseHandle(process_.hProcess);
        process_.hProcess = nullptr;
    }

private:
    static inline int count_;
    HANDLE ready_, stop_;
    PROCESS_INFORMATION process_{};
};

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

const std::string others_lines = "[boot]\r\na=1\r\n[Rename]\r\nNUL=C:\\Old.tmp\r\n[Other]\r\nk=v\r\n";

// Held for half a second: the scheduling waits for it, and the line goes in.
TEST_F(restart_state, file_held_briefly_is_waited_for)
{
    ASSERT_TRUE(put_file(restart_file(), others_lines));
    take_restart_file_road();
    locker other(500, 0);
    ASSERT_TRUE(other.holding());
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(delete_at_restart(program_files[0].c_str()), 0);
    EXPECT_GT(seconds_since(start), 0.3);
    other.stop();
    expect_our_lines_added(others_lines, file_bytes(restart_file()), {program_files[0]});
}

// Held for longer than the wait: after about two seconds the scheduling
// gives up, and the file is as it was.
TEST_F(restart_state, file_held_beyond_the_wait_schedules_nothing)
{
    ASSERT_TRUE(put_file(restart_file(), others_lines));
    take_restart_file_road();
    locker other(30000, 0);
    ASSERT_TRUE(other.holding());
    auto start = std::chrono::steady_clock::now();
    EXPECT_NE(delete_at_restart(program_files[0].c_str()), 0);
    double waited = seconds_since(start);
    EXPECT_GT(waited, 1.5);
    EXPECT_LT(waited, 5.0);
    other.stop();
    EXPECT_EQ(file_bytes(restart_file()), others_lines);
}

// A lock that comes and goes, held most of the time: no scheduling fails,
// and no line is lost.
TEST_F(restart_state, lock_that_comes_and_goes_loses_no_line)
{
    ASSERT_TRUE(put_file(restart_file(), others_lines));
    take_restart_file_road();
    locker other(40, 15);
    ASSERT_TRUE(other.holding());
    std::vector<std::string> scheduled;
    for (int round = 0; round < 8; ++round)
        for (const std::string& path : program_files) {
            EXPECT_EQ(delete_at_restart(path.c_str()), 0) << "round " << round << ": " << path;
            scheduled.push_back(path);
        }
    other.stop();
    expect_our_lines_added(others_lines, file_bytes(restart_file()), scheduled);
}

// Windows folders at and beyond the longest that leaves room for the file's
// name: real folders, handed to the program in place of Windows' own.
class windows_folder : public restart_state {
protected:
    void TearDown() override
    {
        restart_state::TearDown();
        if (!base_.empty())
            remove_tree(base_);
    }
    std::string folder_of_length(size_t length)
    {
        base_ = make_temp_folder("qvwin");
        folder_ = base_ + "\\" + std::string(length - base_.size() - 1, 'w');
        EXPECT_TRUE(CreateDirectoryA(folder_.c_str(), nullptr)) << folder_;
        return folder_;
    }
    std::string base_, folder_;
};

TEST_F(windows_folder, of_247_characters_gets_the_file)
{
    fake_windows_folder = folder_of_length(247);
    take_restart_file_road();
    EXPECT_EQ(delete_at_restart(program_files[0].c_str()), 0);
    EXPECT_EQ(file_bytes(folder_ + "\\WININIT.INI"), "[Rename]\r\nNUL=" + short_form(program_files[0]) + "\r\n");
}

TEST_F(windows_folder, of_248_characters_schedules_nothing)
{
    fake_windows_folder = folder_of_length(248);
    take_restart_file_road();
    EXPECT_NE(delete_at_restart(program_files[0].c_str()), 0);
    // The name cut to fit the buffer would be another file.
    EXPECT_FALSE(file_exists(folder_ + "\\WININIT.IN"));
    EXPECT_FALSE(file_exists(folder_ + "\\WININIT.INI"));
}

TEST_F(windows_folder, longer_than_the_buffer_schedules_nothing)
{
    fake_windows_folder = "C:\\" + std::string(300, 'w');
    take_restart_file_road();
    EXPECT_NE(delete_at_restart(program_files[0].c_str()), 0);
    EXPECT_EQ(file_bytes(restart_file()), std::nullopt);
}

TEST_F(windows_folder, not_given_schedules_nothing)
{
    windows_folder_fails = true;
    take_restart_file_road();
    EXPECT_NE(delete_at_restart(program_files[0].c_str()), 0);
    // Without a folder the name alone would reach the root of the drive.
    EXPECT_FALSE(file_exists("\\WININIT.INI"));
    DeleteFileA("\\WININIT.INI");
    windows_folder_fails = false;
    EXPECT_EQ(file_bytes(restart_file()), std::nullopt);
}

// The probe, run under each Windows version that Wine can show it.
struct road_case {
    const char* name;
    const char* version; // Wine's Version setting for the probe; null for none
    int nt;
};

const road_case road_cases[] = {
    {"windows_95", "win95", 0},
    {"win32s", "win31", 0},
    {"windows_nt_4", "nt40", 1},
    {"wine_default", nullptr, 1},
};

class road : public restart_state, public ::testing::WithParamInterface<road_case> {
protected:
    void TearDown() override
    {
        if (!probe_name_.empty())
            remove_app_defaults(probe_name_);
        if (!folder_.empty())
            remove_tree(folder_);
        restart_state::TearDown();
    }
    std::string folder_, probe_name_;
};

TEST_P(road, three_files_scheduled_with_one_version_test)
{
    const road_case& c = GetParam();
    folder_ = make_temp_folder("qvroad");
    probe_name_ = std::string("qvprobe-") + c.name + ".exe";
    std::string probe = folder_ + "\\" + probe_name_;
    ASSERT_TRUE(CopyFileA(windows_path(QVDRIV_RESTART_PROBE).c_str(), probe.c_str(), FALSE));
    if (c.version)
        ASSERT_TRUE(set_app_version(probe_name_, c.version));
    // The install folder as Windows 95 installs it: long names, a blank.
    std::string install = folder_ + "\\Program Files";
    ASSERT_TRUE(CreateDirectoryA(install.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA((install += "\\Tarnwick").c_str(), nullptr));
    std::vector<std::string> paths;
    std::string line = "\"" + probe + "\"";
    for (const char* name : {"holmex.dll", "quarvo.dll", "qvdriv.exe"}) {
        paths.push_back(install + "\\" + name);
        ASSERT_TRUE(put_file(paths.back(), std::string("x")));
        line += " \"" + paths.back() + "\"";
    }

    spawn_result r = spawn(probe, line);
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.out, "calls before 0\nscheduled 0\nscheduled 0\nscheduled 0\nnt " + std::to_string(c.nt) +
                         "\ncalls 1\n");

    if (c.nt) {
        // MoveFileExA takes the long names.
        std::string list;
        for (const std::string& path : paths)
            list += "\\??\\" + path + std::string(2, '\0');
        EXPECT_EQ(pending_list(), list + '\0');
        EXPECT_EQ(file_bytes(restart_file()), std::nullopt);
    } else {
        // The first call makes the section, under a parked header that it
        // then names [Rename]; the next two find it last, park their line
        // after it and turn the parked header into a comment.
        std::string lines = "[Rename]\r\n";
        for (const std::string& path : paths)
            lines += std::string(path == paths[0] ? "" : ";Renam_]\r\n") + "NUL=" + short_form(path) + "\r\n";
        EXPECT_EQ(file_bytes(restart_file()), lines);
        expect_our_lines_added(std::nullopt, file_bytes(restart_file()), paths);
        EXPECT_EQ(pending_list(), std::nullopt);
    }
}

INSTANTIATE_TEST_SUITE_P(restart, road, ::testing::ValuesIn(road_cases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
