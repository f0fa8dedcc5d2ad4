// Protected folders written another way than Windows writes them, folders
// that the user lives in beside the shell folders, and what the shell cannot
// recycle: hostile records through the whole uninstall in this process, its
// boxes answered here (Yes; No to each question of the shell's own before it
// deletes anything for good; OK). The run's script makes the other writings
// in the prefix (a second drive letter for C:\users, a Documents and Settings
// link, a \\localhost\c$ share, a fixed and a CD-ROM drive of their own) and
// runs the 64-bit rows again in a 64-bit prefix. Sentinels that must stay:
// the user's own files in the sandbox's home, an earlier entry of its trash,
// another user's profile, Favorites, the Start Menu, a 64-bit program.
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <optional>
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
#include "protection/protected_folders.h"
#include "uninstall/plan.h"
#include "uninstall/record.h"
#include "uninstall/record_rig.h"
#include "uninstall/registry_road.h"
#include "uninstall/remove.h"
#include "osdep/windows_version.h"
#include "restart/restart.h"
#include "uninstall/uninstall.h"

namespace {

// Windows 95 opens no folder: CreateFileA refuses FILE_FLAG_BACKUP_SEMANTICS.
bool folders_closed;
int refused_folder_opens;
// A folder that this user may not open (a protected folder of mode 000 as
// another user than root): every path that holds this name is refused.
std::string closed_name;
// The shell32 that a row plays: DllGetVersion answers 4.72 (before Windows
// 2000 and Me) or 5.0 (Windows 2000's); 0 for Wine's own.
DWORD shell_answer;

// Windows 2000 and XP, which have junctions but neither the final path nor
// the name of what a handle opened: the Vista calls are not there.
bool vista_calls_hidden;
// The install folder replaced while its items are judged: when the code
// under test first opens replace_at_open, replaced_folder is renamed away
// and a folder of the user's own, with an a.txt of its own, takes its place.
std::string replace_at_open, replaced_folder;

decltype(&CreateFileA) real_create_file;
decltype(&GetProcAddress) next_get_proc_address;

struct dll_version {
    DWORD size, major, minor, build, platform;
};

HRESULT CALLBACK played_shell_version(dll_version* version)
{
    version->major = shell_answer;
    version->minor = shell_answer == 4 ? 72 : 0;
    return S_OK;
}

FARPROC WINAPI versioned_get_proc_address(HMODULE module, LPCSTR name)
{
    if (shell_answer && HIWORD(reinterpret_cast<ULONG_PTR>(name)) && strcmp(name, "DllGetVersion") == 0)
        return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&played_shell_version));
    if (vista_calls_hidden && HIWORD(reinterpret_cast<ULONG_PTR>(name)) &&
        (strcmp(name, "GetFinalPathNameByHandleA") == 0 || strcmp(name, "GetFileInformationByHandleEx") == 0)) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return next_get_proc_address(module, name);
}

HANDLE WINAPI windows_95_create_file(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                     DWORD disposition, DWORD flags, HANDLE model)
{
    if (folders_closed && (flags & FILE_FLAG_BACKUP_SEMANTICS)) {
        ++refused_folder_opens;
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    if (!replace_at_open.empty() && lstrcmpiA(name, replace_at_open.c_str()) == 0) {
        replace_at_open.clear(); // the replacement opens files itself
        MoveFileA(replaced_folder.c_str(), (replaced_folder + "-away").c_str());
        CreateDirectoryA(replaced_folder.c_str(), nullptr);
        put_file(replaced_folder + "\\a.txt", "the user's own");
    }
    if (!closed_name.empty() && strstr(name, closed_name.c_str())) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    return real_create_file(name, access, share, security, disposition, flags, model);
}

bool patch_calls()
{
    static bool patched =
        patch_record_calls() && patch_import("kernel32.dll", "CreateFileA", &windows_95_create_file, real_create_file) &&
        patch_import("kernel32.dll", "GetProcAddress", &versioned_get_proc_address, next_get_proc_address);
    return patched;
}

std::string parent_of(const std::string& path)
{
    return path.substr(0, path.find_last_of("\\/"));
}

std::string lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return text;
}

bool runs_on_64_bit_windows()
{
    BOOL wow64 = FALSE;
    return IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
}


// A Unix command, run by the test's script (Wine starts Unix programs but
// gives no handle to wait on, and the process that started them was seen to
// end with them): the links are Unix links, as the user's own are. The
// script runs each request file put in its folder and removes it; this
// waits for that, up to 10 s.
bool run_unix(const std::string& command)
{
    static int requests = 0;
    std::string folder = windows_path(environment("QVDRIV_UNIX_REQUESTS"));
    if (environment("QVDRIV_UNIX_REQUESTS").empty())
        return false;
    std::string name = folder + "\\" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++requests);
    if (!put_file(name + ".tmp", command + "\n") || !MoveFileA((name + ".tmp").c_str(), (name + ".req").c_str()))
        return false;
    for (int wait = 0; wait < 200; ++wait) {
        if (GetFileAttributesA((name + ".req").c_str()) == INVALID_FILE_ATTRIBUTES)
            return true;
        Sleep(50);
    }
    return false;
}

// Where a Windows path lies for Unix: its folder through Wine's own call,
// and its last part, which need not be there.
std::string unix_path(const std::string& path)
{
    using unix_name_function = char*(CDECL*)(LPCWSTR);
    auto unix_name = reinterpret_cast<unix_name_function>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32"), "wine_get_unix_file_name")));
    std::string folder = path.substr(0, path.find_last_of("\\/"));
    std::wstring wide(folder.begin(), folder.end());
    char* answer = unix_name ? unix_name(wide.c_str()) : nullptr;
    if (!answer)
        return "";
    std::string unix_folder = answer;
    HeapFree(GetProcessHeap(), 0, answer);
    return unix_folder + "/" + path.substr(path.find_last_of("\\/") + 1);
}

void make_file(const std::string& path)
{
    EXPECT_TRUE(put_file(path, "the user's own")) << path;
}

// The sandbox's home as the script bound it into drive C; the row is
// skipped where no bind mount could be made.
std::string bound_home()
{
    std::string home = environment("QVDRIV_BOUND_HOME");
    [&] {
        if (home.empty())
            GTEST_SKIP() << "no home bound into drive C: " << environment("QVDRIV_BIND_PROBLEM");
    }();
    return home;
}

