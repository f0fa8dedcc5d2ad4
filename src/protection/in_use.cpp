#include "protection/in_use.h"

#include "osdep/windows_version.h"

DWORD in_use_error;

namespace {

struct deletion_open {
    DWORD access, sharing;
};

// Windows 95 knows no sharing of deletion and refuses its flag: there the
// open asks for reading and writing, sharing both, which every holder that
// shares less refuses.
deletion_open open_for_deletion()
{
    if (is_windows_nt())
        return {DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE};
    return {GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE};
}

// Folders open only with the backup flag.
constexpr DWORD open_flags = FILE_FLAG_BACKUP_SEMANTICS;

void note(HANDLE opened)
{
    if (opened != INVALID_HANDLE_VALUE) {
        CloseHandle(opened);
        return;
    }
    DWORD error = GetLastError();
    if (!in_use_error && (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION))
        in_use_error = error;
}

} // namespace

void note_if_in_use(const char* path)
{
    deletion_open request = open_for_deletion();
    note(CreateFileA(path, request.access, request.sharing, nullptr, OPEN_EXISTING, open_flags, nullptr));
}

void note_if_in_use(wide_open_function open, const wchar_t* path)
{
    deletion_open request = open_for_deletion();
    note(open(path, request.access, request.sharing, nullptr, OPEN_EXISTING, open_flags, nullptr));
}
