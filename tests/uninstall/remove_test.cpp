// The walk over the listed files, with a recording action, and the removal of
// real files to the real Recycle Bin (Wine's is the XDG trash of $HOME).
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include <windows.h>

#include "osdep/dll_call.h"
#include "osdep/windows_version.h"
#include "protection/in_use.h"
#include "protection/item_check.h"
#include "protection/tree_walk.h"
#include "support/import_patch.h"
#include "support/spawn.h"
#include "uninstall/plan.h"
#include "uninstall/record.h"
#include "uninstall/remove.h"
#include "uninstall/uninstall.h"

namespace {

std::vector<std::string> acted_on;
int action_result;

int record_action(const char* path)
{
    acted_on.push_back(path);
    return action_result;
}

// A record as the installer left it, read whole unless told.
void set_record(const char* folder, const char* files, const char* shortcut, int read = 1)
{
    lstrcpyA(install_dir, folder);
    lstrcpyA(install_files, files);
    lstrcpyA(install_shortcut, shortcut);
    install_record_read = read;
    acted_on.clear();
}

struct walk_case {
    const char* name;
    const char* folder;
    const char* files;
    std::vector<std::string> paths;
};

class walk : public ::testing::TestWithParam<walk_case> {};

TEST_P(walk, calls_the_action_once_per_listed_name_inside_the_folder)
{
    const walk_case& c = GetParam();
    set_record(c.folder, c.files, "");
    for (int result : {0, 1}) {
        set_record(c.folder, c.files, "");
        action_result = result; // what the action returns never stops the walk
        EXPECT_EQ(remove_installed_files(record_action), 0);
        EXPECT_EQ(acted_on, c.paths);
    }
}

const std::string long_name(250, 'n');

const walk_case walk_cases[] = {
    {"two_names", "C:\\d", "a.txt;b.txt", {"C:\\d\\a.txt", "C:\\d\\b.txt"}},
    {"odd_separators", "C:\\d", ";a.txt;;b.txt;", {"C:\\d\\a.txt", "C:\\d\\b.txt"}},
    {"empty_list", "C:\\d", "", {}},
    {"only_separators", "C:\\d", ";;;", {}},
    {"one_name", "C:\\d\\", "a.txt", {"C:\\d\\a.txt"}},
    {"leading_blank_kept", "C:\\d", " a.txt", {"C:\\d\\ a.txt"}},
    {"no_doubled_separator", "C:\\d\\", "\\a.txt", {"C:\\d\\a.txt"}},
    {"sub_folder", "C:\\d", "sub\\a.txt", {"C:\\d\\sub\\a.txt"}},
    {"wildcards_unchanged", "C:\\d", "*.tmp", {"C:\\d\\*.tmp"}},
    {"network_folder", "\\\\server\\share", "a.txt", {"\\\\server\\share\\a.txt"}},
    // Parts of only blanks and dots name the folder or one above it: passed
    // over, and the walk goes on.
    {"dots_and_blanks_passed_over", "C:\\d", "a.txt;.;..;..\\e\\f; ;. .;sub\\..;sub\\ \\x;b.txt",
     {"C:\\d\\a.txt", "C:\\d\\b.txt"}},
};

INSTANTIATE_TEST_SUITE_P(lists, walk, ::testing::ValuesIn(walk_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(walk_limits, skips_a_name_whose_path_would_not_fit_and_goes_on)
{
    std::string list = "a.txt;" + long_name + ";b.txt";
    set_record("C:\\folder", list.c_str(), "");
    remove_installed_files(record_action);
    EXPECT_EQ(acted_on, (std::vector<std::string>{"C:\\folder\\a.txt", "C:\\folder\\b.txt"}));
}

// The folder rules are the plan's, shown through the whole uninstall
// (hostile_values_test): a product that is not removed whole plans no
// listed file nor the shortcut.
TEST(walk_limits, plans_nothing_unless_the_product_goes_whole)
{
    set_record("C:\\qv-no-such-folder", "a.txt;b.txt", "C:\\qv-no-such-folder\\Tarnwick.lnk");
    uninstall_plan plan;
    make_plan(plan);
    EXPECT_EQ(plan.verdict, removal::refused);
    EXPECT_EQ(plan.recycled.first(), nullptr);
}

TEST(walk_limits, does_nothing_unless_the_whole_record_was_read)
{
    set_record("C:\\d", "a.txt", "C:\\d\\link.lnk", 0);
    remove_installed_files(record_action);
    EXPECT_TRUE(acted_on.empty());
}

// What reached the shell, in order: the first name of each request. The
// request goes on to the real shell.
decltype(&SHFileOperationA) real_file_operation;
std::vector<std::string> shell_requests;
// The names of each request's list, up to the empty one that closes it, read
// no further than the 261 bytes that a source may hold.
std::vector<std::vector<std::string>> shell_lists;

int WINAPI seen_file_operation(LPSHFILEOPSTRUCTA request)
{
    shell_requests.push_back(request->pFrom);
    std::vector<std::string> names;
    const char* end = request->pFrom + MAX_PATH + 1;
    for (const char* name = request->pFrom; name < end && *name; name += strnlen(name, end - name) + 1)
        names.emplace_back(name, strnlen(name, end - name));
    shell_lists.push_back(names);
    return real_file_operation(request);
}

// Real files in a real folder, and the trash that Wine sends them to.
class recycling : public ::testing::Test {
protected:
    void SetUp() override
    {
        static bool patched =
            patch_import("shell32.dll", "SHFileOperationA", &seen_file_operation, real_file_operation);
        ASSERT_TRUE(patched);
        shell_requests.clear();
        shell_lists.clear();
        folder_ = make_temp_folder("qvrecycle");
        ASSERT_FALSE(trash_info_folder().empty())
            << "QVDRIV_HOME (the HOME whose trash Wine uses) is not set; tools/test.sh sets it";
        ASSERT_TRUE(empty_trash());
    }
    void TearDown() override { remove_tree(folder_); }

    std::string make(const std::string& name)
    {
        std::string path = folder_ + "\\" + name;
        HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
        EXPECT_NE(f, INVALID_HANDLE_VALUE) << path;
        DWORD written;
        WriteFile(f, "x", 1, &written, nullptr);
        CloseHandle(f);
        return path;
    }

    // Whether the trash holds what was at that name in the folder.
    bool trashed(const std::string& name) { return in_trash(folder_ + "\\" + name); }

    std::string folder_;
};

TEST_F(recycling, sends_a_file_to_the_trash)
{
    std::string path = make("qv-file.txt");
    recycle_path(path.c_str());
    EXPECT_FALSE(file_exists(path));
    EXPECT_TRUE(trashed("qv-file.txt"));
}

TEST_F(recycling, sends_a_folder_with_its_contents)
{
    std::string sub = folder_ + "\\qv-sub";
    ASSERT_TRUE(CreateDirectoryA(sub.c_str(), nullptr));
    make("qv-sub\\inner.txt");
    recycle_path(sub.c_str());
    EXPECT_FALSE(file_exists(sub));
    EXPECT_TRUE(trashed("qv-sub"));
}

TEST_F(recycling, takes_the_longest_path_with_room_for_both_nuls)
{
    std::string name = "qv-long-";
    name += std::string(259 - folder_.size() - 1 - name.size(), 'l');
    std::string path = make(name);
    ASSERT_EQ(path.size(), 259u);
    recycle_path(path.c_str());
    EXPECT_FALSE(file_exists(path));
    EXPECT_TRUE(trashed(name));
}

TEST_F(recycling, refuses_relative_and_empty_paths)
{
    std::string path = make("qv-relative.txt");
    char here[MAX_PATH];
    GetCurrentDirectoryA(sizeof here, here);
    SetCurrentDirectoryA(folder_.c_str());
    recycle_path("qv-relative.txt");
    recycle_path("");
    SetCurrentDirectoryA(here);
    EXPECT_TRUE(file_exists(path));
    EXPECT_FALSE(trashed("qv-relative.txt"));
    // An empty list would do nothing in the shell either; the name must not
    // reach it at all.
    EXPECT_EQ(shell_requests, std::vector<std::string>{});
}

// Leaves the stack below its caller full of path, closed by its NUL and
// repeated, as an earlier call may leave it: a list of names not closed by
// its empty name runs on into such bytes.
[[gnu::noinline]] void fill_stack_with(const std::string& path)
{
    volatile char area[8192];
    for (size_t i = 0; i < sizeof area; ++i)
        area[i] = path.c_str()[i % (path.size() + 1)];
}

// A listed file that is not there takes nothing in its place: not the files
// whose names begin like it or that it begins, which a list run on past its
// end, a cut name or a pattern would reach. The shell is asked for that one
// name alone, and the next file still goes.
TEST_F(recycling, missing_file_takes_no_neighbour)
{
    const std::vector<std::string> neighbours = {make("qv-gone.txt.bak"), make("qv-gone"), make("qv-gone.tx"),
                                                 make("qv-gonetxt"), make("qv-gone1.txt")};
    const std::string missing = folder_ + "\\qv-gone.txt";
    fill_stack_with(neighbours[0]);
    recycle_path(missing.c_str());
    for (const std::string& path : neighbours)
        EXPECT_TRUE(file_exists(path)) << path;
    EXPECT_EQ(trash_originals(), std::vector<std::string>{});
    EXPECT_EQ(shell_lists, std::vector<std::vector<std::string>>{{missing}});

    std::string after = make("qv-after.txt");
    recycle_path(after.c_str());
    EXPECT_FALSE(file_exists(after));
    EXPECT_TRUE(trashed("qv-after.txt"));
    for (const std::string& path : neighbours)
        EXPECT_TRUE(file_exists(path)) << path;
}

TEST_F(recycling, whole_walk_moves_the_listed_files_then_the_shortcut)
{
    std::string a = make("qv-a.txt");
    ASSERT_TRUE(CreateDirectoryA((folder_ + "\\sub").c_str(), nullptr));
    std::string b = make("sub\\qv-b.txt");
    std::string keep = make("qv-keep.txt");
    std::string link = make("qv-link.lnk");
    set_record(folder_.c_str(), ";qv-a.txt;;sub\\qv-b.txt;qv-gone.txt", link.c_str());
    uninstall_plan plan;
    make_plan(plan);
    ASSERT_EQ(plan.verdict, removal::whole);
    recycle_planned_items(plan);
    EXPECT_EQ(shell_requests, (std::vector<std::string>{a, b, folder_ + "\\qv-gone.txt", link}));
    EXPECT_FALSE(file_exists(a));
    EXPECT_FALSE(file_exists(b));
    EXPECT_FALSE(file_exists(link));
    EXPECT_TRUE(file_exists(keep));
    EXPECT_TRUE(trashed("qv-a.txt"));
    EXPECT_TRUE(in_trash(b));
    EXPECT_TRUE(trashed("qv-link.lnk"));
    EXPECT_FALSE(trashed("qv-keep.txt"));
}

// An item that the shell would be handed, held by another handle as a
// running program holds its files: the plan is nothing where the shell
// could not move it now, and goes on where the holder shares its deletion.
struct held_case {
    const char* name;
    const char* held;   // inside the folder; "shortcut" for the shortcut
    DWORD sharing;      // the holder's
    bool nt;            // the road
    removal verdict;
    const char* listed = "qv-a.txt;data";
};

// A folder whose files go one by one (where the Recycle Bin may not take it
// whole) has no judging walk before: its only walk asks each file too.
TEST_F(recycling, files_going_one_by_one_are_asked_whether_in_use)
{
    ASSERT_TRUE(CreateDirectoryA((folder_ + "\\data").c_str(), nullptr));
    make("data\\qv-free.txt");
    std::string held = make("data\\qv-held.txt");
    HANDLE holder = CreateFileA(held.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    in_use_error = 0;
    found_items items;
    walk_below((folder_ + "\\data").c_str(), items, walk_mode::files_only);
    CloseHandle(holder);
    EXPECT_EQ(in_use_error, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    in_use_error = 0;
}

class held : public recycling, public ::testing::WithParamInterface<held_case> {};

TEST_P(held, item_in_use_makes_the_plan_nothing)
{
    const held_case& c = GetParam();
    make("qv-a.txt");
    ASSERT_TRUE(CreateDirectoryA((folder_ + "\\data").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA((folder_ + "\\data\\sub").c_str(), nullptr));
    make("data\\sub\\qv-b.txt");
    std::string link = make("qv-link.lnk");
    set_record(folder_.c_str(), c.listed, link.c_str());
    windows_nt_tested = 1;
    windows_nt_answer = c.nt;
    std::string held = strcmp(c.held, "shortcut") ? folder_ + "\\" + c.held : link;
    HANDLE holder = CreateFileA(held.c_str(), GENERIC_READ, c.sharing, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE) << held;
    uninstall_plan plan;
    make_plan(plan);
    CloseHandle(holder);
    windows_nt_tested = 0;
    EXPECT_EQ(plan.verdict, c.verdict);
    EXPECT_EQ(in_use_error, c.verdict == removal::in_use ? ERROR_SHARING_VIOLATION : 0u);
}

constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD share_read_write = FILE_SHARE_READ | FILE_SHARE_WRITE;

INSTANTIATE_TEST_SUITE_P(
    plan, held,
    ::testing::Values(held_case{"listed_file_not_shared", "qv-a.txt", 0, true, removal::in_use},
                      held_case{"listed_file_sharing_all_but_deletion", "qv-a.txt", share_read_write, true, removal::in_use},
                      held_case{"listed_file_sharing_its_deletion", "qv-a.txt", share_all, true, removal::whole},
                      held_case{"listed_folder_itself", "data", share_read_write, true, removal::in_use},
                      held_case{"file_deep_in_a_listed_folder", "data\\sub\\qv-b.txt", 0, true, removal::in_use},
                      held_case{"folder_in_a_listed_folder", "data\\sub", share_read_write, true, removal::in_use},
                      held_case{"shortcut", "shortcut", FILE_SHARE_READ, true, removal::in_use},
                      held_case{"match_of_a_listed_pattern", "data\\sub\\qv-b.txt", 0, true, removal::in_use,
                                "qv-a.txt;data\\sub\\*.txt"},
                      held_case{"windows_95_listed_file_sharing_reading", "qv-a.txt", FILE_SHARE_READ, false, removal::in_use},
                      held_case{"windows_95_file_in_a_listed_folder", "data\\sub\\qv-b.txt", 0, false, removal::in_use},
                      held_case{"windows_95_shortcut", "shortcut", 0, false, removal::in_use},
                      held_case{"windows_95_sharing_all", "qv-a.txt", share_all, false, removal::whole}),
    [](const ::testing::TestParamInfo<held_case>& info) { return std::string(info.param.name); });

// What changes between the plan and the act stays where it is: a listed
// file replaced by another file of the same name, or by a folder, and a
// listed name that was missing at the plan and is there by the act. The
// item that did not change still goes.
TEST_F(recycling, an_item_changed_after_the_plan_stays)
{
    std::string same = make("qv-same.txt");
    std::string swapped = make("qv-swapped.txt");
    std::string other = make("qv-other.dat");
    std::string folder = make("qv-folder.txt");
    std::string link = make("qv-link.lnk");
    set_record(folder_.c_str(), "qv-same.txt;qv-swapped.txt;qv-folder.txt;qv-late.txt", link.c_str());
    uninstall_plan plan;
    make_plan(plan);
    ASSERT_EQ(plan.verdict, removal::whole);

    ASSERT_TRUE(DeleteFileA(swapped.c_str()));
    ASSERT_TRUE(MoveFileA(other.c_str(), swapped.c_str()));
    ASSERT_TRUE(DeleteFileA(folder.c_str()));
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    std::string late = make("qv-late.txt");
    recycle_planned_items(plan);

    EXPECT_EQ(shell_requests, (std::vector<std::string>{same, link}));
    for (const std::string& path : {swapped, folder, late})
        EXPECT_TRUE(file_exists(path)) << path;
    EXPECT_TRUE(trashed("qv-same.txt"));
    EXPECT_FALSE(trashed("qv-swapped.txt"));
    RemoveDirectoryA(folder.c_str());
}


// Failures that the test cannot make for real, played through this test
// program's own imports: the n-th LocalAlloc from the arming on, and the
// walk's searches (looked up at run time) of a folder named qv-closed,
// which this user may not list, and of one named qv-broken, whose search
// breaks off with another error than the end of its entries.
decltype(&LocalAlloc) real_local_alloc;
int allocations_before_failure = -1; // -1: none fails

HLOCAL WINAPI failing_local_alloc(UINT flags, SIZE_T bytes)
{
    if (allocations_before_failure >= 0 && allocations_before_failure-- == 0) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    return real_local_alloc(flags, bytes);
}

using find_first_wide = HANDLE(WINAPI*)(LPCWSTR, LPWIN32_FIND_DATAW);
using find_next_wide = BOOL(WINAPI*)(HANDLE, LPWIN32_FIND_DATAW);
find_first_wide real_find_first;
find_next_wide real_find_next;
std::vector<HANDLE> broken_searches;
decltype(&GetProcAddress) real_get_proc_address;

HANDLE WINAPI played_find_first(LPCWSTR path, LPWIN32_FIND_DATAW found)
{
    if (wcsstr(path, L"\\qv-closed\\")) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    HANDLE search = real_find_first(path, found);
    if (search != INVALID_HANDLE_VALUE && wcsstr(path, L"\\qv-broken\\"))
        broken_searches.push_back(search);
    return search;
}

BOOL WINAPI played_find_next(HANDLE search, LPWIN32_FIND_DATAW found)
{
    if (std::find(broken_searches.begin(), broken_searches.end(), search) != broken_searches.end()) {
        SetLastError(ERROR_UNEXP_NET_ERR);
        return FALSE;
    }
    return real_find_next(search, found);
}

FARPROC WINAPI played_get_proc_address(HMODULE module, LPCSTR name)
{
    FARPROC real = real_get_proc_address(module, name);
    if (!HIWORD(reinterpret_cast<ULONG_PTR>(name)) || !real)
        return real;
    if (strcmp(name, "FindFirstFileW") == 0) {
        real_find_first = reinterpret_cast<find_first_wide>(reinterpret_cast<void*>(real));
        return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&played_find_first));
    }
    if (strcmp(name, "FindNextFileW") == 0) {
        real_find_next = reinterpret_cast<find_next_wide>(reinterpret_cast<void*>(real));
        return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&played_find_next));
    }
    return real;
}

// Real files below a real listed folder, planned with the walk's searches
// played as above.
class planning : public recycling {
public:
    using recycling::make;
    void SetUp() override
    {
        recycling::SetUp();
        static bool patched =
            patch_import("kernel32.dll", "LocalAlloc", &failing_local_alloc, real_local_alloc) &&
            patch_import("kernel32.dll", "GetProcAddress", &played_get_proc_address, real_get_proc_address);
        ASSERT_TRUE(patched);
        forget_dll_calls(); // the walk's calls looked up again, through the seam
        broken_searches.clear();
        allocations_before_failure = -1;
    }

    void folder(const std::string& name)
    {
        std::string path = folder_ + "\\" + name;
        EXPECT_TRUE(CreateDirectoryA(path.c_str(), nullptr)) << path;
    }
    // A file by its Unicode name in full, which the ANSI calls cannot make.
    void make_wide(const std::wstring& name)
    {
        std::wstring path = L"\\\\?\\" + std::wstring(folder_.begin(), folder_.end()) + L"\\" + name;
        HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
        EXPECT_NE(f, INVALID_HANDLE_VALUE);
        CloseHandle(f);
    }
    // A chain of folders levels deep below data, a file at its end.
    void chain(int levels)
    {
        std::wstring path = L"data";
        for (int level = 0; level < levels; ++level) {
            path += L"\\c";
            std::wstring full = L"\\\\?\\" + std::wstring(folder_.begin(), folder_.end()) + L"\\" + path;
            ASSERT_TRUE(CreateDirectoryW(full.c_str(), nullptr)) << level;
        }
        make_wide(path + L"\\end.txt");
    }
    // The plan of a product in the folder whose record lists names, and
    // what it recycles, inside the folder, in order.
    std::vector<std::string> plan_of(const char* names, removal verdict = removal::whole)
    {
        std::string link = folder_ + "\\qv-link.lnk";
        if (!file_exists(link))
            make("qv-link.lnk");
        set_record(folder_.c_str(), names, link.c_str());
        uninstall_plan plan;
        make_plan(plan);
        EXPECT_EQ(plan.verdict, verdict);
        std::vector<std::string> items;
        for (const char* item = plan.recycled.first(); item; item = plan.recycled.next(item))
            items.push_back(std::string(item).substr(folder_.size() + 1));
        return items;
    }
    // Removes what the ANSI calls cannot: the chain's deep names.
    void TearDown() override
    {
        std::wstring root = L"\\\\?\\" + std::wstring(folder_.begin(), folder_.end());
        remove_wide_tree(root);
        recycling::TearDown();
    }
    static void remove_wide_tree(const std::wstring& path)
    {
        WIN32_FIND_DATAW found;
        HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                std::wstring name = found.cFileName;
                if (name == L"." || name == L"..")
                    continue;
                if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                    remove_wide_tree(path + L"\\" + name);
                else
                    DeleteFileW((path + L"\\" + name).c_str());
            } while (FindNextFileW(search, &found));
            FindClose(search);
        }
        RemoveDirectoryW(path.c_str());
    }
};