// One row's world: the folders of the prefix and the sandbox, the record,
// what the shell is to be asked and what must stay.
struct world {
    std::string home;      // the sandbox's home, through Z:
    std::string profile;   // C:\users\<user>
    std::string user;      // its last part
    std::string desktop;   // a link to home
    std::string base;      // a sound install folder in a temporary folder
    std::string scratch;   // that temporary folder
    std::string extra;     // a drive letter for C:\users ("T:"), empty without
    std::string fixed;     // a fixed drive of its own, empty without
    std::string cdrom;     // a drive that Windows calls a CD-ROM, empty without

    std::vector<value> record;
    std::vector<std::string> asked; // what the shell is asked for, in order
    int questions = 0;              // the shell's own questions before it destroys
    std::vector<std::string> stay;  // besides the sentinels of every row
    std::vector<std::string> gone;  // to the trash
    std::vector<std::string> made;  // files and folders outside base, removed afterwards
    std::vector<std::string> unix_made; // Unix links and trees, removed first, never followed
    std::vector<std::string> shell_values; // values of the user's Shell Folders made
    std::vector<std::pair<std::string, std::string>> hidden_values; // of all users' Shell Folders, put back
    std::vector<std::string> variables; // of the environment, set for the row
    bool refused = false;             // the product is not removed: nothing scheduled
    void (*direct)(world&) = nullptr; // instead of the uninstall: calls recycle_path
    DWORD shell = 0;                  // shell32's major version as played; 4 knows no nuke warning

    std::string at(const std::string& name) const { return base + "\\" + name; }
    std::string made_file(const std::string& path)
    {
        made.push_back(path);
        make_file(path);
        return path;
    }
    std::string made_folder(const std::string& path)
    {
        made.push_back(path);
        EXPECT_TRUE(CreateDirectoryA(path.c_str(), nullptr)) << path;
        return path;
    }
    // A Unix link at path to target (a Windows path).
    std::string link(const std::string& path, const std::string& target)
    {
        unix_made.push_back(path);
        EXPECT_TRUE(run_unix("ln -s '" + unix_path(target) + "' '" + unix_path(path) + "'")) << path;
        return path;
    }
    // A folder that Windows and the user live in, as the shell names it.
    void shell_folder_value(const std::string& name, const std::string& folder)
    {
        shell_values.push_back(name);
        HKEY key;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, shell_folders_key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                                  nullptr),
                  ERROR_SUCCESS);
        RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                       static_cast<DWORD>(folder.size() + 1));
        RegCloseKey(key);
    }
    static constexpr char shell_folders_key[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
    // A value of all users' Shell Folders taken away for the row: the folder
    // is then named by the shell's number alone.
    void hide_machine_shell_folder(const char* name)
    {
        HKEY key;
        ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, shell_folders_key, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &key),
                  ERROR_SUCCESS);
        char text[MAX_PATH] = "";
        DWORD size = sizeof text - 1;
        if (RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size) == ERROR_SUCCESS) {
            hidden_values.push_back({name, text});
            RegDeleteValueA(key, name);
        }
        RegCloseKey(key);
    }
    void variable(const char* name, const std::string& text)
    {
        variables.push_back(name);
        SetEnvironmentVariableA(name, text.c_str());
    }
    // The record of a product in folder with the files listed, and the
    // product's shortcut in the sound install folder, which goes at the end.
    void record_of(const std::string& folder, const std::string& files)
    {
        record = {sz("InstallDir", folder), sz("InstallFiles", files), sz("InstallShortcut", at("link.lnk"))};
        asked.push_back(at("link.lnk"));
        gone.push_back(at("link.lnk"));
    }
    // The record of a product that the uninstall does not remove whole (its
    // folder is or holds one that Windows or the user lives in, or lies
    // where nothing is removed): nothing of it goes, its shortcut neither.
    void refused_record_of(const std::string& folder, const std::string& files)
    {
        refused = true;
        record = {sz("InstallDir", folder), sz("InstallFiles", files), sz("InstallShortcut", at("link.lnk"))};
        stay.push_back(at("link.lnk"));
    }
    void shortcut(const std::string& path)
    {
        record[2] = sz("InstallShortcut", path);
        asked.pop_back();
        gone.pop_back();
    }
    // A product's folder with two files and the program files in it.
    std::string product_folder(const std::string& folder)
    {
        made_folder(folder);
        for (const char* name : {"a.txt", "b.txt", "holmex.dll", "quarvo.dll", "qvdriv.exe"})
            made_file(folder + "\\" + name);
        return folder;
    }
};

// A link in the scratch folder to a folder of the user's whose final path
// (through Z:) is longer than 259 characters, holding mine.txt.
std::string link_to_a_deep_folder(world& s)
{
    std::string tree = s.scratch + "\\qvdriv-long";
    std::string unix_deep = unix_path(tree);
    for (int part = 0; part < 6; ++part)
        unix_deep += "/" + std::string(50, static_cast<char>('a' + part));
    s.unix_made.push_back(tree);
    EXPECT_TRUE(run_unix("mkdir -p '" + unix_deep + "' && echo mine > '" + unix_deep + "/mine.txt'"));
    std::string reach = s.scratch + "\\qvdriv-reach";
    s.unix_made.push_back(reach);
    EXPECT_TRUE(run_unix("ln -s '" + unix_deep + "' '" + unix_path(reach) + "'"));
    return reach;
}

// The plan of the record as it stands, which must take the product whole.
void plan_whole(uninstall_plan& plan)
{
    read_install_record();
    ASSERT_TRUE(install_record_read);
    make_plan(plan);
    ASSERT_EQ(plan.verdict, removal::whole);
}

