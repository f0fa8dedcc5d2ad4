/*
 * Runs a program as a child process, answers its dialogs and collects its output, with file and
 * trash helpers for the tests around that. spawn works by polling: each round waits briefly for
 * the child, drains both pipes and looks for a new box, until the child ends or the timeout
 * passes. The trash helpers start from trash_info_folder, which is empty without QVDRIV_HOME, and
 * both in_trash and empty_trash judge by what trash_originals lists.
 */
#include "support/spawn.h"

#include <stdio.h>
#include <stdlib.h>

#include <gtest/gtest.h>

namespace {

// The child's end of a pipe for its output, and what came through it. The
// pipe is read while the child runs and once more after it has ended, as far
// as it holds anything then: all the child wrote is in it by that time. No
// reader waits for the pipe's end, which a process the child left behind
// (Wine's desktop, for one) may hold off for as long as it lives.
struct output_pipe {
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    std::string text;

    output_pipe()
    {
        // Both ends are made inheritable and the read end is then taken back, so that the child
        // inherits only the write end.
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        if (CreatePipe(&read, &write, &inherit, 1 << 16))
            SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
        else
            read = write = nullptr;
    }
    ~output_pipe()
    {
        close_write();
        if (read)
            CloseHandle(read);
    }
    output_pipe(const output_pipe&) = delete;
    output_pipe& operator=(const output_pipe&) = delete;

    void close_write()
    {
        if (write)
            CloseHandle(write);
        write = nullptr;
    }
    // Takes what the pipe holds now, without waiting for more.
    void take()
    {
        char buffer[4096];
        DWORD available = 0, n = 0;
        // ReadFile would block on an empty pipe, so a peek comes before each read, which asks for
        // no more than is there: 10000 bytes waiting come as 4096, 4096 and 1808.
        while (read && PeekNamedPipe(read, nullptr, 0, nullptr, &available, nullptr) && available &&
               ReadFile(read, buffer, available < sizeof buffer ? available : sizeof buffer, &n, nullptr) && n)
            text.append(buffer, n);
    }
};

struct box_search {
    DWORD process;
    HWND found;
};

// Looks for a visible dialog of the child itself; one shown by a process that the child started
// has another process id and is passed over. Returning FALSE ends the enumeration at the first
// match, and without a match found stays null.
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
    output_pipe out, err;
    if (!out.read || !err.read) {
        result.exit_code = static_cast<DWORD>(-1);
        result.err = "CreatePipe failed: " + std::to_string(GetLastError());
        return result;
    }

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = out.write;
    startup.hStdError = err.write;

    // CreateProcessA takes the command line as a writable buffer, hence the copy with its NUL. The
    // text is passed as given, so the caller puts the program's name at its start.
    std::vector<char> line(raw_command_line.begin(), raw_command_line.end());
    line.push_back('\0');
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                        options.folder.empty() ? nullptr : options.folder.c_str(), &startup,
                        &process)) {
        result.exit_code = static_cast<DWORD>(-1);
        result.err = "CreateProcessA failed: " + std::to_string(GetLastError());
        return result;
    }
    out.close_write();
    err.close_write();

    const DWORD started = GetTickCount();
    HWND last_box = nullptr;
    for (;;) {
        // The wait comes before the reads: once it reports the end, the child can write no more,
        // and these reads get the rest. Draining in each round also keeps a child that writes more
        // than the pipe holds from blocking for good.
        bool ended = WaitForSingleObject(process.hProcess, 20) == WAIT_OBJECT_0;
        out.take();
        err.take();
        if (ended)
            break;
        box_search search{process.dwProcessId, nullptr};
        EnumWindows(find_box, reinterpret_cast<LPARAM>(&search));
        // A box may stay up for some rounds after its answer is posted; comparing handles keeps it
        // from being recorded and answered again.
        if (search.found && search.found != last_box) {
            seen_box box{window_text(search.found), window_text(GetDlgItem(search.found, 0xFFFF))};
            result.boxes.push_back(box);
            last_box = search.found;
            PostMessageA(search.found, WM_COMMAND, options.answer, 0);
        }
        // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
        // it gives 32.
        if (GetTickCount() - started >= options.timeout_ms) {
            result.timed_out = true;
            TerminateProcess(process.hProcess, 99);
            // TerminateProcess returns before the process is gone; without this wait the exit code
            // read below could still be STILL_ACTIVE.
            WaitForSingleObject(process.hProcess, INFINITE);
            out.take();
            err.take();
            break;
        }
    }
    GetExitCodeProcess(process.hProcess, &result.exit_code);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    result.out = out.text;
    result.err = err.text;
    return result;
}

std::string windows_path(const std::string& unix_path)
{
    // Wine's drive Z: is by default the unix root, so /tmp/a becomes Z:\tmp\a.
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
    // 0 means that the variable is unset or empty. For a value that does not fit, the call returns
    // the size it needs, which is never below the buffer's.
    if (n == 0 || n >= sizeof home)
        return "";
    return windows_path(home) + "\\.local\\share\\Trash\\info";
}

