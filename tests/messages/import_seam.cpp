/*
 * Sends four Windows calls of the running test program through wrappers that note their arguments
 * and results and pass the call on to the real function. The first start_recording rewrites the
 * import entries; later ones only empty the record and switch the recording flag on. Until
 * stop_recording clears that flag, the wrappers write to one shared record, which can still be
 * read after recording has stopped.
 */
#include "messages/import_seam.h"

#include <string.h>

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
    // erase gives 0 for a block that is not in live, so freeing memory that was not seen being
    // allocated since start_recording counts as foreign. Freeing null is harmless and is not
    // counted.
    if (recording && memory && !calls.live.erase(memory))
        ++calls.foreign_frees;
    return real_local_free(memory);
}

// Points this program's import entries for dll!name at replacement and
// keeps what they held in real.
template <class Function>
void patch(const char* dll, const char* name, Function replacement, Function& real)
{
    // A null name stands for the executable itself, so calls made from inside DLLs are not
    // recorded.
    auto* base = reinterpret_cast<BYTE*>(GetModuleHandleA(nullptr));
    auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + reinterpret_cast<IMAGE_DOS_HEADER*>(base)->e_lfanew);
    const auto& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (auto* module = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); module->Name;
         ++module) {
        if (lstrcmpiA(reinterpret_cast<char*>(base + module->Name), dll) != 0)
            continue;
        // The two arrays run in step: this one keeps the names, the other holds the addresses that
        // the loader filled in and that calls go through.
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + module->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + module->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal))
                continue;
            auto* by_name = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (strcmp(reinterpret_cast<char*>(by_name->Name), name) != 0)
                continue;
            DWORD protection;
            // The import entries may lie in a read-only page, where the write below would fault.
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &protection);
            // Must come before the slot is overwritten, or the wrapper would end up calling
            // itself.
            real = reinterpret_cast<Function>(slots->u1.Function);
            slots->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, protection, &protection);
        }
    }
}

bool patch_once()
{
    static bool patched = false;
    if (!patched) {
        // A second round would store the wrappers as the real functions, and each call would then
        // recurse without end.
        patched = true;
        patch("user32.dll", "MessageBoxA", &seen_message_box, real_message_box);
        patch("kernel32.dll", "FormatMessageA", &seen_format_message, real_format_message);
        patch("kernel32.dll", "LocalAlloc", &seen_local_alloc, real_local_alloc);
        patch("kernel32.dll", "LocalFree", &seen_local_free, real_local_free);
    }
    // A pointer is still null when the program does not import that function.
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
