// The built program started as Windows starts it for an administrator from
// its list on Vista and later: with the limited token, which Wine links to
// its full one (TokenLinkedToken). The program asks Wine's own "runas",
// which starts it again with a token that is still limited. Every process
// started from the first is in a job of the test's own, whose messages name
// each one, however short it lives; their boxes are answered here. Nothing
// is a seam: the token, the shell, the mark, the registry and the files are
// real.
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include <windows.h>
#include <winternl.h>

#include "cmdline/cmdline.h"
#include "support/app_defaults.h"
#include "support/prefix_state.h"
#include "support/record_key.h"
#include "support/spawn.h"

namespace {

constexpr char confirm_text[] = "Are you sure you want to uninstall Tarnwick ?";
// Long enough for Wine's desktop to come up for the first box, and for an
// elevation without end to show itself.
constexpr DWORD run_limit_ms = 60000;
// More processes than a run that asks once leads to, with room for Wine's
// own.
constexpr size_t runs_enough = 6;

// One process that the job saw start.
struct started {
    DWORD id;
    std::wstring image;
    TOKEN_ELEVATION_TYPE token;
    std::wstring command_line; // read when it shows a box, else empty
    HANDLE handle;
};

struct limited_run {
    bool timed_out = false;
    DWORD exit_code = 0;
    std::vector<started> processes; // in the order they started, the first first
    std::vector<DWORD> ended;       // their ids, in the order they ended
    std::vector<std::pair<size_t, std::string>> boxes; // the showing process's place, the text
};

TOKEN_ELEVATION_TYPE token_of(HANDLE process)
{
    HANDLE token;
    TOKEN_ELEVATION_TYPE type = TokenElevationTypeDefault;
    DWORD size;
    if (OpenProcessToken(process, TOKEN_QUERY, &token)) {
        GetTokenInformation(token, TokenElevationType, &type, sizeof type, &size);
        CloseHandle(token);
    }
    return type;
}

std::wstring image_of(HANDLE process)
{
    wchar_t image[MAX_PATH] = L"";
    DWORD size = MAX_PATH;
    QueryFullProcessImageNameW(process, 0, image, &size);
    return image;
}

// Windows' wide command line of a running process, from its process
// parameters: what Wine's elevation gave it.
std::wstring command_line_of(HANDLE process)
{
    using query_function = LONG(WINAPI*)(HANDLE, PROCESSINFOCLASS, PVOID, ULONG, PULONG);
    auto query = reinterpret_cast<query_function>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll"), "NtQueryInformationProcess")));
    PROCESS_BASIC_INFORMATION basic;
    PEB peb;
    RTL_USER_PROCESS_PARAMETERS parameters;
    if (!query || query(process, ProcessBasicInformation, &basic, sizeof basic, nullptr) != 0 ||
        !ReadProcessMemory(process, basic.PebBaseAddress, &peb, sizeof peb, nullptr) ||
        !ReadProcessMemory(process, peb.ProcessParameters, &parameters, sizeof parameters, nullptr))
        return L"";
    std::wstring line(parameters.CommandLine.Length / sizeof(wchar_t), L'\0');
    ReadProcessMemory(process, parameters.CommandLine.Buffer, line.data(), parameters.CommandLine.Length, nullptr);
    return line;
}

struct box_search {
    const std::vector<started>* processes;
    std::vector<std::pair<size_t, HWND>> found;
};

BOOL CALLBACK find_boxes(HWND window, LPARAM data)
{
    auto* search = reinterpret_cast<box_search*>(data);
    DWORD owner;
    GetWindowThreadProcessId(window, &owner);
    char kind[16];
    if (!IsWindowVisible(window) || !GetClassNameA(window, kind, sizeof kind) || strcmp(kind, "#32770"))
        return TRUE;
    for (size_t i = 0; i < search->processes->size(); ++i)
        if ((*search->processes)[i].id == owner)
            search->found.emplace_back(i, window);
    return TRUE;
}

// Starts line (program's path and arguments) with the limited token and
// answers the boxes of every process it leads to, the n-th with the n-th
// answer (the last for the rest), until the first process ends or the
// limit passes; then ends whatever of the job is left.
limited_run run_limited(const std::wstring& program, std::wstring line, const std::vector<int>& answers)
{
    limited_run run;
    HANDLE full;
    TOKEN_LINKED_TOKEN linked{};
    DWORD size;
    EXPECT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &full));
    EXPECT_TRUE(GetTokenInformation(full, TokenLinkedToken, &linked, sizeof linked, &size));
    CloseHandle(full);
    EXPECT_EQ(token_of(GetCurrentProcess()), TokenElevationTypeFull) << "Wine's own token, full";

    HANDLE job = CreateJobObjectA(nullptr, nullptr);
    HANDLE port = CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1);
    JOBOBJECT_ASSOCIATE_COMPLETION_PORT messages{job, port};
    EXPECT_TRUE(SetInformationJobObject(job, JobObjectAssociateCompletionPortInformation, &messages,
                                        sizeof messages));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION first{};
    if (!CreateProcessAsUserW(linked.LinkedToken, program.c_str(), line.data(), nullptr, nullptr, FALSE,
                              CREATE_SUSPENDED, nullptr, nullptr, &startup, &first)) {
        ADD_FAILURE() << "CreateProcessAsUserW failed: " << GetLastError();
        return run;
    }
    CloseHandle(linked.LinkedToken);
    EXPECT_TRUE(AssignProcessToJobObject(job, first.hProcess));
    ResumeThread(first.hThread);

    std::vector<HWND> answered;
    const DWORD begun = GetTickCount();
    for (bool first_ended = false; !first_ended;) {
        DWORD message;
        ULONG_PTR key;
        OVERLAPPED* data;
        // A run that asks again and again is stopped early: its processes
        // would keep the loop busy, and Wine's server down with them.
        while (run.processes.size() <= runs_enough && GetQueuedCompletionStatus(port, &message, &key, &data, 10)) {
            auto id = static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(data));
            if (message == JOB_OBJECT_MSG_NEW_PROCESS) {
                HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, id);
                run.processes.push_back({id, image_of(process), token_of(process), L"", process});
            } else if (message == JOB_OBJECT_MSG_EXIT_PROCESS || message == JOB_OBJECT_MSG_ABNORMAL_EXIT_PROCESS) {
                run.ended.push_back(id);
                first_ended = first_ended || id == first.dwProcessId;
            }
        }
        box_search search{&run.processes, {}};
        EnumWindows(find_boxes, reinterpret_cast<LPARAM>(&search));
        for (auto [at, box] : search.found) {
            if (std::find(answered.begin(), answered.end(), box) != answered.end())
                continue;
            Sleep(100); // its text and buttons first
            char text[1024] = "";
            GetWindowTextA(GetDlgItem(box, 0xFFFF), text, sizeof text);
            run.boxes.emplace_back(at, text);
            run.processes[at].command_line = command_line_of(run.processes[at].handle);
            int answer = answered.size() < answers.size() ? answers[answered.size()] : answers.back();
            answered.push_back(box);
            PostMessageA(box, WM_COMMAND, answer, 0);
        }
        if (!first_ended && (GetTickCount() - begun > run_limit_ms || run.processes.size() > runs_enough)) {
            run.timed_out = true;
            break;
        }
    }
    TerminateJobObject(job, 99);
    WaitForSingleObject(first.hProcess, 10000);
    GetExitCodeProcess(first.hProcess, &run.exit_code);
    // A process just started may not have its image yet.
    for (started& process : run.processes) {
        if (process.image.empty())
            process.image = image_of(process.handle);
        CloseHandle(process.handle);
    }
    CloseHandle(first.hProcess);
    CloseHandle(first.hThread);
    CloseHandle(port);
    CloseHandle(job);
    return run;
}

