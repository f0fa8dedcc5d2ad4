// Handles that release themselves on every path out of a scope.
#pragma once

#include <string.h>

#include <windows.h>

template <class Handle, auto Release>
class handle_guard {
public:
    explicit handle_guard(Handle handle = Handle()) : handle_(handle) {}
    ~handle_guard()
    {
        if (handle_)
            Release(handle_);
    }
    handle_guard(const handle_guard&) = delete;
    handle_guard& operator=(const handle_guard&) = delete;

    Handle get() const { return handle_; }
    // Hands the handle on to a caller that releases it itself.
    Handle release()
    {
        Handle handle = handle_;
        handle_ = Handle();
        return handle;
    }
    explicit operator bool() const { return handle_ != Handle(); }

private:
    Handle handle_;
};

using library_guard = handle_guard<HMODULE, FreeLibrary>;
using key_guard = handle_guard<HKEY, RegCloseKey>;
using local_guard = handle_guard<HLOCAL, LocalFree>;
// A kernel object: a file, a process, a token, a mutex. CreateFileA and
// FindFirstFileA fail with INVALID_HANDLE_VALUE, not null: their handles
// reach a guard through opened_or_null.
using object_guard = handle_guard<HANDLE, CloseHandle>;
using file_guard = object_guard;
using search_guard = handle_guard<HANDLE, FindClose>;

inline HANDLE opened_or_null(HANDLE handle)
{
    return handle == INVALID_HANDLE_VALUE ? nullptr : handle;
}

// Room for count + 1 items of a block that grows as a run needs it: twice
// its room, or 16 to begin with. False when memory ran out; the block is
// then as it was.
template <class Item>
bool make_room(Item*& items, int& capacity, int count)
{
    if (count < capacity)
        return true;
    int wanted = capacity ? capacity * 2 : 16;
    auto* grown = static_cast<Item*>(LocalAlloc(LMEM_FIXED, sizeof(Item) * static_cast<SIZE_T>(wanted)));
    if (!grown)
        return false;
    if (count)
        memcpy(static_cast<void*>(grown), items, sizeof(Item) * static_cast<SIZE_T>(count));
    if (items)
        LocalFree(items);
    items = grown;
    capacity = wanted;
    return true;
}