std::vector<std::string> trash_originals()
{
    std::vector<std::string> originals;
    if (trash_info_folder().empty())
        return originals;
    // The long form: an entry for a long path has a long name of its own.
    const std::string info = "\\\\?\\" + trash_info_folder();
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA((info + "\\*.trashinfo").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE)
        return originals;
    do {
        std::string text = read_file(info + "\\" + found.cFileName);
        // The newline in the pattern ties the key to the start of a line; the 6 added below steps
        // over it and "Path=".
        size_t at = text.find("\nPath=");
        if (at == std::string::npos)
            continue;
        at += 6;
        std::string recorded = text.substr(at, text.find_first_of("\r\n", at) - at);
        // The trash writes the path as a URL does: %XX for a byte.
        std::string original;
        for (size_t i = 0; i < recorded.size(); ++i) {
            // %20 becomes a space, while a % with fewer than two characters after it is kept, so
            // a%2 stays a%2.
            if (recorded[i] == '%' && i + 2 < recorded.size()) {
                original += static_cast<char>(strtol(recorded.substr(i + 1, 2).c_str(), nullptr, 16));
                i += 2;
            } else {
                original += recorded[i];
            }
        }
        originals.push_back(original);
    } while (FindNextFileA(find, &found));
    FindClose(find);
    return originals;
}

// Compares only the last folder and the file name, as the drive part differs from the unix path
// recorded: C:\dir\a.txt is sought as /dir/a.txt at the end of an entry. Any entry with that
// ending counts, and case matters. A path with no folder before the name, such as C:\a.txt, gives
// false.
bool in_trash(const std::string& windows_path)
{
    std::string path = windows_path;
    for (char& c : path)
        if (c == '\\')
            c = '/';
    size_t name = path.rfind('/');
    size_t folder = name == std::string::npos || name == 0 ? std::string::npos : path.rfind('/', name - 1);
    if (folder == std::string::npos)
        return false;
    const std::string tail = path.substr(folder);
    for (const std::string& original : trash_originals())
        if (original.size() >= tail.size() && original.compare(original.size() - tail.size(), tail.size(), tail) == 0)
            return true;
    return false;
}

namespace {

// The contents of a folder, through the W calls: the A ones stop at MAX_PATH
// even in the long form, and the trash's entries for long paths have long
// names of their own.
void remove_contents(const std::wstring& folder)
{
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE)
        return;
    do {
        std::wstring name = found.cFileName;
        // Following these two would recurse without end or climb out of the folder.
        if (name == L"." || name == L"..")
            continue;
        std::wstring path = folder + L"\\" + name;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            // RemoveDirectoryW takes only an empty folder, so the contents go first.
            remove_contents(path);
            RemoveDirectoryW(path.c_str());
        } else {
            // DeleteFileW refuses a read-only file, so the attribute is cleared first.
            SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileW(path.c_str());
        }
    } while (FindNextFileW(find, &found));
    FindClose(find);
}

} // namespace

// Clears the two folders but leaves them in place. The result comes from listing the trash again,
// so a trash that does not exist yet counts as empty; without QVDRIV_HOME the answer is false.
bool empty_trash()
{
    std::string info = trash_info_folder();
    if (info.empty())
        return false;
    // Cuts the five characters of "\info" to get the trash folder itself.
    std::string trash = "\\\\?\\" + info.substr(0, info.size() - 5);
    for (const char* part : {"\\files", "\\info"}) {
        std::string folder = trash + part;
        // Given -1, the call counts the NUL too; it is dropped below, since remove_contents
        // appends to the name.
        std::wstring wide(MultiByteToWideChar(CP_ACP, 0, folder.c_str(), -1, nullptr, 0), L'\0');
        MultiByteToWideChar(CP_ACP, 0, folder.c_str(), -1, wide.data(), static_cast<int>(wide.size()));
        wide.pop_back();
        remove_contents(wide);
    }
    return trash_originals().empty();
}

std::string built_program()
{
    return windows_path(QVDRIV_BUILT_PROGRAM);
}

std::string built_double(bool exports)
{
    return windows_path(exports ? QVDRIV_DOUBLE_FULL : QVDRIV_DOUBLE_BARE);
}

// CreateDirectoryA tests and takes a name in one step, so a folder returned here is new and
// belongs to this call. Names count up from the tick count. When none can be made, the running
// test is marked failed and the name is empty, which remove_tree ignores.
std::string make_temp_folder(const char* prefix)
{
    char base[MAX_PATH];
    GetTempPathA(sizeof base, base);
    // Only a name that is taken is worth another try.
    for (unsigned n = GetTickCount(), tries = 0; tries < 1000; ++n, ++tries) {
        std::string folder = std::string(base) + prefix + std::to_string(GetCurrentProcessId()) + "-" +
                             std::to_string(n);
        if (CreateDirectoryA(folder.c_str(), nullptr))
            return folder;
        DWORD error = GetLastError();
        if (error != ERROR_ALREADY_EXISTS) {
            ADD_FAILURE() << "cannot make the folder " << folder << ": error " << error;
            return "";
        }
    }
    ADD_FAILURE() << "no free folder name for " << base << prefix;
    return "";
}

// Each subfolder is removed by a call of its own before its parent. Failures are not reported: a
// file that cannot be deleted leaves the folders above it in place.
void remove_tree(const std::string& folder)
{
    // An empty name would make the pattern below the root of the drive.
    if (folder.empty())
        return;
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

// A file that cannot be opened gives empty text, just as an empty one does; file_exists tells a
// missing file apart. Binary mode keeps line ends as they were written, so \r\n stays two
// characters.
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

// True for a folder as well, since it has attributes too.
bool file_exists(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}