// What the walk below a listed folder cannot judge keeps the folder from
// going whole: a folder inside that may not be listed, a search that
// breaks off, a chain deeper than the walk goes (512 folders below the
// listed one are judged, the 513th not). Then only what it judged goes.
// A name of the folder that the shell cannot take exactly stays: one with
// a letter outside the code page (its best fit names another file), one
// whose full form is another (foo. is foo), one too long for the shell.
struct walked_case {
    const char* name;
    void (*build)(planning&);
    std::vector<std::string> planned; // besides qv-a.txt and the shortcut
};

class walked : public planning, public ::testing::WithParamInterface<walked_case> {};

TEST_P(walked, folder_goes_whole_only_where_every_item_was_judged)
{
    const walked_case& c = GetParam();
    make("qv-a.txt");
    folder("data");
    c.build(*this);
    std::vector<std::string> expected = c.planned;
    expected.insert(expected.end(), {"qv-a.txt", "qv-link.lnk"});
    EXPECT_EQ(plan_of("data;qv-a.txt"), expected);
}

const walked_case walked_cases[] = {
    {"searched_to_its_end",
     [](planning& p) {
         p.folder("data\\sub");
         p.make("data\\sub\\x.txt");
     },
     {"data"}},
    {"folder_that_may_not_be_listed",
     [](planning& p) {
         p.folder("data\\qv-closed");
         p.make("data\\qv-closed\\x.txt");
         p.make("data\\y.txt");
     },
     {"data\\y.txt"}},
    {"search_broken_off",
     [](planning& p) {
         p.folder("data\\qv-broken");
         p.make("data\\qv-broken\\x.txt");
         p.make("data\\y.txt");
     },
     {"data\\y.txt"}},
    {"chain_of_512_folders", [](planning& p) { p.chain(512); }, {"data"}},
    {"chain_of_513_folders", [](planning& p) { p.chain(513); }, {}},
    {"names_the_shell_cannot_take_exactly",
     [](planning& p) {
         p.folder("data\\qv-closed");
         p.make("data\\y.txt");
         p.make_wide(L"data\\t\u014Dn.txt");
         p.make_wide(L"data\\foo.");
         p.folder("data\\long");
         p.folder("data\\long\\qv-closed");
         p.make_wide(L"data\\long\\" + std::wstring(250, L'n'));
     },
     {"data\\y.txt"}},
};

