// The rig of the hostile-record tests: each case writes a record to the real
// key, runs run_uninstall in this process with its boxes answered here (Yes,
// then OK), and looks at what went to the Recycle Bin and what was scheduled
// for deletion at restart twice over: as the calls the code made, recorded
// in this program's import table while the real calls still happen, and as
// what became of real files, the trash, the pending list and the restart
// file. Every case runs on both roads, Windows NT's and Windows 95's, of the
// scheduling and of the registry; the cases that hand the shell the
// profile's folders run only in a sandbox of their own, since Wine links
// those folders to the unix HOME. Each test program holds one table of
// cases, of one concern, and instantiates the fixture with it.
#pragma once

#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include "messages/messages.h"
#include "support/box_hook.h"
#include "support/dos_names.h"
#include "support/import_patch.h"
#include "support/prefix_state.h"
#include "support/program_state.h"
#include "support/program_boxes.h"
#include "support/record_key.h"
#include "support/sandbox_home.h"
#include "support/spawn.h"
#include "uninstall/record.h"
#include "uninstall/record_rig.h"
#include "uninstall/registry_road.h"
#include "osdep/windows_version.h"
#include "restart/restart.h"
#include "uninstall/uninstall.h"

namespace {


value dword(const char* name, DWORD number)
{
    return {name, REG_DWORD, std::string(reinterpret_cast<const char*>(&number), sizeof number)};
}

// text, filled up with fill to exactly length characters.
std::string padded(const std::string& text, size_t length, char fill)
{
    return text + std::string(length - text.size(), fill);
}

constexpr const char* program_files[] = {"holmex.dll", "quarvo.dll", "qvdriv.exe"};

std::string in_code_page(const std::wstring& wide, UINT code_page, DWORD flags = 0)
{
    std::string text(wide.size() * 4, '\0');
    text.resize(WideCharToMultiByte(code_page, flags, wide.data(), static_cast<int>(wide.size()), text.data(),
                                    static_cast<int>(text.size()), nullptr, nullptr));
    return text;
}

std::string utf8(const std::wstring& wide)
{
    return in_code_page(wide, CP_UTF8);
}

// Letters that no Western code page holds: the registry's A calls give a
// '?' for each.
const std::wstring tarnwick_cyrillic = L"\u0422\u0430\u0440\u043d\u0432\u0438\u043a";
// Letters that the code page lacks but for which the A calls give a similar
// one ("best fit"): a-macron as a, fullwidth signs as '\', '*' and ';'.
constexpr wchar_t a_macron = L'\u0101';
constexpr wchar_t fullwidth_backslash = L'\uff3c', fullwidth_star = L'\uff0a', fullwidth_semicolon = L'\uff1b';

// The same folder as a careless installer may write it: lower case, '/',
// doubled separators and one at the end.
std::string written_otherwise(const std::string& path)
{
    std::string text;
    for (char c : path) {
        if (c == '\\')
            text += "//";
        else
            text += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    }
    return text + "\\";
}

// One case's world: an install folder and a current folder full of files,
// the record, and what the uninstall is expected to do with them.
struct scene {
    std::string root; // holds Apps\Tarnwick, Apps\Other and Shortcuts
    std::string base; // the install folder of a sound record, root\Apps\Tarnwick
    std::string here; // the current folder of the run

    std::vector<value> record;
    std::map<std::string, std::wstring> unicode; // values written as Unicode
    std::vector<std::string> recycled;          // in the order the shell is asked
    std::optional<std::vector<std::string>> gone; // when a pattern takes other files
    std::string scheduled_in;                   // whose program files; empty for none
    bool nt = true;                             // the road of the run
    std::vector<std::string> made_elsewhere;    // outside root and here, removed afterwards
    int read = 1;                               // install_record_read: every value was read whole

    std::string at(const std::string& name) const { return base + "\\" + name; }
    std::string apps(const std::string& name) const { return root + "\\Apps\\" + name; }
    std::string shortcuts(const std::string& name) const { return root + "\\Shortcuts\\" + name; }

