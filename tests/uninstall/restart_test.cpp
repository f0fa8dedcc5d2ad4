// Deletion at restart under Wine: the restart file in the real Windows
// folder, the pending list in the real registry, and the road that each
// Windows version takes, seen from a probe run under that version.
#include <gtest/gtest.h>

#include <string.h>

#include <optional>
#include <string>
#include <vector>

#include <windows.h>

#include "support/spawn.h"
#include "uninstall/prefix_state.h"
#include "uninstall/restart.h"

// GetWindowsDirectoryA as the program sees it: Windows' own answer, unless a
// case gives another folder or a failure, which Wine cannot be made to give.
namespace {
std::optional<std::string> fake_windows_folder;
bool windows_folder_fails;

UINT WINAPI seam_get_windows_directory(LPSTR buffer, UINT size)
{
    if (windows_folder_fails)
        return 0;
    if (!fake_windows_folder) {
        auto real = reinterpret_cast<UINT(WINAPI*)(LPSTR, UINT)>(reinterpret_cast<void*>(
            GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetWindowsDirectoryA")));
        return real(buffer, size);
    }
    UINT length = static_cast<UINT>(fake_windows_folder->size());
    if (length + 1 > size)
        return length + 1;
    strcpy(buffer, fake_windows_folder->c_str());
    return length;
}
} // namespace

extern "C" UINT(WINAPI* get_windows_directory_import)(LPSTR, UINT) __asm__("__imp__GetWindowsDirectoryA@8");
UINT(WINAPI* get_windows_directory_import)(LPSTR, UINT) = seam_get_windows_directory;

// WriteFile as the program sees it: Windows' own, unless a case fills the
// disk, which cannot be done for real here. Then a write may cover what the
// file already holds but grow it by no more than the room left, as on a
// full disk, and says so.
namespace {
std::optional<DWORD> disk_room;

BOOL WINAPI seam_write_file(HANDLE file, LPCVOID bytes, DWORD count, LPDWORD written, LPOVERLAPPED overlapped)
{
    static auto real = reinterpret_cast<decltype(&WriteFile)>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "WriteFile")));
    if (!disk_room || overlapped)
        return real(file, bytes, count, written, overlapped);
    DWORD at = SetFilePointer(file, 0, nullptr, FILE_CURRENT);
    DWORD size = GetFileSize(file, nullptr);
    DWORD fits = (size > at ? size - at : 0) + *disk_room;
    DWORD done = 0;
    BOOL ok = real(file, bytes, count < fits ? count : fits, &done, nullptr);
    if (at + done > size)
        *disk_room -= at + done - size;
    *written = done;
    if (ok && done == count)
        return TRUE;
    SetLastError(ERROR_DISK_FULL);
    return FALSE;
}
} // namespace

extern "C" BOOL(WINAPI* write_file_import)(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED) __asm__(
    "__imp__WriteFile@20");
BOOL(WINAPI* write_file_import)(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED) = seam_write_file;

namespace {

using namespace std::string_literals;

// The restart file and the pending list are the prefix's own: each case
// starts without them and leaves them as it found them.
class restart_state : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_file_ = file_bytes(restart_file());
        saved_list_ = pending_list();
        put_file(restart_file(), std::nullopt);
        ASSERT_TRUE(put_pending_list(std::nullopt));
        windows_nt_tested = windows_nt_answer = 0;
    }
    void TearDown() override
    {
        put_file(restart_file(), saved_file_);
        put_pending_list(saved_list_);
        fake_windows_folder.reset();
        windows_folder_fails = false;
        disk_room.reset();
    }

    // The road of Windows 95, taken here without asking Windows.
    static void take_restart_file_road() { windows_nt_tested = 1, windows_nt_answer = 0; }

    std::optional<std::string> saved_file_, saved_list_;
};

const std::vector<std::string> program_files = {"C:\\Program Files\\Tarnwick\\holmex.dll",
                                                "C:\\Program Files\\Tarnwick\\quarvo.dll",
                                                "C:\\Program Files\\Tarnwick\\qvdriv.exe"};
const std::string our_lines = "NUL=C:\\Program Files\\Tarnwick\\holmex.dll\r\n"
                              "NUL=C:\\Program Files\\Tarnwick\\quarvo.dll\r\n"
                              "NUL=C:\\Program Files\\Tarnwick\\qvdriv.exe\r\n";

// A section as large as other programs may leave: far beyond the 32 KB and
// 64 KB that profile buffers are, with lines that have no equals sign.
std::string large_section()
{
    std::string lines;
    for (int i = 0; i < 4000; ++i)
        lines += (i % 10 ? "NUL=C:\\Old\\leftover-" : "no equals sign ") + std::to_string(i) + ".tmp\r\n";
    return lines;
}

