/*
 * Four wrappers stand in for the patched imports, pass each call on and, while recording is set,
 * note it in calls. Memory from LocalAlloc or an allocating FormatMessageA enters live and
 * LocalFree takes it out, so what remains after a run was not freed. start_recording has to come
 * first, as it installs the wrappers; they stay after stop_recording and then only pass calls on.
 */
#include "support/import_seam.h"

#include "support/import_patch.h"

namespace {

seen_calls calls;
bool recording = false;

decltype(&MessageBoxA) real_message_box;
decltype(&FormatMessageA) real_format_message;
decltype(&LocalAlloc) real_local_alloc;
decltype(&LocalFree) real_local_free;

int WINAPI seen_message_box(HWND owner, LPCSTR text, LPCSTR caption, UINT style)
{
    if (recording)
        calls.box_styles.push_back(style);
    return real_message_box(owner, text, caption, style);
}

DWORD WINAPI seen_format_message(DWORD flags, LPCVOID source, DWORD id, DWORD language, LPSTR buffer,
                                 DWORD size, va_list* arguments)
{
    DWORD length = real_format_message(flags, source, id, language, buffer, size, arguments);
    if (recording) {
        calls.format_flags.push_back(flags);
        // What Windows allocated for the caller is the caller's to free.
        void* allocated = *reinterpret_cast<void**>(buffer);
        // Windows makes this buffer without going through this program's import table, so
        // seen_local_alloc does not see it and it is entered here.
        if ((flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) && allocated)
            calls.live.insert(allocated);
    }
    return length;
}

HLOCAL WINAPI seen_local_alloc(UINT flags, SIZE_T bytes)
{
    HLOCAL memory = real_local_alloc(flags, bytes);
    if (recording) {
        calls.alloc_flags.push_back(flags);
        if (memory)
            calls.live.insert(memory);
    }
    return memory;
}

HLOCAL WINAPI seen_local_free(HLOCAL memory)
{
    // erase gives 0 for a block that is not in live, such as one allocated before recording began.
    if (recording && memory && !calls.live.erase(memory))
        ++calls.foreign_frees;
    return real_local_free(memory);
}

bool patch_once()
{
    static bool patched = false;
    if (!patched) {
        // A second patch would save the wrappers as the real functions, and each would then call
        // itself without end.
        patched = true;
        patch_import("user32.dll", "MessageBoxA", &seen_message_box, real_message_box);
        patch_import("kernel32.dll", "FormatMessageA", &seen_format_message, real_format_message);
        patch_import("kernel32.dll", "LocalAlloc", &seen_local_alloc, real_local_alloc);
        patch_import("kernel32.dll", "LocalFree", &seen_local_free, real_local_free);
    }
    return real_message_box && real_format_message && real_local_alloc && real_local_free;
}

} // namespace

bool start_recording()
{
    if (!patch_once())
        return false;
    calls = {};
    recording = true;
    return true;
}

void stop_recording()
{
    recording = false;
}

const seen_calls& recorded()
{
    return calls;
}
