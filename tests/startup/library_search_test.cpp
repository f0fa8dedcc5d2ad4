// Where the program finds the product library it loads by bare name: beside
// itself, never in the current folder or a folder on the PATH, on the launch
// and the uninstall alike. Every quarvo.dll here is the stand-in, which
// without QUARVO_LOG writes quarvo.log beside itself, so the log tells which
// copy was loaded.
#include <gtest/gtest.h>

#include <string>

#include "support/record_key.h"
#include "support/spawn.h"

namespace {

enum class job { launch, uninstall };
enum class build { program, without_call }; // the real program, or the probe
enum class found { beside, current, on_path, none };

struct search_case {
    const char* name;
    build program;
    job run;
    bool real_beside;
    bool planted; // in the current folder and on the PATH
    found loaded;
};

const search_case search_cases[] = {
    {"launch_beside", build::program, job::launch, true, true, found::beside},
    {"launch_planted_only", build::program, job::launch, false, true, found::none},
    {"uninstall_beside", build::program, job::uninstall, true, true, found::beside},
    {"uninstall_planted_only", build::program, job::uninstall, false, true, found::none},
    // Where Windows lacks the call the program still starts, and the search
    // is the one it always was.
    {"without_call_beside", build::without_call, job::launch, true, true, found::beside},
    {"without_call_current_folder", build::without_call, job::launch, false, true, found::current},
    {"without_call_nothing", build::without_call, job::launch, false, false, found::none},
};

class library_search : public ::testing::TestWithParam<search_case> {
protected:
    void SetUp() override
    {
        // The stand-in logs beside itself only when this is not set.
        SetEnvironmentVariableA("QUARVO_LOG", nullptr);
        root_ = make_temp_folder("qvsearch");
        for (const char* sub : {"\\program", "\\current", "\\onpath"})
            ASSERT_TRUE(CreateDirectoryA((root_ + sub).c_str(), nullptr));
        char path[32767];
        DWORD n = GetEnvironmentVariableA("PATH", path, sizeof path);
        ASSERT_TRUE(n > 0 && n < sizeof path);
        saved_path_ = path;
        // An uninstall answered Yes reads the record, and has the library
        // unregister the product only for an install folder that it uses:
        // here one that holds no program file, so that nothing is scheduled
        // and no file is touched. No list and no shortcut.
        remove_record();
        HKEY key;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, record_key, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        const value folder = sz("InstallDir", root_);
        LONG set = RegSetValueExA(key, folder.name, 0, folder.type, reinterpret_cast<const BYTE*>(folder.data.data()),
                                  static_cast<DWORD>(folder.data.size()));
        RegCloseKey(key);
        ASSERT_EQ(set, ERROR_SUCCESS);
    }
    void TearDown() override
    {
        remove_record();
        SetEnvironmentVariableA("PATH", saved_path_.c_str());
        remove_tree(root_);
    }

    std::string folder(found where) const
    {
        switch (where) {
        case found::beside: return root_ + "\\program";
        case found::current: return root_ + "\\current";
        case found::on_path: return root_ + "\\onpath";
        case found::none: break;
        }
        return "";
    }

    std::string root_, saved_path_;
};

TEST_P(library_search, loads_only_the_library_beside_the_program)
{
    const search_case& c = GetParam();
    std::string program = folder(found::beside) + "\\qvdriv.exe";
    std::string built = c.program == build::program ? built_program() : windows_path(QVDRIV_SEARCH_PROBE);
    ASSERT_TRUE(CopyFileA(built.c_str(), program.c_str(), FALSE));
    if (c.real_beside)
        ASSERT_TRUE(CopyFileA(built_double(true).c_str(), (folder(found::beside) + "\\quarvo.dll").c_str(), FALSE));
    if (c.planted)
        for (found where : {found::current, found::on_path})
            ASSERT_TRUE(CopyFileA(built_double(true).c_str(), (folder(where) + "\\quarvo.dll").c_str(), FALSE));
    ASSERT_TRUE(SetEnvironmentVariableA("PATH", (folder(found::on_path) + ";" + saved_path_).c_str()));

    spawn_options options;
    options.folder = folder(found::current);
    options.answer = IDYES;
    spawn_result r = spawn(program, c.run == job::uninstall ? "qvdriv.exe /Uninstall" : "qvdriv.exe", options);

    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0u);
    const std::string entry = c.run == job::launch ? "Quarvo_RunDLL" : "DllUnregisterServer";
    for (found where : {found::beside, found::current, found::on_path}) {
        std::string log = read_file(folder(where) + "\\quarvo.log");
        if (where == c.loaded)
            EXPECT_TRUE(log.rfind("attach\n" + entry, 0) == 0 && log.find("detach freed\n") != std::string::npos)
                << "the copy in " << folder(where) << " logged: " << log;
        else
            EXPECT_EQ(log, "") << "the copy in " << folder(where) << " was loaded";
    }

    // Nothing is shown but the uninstall's confirmation: no closing message
    // with no program file in the install folder, and nothing for a missing
    // library.
    if (c.run == job::uninstall) {
        ASSERT_EQ(r.boxes.size(), 1u);
        EXPECT_EQ(r.boxes[0].text, "Are you sure you want to uninstall Tarnwick ?");
    } else {
        EXPECT_TRUE(r.boxes.empty());
    }
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, c.program == build::without_call ? "asked kernel32\r\n" : "");
}

INSTANTIATE_TEST_SUITE_P(planted, library_search, ::testing::ValuesIn(search_cases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
