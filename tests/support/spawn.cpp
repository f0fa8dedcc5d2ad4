#include "support/spawn.h"

#include <stdio.h>

namespace {

struct pipe_reader {
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    HANDLE thread = nullptr;
    std::string text;

    void open()
    {
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        CreatePipe(&read, &write, &inherit, 0);
        SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
    }
    static DWORD WINAPI drain(void* self)
    {
        auto* p = static_cast<pipe_reader*>(self);
        char buffer[4096];
        DWORD n;
        while (ReadFile(p->read, buffer, sizeof buffer, &n, nullptr) && n)
            p->text.append(buffer, n);
        return 0;
    }
    void start()
    {
        CloseHandle(write);
        write = nullptr;
        thread = CreateThread(nullptr, 0, drain, this, 0, nullptr);
    }
    void finish()
    {
        WaitForSingleObject(thread, 5000);
        CloseHandle(thread);
        CloseHandle(read);
    }
};

struct box_search {
    DWORD process;
    HWND found;
};

BOOL CALLBACK find_box(HWND window, LPARAM data)
{
    auto* search = reinterpret_cast<box_search*>(data);
    DWORD owner;
    GetWindowThreadProcessId(window, &owner);
    char cls[64];
    if (owner == search->process && IsWindowVisible(window) && GetClassNameA(window, cls, sizeof cls) &&
        !strcmp(cls, "#32770")) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

std::string window_text(HWND window)
{
    char text[1024] = "";
    GetWindowTextA(window, text, sizeof text);
    return text;
}

} // namespace

spawn_result spawn(const std::string& program, const std::string& raw_command_line,
                   const spawn_options& options)
{
    spawn_result result;
    pipe_reader out, err;
    out.open();
    err.open();

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = out.write;
    startup.hStdError = err.write;

    std::vector<char> line(raw_command_line.begin(), raw_command_line.end());
    line.push_back('\0');
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                        options.folder.empty() ? nullptr : options.folder.c_str(), &startup,
                        &process)) {
        result.exit_code = static_cast<DWORD>(-1);
        result.err = "CreateProcessA failed: " + std::to_string(GetLastError());
        CloseHandle(out.write);
        CloseHandle(err.write);
        CloseHandle(out.read);
        CloseHandle(err.read);
        return result;
    }
    out.start();
    err.start();

    DWORD waited = 0;
    HWND last_box = nullptr;
    for (;;) {
        if (WaitForSingleObject(process.hProcess, 20) == WAIT_OBJECT_0)
            break;
        waited += 20;
        box_search search{process.dwProcessId, nullptr};
        EnumWindows(find_box, reinterpret_cast<LPARAM>(&search));
        if (search.found && search.found != last_box) {
            seen_box box{window_text(search.found), window_text(GetDlgItem(search.found, 0xFFFF))};
            result.boxes.push_back(box);
            last_box = search.found;
            PostMessageA(search.found, WM_COMMAND, options.answer, 0);
        }
        if (waited >= options.timeout_ms) {
            result.timed_out = true;
            TerminateProcess(process.hProcess, 99);
            WaitForSingleObject(process.hProcess, 5000);
            break;
        }
    }
    GetExitCodeProcess(process.hProcess, &result.exit_code);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    out.finish();
    err.finish();
    result.out = out.text;
    result.err = err.text;
    return result;
}

std::string windows_path(const std::string& unix_path)
{
    std::string path = "Z:" + unix_path;
    for (char& c : path)
        if (c == '/')
            c = '\\';
    return path;
}

std::string trash_info_folder()
{
    char home[MAX_PATH];
    DWORD n = GetEnvironmentVariableA("QVDRIV_HOME", home, sizeof home);
    if (n == 0 || n >= sizeof home)
        return "";
    return windows_path(home) + "\\.local\\share\\Trash\\info";
}

std::string built_program()
{
    return windows_path(QVDRIV_BUILT_PROGRAM);
}

std::string built_double(bool exports)
{
    return windows_path(exports ? QVDRIV_DOUBLE_FULL : QVDRIV_DOUBLE_BARE);
}

std::string make_temp_folder(const char* prefix)
{
    char base[MAX_PATH];
    GetTempPathA(sizeof base, base);
    for (unsigned n = GetTickCount();; ++n) {
        std::string folder = std::string(base) + prefix + std::to_string(GetCurrentProcessId()) + "-" +
                             std::to_string(n);
        if (CreateDirectoryA(folder.c_str(), nullptr))
            return folder;
    }
}

void remove_tree(const std::string& folder)
{
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            std::string name = found.cFileName;
            if (name == "." || name == "..")
                continue;
            std::string path = folder + "\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                remove_tree(path);
            else {
                SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileA(path.c_str());
            }
        } while (FindNextFileA(find, &found));
        FindClose(find);
    }
    RemoveDirectoryA(folder.c_str());
}

std::string read_file(const std::string& path)
{
    std::string text;
    if (FILE* f = fopen(path.c_str(), "rb")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, f)) > 0)
            text.append(buffer, n);
        fclose(f);
    }
    return text;
}

bool file_exists(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}