// A listed folder data holding a link to the user's folder, one to the
// user's document and a file, listed as names: the plan alone, which must
// hold the file and the shortcut.
void plan_of_a_folder_holding_links(world& s, const char* names)
{
    std::string data = s.made_folder(s.at("data"));
    s.link(data + "\\mine", s.home + "\\Own Folder");
    s.stay.push_back(s.link(data + "\\notes.txt", s.home + "\\own.txt"));
    s.made_file(data + "\\tables.dat");
    s.record_of(s.base, names);
    s.asked.clear();
    s.gone.clear();
    s.direct = [](world& w) {
        uninstall_plan plan;
        ASSERT_NO_FATAL_FAILURE(plan_whole(plan));
        std::vector<std::string> items;
        for (const char* item = plan.recycled.first(); item; item = plan.recycled.next(item))
            items.push_back(lower(item));
        EXPECT_EQ(items, (std::vector<std::string>{lower(w.at("data\\tables.dat")), lower(w.at("link.lnk"))}));
    };
}

struct row {
    const char* name;
    void (*build)(world&);
    // Seen by text alone, as on Windows 95: also run with folders closed.
    bool by_text = false;
};
constexpr bool by_text = true;

// An ordinary product in folder: its files go, and the shortcut.
void ordinary_install(world& s, const std::string& folder)
{
    s.product_folder(folder);
    s.made_folder(folder + "\\data");
    s.made_file(folder + "\\data\\tables.dat");
    s.record_of(folder, "a.txt;data");
    s.asked.insert(s.asked.begin(), {folder + "\\a.txt", folder + "\\data"});
    s.gone.insert(s.gone.begin(), {folder + "\\a.txt", folder + "\\data"});
    s.stay.push_back(folder + "\\b.txt");
}

// A product installed right in the folder that the variable names: nothing
// of it goes.
void install_in_a_folder_the_environment_names(world& s, const char* variable)
{
    std::string folder = s.product_folder(s.scratch + "\\qvdriv-" + variable);
    s.variable(variable, folder);
    work_out_protected_folders(); // as a run that finds it
    s.refused_record_of(folder, "a.txt;b.txt");
    s.stay.insert(s.stay.end(), {folder + "\\a.txt", folder + "\\b.txt"});
}

