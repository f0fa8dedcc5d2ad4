#include "protection/tree_walk.h"

#include <string.h>
#include <windows.h>

#include "osdep/ansi_form.h"
#include "osdep/dll_call.h"
#include "osdep/guards.h"
#include "osdep/letter_case.h"
#include "protection/in_use.h"
#include "protection/item_check.h"

namespace {

// The Unicode calls, looked up: Win32s lacks some of them, and only NT has
// links, or paths longer than the ANSI calls take.
using find_first_function = HANDLE(WINAPI*)(LPCWSTR, LPWIN32_FIND_DATAW);
using find_next_function = BOOL(WINAPI*)(HANDLE, LPWIN32_FIND_DATAW);
using create_file_function = HANDLE(WINAPI*)(LPCWSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE);
dll_call<find_first_function> find_first_call{kernel32_dll, "FindFirstFileW"};
dll_call<find_next_function> find_next_call{kernel32_dll, "FindNextFileW"};
dll_call<create_file_function> create_file_call{kernel32_dll, "CreateFileW"};

// The longest path of the \\?\ form, and its NUL.
constexpr size_t wide_room = 32768;
constexpr wchar_t long_prefix[] = L"\\\\?\\";
constexpr size_t prefix_length = 4;
// Each level keeps a search open; past this the tree is not judged.
constexpr int deepest = 512;

// What the name of an opened item is given in.
struct name_answer {
    DWORD bytes;
    wchar_t name[wide_room];
};

struct walk {
    wchar_t* path;       // \\?\ and the item where the walk stands
    size_t length;
    wchar_t* real;       // the name that item must really have, or null
    size_t real_length;
    name_answer* answer; // room for a name
    WIN32_FIND_DATAW found;
    found_items& items;
    find_first_function find_first;
    find_next_function find_next;
    create_file_function create_file;
    name_info_function name_info;
    bool collecting;     // the items are added, not only judged
    bool files_only;     // only files are added, and every file is looked at
    bool out_of_memory;
    bool identity_read;  // the file at path was opened, its identity in identity
    file_identity identity;
};

bool append(wchar_t* text, size_t& length, const wchar_t* name)
{
    size_t name_length = wcslen(name);
    if (length + 1 + name_length >= wide_room)
        return false;
    text[length++] = L'\\';
    memcpy(text + length, name, (name_length + 1) * sizeof(wchar_t));
    length += name_length;
    return true;
}

// The name of what opens at path, into w.answer, ended; false when it does
// not open or the call fails.
bool find_real_name(walk& w, const wchar_t* path)
{
    HANDLE opened = w.create_file(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    file_guard item(opened_or_null(opened));
    if (!item || !w.name_info(item.get(), FileNameInfo, w.answer, sizeof *w.answer))
        return false;
    w.identity_read = read_item_stamp(item.get(), w.identity);
    size_t letters = w.answer->bytes / sizeof(wchar_t);
    if (letters >= wide_room)
        return false;
    w.answer->name[letters] = L'\0';
    return true;
}

// The one look that a file costs: whether it is what its name says, not a
// link to a file elsewhere.
bool file_leads_where_it_lies(walk& w)
{
    w.identity_read = false;
    return !w.real || (find_real_name(w, w.path) && same_wide_name(w.answer->name, w.real));
}

// The identity of the item at w.path, as the act will compare it; opened
// only where the look at its name did not already.
bool read_walked_identity(walk& w)
{
    if (w.identity_read)
        return true;
    HANDLE opened = w.create_file ? w.create_file(w.path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr)
                                  : INVALID_HANDLE_VALUE;
    file_guard item(opened_or_null(opened));
    return item && read_item_stamp(item.get(), w.identity);
}

// The item at w.path as the shell takes it, an ANSI full path that comes
// back to the same letters; passed over (it stays) when there is none.
void add_item(walk& w, bool folder)
{
    if (!w.collecting || (folder && w.files_only))
        return;
    char ansi[path_size];
    const wchar_t* plain = w.path + prefix_length;
    size_t letters = w.length - prefix_length + 1;
    if (letters > path_size || to_exact_ansi(plain, static_cast<int>(letters), ansi, sizeof ansi) <= 0 ||
        has_inexact_letter(ansi))
        return;
    // Not opened, it has no identity to be known by at the act: it stays.
    item_facts seen{0, {}, folder ? item_kind::folder : item_kind::file, true, true};
    if (!read_walked_identity(w))
        return;
    seen.identity = w.identity;
    if (!w.items.add(ansi, seen))
        w.out_of_memory = true;
}

bool walk_folder(walk& w, int depth);

// One item found in the folder: whether it is no link and holds none; and
// so added to the items, unless its folder turns out clean as a whole.
bool judge_found(walk& w, int depth)
{
    DWORD attributes = w.found.dwFileAttributes;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return false;
    // Each item that the shell's move takes along, asked once: on the
    // judging walk, or on the only walk of a folder whose files go one by
    // one.
    if ((!w.collecting || w.files_only) && w.create_file)
        note_if_in_use(w.create_file, w.path);
    bool folder = attributes & FILE_ATTRIBUTE_DIRECTORY;
    w.identity_read = false;
    bool clean = folder ? depth < deepest && walk_folder(w, depth + 1) : file_leads_where_it_lies(w);
    // What the folder's items read is theirs, not the folder's.
    if (folder)
        w.identity_read = false;
    if (clean)
        add_item(w, folder);
    return clean;
}

// Whether nothing below the folder at w.path is a link. While collecting,
// each item that is no link and holds none is added, and taken away again
// when the folder is clean: it then goes whole.
bool walk_folder(walk& w, int depth)
{
    size_t length = w.length, real_length = w.real_length;
    int mark = w.items.count;
    if (!append(w.path, w.length, L"*"))
        return false;
    HANDLE opened = w.find_first(w.path, &w.found);
    w.length = length;
    w.path[length] = L'\0';
    search_guard search(opened_or_null(opened));
    // Windows 95 has the call only to answer that it has none, and no links.
    if (!search)
        return GetLastError() == ERROR_FILE_NOT_FOUND || GetLastError() == ERROR_CALL_NOT_IMPLEMENTED;
    bool clean = true;
    do {
        if (is_dot_entry(w.found.cFileName))
            continue;
        bool fits = append(w.path, w.length, w.found.cFileName) &&
                    (!w.real || append(w.real, w.real_length, w.found.cFileName));
        clean &= fits && judge_found(w, depth);
        w.length = length;
        w.path[length] = L'\0';
        if (w.real) {
            w.real_length = real_length;
            w.real[real_length] = L'\0';
        }
    } while (!w.out_of_memory && w.find_next(search.get(), &w.found));
    clean &= !w.out_of_memory && GetLastError() == ERROR_NO_MORE_FILES;
    if (clean && !w.files_only)
        w.items.cut_back(mark);
    return clean;
}

// \\?\ and the full path at, whose letters must come back unchanged.
bool start_path(wchar_t* path, size_t& length, const char* at)
{
    if (!begins_with_drive(at))
        return false;
    memcpy(path, long_prefix, sizeof long_prefix);
    int converted = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, at, -1, path + prefix_length,
                                        static_cast<int>(wide_room - prefix_length));
    if (converted <= 0)
        return false;
    length = prefix_length + static_cast<size_t>(converted) - 1;
    return true;
}

// The walk again, collecting: the items go one by one, and where Windows
// names what a handle opened each file is looked at, since a link to a file
// among them would take its target along.
void walk_collecting(walk& w)
{
    w.collecting = true;
    if (w.name_info) {
        w.answer = reinterpret_cast<name_answer*>(w.path + 2 * wide_room);
        if (!find_real_name(w, w.path))
            return;
        w.real = w.path + wide_room;
        w.real_length = wcslen(w.answer->name);
        memcpy(w.real, w.answer->name, (w.real_length + 1) * sizeof(wchar_t));
    }
    walk_folder(w, 0);
}

} // namespace

