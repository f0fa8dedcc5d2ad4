// Reading the install record from a real key under HKEY_CURRENT_USER, written
// and removed by each case.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include <windows.h>

#include "support/record_key.h"
#include "uninstall/record.h"

namespace {

struct record_case {
    const char* name;
    bool key;
    std::vector<value> values;
    std::string dir, files, shortcut;
    int read;
};

const std::string dir = "C:\\Program Files\\Tarnwick";
const std::string files = "a.dll;sub\\b.txt";
const std::string shortcut = "C:\\Users\\Public\\Desktop\\Tarnwick.lnk";
const std::string chars_259(259, 'n');
const std::string chars_260(260, 'n');

const record_case record_cases[] = {
    {"key_missing", false, {}, "", "", "", 0},
    {"dir_missing",
     true,
     {sz("InstallFiles", files), sz("InstallShortcut", shortcut)},
     "", "", "", 0},
    // InstallShortcut is present but must not be queried.
    {"files_missing",
     true,
     {sz("InstallDir", dir), sz("InstallShortcut", shortcut)},
     dir, "", "", 0},
    {"shortcut_missing", true, {sz("InstallDir", dir), sz("InstallFiles", files)}, dir, files, "", 0},
    {"all_read",
     true,
     {sz("InstallDir", dir), sz("InstallFiles", files), sz("InstallShortcut", shortcut)},
     dir, files, shortcut, 1},
    // Each query starts from the whole buffer, not from the last one's size.
    {"longest_values_after_short_dir",
     true,
     {sz("InstallDir", "C:\\d"), sz("InstallFiles", chars_259), sz("InstallShortcut", chars_259)},
     "C:\\d", chars_259, chars_259, 1},
    {"dir_259_chars",
     true,
     {sz("InstallDir", chars_259), sz("InstallFiles", files), sz("InstallShortcut", shortcut)},
     chars_259, files, shortcut, 1},
    {"dir_260_chars",
     true,
     {sz("InstallDir", chars_260), sz("InstallFiles", files), sz("InstallShortcut", shortcut)},
     "", "", "", 0},
    {"files_260_chars",
     true,
     {sz("InstallDir", dir), sz("InstallFiles", chars_260), sz("InstallShortcut", shortcut)},
     dir, "", "", 0},
    {"shortcut_260_chars",
     true,
     {sz("InstallDir", dir), sz("InstallFiles", files), sz("InstallShortcut", chars_260)},
     dir, files, "", 0},
    {"files_far_too_long",
     true,
     {sz("InstallDir", dir), sz("InstallFiles", std::string(5000, 'n')), sz("InstallShortcut", shortcut)},
     dir, "", "", 0},
    // Data stored without its NUL: terminated when there is room for it,
    // a failure when it fills the whole buffer.
    {"unterminated_259_chars",
     true,
     {sz("InstallDir", dir), sz("InstallFiles", files), {"InstallShortcut", REG_SZ, chars_259}},
     dir, files, chars_259, 1},
    {"unterminated_260_chars",
     true,
     {sz("InstallDir", dir), {"InstallFiles", REG_SZ, chars_260}, sz("InstallShortcut", shortcut)},
     dir, "", "", 0},
    {"unterminated_260_bytes_binary",
     true,
     {sz("InstallDir", dir), {"InstallFiles", REG_BINARY, chars_260}, sz("InstallShortcut", shortcut)},
     dir, "", "", 0},
    {"terminated_260_bytes_binary",
     true,
     {sz("InstallDir", dir), {"InstallFiles", REG_BINARY, chars_259 + '\0'}, sz("InstallShortcut", shortcut)},
     dir, chars_259, shortcut, 1},
    // The type is not looked at.
    {"expand_sz_unexpanded",
     true,
     {{"InstallDir", REG_EXPAND_SZ, "%ProgramFiles%\\Tarnwick" + std::string(1, '\0')},
      sz("InstallFiles", files), sz("InstallShortcut", shortcut)},
     "%ProgramFiles%\\Tarnwick", files, shortcut, 1},
    {"binary_as_text",
     true,
     {sz("InstallDir", dir), {"InstallFiles", REG_BINARY, "a;b"}, sz("InstallShortcut", shortcut)},
     dir, "a;b", shortcut, 1},
    {"empty_files",
     true,
     {sz("InstallDir", dir), sz("InstallFiles", ""), sz("InstallShortcut", shortcut)},
     dir, "", shortcut, 1},
    {"files_without_data",
     true,
     {sz("InstallDir", dir), {"InstallFiles", REG_SZ, ""}, sz("InstallShortcut", shortcut)},
     dir, "", shortcut, 1},
};

// The handle value that the next opened key gets: Wine hands out the lowest
// free one, so a key left open shows as a different value.
HKEY next_key_handle()
{
    HKEY key = nullptr;
    RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_READ, &key);
    RegCloseKey(key);
    return key;
}

// A buffer must hold a text ending within its 260 bytes.
std::string text_of(const path_buffer& buffer)
{
    const void* end = memchr(buffer, '\0', sizeof buffer);
    EXPECT_NE(end, nullptr) << "buffer without NUL";
    return end ? std::string(buffer) : std::string(buffer, sizeof buffer);
}

class install_record : public ::testing::TestWithParam<record_case> {
protected:
    void SetUp() override
    {
        remove_record();
        // As at the start of a run.
        memset(install_dir, 0, sizeof install_dir);
        memset(install_files, 0, sizeof install_files);
        memset(install_shortcut, 0, sizeof install_shortcut);
        install_record_read = 0;
    }
    void TearDown() override { remove_record(); }
};

TEST_P(install_record, reads)
{
    const record_case& c = GetParam();
    if (c.key) {
        HKEY key;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, record_key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                  &key, nullptr),
                  ERROR_SUCCESS);
        for (const value& v : c.values)
            ASSERT_EQ(RegSetValueExA(key, v.name, 0, v.type, reinterpret_cast<const BYTE*>(v.data.data()),
                                     static_cast<DWORD>(v.data.size())),
                      ERROR_SUCCESS)
                << v.name;
        RegCloseKey(key);
    }

    HKEY handle_before = next_key_handle();
    EXPECT_EQ(read_install_record(), 0);
    EXPECT_EQ(next_key_handle(), handle_before) << "key left open";

    EXPECT_EQ(text_of(install_dir), c.dir);
    EXPECT_EQ(text_of(install_files), c.files);
    EXPECT_EQ(text_of(install_shortcut), c.shortcut);
    EXPECT_EQ(install_record_read, c.read);
}

INSTANTIATE_TEST_SUITE_P(install_record, install_record, ::testing::ValuesIn(record_cases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