// The runs of the program (any qvdriv.exe, planted ones too): Wine's own
// helpers that the job may hold (its desktop) are not counted.
std::vector<started> program_runs(const limited_run& run)
{
    std::vector<started> runs;
    for (const started& process : run.processes) {
        const std::wstring& image = process.image;
        if (image.size() >= 11 && !_wcsicmp(image.c_str() + image.size() - 11, L"\\qvdriv.exe"))
            runs.push_back(process);
    }
    return runs;
}

// What every run of the table must show: the first run, limited as
// Windows starts it, asked once; the one elevated run, still limited under
// Wine, asked no more and showed the confirmation; the first ended with
// status 0 after it, and no other program of that name ran.
void expect_one_elevated_run(const limited_run& run, const std::wstring& program)
{
    EXPECT_FALSE(run.timed_out) << "the first run did not end, or led to runs without end";
    EXPECT_EQ(run.exit_code, 0u);
    std::vector<started> runs = program_runs(run);
    std::string seen;
    for (const started& process : run.processes)
        seen += testing::PrintToString(process.image) + " token " + std::to_string(process.token) + "\n";
    ASSERT_EQ(runs.size(), 2u) << "runs of qvdriv.exe among the processes started:\n" << seen;
    for (const started& process : runs) {
        EXPECT_EQ(process.image, program);
        EXPECT_EQ(process.token, TokenElevationTypeLimited);
    }
    ASSERT_FALSE(run.boxes.empty());
    EXPECT_EQ(run.boxes[0].second, confirm_text);
    for (const auto& [at, text] : run.boxes)
        EXPECT_EQ(run.processes[at].id, runs[1].id) << text;
    auto ended_at = [&](DWORD id) { return std::find(run.ended.begin(), run.ended.end(), id) - run.ended.begin(); };
    EXPECT_LT(ended_at(runs[1].id), ended_at(runs[0].id)) << "the first run ended before the elevated one";
}

std::wstring widened(const std::string& text)
{
    std::wstring wide(MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, wide.data(), static_cast<int>(wide.size()));
    wide.pop_back();
    return wide;
}