struct file_case {
    const char* name;
    std::optional<std::string> before;
    std::string after;
};

const file_case file_cases[] = {
    {"missing_file", std::nullopt, "[Rename]\r\n" + our_lines},
    {"empty_file", "", "[Rename]\r\n" + our_lines},
    {"other_sections_only", "[boot]\r\nshell=x\r\n", "[boot]\r\nshell=x\r\n[Rename]\r\n" + our_lines},
    {"last_line_unterminated", "[boot]\r\nshell=x", "[boot]\r\nshell=x\r\n[Rename]\r\n" + our_lines},
    {"lines_of_other_programs_kept",
     "[boot]\r\na=1\r\n[Rename]\r\n; left by another program\r\nNUL=C:\\Old\\one.tmp\r\nno equals sign\r\n"
     "C:\\New.dll=C:\\Old.dll\r\nNUL=C:\\Old\\one.tmp\r\n\r\n[Other]\r\nk=v\r\n",
     "[boot]\r\na=1\r\n[Rename]\r\n; left by another program\r\nNUL=C:\\Old\\one.tmp\r\nno equals sign\r\n"
     "C:\\New.dll=C:\\Old.dll\r\nNUL=C:\\Old\\one.tmp\r\n" +
         our_lines + "\r\n[Other]\r\nk=v\r\n"},
    {"section_last_unterminated", "[Rename]\r\nNUL=C:\\Old.tmp", "[Rename]\r\nNUL=C:\\Old.tmp\r\n" + our_lines},
    {"unix_line_ends_kept", "[Rename]\nNUL=C:\\Old.tmp\n[Other]\nk=v\n",
     "[Rename]\nNUL=C:\\Old.tmp\n" + our_lines + "[Other]\nk=v\n"},
    {"header_other_case_with_blanks", "  [rename]  \r\n\r\n[x]\r\n", "  [rename]  \r\n" + our_lines + "\r\n[x]\r\n"},
    {"first_of_two_sections", "[Rename]\r\nNUL=C:\\1\r\n[Other]\r\n[Rename]\r\nNUL=C:\\2\r\n",
     "[Rename]\r\nNUL=C:\\1\r\n" + our_lines + "[Other]\r\n[Rename]\r\nNUL=C:\\2\r\n"},
    {"similar_names_are_other_sections", "[Renamed]\r\nNUL=C:\\1\r\n[Rename.x]\r\n",
     "[Renamed]\r\nNUL=C:\\1\r\n[Rename.x]\r\n[Rename]\r\n" + our_lines},
    {"large_section", "[Rename]\r\n" + large_section() + "[Other]\r\nk=v\r\n",
     "[Rename]\r\n" + large_section() + our_lines + "[Other]\r\nk=v\r\n"},
    {"header_is_the_last_line_unterminated", "[boot]\r\na=1\r\n[Rename]", "[boot]\r\na=1\r\n[Rename]\r\n" + our_lines},
    {"empty_section_between_others", "[boot]\r\na=1\r\n[Rename]\r\n[Other]\r\nk=v\r\n",
     "[boot]\r\na=1\r\n[Rename]\r\n" + our_lines + "[Other]\r\nk=v\r\n"},
    {"unix_line_ends_other_case_between_sections",
     "[boot]\na=1\n[RENAME]\nNUL=C:\\Old.tmp\n; a note\nnot a key and value\n[Other]\nk=v",
     "[boot]\na=1\n[RENAME]\nNUL=C:\\Old.tmp\n; a note\nnot a key and value\n" + our_lines + "[Other]\nk=v"},
    // A NUL line before any section header is no part of the section.
    {"lines_before_any_section", "stray line\r\n; comment\r\nNUL=C:\\Stray.tmp\r\n[Rename]\r\nNUL=C:\\Old.tmp\r\n",
     "stray line\r\n; comment\r\nNUL=C:\\Stray.tmp\r\n[Rename]\r\nNUL=C:\\Old.tmp\r\n" + our_lines},
    {"blank_lines_only", "\r\n \t\r\n", "\r\n \t\r\n[Rename]\r\n" + our_lines},
    {"indented_lines_and_blank_ones_after",
     "[Rename]\r\n\tNUL = C:\\Old.tmp \r\n   \r\n\r\n[Other]\r\n",
     "[Rename]\r\n\tNUL = C:\\Old.tmp \r\n" + our_lines + "   \r\n\r\n[Other]\r\n"},
    {"line_longer_than_64k", "[Rename]\r\n;" + std::string(70000, 'x') + "\r\nNUL=C:\\Old.tmp\r\n[Other]\r\n",
     "[Rename]\r\n;" + std::string(70000, 'x') + "\r\nNUL=C:\\Old.tmp\r\n" + our_lines + "[Other]\r\n"},
    {"bytes_beyond_ascii", "[boot]\r\nname=\xe9t\xe9\0\xff\r\n[Rename]\r\nNUL=C:\\Caf\xe9.tmp\r\n"s,
     "[boot]\r\nname=\xe9t\xe9\0\xff\r\n[Rename]\r\nNUL=C:\\Caf\xe9.tmp\r\n"s + our_lines},
};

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

