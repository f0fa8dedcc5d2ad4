#include "protection/item_check.h"

#include <string.h>
#include <windows.h>

#include "osdep/dll_call.h"
#include "osdep/guards.h"
#include "osdep/letter_case.h"

dll_call<name_info_function> name_info_call{kernel32_dll, "GetFileInformationByHandleEx"};

namespace {
using query_file_function = LONG(WINAPI*)(HANDLE, ULONG_PTR*, void*, ULONG, int);
dll_call<query_file_function> query_file_call{"NTDLL", "NtQueryInformationFile"};

// No access asked and every share mode: nothing refused, nobody hindered.
HANDLE open_item(const char* full)
{
    return CreateFileA(full, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

bool same_item(const file_identity& a, const file_identity& b)
{
    return memcmp(&a, &b, sizeof a) == 0;
}

} // namespace

bool read_identity(HANDLE handle, file_identity& identity)
{
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(handle, &information))
        return false;
    identity = {information.dwVolumeSerialNumber, information.nFileIndexHigh, information.nFileIndexLow,
                information.ftCreationTime.dwHighDateTime, information.ftCreationTime.dwLowDateTime};
    return true;
}

bool read_item_stamp(HANDLE handle, file_identity& stamp)
{
    auto query = query_file_call.get();
    if (!query)
        return read_identity(handle, stamp);
    ULONG_PTR status[2];
    LARGE_INTEGER index;
    constexpr int file_internal_information = 6;
    if (query(handle, status, &index, sizeof index, file_internal_information) < 0)
        return false;
    stamp = {0, static_cast<unsigned long>(index.HighPart), index.LowPart, 0, 0};
    return true;
}

found_items::~found_items()
{
    if (facts)
        LocalFree(facts);
}

bool found_items::add(const char* text, const item_facts& seen)
{
    if (!make_room(facts, capacity, count))
        return false;
    size_t at = texts.size;
    if (!texts.add(text))
        return false;
    facts[count] = seen;
    facts[count++].at = at;
    return true;
}

void found_items::cut_back(int mark)
{
    if (mark >= count)
        return;
    texts.cut_back(facts[mark].at);
    count = mark;
}

bool read_item_facts(const char* full, item_facts& seen)
{
    seen.opened = false;
    seen.walked = false;
    DWORD attributes = GetFileAttributesA(full);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        seen.kind = item_kind::missing;
        return true;
    }
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return false;
    seen.kind = attributes & FILE_ATTRIBUTE_DIRECTORY ? item_kind::folder : item_kind::file;
    file_guard handle(opened_or_null(open_item(full)));
    seen.opened = handle && read_item_stamp(handle.get(), seen.identity);
    return true;
}

// Room for the name of what a handle opened.
struct item_checker::name_answer {
    DWORD bytes;
    wchar_t name[32768];
};

item_checker::item_checker()
{
    if (name_info_call.get())
        name_ = static_cast<name_answer*>(LocalAlloc(LMEM_FIXED, sizeof(name_answer)));
}

item_checker::~item_checker()
{
    if (name_)
        LocalFree(name_);
}

bool item_checker::as_planned(const char* full, const item_facts& seen)
{
    DWORD attributes = GetFileAttributesA(full);
    if (seen.kind == item_kind::missing)
        return attributes == INVALID_FILE_ATTRIBUTES;
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
        ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) != (seen.kind == item_kind::folder))
        return false;
    if (!seen.opened)
        return true;
    file_guard handle(opened_or_null(open_item(full)));
    file_identity now;
    if (!handle || !read_item_stamp(handle.get(), now) || !same_item(now, seen.identity))
        return false;
    auto name_info = name_info_call.get();
    if (!name_)
        return !name_info;
    // What opened must have the item's own name: a link leads elsewhere,
    // whatever the search said.
    size_t room = sizeof name_->name / sizeof *name_->name;
    if (!name_info(handle.get(), FileNameInfo, name_, sizeof *name_) || name_->bytes / sizeof(wchar_t) >= room)
        return false;
    name_->name[name_->bytes / sizeof(wchar_t)] = L'\0';
    wchar_t own[path_size];
    const char* last = path_last_separator(full);
    if (!last || MultiByteToWideChar(CP_ACP, 0, last + 1, -1, own, path_size) <= 0)
        return false;
    const wchar_t* opened = name_->name;
    for (const wchar_t* at = opened; *at; ++at)
        if (*at == L'\\')
            opened = at + 1;
    return same_wide_name(opened, own);
}