void remove_tree_w(const std::wstring& folder)
{
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = found.cFileName;
            if (name != L"." && name != L"..")
                (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? remove_tree_w(folder + L"\\" + name)
                                                                    : (void)DeleteFileW((folder + L"\\" + name).c_str());
        } while (FindNextFileW(find, &found));
        FindClose(find);
    }
    RemoveDirectoryW(folder.c_str());
}

class limited_token : public ::testing::Test {
protected:
    // Wine waits two seconds for every hidden box without a window manager,
    // unless the program's windows are not managed.
    static void SetUpTestSuite() { set_app_unmanaged("qvdriv.exe"); }
    static void TearDownTestSuite() { remove_app_defaults("qvdriv.exe"); }
};

// The sample product in a folder of the test's own: the program, the
// stand-in library (which logs its calls), its neighbour, two listed items
// and the shortcut, recorded as the installer records them.
TEST_F(limited_token, asks_once_and_the_elevated_run_removes_the_product_whole)
{
    ASSERT_TRUE(put_pending_list(std::nullopt));
    std::string folder = make_temp_folder("qvlimited");
    std::string log = folder + "-calls.log";
    ASSERT_TRUE(CopyFileA(built_program().c_str(), (folder + "\\qvdriv.exe").c_str(), FALSE));
    ASSERT_TRUE(CopyFileA(built_double(true).c_str(), (folder + "\\quarvo.dll").c_str(), FALSE));
    ASSERT_TRUE(CreateDirectoryA((folder + "\\data").c_str(), nullptr));
    for (const char* name : {"holmex.dll", "readme.txt", "data\\tables.dat", "Tarnwick.lnk"})
        ASSERT_TRUE(put_file(folder + "\\" + name, std::string("x")));
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, record_key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    for (const value& v : {sz("InstallDir", folder), sz("InstallFiles", "readme.txt;data"),
                           sz("InstallShortcut", folder + "\\Tarnwick.lnk")})
        RegSetValueExA(key, v.name, 0, v.type, reinterpret_cast<const BYTE*>(v.data.data()),
                       static_cast<DWORD>(v.data.size()));
    RegCloseKey(key);
    SetEnvironmentVariableA("QUARVO_LOG", log.c_str());

    const std::wstring program = widened(folder + "\\qvdriv.exe");
    limited_run run = run_limited(program, L"\"" + program + L"\" /Uninstall", {IDYES, IDOK});
    SetEnvironmentVariableA("QUARVO_LOG", nullptr);

    expect_one_elevated_run(run, program);
    ASSERT_EQ(run.boxes.size(), 2u);
    EXPECT_EQ(run.boxes[1].second, folder + "\\qvdriv.exe will be deleted when you reboot Windows.");
    // Unregistered, recycled and scheduled: the product whole.
    EXPECT_NE(read_file(log).find("DllUnregisterServer"), std::string::npos) << read_file(log);
    for (const char* name : {"readme.txt", "data", "Tarnwick.lnk"})
        EXPECT_FALSE(file_exists(folder + "\\" + name)) << name;
    std::string list;
    for (const char* name : {"holmex.dll", "quarvo.dll", "qvdriv.exe"})
        list += "\\??\\" + folder + "\\" + name + std::string(2, '\0');
    EXPECT_EQ(pending_list(), list + '\0');

    put_pending_list(std::nullopt);
    remove_record();
    remove_tree(folder);
    DeleteFileA(log.c_str());
}

// An install folder whose name the code page has no letter for, whose
// best fit (C:\Tarnwick) holds a program of the same name that any user
// could have laid there, and arguments with such letters: the request
// names this program by its own path, the planted one never runs, and the
// elevated run reads the arguments as they were given.
TEST_F(limited_token, request_names_this_program_and_its_arguments_as_windows_gave_them)
{
    const std::wstring planted_folder = L"C:\\Tarnwick";
    const std::wstring arguments = L"/Uninstall \u0101 \"\uff3c b\" \u3042\u0142";
    for (const wchar_t* folder : {L"C:\\T\u0101rnwick", L"C:\\\uff34arnwick"}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(folder)));
        const std::wstring program = std::wstring(folder) + L"\\qvdriv.exe";
        ASSERT_TRUE(CreateDirectoryW(folder, nullptr));
        ASSERT_TRUE(CreateDirectoryW(planted_folder.c_str(), nullptr));
        ASSERT_TRUE(CopyFileW(widened(built_program()).c_str(), program.c_str(), FALSE));
        ASSERT_TRUE(CopyFileW(widened(built_program()).c_str(), (planted_folder + L"\\qvdriv.exe").c_str(), FALSE));

        limited_run run = run_limited(program, L"\"" + program + L"\" " + arguments, {IDNO});

        expect_one_elevated_run(run, program);
        for (const started& process : run.processes)
            EXPECT_NE(process.image, planted_folder + L"\\qvdriv.exe") << "the planted program ran";
        std::vector<started> runs = program_runs(run);
        if (runs.size() == 2)
            EXPECT_EQ(std::wstring(command_line_arguments(runs[1].command_line.c_str())), arguments)
                << testing::PrintToString(runs[1].command_line);
        remove_tree_w(folder);
        remove_tree_w(planted_folder);
    }
}

} // namespace