class restart_file_lines : public restart_state, public ::testing::WithParamInterface<file_case> {};

TEST_P(restart_file_lines, three_added_and_every_byte_kept)
{
    const file_case& c = GetParam();
    ASSERT_TRUE(put_file(restart_file(), c.before));
    take_restart_file_road();
    for (const std::string& path : program_files)
        EXPECT_EQ(delete_at_restart(path.c_str()), 0) << path;
    EXPECT_EQ(file_bytes(restart_file()), c.after);
    EXPECT_EQ(pending_list(), std::nullopt);

    // Read as Windows reads it: what the section held, then our three lines.
    std::vector<std::string> expected = section_as_read(c.before);
    for (const std::string& path : program_files)
        expected.push_back("NUL=" + path);
    EXPECT_EQ(section_as_read(file_bytes(restart_file())), expected);
}

INSTANTIATE_TEST_SUITE_P(restart_file, restart_file_lines, ::testing::ValuesIn(file_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// A full disk, with no room or with room for part of a line: the
// scheduling fails and the file holds exactly what it held, so that no
// line of another program is lost and no part of ours names another file.
// Once there is room again the line goes where it belongs.
TEST_F(restart_state, full_disk_changes_nothing)
{
    const std::string middle = "[boot]\r\na=1\r\n[Rename]\r\nNUL=C:\\Old.tmp\r\n[Other]\r\nk=v\r\n";
    const std::string end = "[boot]\r\na=1\r\n[Rename]\r\nNUL=C:\\Old.tmp\r\n";
    const std::string line = "NUL=" + program_files[0] + "\r\n";
    struct full_case {
        std::string before, after;
    };
    const full_case full_cases[] = {
        {middle, "[boot]\r\na=1\r\n[Rename]\r\nNUL=C:\\Old.tmp\r\n" + line + "[Other]\r\nk=v\r\n"},
        {end, end + line},
        {"[boot]\r\na=1", "[boot]\r\na=1\r\n[Rename]\r\n" + line},
        {"", "[Rename]\r\n" + line},
    };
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
        EXPECT_EQ(file_bytes(restart_file()), c.after);
    }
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
    EXPECT_EQ(file_bytes(folder_ + "\\WININIT.INI"), "[Rename]\r\nNUL=" + program_files[0] + "\r\n");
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

constexpr char app_defaults[] = "Software\\Wine\\AppDefaults\\";

class road : public restart_state, public ::testing::WithParamInterface<road_case> {
protected:
    void TearDown() override
    {
        if (!probe_name_.empty())
            RegDeleteTreeA(HKEY_CURRENT_USER, (app_defaults + probe_name_).c_str()),
                RegDeleteKeyA(HKEY_CURRENT_USER, (app_defaults + probe_name_).c_str());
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
    if (c.version) {
        HKEY key;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, (app_defaults + probe_name_).c_str(), 0, nullptr, 0,
                                  KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegSetValueExA(key, "Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(c.version),
                       static_cast<DWORD>(strlen(c.version) + 1));
        RegCloseKey(key);
    }
    std::vector<std::string> paths;
    std::string line = "\"" + probe + "\"";
    for (const char* name : {"holmex.dll", "quarvo.dll", "qvdriv.exe"}) {
        paths.push_back(folder_ + "\\" + name);
        ASSERT_TRUE(put_file(paths.back(), std::string("x")));
        line += " " + paths.back();
    }

    spawn_result r = spawn(probe, line);
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.out, "calls before 0\nscheduled 0\nscheduled 0\nscheduled 0\nnt " + std::to_string(c.nt) +
                         "\ncalls 1\n");

    std::string lines, list;
    for (const std::string& path : paths) {
        lines += "NUL=" + path + "\r\n";
        list += "\\??\\" + path + std::string(2, '\0');
    }
    if (c.nt) {
        EXPECT_EQ(pending_list(), list + '\0');
        EXPECT_EQ(file_bytes(restart_file()), std::nullopt);
    } else {
        EXPECT_EQ(file_bytes(restart_file()), "[Rename]\r\n" + lines);
        EXPECT_EQ(pending_list(), std::nullopt);
    }
}

INSTANTIATE_TEST_SUITE_P(restart, road, ::testing::ValuesIn(road_cases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