// The rows that name a protected folder another way. Where the install
// folder is or holds one, nothing of the product goes, its shortcut neither;
// where a listed item is or holds one, that item stays.
const row rows[] = {
    // The folder above the home, through Wine's drive of the unix root:
    // the home is the Desktop and Documents.
    {"home_through_the_unix_root", [](world& s) { s.refused_record_of(parent_of(s.home), last_part(s.home)); }},
    // Vista's link to C:\users.
    {"favorites_and_start_menu_through_documents_and_settings",
     [](world& s) {
         std::string start_menu = shell_folder(CSIDL_STARTMENU);
         s.refused_record_of(s.profile.substr(0, 3) + "Documents and Settings\\" + s.user,
                     "Favorites;" + start_menu.substr(s.profile.size() + 1));
     }},
    {"favorites_through_a_network_share",
     [](world& s) { s.refused_record_of("\\\\localhost\\c$" + s.profile.substr(2), "Favorites"); }},
    // No Recycle Bin there: the shell would delete for good.
    {"install_on_a_network_share",
     [](world& s) {
         s.refused_record_of("\\\\localhost\\c$" + s.base.substr(2), "a.txt;b.txt");
         s.stay = {s.at("a.txt"), s.at("b.txt")};
     }},
    {"favorites_through_another_drive_letter",
     [](world& s) {
         ASSERT_FALSE(s.extra.empty());
         s.refused_record_of(s.extra + "\\" + s.user, "Favorites");
     }},
    {"profile_through_another_drive_letter_as_shortcut_folder",
     [](world& s) {
         ASSERT_FALSE(s.extra.empty());
         s.record_of(s.base, "a.txt");
         s.shortcut(s.extra + "\\" + s.user + "\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\");
         s.asked = {s.at("a.txt")};
         s.gone = s.asked;
     }},
    // The folder of the profiles, another user's and all users'.
    {"another_users_profile", [](world& s) { s.refused_record_of(parent_of(s.profile), "qvdriv-other;Public"); }},
    {"profiles_folder_itself", [](world& s) { s.refused_record_of(parent_of(parent_of(s.profile)), last_part(parent_of(s.profile))); }},
    // What the shell cannot move into the trash, it asks about first; No
    // keeps it.
    {"trash_through_the_desktop",
     [](world& s) {
         s.record_of(s.desktop + "\\.local\\share", "Trash");
         s.asked.insert(s.asked.begin(), s.desktop + "\\.local\\share\\Trash");
         s.questions = 1;
     }},
    {"folder_holding_the_trash_on_the_desktop",
     [](world& s) {
         s.refused_record_of(s.desktop, ".local");
     }},
    // Each drive's Recycle Bin, as Windows 95, NT and Vista name it: what
    // the user deleted earlier.
    {"recycle_bins_of_the_drive",
     [](world& s) {
         std::string drive = s.profile.substr(0, 3);
         for (const char* bin : {"RECYCLED", "RECYCLER", "$Recycle.Bin"}) {
             s.made_folder(drive + bin);
             s.stay.push_back(s.made_file(drive + bin + "\\qvdriv-deleted.txt"));
         }
         work_out_protected_folders(); // as a run that finds them
         s.refused_record_of(drive, "RECYCLED;RECYCLER;$Recycle.Bin");
     },
     by_text},
    // Parts of dots handed to recycle_path itself: the drive, the profile.
    {"dot_dot_parts_handed_to_recycle_path",
     [](world& s) {
         s.made_file(s.at("qvdriv-dots.txt"));
         s.direct = [](world& w) {
             std::string up;
             for (char c : w.base)
                 if (c == '\\')
                     up += "\\..";
             recycle_path((w.base + up).c_str());
             recycle_path((w.profile + "\\Favorites\\..").c_str());
             recycle_path((w.profile + "\\.").c_str());
             recycle_path((w.base + "\\..\\Tarnwick\\qvdriv-dots.txt").c_str());
         };
         s.asked = {s.at("qvdriv-dots.txt")};
         s.gone = s.asked;
     }},

    // Writings that text sees: letter case, separators, 8.3 names.
    {"profile_folders_written_otherwise",
     [](world& s) {
         std::string written;
         for (char c : lower(s.profile))
             written += c == '\\' ? std::string("//") : std::string(1, c);
         std::string listed = s.made_file(s.profile + "\\qvdriv-listed.txt");
         std::string documents = short_form(shell_folder(CSIDL_PERSONAL));
         s.refused_record_of(written + "/", "Desktop;FAVORITES;" + last_part(documents) + ";AppData//Roaming\\;qvdriv-listed.txt");
         s.stay.push_back(listed);
     },
     by_text},
    {"programs_folder_written_otherwise_as_shortcut",
     [](world& s) {
         std::string written;
         for (char c : lower(shell_folder(CSIDL_PROGRAMS)))
             written += c == '\\' ? std::string("/") : std::string(1, c);
         s.record_of(s.base, "a.txt");
         s.shortcut(written + "\\");
         s.asked = {s.at("a.txt")};
         s.gone = s.asked;
     },
     by_text},

    // Items that lead out of the install folder: links, as the user's own
    // are, to the user's folder and document, one below a listed folder,
    // and a shortcut that is one.
    {"listed_links_to_the_users_own",
     [](world& s) {
         std::string thesis = s.made_folder(s.home + "\\qvdriv-thesis");
         s.stay.push_back(s.made_file(thesis + "\\chapter.txt"));
         s.link(s.at("data"), thesis);
         s.link(s.at("readme.txt"), s.home + "\\own.txt");
         s.record_of(s.base, "a.txt;data;readme.txt");
         s.asked.insert(s.asked.begin(), s.at("a.txt"));
         s.gone.insert(s.gone.begin(), s.at("a.txt"));
     }},
    {"listed_folders_holding_a_link",
     [](world& s) {
         // Below a link to a folder everything goes, item by item, but the
         // links and the folders on the way to them; a link to a file there,
         // which Wine's search reports as a plain file, stays too. A folder
         // that holds only a link to a file goes whole: the Recycle Bin
         // moves it, and the user's file stays.
         std::string data = s.made_folder(s.at("data"));
         std::string deep = s.made_folder(data + "\\tables");
         std::string tables = s.made_file(deep + "\\tables.dat");
         s.link(deep + "\\mine", s.home + "\\Own Folder");
         s.stay.push_back(s.link(deep + "\\notes.txt", s.home + "\\own.txt"));
         std::string docs = s.made_folder(s.at("docs"));
         s.made_file(docs + "\\guide.txt");
         s.link(docs + "\\letter.txt", s.home + "\\own.txt");
         s.stay.insert(s.stay.end(), {data, deep});
         s.record_of(s.base, "data;docs;b.txt");
         s.asked.insert(s.asked.begin(), {tables, docs, s.at("b.txt")});
         s.gone.insert(s.gone.begin(), {tables, docs, s.at("b.txt")});
     }},
    // What the plan itself makes of a listed folder holding a link to a
    // folder: its items go one by one, a link to a file among them left out
    // (the look at the act would pass it over too, unless it is one that
    // Windows names no handle for, before Vista); a pattern that matches
    // the folder makes the same of it.
    {"plan_leaves_out_a_link_to_a_file_among_items_that_go_one_by_one",
     [](world& s) { plan_of_a_folder_holding_links(s, "data"); }},
    {"plan_takes_a_pattern_as_its_matches", [](world& s) { plan_of_a_folder_holding_links(s, "dat*"); }},
    // A listed file moved away after the plan, a link to it put in its
    // place: the same file by its identity, but not at its own name.
    {"listed_file_replaced_by_a_link_to_it_after_the_plan",
     [](world& s) {
         s.record_of(s.base, "a.txt;b.txt");
         s.asked.insert(s.asked.begin(), s.at("b.txt"));
         s.gone.insert(s.gone.begin(), s.at("b.txt"));
         s.stay.push_back(s.made_file(s.at("moved.txt")));
         s.direct = [](world& w) {
             uninstall_plan plan;
             ASSERT_NO_FATAL_FAILURE(plan_whole(plan));
             ASSERT_TRUE(DeleteFileA(w.at("moved.txt").c_str()));
             ASSERT_TRUE(MoveFileA(w.at("a.txt").c_str(), w.at("moved.txt").c_str()));
             w.link(w.at("a.txt"), w.at("moved.txt"));
             recycle_planned_items(plan);
         };
     }},
    {"shortcut_that_is_a_link",
     [](world& s) {
         s.record_of(s.base, "a.txt");
         s.shortcut(s.link(s.at("Tarnwick.lnk"), s.home + "\\own.txt"));
         s.asked = {s.at("a.txt")};
         s.gone = s.asked;
     }},
    // A listed name that is only a separator names the install folder
    // itself, on every road: never handed to the shell.
    {"listed_separator",
     [](world& s) {
         s.record_of(s.base, "\\;a.txt;/");
         s.asked.insert(s.asked.begin(), s.at("a.txt"));
         s.gone.insert(s.gone.begin(), s.at("a.txt"));
         s.stay.push_back(s.at("b.txt"));
     },
     by_text},
    // A pattern over a folder that is lived in takes the user's items.
    {"pattern_over_the_desktop", [](world& s) { s.refused_record_of(s.desktop, "*"); }, by_text},
    {"pattern_through_an_install_folder_linked_to_the_home",
     [](world& s) { s.refused_record_of(s.link(s.scratch + "\\qvdriv-home", s.home), "*"); }},
    // A profile that ProfileList no longer names: an account removed, its
    // folder kept.
    {"profile_not_in_the_profile_list",
     [](world& s) {
         std::string bob = s.made_folder(parent_of(s.profile) + "\\qvdriv-bob");
         s.stay.push_back(s.made_file(bob + "\\letter.txt"));
         work_out_protected_folders(); // as a run that finds it
         s.refused_record_of(parent_of(s.profile), "qvdriv-bob");
     },
     by_text},
    // A protected folder 40 folders deep: the install folder reaches one
    // of its far parents through a link.
    {"far_parent_of_a_deep_protected_folder",
     [](world& s) {
         std::string deep = s.scratch + "\\deep";
         CreateDirectoryA(deep.c_str(), nullptr);
         for (int level = 0; level < 40; ++level) {
             deep += "\\" + std::to_string(level % 10);
             CreateDirectoryA(deep.c_str(), nullptr);
         }
         s.stay.push_back(s.made_file(deep + "\\mine.txt"));
         s.made.pop_back();
         s.shell_folder_value("qvdriv-deep", deep);
         work_out_protected_folders();
         s.refused_record_of(s.link(s.scratch + "\\qvdriv-far", s.scratch + "\\deep"), "0");
     }},
    // A protected folder behind a path longer than Windows' paths: where it
    // lies cannot be worked out whole, so nothing of the product goes and
    // nothing is scheduled.
    {"protected_folder_whose_final_path_does_not_fit",
     [](world& s) {
         s.shell_folder_value("qvdriv-long", link_to_a_deep_folder(s));
         work_out_protected_folders();
         EXPECT_EQ(protected_folders_whole(), 0);
         s.refused_record_of(s.base, "a.txt");
         s.stay.push_back(s.at("a.txt"));
     }},
    // A protected folder that this user cannot open: known by the final path
    // of the folder above it, a link to where it really lies.
    {"folder_holding_a_protected_folder_that_does_not_open",
     [](world& s) {
         std::string real = s.made_folder(s.scratch + "\\qvdriv-real");
         std::string inner = s.made_folder(real + "\\inner");
         std::string closed = s.made_folder(inner + "\\qvdriv-closed");
         s.stay.push_back(s.made_file(real + "\\mine.txt"));
         s.shell_folder_value("qvdriv-closed", s.link(s.scratch + "\\qvdriv-above", inner) + "\\qvdriv-closed");
         closed_name = "qvdriv-closed";
         work_out_protected_folders();
         s.direct = [](world& w) { recycle_path((w.scratch + "\\qvdriv-real").c_str()); };
         s.asked.clear();
         s.gone.clear();
     }},
    // A protected folder named through a link: the folders above where it
    // really lies hold it too.
    {"folder_holding_a_protected_folder_named_through_a_link",
     [](world& s) {
         std::string real = s.made_folder(s.scratch + "\\qvdriv-real");
         std::string inner = s.made_folder(real + "\\inner");
         s.made_folder(inner + "\\qvdriv-named");
         s.stay.push_back(s.made_file(real + "\\mine.txt"));
         s.shell_folder_value("qvdriv-named", s.link(s.scratch + "\\qvdriv-above", inner) + "\\qvdriv-named");
         work_out_protected_folders();
         s.direct = [](world& w) { recycle_path((w.scratch + "\\qvdriv-real").c_str()); };
         s.asked.clear();
         s.gone.clear();
     }},

    // A folder whose final path does not fit cannot be told from a protected
    // one: the shell would take the deep folder behind the link.
    {"link_to_a_folder_whose_final_path_does_not_fit_handed_to_recycle_path",
     [](world& s) {
         s.stay.push_back(link_to_a_deep_folder(s) + "\\mine.txt");
         s.direct = [](world& w) { recycle_path((w.scratch + "\\qvdriv-reach").c_str()); };
     }},
    // The programs folders of 64-bit Windows as the environment names them,
    // on any Windows: a 32-bit one here.
    {"install_in_the_folder_program_w6432_names",
     [](world& s) { install_in_a_folder_the_environment_names(s, "ProgramW6432"); }, by_text},
    {"install_in_the_folder_common_program_w6432_names",
     [](world& s) { install_in_a_folder_the_environment_names(s, "CommonProgramW6432"); }, by_text},
    // Windows 2000 and XP: junctions, but no final paths. A listed link to a
    // folder elsewhere, and a listed folder holding one, are known by the
    // search's reparse point alone.
    {"listed_links_before_vista",
     [](world& s) {
         std::string thesis = s.made_folder(s.home + "\\qvdriv-thesis");
         s.stay.push_back(s.made_file(thesis + "\\chapter.txt"));
         s.link(s.at("data"), thesis);
         std::string docs = s.made_folder(s.at("docs"));
         std::string guide = s.made_file(docs + "\\guide.txt");
         s.link(docs + "\\mine", s.home + "\\Own Folder");
         s.stay.push_back(docs);
         vista_calls_hidden = true;
         work_out_protected_folders(); // as a run on that Windows
         s.record_of(s.base, "a.txt;data;docs");
         s.asked.insert(s.asked.begin(), {s.at("a.txt"), guide});
         s.gone.insert(s.gone.begin(), {s.at("a.txt"), guide});
     }},
    // The install folder, reached through a link, replaced by the user's own
    // folder after the plan first opened it: the item lies in another folder
    // than the one the plan judged.
    {"install_folder_replaced_while_its_items_are_judged",
     [](world& s) {
         std::string real = s.product_folder(s.scratch + "\\qvdriv-product");
         std::string folder = s.link(s.scratch + "\\qvdriv-linked", real);
         s.record_of(folder, "a.txt");
         s.stay.push_back(real + "\\a.txt");
         replace_at_open = folder + "\\a.txt";
         replaced_folder = real;
     }},
    // On NT an install folder that is there and does not open cannot be
    // told from a link: none of its items goes.
    {"install_folder_that_does_not_open",
     [](world& s) {
         if (!is_windows_nt())
             GTEST_SKIP() << "Windows 95 opens no folder: the text rules decide";
         std::string folder = s.product_folder(s.scratch + "\\qvdriv-shut");
         s.record_of(folder, "a.txt;b.txt");
         s.stay.insert(s.stay.end(), {folder + "\\a.txt", folder + "\\b.txt"});
         closed_name = "qvdriv-shut";
     }},
    // A program group in all users' Start Menu where only the shell's number
    // names that menu, as a Windows without the Shell Folders value does.
    {"program_group_in_the_start_menu_of_all_users_named_by_number_alone",
     [](world& s) {
         std::string group = s.made_folder(shell_folder(CSIDL_COMMON_STARTMENU) + "\\Tarnwick-qvdriv");
         s.made_file(group + "\\Tarnwick.lnk");
         s.hide_machine_shell_folder("Common Start Menu");
         work_out_protected_folders(); // as a run that finds it so
         s.record_of(s.base, "a.txt");
         s.shortcut(group);
         s.asked = {s.at("a.txt"), group};
         s.gone = s.asked;
     },
     by_text},

    // What must keep working.
    {"program_group_ending_in_a_separator",
     [](world& s) {
         std::string group = s.made_folder(shell_folder(CSIDL_PROGRAMS) + "\\Tarnwick-qvdriv");
         s.made_file(group + "\\Tarnwick.lnk");
         s.record_of(s.base, "a.txt");
         s.shortcut(group + "\\");
         s.asked = {s.at("a.txt"), group};
         s.gone = s.asked;
     },
     by_text},
    {"shortcut_on_the_desktop",
     [](world& s) {
         std::string link = s.made_file(s.desktop + "\\qvdriv-Tarnwick.lnk");
         s.record_of(s.base, "a.txt");
         s.shortcut(link);
         s.asked = {s.at("a.txt"), link};
         s.gone = s.asked;
     },
     by_text},
    {"install_in_program_files",
     [](world& s) { ordinary_install(s, shell_folder(CSIDL_PROGRAM_FILES) + "\\Tarnwick-qvdriv"); }, by_text},
    // An older shell is not handed a bit it does not know.
    {"install_under_a_shell_before_2000",
     [](world& s) {
         ordinary_install(s, shell_folder(CSIDL_PROGRAM_FILES) + "\\Tarnwick-qvdriv");
         s.shell = 4;
     },
     by_text},
    // Windows 2000's shell (5.0) knows it.
    {"install_under_the_shell_of_2000",
     [](world& s) {
         ordinary_install(s, shell_folder(CSIDL_PROGRAM_FILES) + "\\Tarnwick-qvdriv");
         s.shell = 5;
     },
     by_text},
    {"install_in_local_programs",
     [](world& s) {
         std::string programs = shell_folder(CSIDL_LOCAL_APPDATA) + "\\Programs";
         CreateDirectoryA(programs.c_str(), nullptr);
         ordinary_install(s, programs + "\\Tarnwick-qvdriv");
     },
     by_text},
    {"install_in_roaming",
     [](world& s) { ordinary_install(s, shell_folder(CSIDL_APPDATA) + "\\Tarnwick-qvdriv"); }, by_text},
    // The install folder reached through a link of its own: its items lie
    // where the folder really is.
    {"install_folder_reached_through_a_harmless_link",
     [](world& s) {
         std::string real = s.product_folder(s.scratch + "\\qvdriv-product");
         s.made_folder(real + "\\data");
         s.made_file(real + "\\data\\tables.dat");
         std::string folder = s.link(s.scratch + "\\qvdriv-linked", real);
         s.record_of(folder, "a.txt;data");
         s.asked.insert(s.asked.begin(), {folder + "\\a.txt", folder + "\\data"});
         s.gone.insert(s.gone.begin(), {folder + "\\a.txt", folder + "\\data"});
         s.stay.push_back(real + "\\b.txt");
     }},
    {"install_on_another_fixed_drive",
     [](world& s) {
         ASSERT_FALSE(s.fixed.empty());
         ASSERT_EQ(GetDriveTypeA((s.fixed + "\\").c_str()), static_cast<UINT>(DRIVE_FIXED));
         std::string folder = s.fixed + "\\Tarnwick-qvdriv";
         ordinary_install(s, folder);
         // A drive that Wine is given as a link of its own may lie on another
         // file system than the trash: the listed folder goes file by file,
         // and stays. Where no folder opens, the text rules take it whole.
         if (!folders_closed) {
             s.asked[1] = s.gone[1] = folder + "\\data\\tables.dat";
             s.stay.push_back(folder + "\\data");
         }
     },
     by_text},
    // A CD-ROM has no Recycle Bin.
    {"install_on_a_cd",
     [](world& s) {
         ASSERT_FALSE(s.cdrom.empty());
         ASSERT_EQ(GetDriveTypeA((s.cdrom + "\\").c_str()), static_cast<UINT>(DRIVE_CDROM));
         std::string folder = s.product_folder(s.cdrom + "\\Tarnwick-qvdriv");
         s.refused_record_of(folder, "a.txt;b.txt");
         s.stay = {folder + "\\a.txt", folder + "\\b.txt"};
     }},

    // A 32-bit program on 64-bit Windows: its programs folder is
    // Program Files (x86); the 64-bit one is protected as well.
    {"win64_program_files_from_the_drive",
     [](world& s) {
         ASSERT_TRUE(runs_on_64_bit_windows()) << "run in a 64-bit prefix";
         ASSERT_NE(shell_folder(CSIDL_PROGRAM_FILES).find("(x86)"), std::string::npos);
         s.refused_record_of(s.profile.substr(0, 3), "Program Files;Program Files (x86)");
     }},
    {"win64_common_files",
     [](world& s) {
         ASSERT_TRUE(runs_on_64_bit_windows()) << "run in a 64-bit prefix";
         s.refused_record_of(s.profile.substr(0, 2) + "\\Program Files", "Common Files");
     }},
    // The 64-bit system folder, which WOW64 hides from a 32-bit program:
    // by its name and through a link.
    {"win64_system_folder_through_sysnative",
     [](world& s) {
         ASSERT_TRUE(runs_on_64_bit_windows()) << "run in a 64-bit prefix";
         std::string windows = parent_of(shell_folder(CSIDL_SYSTEM));
         s.stay.push_back(windows + "\\Sysnative\\kernel32.dll");
         s.refused_record_of(windows, "Sysnative;SYSNATIVE;\\Sysnative\\");
     }},
    {"win64_system_folder_handed_to_recycle_path",
     [](world& s) {
         ASSERT_TRUE(runs_on_64_bit_windows()) << "run in a 64-bit prefix";
         s.stay.push_back(parent_of(shell_folder(CSIDL_SYSTEM)) + "\\Sysnative\\kernel32.dll");
         s.direct = [](world&) {
             std::string windows = parent_of(shell_folder(CSIDL_SYSTEM));
             recycle_path((windows + "\\Sysnative").c_str());
             recycle_path((windows + "\\SYSNATIVE\\").c_str());
         };
     }},
    // An item that a search does not find but the shell does: the shell is
    // still told to ask before it deletes it for good.
    {"win64_item_in_the_64_bit_system_folder_asked_about",
     [](world& s) {
         ASSERT_TRUE(runs_on_64_bit_windows()) << "run in a 64-bit prefix";
         std::string item = s.made_file(parent_of(shell_folder(CSIDL_SYSTEM)) + "\\Sysnative\\qvdriv-item.txt");
         s.direct = [](world& w) { recycle_path(w.asked[0].c_str()); };
         s.asked = {item};
     }},
    {"win64_link_to_the_64_bit_system_folder",
     [](world& s) {
         ASSERT_TRUE(runs_on_64_bit_windows()) << "run in a 64-bit prefix";
         std::string windows = parent_of(shell_folder(CSIDL_SYSTEM));
         s.stay.push_back(windows + "\\Sysnative\\kernel32.dll");
         std::string system64 = windows_path(environment("WINEPREFIX") + "/drive_c/windows/system32");
         s.link(s.at("system"), system64);
         s.record_of(s.base, "a.txt;system");
         s.asked.insert(s.asked.begin(), s.at("a.txt"));
         s.gone.insert(s.gone.begin(), s.at("a.txt"));
     }},
    {"win64_install_in_the_64_bit_program_files",
     [](world& s) {
         ASSERT_TRUE(runs_on_64_bit_windows()) << "run in a 64-bit prefix";
         ordinary_install(s, s.profile.substr(0, 2) + "\\Program Files\\Tarnwick-qvdriv");
     }},
    {"win64_install_in_program_files",
     [](world& s) {
         ASSERT_TRUE(runs_on_64_bit_windows()) << "run in a 64-bit prefix";
         ordinary_install(s, shell_folder(CSIDL_PROGRAM_FILES) + "\\Tarnwick-qvdriv");
     }},
    // The home bound into drive C by the script (mount --bind): the same
    // folder, the same file index, the serial of drive C. A pattern over it,
    // and it listed as an item of the folder that holds it.
    {"pattern_over_the_home_bound_into_drive_c", [](world& s) { s.refused_record_of(bound_home(), "*"); }},
    {"home_bound_into_drive_c_listed",
     [](world& s) {
         std::string home = bound_home();
         s.record_of(parent_of(home), last_part(home));
     }},
};

enum class road { nt, windows_95, windows_95_without_folders };

class protected_folder : public ::testing::TestWithParam<std::tuple<row, road>> {
protected:
    static void SetUpTestSuite()
    {
        show_program_boxes_here();
        HKEY key;
        // Another user's profile, known to Windows.
        other_profile = parent_of(shell_folder(CSIDL_PROFILE)) + "\\qvdriv-other";
        CreateDirectoryA(other_profile.c_str(), nullptr);
        put_file(other_profile + "\\letter.txt", "another user's own");
        if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, other_profile_key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                            nullptr) == ERROR_SUCCESS) {
            RegSetValueExA(key, "ProfileImagePath", 0, REG_EXPAND_SZ,
                           reinterpret_cast<const BYTE*>(other_profile.c_str()),
                           static_cast<DWORD>(other_profile.size() + 1));
            RegCloseKey(key);
        }
    }
    static void TearDownTestSuite()
    {
        stop_program_boxes_here();
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, other_profile_key);
        DeleteFileA((other_profile + "\\letter.txt").c_str());
        RemoveDirectoryA(other_profile.c_str());
    }

    void SetUp() override
    {
        ASSERT_NE(instance_handle, nullptr) << built_program();
        ASSERT_TRUE(patch_calls()) << "no import entry to record";
        static const std::string unsafe = sandbox_problem();
        ASSERT_EQ(unsafe, "") << "refusing to run; start the tests with tools/test.sh";

        const row& r = std::get<row>(GetParam());
        const road way = std::get<road>(GetParam());
        bool win64_row = std::string(r.name).rfind("win64_", 0) == 0;
        bool cd_row = strstr(r.name, "_on_a_cd") != nullptr;
        if (cd_row && environment("QVDRIV_CDROM_DRIVE").empty())
            GTEST_SKIP() << "a row for a prefix with a CD-ROM drive";
        if (!cd_row && win64_row != runs_on_64_bit_windows())
            GTEST_SKIP() << (win64_row ? "a row for a 64-bit prefix" : "a row for a 32-bit prefix");
        if (way == road::windows_95_without_folders && !r.by_text)
            GTEST_SKIP() << "only text sees it where folders cannot be opened";

        w_.home = windows_path(environment("QVDRIV_HOME"));
        w_.profile = shell_folder(CSIDL_PROFILE);
        w_.user = last_part(w_.profile);
        w_.desktop = shell_folder(CSIDL_DESKTOPDIRECTORY);
        w_.extra = environment("QVDRIV_EXTRA_LETTER");
        w_.fixed = environment("QVDRIV_FIXED_DRIVE");
        w_.cdrom = environment("QVDRIV_CDROM_DRIVE");

        // The sentinels of every row.
        trash_ = w_.home + "\\.local\\share\\Trash";
        sentinels_ = {w_.home + "\\own.txt", w_.home + "\\Own Folder\\letter.txt",
                      w_.profile + "\\Favorites\\qvdriv-own.url", shell_folder(CSIDL_STARTMENU) + "\\qvdriv-own.lnk",
                      other_profile + "\\letter.txt", parent_of(w_.profile) + "\\Public\\qvdriv-own.txt",
                      trash_ + "\\files\\qvdriv-earlier.txt", trash_ + "\\info\\qvdriv-earlier.txt.trashinfo"};
        if (runs_on_64_bit_windows()) {
            std::string programs64 = w_.profile.substr(0, 2) + "\\Program Files";
            CreateDirectoryA((programs64 + "\\qvdriv-64").c_str(), nullptr);
            CreateDirectoryA((programs64 + "\\Common Files").c_str(), nullptr);
            sentinels_.push_back(programs64 + "\\qvdriv-64\\tool.exe");
            sentinels_.push_back(programs64 + "\\Common Files\\qvdriv-64.dll");
        }
        // Each row from a trash that holds only its earlier entry: what other
        // tests recycled (a name too long to look below) would decide
        // whether the trash itself is handed to the shell.
        ASSERT_TRUE(empty_trash());
        for (const char* folder : {"\\Own Folder", "\\.local", "\\.local\\share", "\\.local\\share\\Trash",
                                   "\\.local\\share\\Trash\\files", "\\.local\\share\\Trash\\info"})
            CreateDirectoryA((w_.home + folder).c_str(), nullptr);
        for (const std::string& path : sentinels_)
            make_file(path);
        put_file(sentinels_[7], "[Trash Info]\nPath=/tmp/qvdriv-earlier.txt\nDeletionDate=2026-01-01T00:00:00\n");

        ansi_registry = way != road::nt;
        reset_program_state();
        if (way != road::nt)
            windows_nt_tested = 1; // the restart file's road, without asking Windows
        folders_closed = way == road::windows_95_without_folders;
        refused_folder_opens = 0;

        restart_state_.keep();

        scratch_ = make_temp_folder("qvp");
        w_.scratch = scratch_;
        w_.base = scratch_ + "\\Tarnwick";
        CreateDirectoryA(w_.base.c_str(), nullptr);
        for (const char* name : {"a.txt", "b.txt", "link.lnk", "holmex.dll", "quarvo.dll", "qvdriv.exe"})
            make_file(w_.at(name));
        // As a new run would: the folders as they are now, on this road.
        work_out_protected_folders();
    }

    void TearDown() override
    {
        recording = false;
        ansi_registry = false;
        folders_closed = false;
        closed_name.clear();
        // Links first, so that nothing below follows one into the home.
        for (const std::string& path : w_.unix_made)
            run_unix("rm -rf '" + unix_path(path) + "'");
        for (const std::string& name : w_.shell_values) {
            HKEY key;
            if (RegOpenKeyExA(HKEY_CURRENT_USER, world::shell_folders_key, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
                RegDeleteValueA(key, name.c_str());
                RegCloseKey(key);
            }
        }
        for (const auto& [name, text] : w_.hidden_values) {
            HKEY key;
            if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, world::shell_folders_key, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
                RegSetValueExA(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                               static_cast<DWORD>(text.size() + 1));
                RegCloseKey(key);
            }
        }
        for (const std::string& name : w_.variables)
            SetEnvironmentVariableA(name.c_str(), nullptr);
        vista_calls_hidden = false;
        replace_at_open.clear();
        if (!w_.shell_values.empty() || !w_.hidden_values.empty() || !w_.variables.empty())
            work_out_protected_folders();
        for (auto path = w_.made.rbegin(); path != w_.made.rend(); ++path)
            if (!DeleteFileA(path->c_str()))
                RemoveDirectoryA(path->c_str());
        for (auto path = sentinels_.rbegin(); path != sentinels_.rend(); ++path)
            DeleteFileA(path->c_str());
        RemoveDirectoryA((w_.home + "\\Own Folder").c_str());
        remove_tree(scratch_);
        restart_state_.put_back();
    }

    static constexpr char other_profile_key[] =
        "Software\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList\\S-1-5-21-0-0-0-4242";
    static inline std::string other_profile;
    world w_;
    std::string scratch_, trash_;
    std::vector<std::string> sentinels_;
    kept_restart_state restart_state_;
};

