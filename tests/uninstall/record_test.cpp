// Reading the install record from a real key under HKEY_CURRENT_USER, written
// and removed by each case, on both roads of the registry: Windows NT's,
// which reads the texts as stored (UTF-16), and Windows 95's, whose registry
// holds ANSI texts.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <tuple>
#include <vector>

#include <windows.h>

#include "osdep/osdep.h"
#include "support/program_state.h"
#include "support/record_key.h"
#include "uninstall/record.h"
#include "uninstall/registry_road.h"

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

enum class road { nt, windows_95 };

void reset_record()
{
    // As at the start of a run.
    reset_program_state();
}

class install_record : public ::testing::TestWithParam<std::tuple<record_case, road>> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(patch_registry_road());
        ansi_registry = std::get<road>(GetParam()) == road::windows_95;
        wide_queries = refused_queries = 0;
        remove_record();
        reset_record();
    }
    void TearDown() override
    {
        ansi_registry = false;
        remove_record();
    }
};

TEST_P(install_record, reads)
{
    const record_case& c = std::get<record_case>(GetParam());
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

    // The road taken: the stub answers once, and the A call reads the rest.
    if (std::get<road>(GetParam()) == road::nt) {
        EXPECT_EQ(refused_queries, 0);
        EXPECT_EQ(wide_queries > 0, c.key);
    } else {
        EXPECT_EQ(refused_queries, c.key ? 1 : 0);
        EXPECT_EQ(wide_queries, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(install_record, install_record,
                         ::testing::Combine(::testing::ValuesIn(record_cases),
                                            ::testing::Values(road::nt, road::windows_95)),
                         [](const auto& info) {
                             return std::string(std::get<record_case>(info.param).name) +
                                    (std::get<road>(info.param) == road::nt ? "_nt" : "_windows_95");
                         });

// Texts that a Unicode installer writes on Windows NT, read through the NT
// road: a letter without an exact form in the ANSI code page is held as the
// stand-in, once for each byte that the A call would give for it, never as
// the similar letter or the '?' that Windows' conversion makes of it.
struct unicode_case {
    const char* name;
    std::wstring dir, files, shortcut; // stored as REG_SZ, each with its NUL
    std::string read_dir, read_files, read_shortcut;
    int read;
};

const std::string x(1, inexact_letter);

const unicode_case unicode_cases[] = {
    {"best_fit_letter", L"C:\\Pr\u014dgram\\Tarnwick", L"a.txt", L"C:\\T\u0101rnwick.lnk",
     "C:\\Pr" + x + "gram\\Tarnwick", "a.txt", "C:\\T" + x + "rnwick.lnk", 1},
    // Fullwidth '\', '*' and ';' are no separator, pattern or list
    // separator: the list is split where the record has ';' only.
    {"fullwidth_signs", L"C:\\Apps\uff3cTarnwick", L"a.txt\uff1bkeep.txt;\uff0a.txt", L"C:\\\uff0a.lnk",
     "C:\\Apps" + x + "Tarnwick", "a.txt" + x + "keep.txt;" + x + ".txt", "C:\\" + x + ".lnk", 1},
    {"letters_of_no_western_code_page", L"C:\\Tarnwick", L"a.txt;\u0444\u0430\u0439\u043b.txt", L"C:\\l.lnk",
     "C:\\Tarnwick", "a.txt;" + x + x + x + x + ".txt", "C:\\l.lnk", 1},
    // The 260-byte limits count the ANSI form.
    {"259_inexact_letters", L"C:\\Tarnwick", std::wstring(259, L'\u0101'), L"C:\\l.lnk",
     "C:\\Tarnwick", std::string(259, inexact_letter), "C:\\l.lnk", 1},
    {"260_inexact_letters", L"C:\\Tarnwick", std::wstring(260, L'\u0101'), L"C:\\l.lnk",
     "C:\\Tarnwick", "", "", 0},
};

void store_unicode(const wchar_t* name, const std::wstring& text)
{
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, record_key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                             static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

TEST(install_record_unicode, letters_without_an_exact_ansi_form_are_marked)
{
    ASSERT_TRUE(patch_registry_road());
    ansi_registry = false;
    for (const unicode_case& c : unicode_cases) {
        SCOPED_TRACE(c.name);
        remove_record();
        reset_record();
        store_unicode(L"InstallDir", c.dir);
        store_unicode(L"InstallFiles", c.files);
        store_unicode(L"InstallShortcut", c.shortcut);

        EXPECT_EQ(read_install_record(), 0);
        EXPECT_EQ(text_of(install_dir), c.read_dir);
        EXPECT_EQ(text_of(install_files), c.read_files);
        EXPECT_EQ(text_of(install_shortcut), c.read_shortcut);
        EXPECT_EQ(install_record_read, c.read);
    }
    remove_record();
}

// A letter of the code page is read as its own byte.
TEST(install_record_unicode, letters_of_the_code_page_are_kept)
{
    if (GetACP() != 1252)
        GTEST_SKIP() << "written for code page 1252; this one is " << GetACP();
    ASSERT_TRUE(patch_registry_road());
    ansi_registry = false;
    remove_record();
    reset_record();
    store_unicode(L"InstallDir", L"C:\\Caf\u00e9 \u00dcber\\Tarnwick");
    EXPECT_EQ(read_install_record(), 0);
    EXPECT_EQ(text_of(install_dir), "C:\\Caf\xe9 \xdc" "ber\\Tarnwick");
    remove_record();
}

} // namespace