INSTANTIATE_TEST_SUITE_P(plan, walked, ::testing::ValuesIn(walked_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// A plan that memory ran out for, wherever it did (the list of recycled
// items, the walk's items below a listed folder that cannot go whole, the
// walk's own room), is nothing: never a product removed with some of its
// listed items left.
TEST_F(planning, plan_that_is_not_whole_is_nothing)
{
    make("qv-a.txt");
    folder("data");
    folder("data\\qv-closed");
    for (int i = 0; i < 40; ++i)
        make("data\\" + std::to_string(i) + ".txt");
    std::string names = "qv-a.txt;data";
    std::vector<std::string> whole = plan_of(names.c_str());
    ASSERT_EQ(whole.size(), 42u);
    int refused = 0;
    for (int failing = 0; failing < 60; ++failing) {
        set_record(folder_.c_str(), names.c_str(), (folder_ + "\\qv-link.lnk").c_str());
        uninstall_plan plan;
        allocations_before_failure = failing;
        make_plan(plan);
        allocations_before_failure = -1;
        if (plan.verdict != removal::whole) {
            ++refused;
            EXPECT_EQ(plan.verdict, removal::refused) << failing;
            continue;
        }
        int count = 0;
        for (const char* item = plan.recycled.first(); item; item = plan.recycled.next(item))
            ++count;
        EXPECT_EQ(count, static_cast<int>(whole.size())) << "allocation " << failing << " failed";
    }
    EXPECT_GT(refused, 0);
}

// A listed name that is only a separator names the install folder itself,
// never an item inside it; the other names still go.
TEST_F(planning, listed_separator_is_no_item)
{
    make("qv-b.txt");
    EXPECT_EQ(plan_of("\\;qv-b.txt;/"), (std::vector<std::string>{"qv-b.txt", "qv-link.lnk"}));
}

} // namespace
