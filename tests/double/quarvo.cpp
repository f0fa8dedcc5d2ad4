// A stand-in for the product library. It appends one line per event to the
// file named by QUARVO_LOG (else quarvo.log beside itself), so that a test can
// see what the program called, with which arguments, and when it was freed.
// Its unregistration removes the Add/Remove Programs entry that the sample
// installer made, as a product library does: qvdriv.exe only reads the
// registry.
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

HMODULE self;

constexpr char uninstall_entry[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tarnwick";

void log_line(const char* line)
{
    char path[MAX_PATH];
    DWORD n = GetEnvironmentVariableA("QUARVO_LOG", path, sizeof path);
    if (n == 0 || n >= sizeof path) {
        n = GetModuleFileNameA(self, path, sizeof path);
        char* slash = strrchr(path, '\\');
        strcpy(slash ? slash + 1 : path, "quarvo.log");
    }
    HANDLE file = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    DWORD written;
    WriteFile(file, line, strlen(line), &written, nullptr);
    WriteFile(file, "\n", 1, &written, nullptr);
    CloseHandle(file);
}

// The names in the library's own folder, so that a test sees which files
// still stood when the library was called.
void log_folder()
{
    char pattern[MAX_PATH];
    GetModuleFileNameA(self, pattern, sizeof pattern);
    char* slash = strrchr(pattern, '\\');
    strcpy(slash ? slash + 1 : pattern, "*");
    char line[4096] = "folder";
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA(pattern, &found);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            if (strcmp(found.cFileName, ".") && strcmp(found.cFileName, "..") &&
                strlen(line) + strlen(found.cFileName) + 2 < sizeof line) {
                strcat(line, " ");
                strcat(line, found.cFileName);
            }
        } while (FindNextFileA(find, &found));
        FindClose(find);
    }
    log_line(line);
}

// A thread of the product's that outlives the run entry, as a library's
// worker or a shell's helper does. It keeps the library loaded for itself.
DWORD WINAPI run_for_ever(void*)
{
    Sleep(INFINITE);
    return 0;
}

void leave_a_thread_running()
{
    char path[MAX_PATH];
    GetModuleFileNameA(self, path, sizeof path);
    LoadLibraryA(path);
    CloseHandle(CreateThread(nullptr, 0, run_for_ever, nullptr, 0, nullptr));
}

} // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    if (reason == DLL_PROCESS_ATTACH) {
        self = instance;
        log_line("attach");
    } else if (reason == DLL_PROCESS_DETACH) {
        // Freed by FreeLibrary, or still loaded when the process ended.
        log_line(reserved ? "detach at exit" : "detach freed");
    }
    return TRUE;
}

#ifndef QUARVO_BARE
extern "C" void WINAPI Quarvo_RunDLL(HWND window, HINSTANCE instance, LPSTR text, int show)
{
    char line[160];
    sprintf(line, "Quarvo_RunDLL %p %p %p %d", static_cast<void*>(window),
            static_cast<void*>(instance), static_cast<void*>(text), show);
    log_line(line);
    if (GetEnvironmentVariableA("QUARVO_THREAD", nullptr, 0))
        leave_a_thread_running();
}

extern "C" HRESULT WINAPI DllUnregisterServer()
{
    log_line("DllUnregisterServer");
    log_folder();
    // A library may take its time to unregister: QUARVO_UNREGISTER_WAIT
    // milliseconds, before its entry goes, so that a test can act meanwhile.
    char wait[16];
    DWORD n = GetEnvironmentVariableA("QUARVO_UNREGISTER_WAIT", wait, sizeof wait);
    if (n > 0 && n < sizeof wait) {
        Sleep(strtoul(wait, nullptr, 10));
        log_line("waited");
    }
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, uninstall_entry);
    return S_OK;
}
#endif
