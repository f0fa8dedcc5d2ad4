// Handles that release themselves on every path out of a scope.
#pragma once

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