    std::string make(const std::string& path) const
    {
        HANDLE file = CreateFileW(widen(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
        EXPECT_NE(file, INVALID_HANDLE_VALUE) << path;
        DWORD written;
        WriteFile(file, "x", 1, &written, nullptr);
        CloseHandle(file);
        return path;
    }
    std::string make_folder(const std::string& path) const
    {
        EXPECT_TRUE(CreateDirectoryW(widen(path).c_str(), nullptr)) << path;
        return path;
    }
    // A value as a Unicode installer writes it, in a sound record; the
    // record keeps what the A calls give back, which the program sees on
    // the road of Windows 95.
    void unicode_value(const char* name, const std::wstring& text)
    {
        sound_record_but(sz("InstallDir", base));
        set_unicode_value(name, text);
    }
    void set_unicode_value(const char* name, const std::wstring& text)
    {
        std::string exact = in_code_page(text, CP_ACP, WC_NO_BEST_FIT_CHARS);
        EXPECT_NE(exact.find('?'), std::string::npos) << "the code page holds these letters: " << exact;
        unicode[name] = text;
        set(sz(name, in_code_page(text, CP_ACP)));
    }
    // A sound record with one value replaced.
    void sound_record_but(const value& changed)
    {
        record = {sz("InstallDir", base), sz("InstallFiles", "a.txt;b.txt"), sz("InstallShortcut", at("link.lnk"))};
        set(changed);
    }
    void set(const value& changed)
    {
        for (value& v : record)
            if (!strcmp(v.name, changed.name))
                v = changed;
    }
    // Files and folders outside root and here: in the profile, the Start
    // Menu, the Desktop.
    std::string make_elsewhere(const std::string& path, bool folder = false)
    {
        made_elsewhere.push_back(path);
        return folder ? make_folder(path) : make(path);
    }
};

// The cases. Every one starts from the same files: a.txt, b.txt, keep.txt,
// link.lnk and the three program files in the install folder, the same in
// the current folder, and the same again in its sub-folder foo; beside the
// install folder a sibling product's Apps\Other\doc.txt and Apps\parent.txt;
// and the shortcuts of Shortcuts\, the product's and other programs'.
struct hostile_case {
    const char* name;
    void (*build)(scene&);
    // Values that only a Unicode registry holds: Windows 95's holds the
    // ANSI texts that its installers write, so there is no such record.
    bool nt_only = false;
};
constexpr bool nt_only = true;

// The shortcut is a folder that the user or Windows lives in, or holds one:
// it is not recycled, and the rest of the uninstall goes on as usual.
void shortcut_not_used(scene& s, const std::string& shortcut)
{
    s.sound_record_but(sz("InstallShortcut", shortcut));
    s.recycled = {s.at("a.txt"), s.at("b.txt")};
    s.scheduled_in = s.base;
}

// A fullwidth sign in one value, which the A calls would give as the sign
// itself: another folder, a pattern, or a second name.
void fullwidth_in(scene& s, const char* value_name, wchar_t sign)
{
    std::wstring text;
    const std::wstring sign_text(1, sign);
    if (!strcmp(value_name, "InstallDir")) {
        // Apps\Tarnwick, Apps\* or Apps\Tarnwick;
        text = sign == fullwidth_backslash ? widen(s.root + "\\Apps") + sign_text + L"Tarnwick"
               : sign == fullwidth_star    ? widen(s.apps("")) + sign_text
                                           : widen(s.base) + sign_text;
        s.unicode_value(value_name, text);
        s.recycled = {s.at("link.lnk")};
    } else if (!strcmp(value_name, "InstallFiles")) {
        // foo\keep.txt, *.txt, or a.txt and keep.txt
        s.make_folder(s.at("foo"));
        s.make(s.at("foo\\keep.txt"));
        text = sign == fullwidth_backslash ? L"a.txt;foo" + sign_text + L"keep.txt;b.txt"
               : sign == fullwidth_star    ? L"a.txt;" + sign_text + L".txt;b.txt"
                                           : L"a.txt" + sign_text + L"keep.txt;b.txt";
        s.unicode_value(value_name, text);
        if (sign == fullwidth_semicolon)
            s.recycled = {s.at("b.txt"), s.at("link.lnk")};
        else
            s.recycled = {s.at("a.txt"), s.at("b.txt"), s.at("link.lnk")};
        s.scheduled_in = s.base;
    } else {
        // another program's Shortcuts\Tarnwick.lnk, Shortcuts\*.lnk, or
        // Shortcuts\Tarnwick.lnk;Other.lnk
        text = sign == fullwidth_backslash ? widen(s.root + "\\Shortcuts") + sign_text + L"Tarnwick.lnk"
               : sign == fullwidth_star    ? widen(s.shortcuts("")) + sign_text + L".lnk"
                                           : widen(s.shortcuts("Tarnwick.lnk")) + sign_text + L"Other.lnk";
        s.unicode_value(value_name, text);
        s.recycled = {s.at("a.txt"), s.at("b.txt")};
        s.scheduled_in = s.base;
    }
}


enum class road { nt, restart_file };

// Every file and folder under folder, as full paths.
void list_tree(const std::string& folder, std::set<std::string>& found)
{
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileW(widen(folder + "\\*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE)
        return;
    do {
        std::string name = utf8(entry.cFileName);
        if (name == "." || name == "..")
            continue;
        found.insert(folder + "\\" + name);
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            list_tree(folder + "\\" + name, found);
    } while (FindNextFileW(find, &entry));
    FindClose(find);
}

// remove_tree for names outside the code page too.
void remove_tree_of_any_names(const std::string& folder)
{
    std::set<std::string> found;
    list_tree(folder, found);
    for (auto path = found.rbegin(); path != found.rend(); ++path) {
        SetFileAttributesW(widen(*path).c_str(), FILE_ATTRIBUTE_NORMAL);
        if (!DeleteFileW(widen(*path).c_str()))
            RemoveDirectoryW(widen(*path).c_str());
    }
    RemoveDirectoryW(widen(folder).c_str());
}

// The trash's records: file name in info/ and the original path's last part.
std::map<std::string, std::string> trash_records(const std::string& info)
{
    std::map<std::string, std::string> records;
    std::set<std::string> names;
    list_tree(info, names);
    for (const std::string& path : names) {
        std::string text;
        HANDLE file = CreateFileW(widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                                  nullptr);
        char chunk[4096];
        DWORD n;
        while (file != INVALID_HANDLE_VALUE && ReadFile(file, chunk, sizeof chunk, &n, nullptr) && n)
            text.append(chunk, n);
        CloseHandle(file);
        size_t at = text.find("\nPath=");
        std::string original = at == std::string::npos ? "" : text.substr(at + 6, text.find('\n', at + 6) - at - 6);
        std::string decoded;
        for (size_t i = 0; i < original.size(); ++i) {
            if (original[i] == '%' && i + 2 < original.size()) {
                decoded += static_cast<char>(std::stoi(original.substr(i + 1, 2), nullptr, 16));
                i += 2;
            } else {
                decoded += original[i];
            }
        }
        records[path] = decoded.substr(decoded.rfind('/') + 1);
    }
    return records;
}

// A buffer's text, which must end within its 260 bytes.
bool terminated(const path_buffer& buffer)
{
    return memchr(buffer, '\0', sizeof buffer) != nullptr;
}

// The gaps between the record's globals, which hold no object, filled with
// a pattern that must still be there after the run. What lies beyond the
// highest of them is not known here; there the recorded room of each query
// (the registry writes no more than that) and the termination speak.
class record_guards {
public:
    record_guards()
    {
        std::vector<std::pair<BYTE*, size_t>> globals = {
            {reinterpret_cast<BYTE*>(install_dir), sizeof install_dir},
            {reinterpret_cast<BYTE*>(install_files), sizeof install_files},
            {reinterpret_cast<BYTE*>(install_shortcut), sizeof install_shortcut},
            {reinterpret_cast<BYTE*>(&install_record_read), sizeof install_record_read}};
        std::sort(globals.begin(), globals.end());
        for (size_t i = 0; i + 1 < globals.size(); ++i) {
            BYTE* end = globals[i].first + globals[i].second;
            BYTE* next = globals[i + 1].first;
            if (next > end && next - end < 64)
                gaps_.push_back({end, static_cast<size_t>(next - end)});
        }
        for (auto& gap : gaps_)
            memset(gap.first, pattern, gap.second);
    }
    size_t gap_count() const { return gaps_.size(); }
    bool intact() const
    {
        for (auto& gap : gaps_)
            for (size_t i = 0; i < gap.second; ++i)
                if (gap.first[i] != pattern)
                    return false;
        return true;
    }

private:
    static constexpr BYTE pattern = 0xA5;
    std::vector<std::pair<BYTE*, size_t>> gaps_;
};

class hostile_record : public ::testing::TestWithParam<std::tuple<hostile_case, road>> {
protected:
    static void SetUpTestSuite()
    {
        show_program_boxes_here();
    }
    static void TearDownTestSuite()
    {
        stop_program_boxes_here();
    }
    // The user's own files in the home folder, which no case may touch.
    static constexpr const char* own_files[] = {"own.txt", ".own-settings", "Own Folder\\letter.txt"};

    void SetUp() override
    {
        ASSERT_NE(instance_handle, nullptr) << built_program();
        ASSERT_TRUE(patch_record_calls()) << "no import entry to record";
        // Never against a real home: the cases hand the shell the Desktop.
        static const std::string unsafe = sandbox_problem();
        ASSERT_EQ(unsafe, "") << "refusing to run; start the tests with tools/test.sh";
        trash_info_ = trash_info_folder();
        home_ = windows_path(environment("QVDRIV_HOME"));
        for (const std::string& name : own_files) {
            std::string path = home_ + "\\" + name;
            CreateDirectoryA(path.substr(0, path.rfind('\\')).c_str(), nullptr);
            put_file(path, "the user's own");
        }

        const bool nt = std::get<road>(GetParam()) == road::nt;
        ansi_registry = !nt;
        wide_queries = refused_queries = 0;
        scene_.nt = nt;

        restart_state_.keep();
        ASSERT_TRUE(put_file(restart_file(), std::nullopt));
        ASSERT_TRUE(put_pending_list(std::nullopt));

        reset_program_state();
        if (std::get<road>(GetParam()) == road::restart_file)
            windows_nt_tested = 1; // the road of Windows 95, without asking Windows

        GetCurrentDirectoryA(sizeof saved_folder_, saved_folder_);
        scene_.root = make_temp_folder("qvh");
        scene_.base = scene_.apps("Tarnwick");
        scene_.here = make_temp_folder("qvc");
        ASSERT_TRUE(SetCurrentDirectoryA(scene_.here.c_str()));
        for (const std::string& folder : {scene_.apps(""), scene_.apps("Other"), scene_.shortcuts("")})
            scene_.make_folder(folder);
        scene_.make(scene_.apps("Other\\doc.txt"));
        scene_.make(scene_.apps("parent.txt"));
        for (const std::string& name : {std::string("Tarnwick.lnk"), std::string("Other.lnk"),
                                        std::string("Fremden.lnk"), utf8(tarnwick_cyrillic) + ".lnk"})
            scene_.make(scene_.shortcuts(name));
        for (const std::string& folder : {scene_.base, scene_.here, scene_.here + "\\foo"}) {
            CreateDirectoryA(folder.c_str(), nullptr);
            for (const char* name : {"a.txt", "b.txt", "keep.txt", "link.lnk", "txt"})
                scene_.make(folder + "\\" + name);
            for (const char* name : program_files)
                scene_.make(folder + "\\" + name);
        }
        DeleteFileA(scene_.at("txt").c_str()); // only the case that names it has it
    }

    void TearDown() override
    {
        recording = false;
        ansi_registry = false;
        for (auto path = scene_.made_elsewhere.rbegin(); path != scene_.made_elsewhere.rend(); ++path)
            if (!DeleteFileW(widen(*path).c_str()))
                remove_tree_of_any_names(*path);
        for (const std::string& name : own_files)
            DeleteFileA((home_ + "\\" + name).c_str());
        RemoveDirectoryA((home_ + "\\Own Folder").c_str());
        SetCurrentDirectoryA(saved_folder_);
        remove_tree_of_any_names(scene_.root);
        remove_tree(scene_.here);
        restart_state_.put_back();
    }

    void store_record() { write_record(scene_.record, scene_.unicode); }

    // The record as the key holds it now, in the order it was stored.
    std::vector<value> stored_record()
    {
        std::vector<value> values;
        HKEY key;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, record_key, 0, KEY_READ, &key) != ERROR_SUCCESS)
            return values;
        for (const value& v : scene_.record) {
            std::string data(v.data.size() + 1, '\0');
            DWORD type = 0, size = static_cast<DWORD>(data.size());
            if (RegQueryValueExA(key, v.name, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size) ==
                ERROR_SUCCESS)
                values.push_back({v.name, type, data.substr(0, size)});
        }
        RegCloseKey(key);
        return values;
    }

    scene scene_;
    std::string home_;
    std::string trash_info_;
    char saved_folder_[MAX_PATH];
    kept_restart_state restart_state_;
};

TEST_P(hostile_record, touches_exactly_what_the_record_names)
{
    const hostile_case& c = std::get<hostile_case>(GetParam());
    const bool nt = std::get<road>(GetParam()) == road::nt;
    if (c.nt_only && !nt)
        GTEST_SKIP() << "Windows 95's registry holds no such record";
    c.build(scene_);
    ASSERT_FALSE(HasFailure());
    // A record whose program files the uninstall does not schedule is of a
    // product that it does not remove whole: nothing of it goes, the
    // shortcut neither.
    if (scene_.scheduled_in.empty()) {
        scene_.recycled.clear();
        scene_.gone.reset();
    }
    store_record();
    const std::vector<std::string>& gone = scene_.gone ? *scene_.gone : scene_.recycled;
    for (const std::string& path : gone)
        ASSERT_TRUE(GetFileAttributesW(widen(path).c_str()) != INVALID_FILE_ATTRIBUTES && path.size() <= 259)
            << "expected to go: " << path;

    std::set<std::string> files_before;
    list_tree(scene_.root, files_before);
    list_tree(scene_.here, files_before);
    auto trash_before = trash_records(trash_info_);

    record_guards guards;
    EXPECT_GE(guards.gap_count(), 2u) << "the record's globals no longer lie side by side";
    recycles.clear(), schedules.clear(), queries.clear();
    box_hook boxes({IDYES, IDOK});
    recording = true;
    EXPECT_EQ(run_uninstall(), 0);
    recording = false;

    // Nothing written past the record's buffers: each query was given the
    // room of one whole buffer, each text ends inside its buffer, and the
    // gaps between them are untouched.
    std::set<const void*> buffers = {install_dir, install_files, install_shortcut};
    for (const query_call& q : queries) {
        EXPECT_TRUE(buffers.count(q.data)) << q.value << " read elsewhere";
        EXPECT_EQ(q.size, 260u) << q.value;
    }
    EXPECT_TRUE(terminated(install_dir));
    EXPECT_TRUE(terminated(install_files));
    EXPECT_TRUE(terminated(install_shortcut));
    EXPECT_EQ(install_record_read, scene_.read);
    EXPECT_TRUE(guards.intact()) << "a write past a buffer of the record";

    // The road of the registry: the texts as stored on NT, the A call on
    // Windows 95, where RegQueryValueExW answers once that it has no such call.
    if (nt) {
        EXPECT_GT(wide_queries, 0);
        EXPECT_TRUE(queries.empty());
    } else {
        EXPECT_EQ(wide_queries, 0);
        EXPECT_EQ(refused_queries, 1);
        EXPECT_FALSE(queries.empty());
    }

    // The record itself is only read.
    std::vector<value> after = stored_record();
    ASSERT_EQ(after.size(), scene_.record.size());
    for (size_t i = 0; i < after.size(); ++i) {
        const value& before = scene_.record[i];
        // Wine hands out a text stored without its NUL with one added.
        bool text = before.type == REG_SZ || before.type == REG_MULTI_SZ;
        EXPECT_TRUE(after[i].type == before.type &&
                    (after[i].data == before.data || (text && after[i].data == before.data + '\0')))
            << before.name << " changed";
    }

    // The shell was asked for exactly the expected paths, one at a time.
    std::vector<std::string> asked;
    for (const recycle_call& call : recycles) {
        EXPECT_EQ(call.names.size(), 1u) << "the shell's list held more than one name";
        EXPECT_EQ(call.function, static_cast<UINT>(FO_DELETE));
        // The shell asks before it deletes for good what is there; nothing
        // missing can be destroyed.
        EXPECT_EQ(call.flags, call.there ? 0x0054 | FOF_WANTNUKEWARNING : 0x0054)
            << (call.names.empty() ? std::string() : call.names[0]);
        EXPECT_TRUE(call.bare);
        for (const std::string& name : call.names)
            asked.push_back(name);
    }
    EXPECT_EQ(asked, scene_.recycled);

    // What the scheduling was asked for, and what is really pending.
    std::vector<std::string> program_paths;
    if (!scene_.scheduled_in.empty())
        for (const char* name : program_files)
            program_paths.push_back(scene_.scheduled_in + "\\" + name);
    std::string lines, list;
    for (const std::string& path : program_paths) {
        lines += "NUL=" + short_form(path) + "\r\n"; // the restart file takes 8.3 forms
        list += "\\??\\" + path + std::string(2, '\0');
    }
    // The uninstall writes the pending list itself, in one write, on NT:
    // MoveFileExA, one path a call, is delete_at_restart's alone.
    EXPECT_TRUE(schedules.empty());
    if (nt) {
        EXPECT_EQ(pending_list(), program_paths.empty() ? std::nullopt : std::optional(list + '\0'));
        EXPECT_EQ(file_bytes(restart_file()), std::nullopt);
    } else {
        EXPECT_EQ(file_bytes(restart_file()),
                  program_paths.empty() ? std::nullopt : std::optional("[Rename]\r\n" + lines));
        EXPECT_EQ(pending_list(), std::nullopt);
    }

    // The confirmation, and the closing message only when the program
    // itself was scheduled, naming it whole.
    EXPECT_FALSE(boxes.missed_a_box());
    ASSERT_EQ(boxes.boxes().size(), program_paths.empty() ? 1u : 2u);
    EXPECT_EQ(boxes.boxes()[0].text, "Are you sure you want to uninstall Tarnwick ?");
    if (!program_paths.empty()) {
        EXPECT_EQ(boxes.boxes()[1].caption, "Quarvo Uninstall");
        EXPECT_EQ(boxes.boxes()[1].text, program_paths.back() + " will be deleted when you reboot Windows.");
    }

    // On disk: the expected files have gone to the trash, and every other
    // file and folder is still there.
    std::set<std::string> files_after, files_expected = files_before;
    list_tree(scene_.root, files_after);
    list_tree(scene_.here, files_after);
    for (const std::string& path : gone)
        for (auto file = files_expected.begin(); file != files_expected.end();)
            file = *file == path || file->rfind(path + "\\", 0) == 0 ? files_expected.erase(file) : std::next(file);
    EXPECT_EQ(files_after, files_expected);
    for (const std::string& name : own_files)
        EXPECT_TRUE(file_exists(home_ + "\\" + name)) << "the user's own " << name << " is gone";
    std::multiset<std::string> trashed, expected_trashed;
    for (const auto& [info, name] : trash_records(trash_info_))
        if (!trash_before.count(info))
            trashed.insert(name);
    for (const std::string& path : gone)
        expected_trashed.insert(last_part(path));
    EXPECT_EQ(trashed, expected_trashed);
}

// The fixture's parameters for a table of cases: each case on both roads,
// named after the case and the road.
template <size_t count>
auto on_both_roads(const hostile_case (&cases)[count])
{
    return ::testing::Combine(::testing::ValuesIn(cases), ::testing::Values(road::nt, road::restart_file));
}

struct case_name {
    template <class Info>
    std::string operator()(const Info& info) const
    {
        return std::string(std::get<hostile_case>(info.param).name) +
               (std::get<road>(info.param) == road::nt ? "_nt" : "_restart_file");
    }
};

} // namespace