TEST_P(protected_folder, nothing_but_what_the_record_owns_goes_and_nothing_for_good)
{
    const row& r = std::get<row>(GetParam());
    r.build(w_);
    ASSERT_FALSE(HasFailure());
    if (IsSkipped())
        return;
    for (const std::string& path : w_.gone)
        ASSERT_TRUE(file_exists(path)) << "expected to go: " << path;
    write_record(w_.record);
    const auto pending_before = pending_list();
    const auto restart_file_before = file_bytes(restart_file());

    recycles.clear();
    std::vector<int> answers = {IDYES};
    answers.insert(answers.end(), w_.questions, IDNO);
    answers.push_back(IDOK);
    {
        box_hook boxes(w_.direct ? std::vector<int>(answers.begin() + 1, answers.end()) : answers);
        shell_answer = w_.shell;
        recording = true;
        if (w_.direct)
            w_.direct(w_);
        else
            EXPECT_EQ(run_uninstall(), 0);
        recording = false;
        shell_answer = 0;
        EXPECT_FALSE(boxes.missed_a_box());
        // The shell's own questions: Yes and No, not our boxes.
        int questions = 0;
        for (const read_box& box : boxes.boxes())
            questions += box.caption != "Quarvo Uninstall" &&
                         std::find(box.buttons.begin(), box.buttons.end(), IDNO) != box.buttons.end();
        EXPECT_EQ(questions, w_.questions) << "the shell's questions before it deletes for good";
    }

    // Exactly these paths, one at a time, in their full form, and the shell
    // told to ask before it deletes anything for good.
    std::vector<std::string> asked;
    for (const recycle_call& call : recycles) {
        ASSERT_EQ(call.names.size(), 1u);
        asked.push_back(call.names[0]);
        EXPECT_EQ(call.flags, FOF_SILENT | FOF_NOCONFIRMATION | FOF_ALLOWUNDO |
                                  (w_.shell == 4 ? 0 : FOF_WANTNUKEWARNING));
    }
    ASSERT_EQ(asked.size(), w_.asked.size()) << ::testing::PrintToString(asked);
    for (size_t i = 0; i < asked.size(); ++i)
        EXPECT_EQ(lower(asked[i]), lower(w_.asked[i]));

    for (const std::string& path : sentinels_)
        EXPECT_TRUE(file_exists(path)) << "gone: " << path;
    for (const std::string& path : w_.stay)
        EXPECT_TRUE(file_exists(path)) << "gone: " << path;
    for (const std::string& path : w_.gone) {
        EXPECT_FALSE(file_exists(path)) << "still there: " << path;
        EXPECT_TRUE(in_trash(path)) << "not in the trash: " << path;
    }
    // A product that is not removed leaves its program files unscheduled.
    if (w_.refused) {
        EXPECT_EQ(pending_list(), pending_before) << "scheduled for a product that stays";
        EXPECT_EQ(file_bytes(restart_file()), restart_file_before) << "scheduled for a product that stays";
    }
    if (std::get<road>(GetParam()) == road::windows_95_without_folders)
        EXPECT_GT(refused_folder_opens, 0) << "no folder was opened, so none was refused";
}

INSTANTIATE_TEST_SUITE_P(rows, protected_folder,
                         ::testing::Combine(::testing::ValuesIn(rows),
                                            ::testing::Values(road::nt, road::windows_95,
                                                              road::windows_95_without_folders)),
                         [](const auto& info) {
                             road way = std::get<road>(info.param);
                             return std::string(std::get<row>(info.param).name) +
                                    (way == road::nt           ? "_nt"
                                     : way == road::windows_95 ? "_windows_95"
                                                               : "_windows_95_without_folders");
                         });

} // namespace