below walk_below(const char* at, found_items& items, walk_mode mode)
{
    walk w{nullptr, 0, nullptr, 0, nullptr, {}, items, find_first_call.get(), find_next_call.get(),
           create_file_call.get(), name_info_call.get(), false, mode == walk_mode::files_only, false, false, {}};
    // A Windows without the Unicode calls (Win32s), or whose calls are only
    // there to answer that they are not (Windows 95), has no links.
    if (!w.find_first || !w.find_next)
        return below::clean;
    if (!w.create_file)
        w.name_info = nullptr;
    local_guard memory(LocalAlloc(LMEM_FIXED, 2 * wide_room * sizeof(wchar_t) + sizeof(name_answer)));
    if (!memory)
        return below::unknown;
    w.path = static_cast<wchar_t*>(memory.get());
    path_buffer form;
    path_compare_form(form, at);
    if (!start_path(w.path, w.length, form))
        return below::holds_links;
    int mark = items.count;
    // First what the search reports, nothing kept: a folder with no reparse
    // point below it goes whole, and the Recycle Bin moves it in one piece,
    // a link to a file with it and the link's target where it is. Where it
    // may not take the folder whole, every file is looked at and goes on its
    // own.
    if (!w.files_only && walk_folder(w, 0))
        return below::clean;
    walk_collecting(w);
    if (!w.out_of_memory)
        return below::holds_links;
    items.cut_back(mark);
    return below::unknown;
}
