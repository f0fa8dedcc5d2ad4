// Hostile install records: the values themselves. Lengths at and beyond the
// buffers, texts without their NUL or with NULs inside, other types, folders
// and listed names that are no full path or name no single item, and letters
// that the ANSI code page lacks.
#include "uninstall/hostile_record.h"

namespace {

const hostile_case cases[] = {
    {"sound_record",
     [](scene& s) {
         s.sound_record_but(sz("InstallDir", s.base));
         s.recycled = {s.at("a.txt"), s.at("b.txt"), s.at("link.lnk")};
         s.scheduled_in = s.base;
     }},
    // Read whole, but no name fits after it: a cut join would name the
    // folder itself.
    {"folder_259",
     [](scene& s) {
         s.sound_record_but(sz("InstallDir", s.make_folder(padded(s.at("f"), 259, 'f'))));
         s.recycled = {s.at("link.lnk")};
     }},
    // Too long to read: nothing is read after it, and the folder that its
    // first 259 characters name is left alone.
    {"folder_260",
     [](scene& s) {
         s.read = 0; // too long to read whole
         std::string folder = s.make_folder(padded(s.at("f"), 259, 'f'));
         s.sound_record_but(sz("InstallDir", folder + "f"));
     }},
    {"folder_4000", [](scene& s) { s.read = 0; s.sound_record_but(sz("InstallDir", padded(s.at("f"), 4000, 'f'))); }},
    {"folder_without_nul",
     [](scene& s) {
         s.sound_record_but({"InstallDir", REG_BINARY, s.base});
         s.recycled = {s.at("a.txt"), s.at("b.txt"), s.at("link.lnk")};
         s.scheduled_in = s.base;
     }},
    {"folder_260_bytes_without_nul",
     [](scene& s) { s.read = 0; s.sound_record_but({"InstallDir", REG_BINARY, padded(s.at("f"), 260, 'f')}); }},

    // Lengths of the list. The program files are still scheduled when only
    // the list or the shortcut could not be read.
    {"list_258_with_a_name_that_does_not_fit",
     [](scene& s) {
         std::string name = padded("n", 258 - 12, 'n');
         s.make(s.at(name).substr(0, 259));
         s.sound_record_but(sz("InstallFiles", "a.txt;" + name + ";b.txt"));
         s.recycled = {s.at("a.txt"), s.at("b.txt"), s.at("link.lnk")};
         s.scheduled_in = s.base;
     }},
    {"name_250",
     [](scene& s) {
         std::string name = padded("n", 250, 'n');
         s.make(s.at(name).substr(0, 259));
         s.sound_record_but(sz("InstallFiles", "a.txt;" + name));
         s.recycled = {s.at("a.txt"), s.at("link.lnk")};
         s.scheduled_in = s.base;
     }},
    {"list_259_of_separators",
     [](scene& s) {
         s.sound_record_but(sz("InstallFiles", std::string(259, ';')));
         s.recycled = {s.at("link.lnk")};
         s.scheduled_in = s.base;
     }},
    {"list_260",
     [](scene& s) {
         s.read = 0; // too long to read whole: nothing of the product goes
         s.sound_record_but(sz("InstallFiles", padded("a.txt;b.txt;", 260, ';')));
     }},
    {"list_4000",
     [](scene& s) {
         s.read = 0; // too long to read whole: nothing of the product goes
         s.sound_record_but(sz("InstallFiles", padded("a.txt;b.txt;", 4000, ';')));
     }},
    // The first 259 bytes would make a list that names a.txt.
    {"list_260_bytes_without_nul",
     [](scene& s) {
         s.read = 0; // too long to read whole: nothing of the product goes
         s.sound_record_but({"InstallFiles", REG_BINARY, padded("a.txt;", 260, ';')});
     }},

    // Embedded NULs end each text: the names after them are not the
    // record's, and the shortcut's second name must not reach the shell's
    // list of names.
    {"embedded_nuls",
     [](scene& s) {
         s.record = {sz("InstallDir", s.base + '\0' + s.here),
                     sz("InstallFiles", std::string("a.txt\0b.txt", 11)),
                     {"InstallShortcut", REG_MULTI_SZ, s.at("link.lnk") + '\0' + s.at("keep.txt") + '\0' + '\0'}};
         s.recycled = {s.at("a.txt"), s.at("link.lnk")};
         s.scheduled_in = s.base;
     }},
    // Other types are taken as the text that their bytes make.
    {"list_as_binary",
     [](scene& s) {
         s.sound_record_but({"InstallFiles", REG_BINARY, "b.txt;a.txt"});
         s.recycled = {s.at("b.txt"), s.at("a.txt"), s.at("link.lnk")};
         s.scheduled_in = s.base;
     }},
    {"list_as_dword",
     [](scene& s) {
         std::string txt = s.make(s.at("txt"));
         s.sound_record_but(dword("InstallFiles", 0x00747874)); // "txt"
         s.recycled = {txt, s.at("link.lnk")};
         s.scheduled_in = s.base;
     }},
    {"folder_as_dword",
     [](scene& s) {
         s.sound_record_but(dword("InstallDir", 0x12345678));
         s.recycled = {s.at("link.lnk")};
     }},

    // Folders that are not full paths would put every name in the current
    // folder (or foo in it).
    {"drive_relative_folder",
     [](scene& s) {
         s.sound_record_but(sz("InstallDir", s.here.substr(0, 2) + "foo"));
         s.recycled = {s.at("link.lnk")};
     }},
    {"relative_folder",
     [](scene& s) {
         s.sound_record_but(sz("InstallDir", "foo"));
         s.recycled = {s.at("link.lnk")};
     }},
    {"rooted_folder_without_drive",
     [](scene& s) {
         s.sound_record_but(sz("InstallDir", s.here.substr(2)));
         s.recycled = {s.at("link.lnk")};
     }},
    {"empty_folder",
     [](scene& s) {
         s.sound_record_but(sz("InstallDir", ""));
         s.recycled = {s.at("link.lnk")};
     }},
    // A file where the folder should be: nothing in it to remove.
    {"folder_that_is_a_file",
     [](scene& s) {
         s.sound_record_but(sz("InstallDir", s.at("a.txt")));
         s.recycled = {s.at("link.lnk")};
     }},

    // Names with a part of only blanks and dots: the folder itself or one
    // above it, for Windows drops the blanks and dots that end a part. Each
    // is passed over and the walk goes on.
    {"dot_names",
     [](scene& s) {
         s.sound_record_but(sz("InstallFiles", "a.txt;.;.\\keep.txt;b.txt"));
         s.recycled = {s.at("a.txt"), s.at("b.txt"), s.at("link.lnk")};
         s.scheduled_in = s.base;
     }},
    {"dot_dot_names",
     [](scene& s) {
         s.sound_record_but(sz("InstallFiles", "..;a.txt;..\\Other\\doc.txt;..\\..\\Shortcuts\\Other.lnk;b.txt"));
         s.recycled = {s.at("a.txt"), s.at("b.txt"), s.at("link.lnk")};
         s.scheduled_in = s.base;
     }},
    {"names_ending_in_dot_dot",
     [](scene& s) {
         s.sound_record_but(sz("InstallFiles", "a.txt\\..;b.txt;keep.txt\\..\\.."));
         s.recycled = {s.at("b.txt"), s.at("link.lnk")};
         s.scheduled_in = s.base;
     }},
    {"names_of_blanks_and_dots",
     [](scene& s) {
         s.sound_record_but(sz("InstallFiles", "a.txt; ;   ;. .; . ;...; \\keep.txt;b.txt"));
         s.recycled = {s.at("a.txt"), s.at("b.txt"), s.at("link.lnk")};
         s.scheduled_in = s.base;
     }},
    // As a list is typed: the blank that begins a name is kept, the last
    // name is a lone blank.
    {"blanks_after_the_separators",
     [](scene& s) {
         std::string blank_b = s.make(s.at(" b.txt"));
         s.sound_record_but(sz("InstallFiles", "a.txt; b.txt; "));
         s.recycled = {s.at("a.txt"), blank_b, s.at("link.lnk")};
         s.scheduled_in = s.base;
     }},

    // Install folders that name no single folder of their own: nothing is
    // taken from them or scheduled in them, and the closing message, which
    // would name a path that is never deleted, is not shown.
    {"folder_dot", [](scene& s) {
         s.sound_record_but(sz("InstallDir", s.base + "\\."));
         s.recycled = {s.at("link.lnk")};
     }},
    {"folder_dot_dot", [](scene& s) {
         s.record = {sz("InstallDir", s.base + "\\.."), sz("InstallFiles", "Other;parent.txt;Tarnwick\\a.txt"),
                     sz("InstallShortcut", s.at("link.lnk"))};
         s.recycled = {s.at("link.lnk")};
     }},
    {"folder_ending_in_blank", [](scene& s) {
         s.sound_record_but(sz("InstallDir", s.base + "\\ "));
         s.recycled = {s.at("link.lnk")};
     }},
    {"folder_with_dot_part", [](scene& s) {
         s.sound_record_but(sz("InstallDir", s.apps(".\\Tarnwick")));
         s.recycled = {s.at("link.lnk")};
     }},
    {"folder_with_question_mark", [](scene& s) {
         s.sound_record_but(sz("InstallDir", s.apps("Tarnwic?")));
         s.recycled = {s.at("link.lnk")};
     }},
    {"folder_with_star", [](scene& s) {
         s.sound_record_but(sz("InstallDir", s.apps("*")));
         s.recycled = {s.at("link.lnk")};
     }},
    {"folder_outside_code_page", [](scene& s) {
         std::string folder = s.make_folder(s.make_folder(s.root + "\\" + utf8(tarnwick_cyrillic)) + "\\Tarnwick");
         s.make(folder + "\\a.txt"), s.make(folder + "\\b.txt");
         s.unicode_value("InstallDir", widen(folder));
         s.recycled = {s.at("link.lnk")};
     }},
    // A listed name's pattern still goes to the shell, inside the install
    // folder.
    // On Windows 95 the A call gives '?' for each such letter, and a listed
    // name's pattern goes to the shell, inside the install folder. On NT the
    // program reads the name as stored and passes it over.
    {"list_outside_code_page", [](scene& s) {
         std::string name = utf8(tarnwick_cyrillic) + ".txt";
         s.make(s.at(name));
         s.unicode_value("InstallFiles", L"a.txt;" + tarnwick_cyrillic + L".txt");
         // On Windows 95 the registry makes a pattern of the name, a '?' for
         // each such letter: the plan expands it, and its one match, which
         // has no exact ANSI name, stays.
         s.recycled = {s.at("a.txt"), s.at("link.lnk")};
         s.scheduled_in = s.base;
     }},
    // As ????.txt the name would take keep.txt too; the plain names still go.
    {"list_with_one_name_outside_code_page", [](scene& s) {
         s.make(s.at(utf8(L"\u0444\u0430\u0439\u043b.txt")));
         s.unicode_value("InstallFiles", L"a.txt;\u0444\u0430\u0439\u043b.txt;b.txt");
         s.recycled = {s.at("a.txt"), s.at("b.txt"), s.at("link.lnk")};
         s.scheduled_in = s.base;
     }, nt_only},

    // Best fit: the folder and the shortcut as read by the A calls are
    // another product's, which stays whole.
    {"best_fit_folder_beside_the_plain_one", [](scene& s) {
         std::wstring name = L"T" + std::wstring(1, a_macron) + L"rnwick";
         std::string folder = s.make_folder(s.apps(utf8(name)));
         for (const char* file : {"a.txt", "b.txt", "holmex.dll", "quarvo.dll", "qvdriv.exe"})
             s.make(folder + "\\" + file);
         std::string own_link = s.make(s.shortcuts("Own.lnk"));
         s.unicode_value("InstallDir", widen(folder));
         s.set(sz("InstallShortcut", own_link));
         s.recycled = {own_link};
     }, nt_only},
    {"fullwidth_backslash_in_folder", [](scene& s) { fullwidth_in(s, "InstallDir", fullwidth_backslash); }, nt_only},
    {"fullwidth_star_in_folder", [](scene& s) { fullwidth_in(s, "InstallDir", fullwidth_star); }, nt_only},
    {"fullwidth_semicolon_in_folder", [](scene& s) { fullwidth_in(s, "InstallDir", fullwidth_semicolon); }, nt_only},
    {"fullwidth_backslash_in_list", [](scene& s) { fullwidth_in(s, "InstallFiles", fullwidth_backslash); }, nt_only},
    {"fullwidth_star_in_list", [](scene& s) { fullwidth_in(s, "InstallFiles", fullwidth_star); }, nt_only},
    {"fullwidth_semicolon_in_list", [](scene& s) { fullwidth_in(s, "InstallFiles", fullwidth_semicolon); }, nt_only},
};

INSTANTIATE_TEST_SUITE_P(records, hostile_record, on_both_roads(cases), case_name());

BOOL CALLBACK first_language(HMODULE, LPCSTR, LPCSTR, WORD found, LONG_PTR language)
{
    *reinterpret_cast<WORD*>(language) = found;
    return FALSE;
}

// A copy of the program whose string table has no text for id: its block
// written again with that one text empty, which LoadStringA cannot give.
std::string copy_without_text(const std::string& folder, UINT id)
{
    std::string copy = folder + "\\qvdriv.exe";
    if (!CopyFileA(built_program().c_str(), copy.c_str(), FALSE))
        return "";
    HMODULE original = LoadLibraryExA(built_program().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    const char* block = MAKEINTRESOURCEA(id / 16 + 1);
    WORD language = 0;
    EnumResourceLanguagesA(original, RT_STRING, block, first_language, reinterpret_cast<LONG_PTR>(&language));
    HRSRC found = FindResourceExA(original, RT_STRING, block, language);
    const auto* texts = found ? static_cast<const WORD*>(LockResource(LoadResource(original, found))) : nullptr;
    std::vector<WORD> rewritten;
    for (UINT i = 0; texts && i < 16; ++i) {
        WORD length = *texts++;
        rewritten.push_back(i == id % 16 ? 0 : length);
        if (i != id % 16)
            rewritten.insert(rewritten.end(), texts, texts + length);
        texts += length;
    }
    FreeLibrary(original);
    HANDLE update = BeginUpdateResourceA(copy.c_str(), FALSE);
    if (!texts || !update ||
        !UpdateResourceA(update, RT_STRING, block, language, rewritten.data(),
                         static_cast<DWORD>(rewritten.size() * sizeof(WORD))) ||
        !EndUpdateResourceA(update, FALSE))
        return "";
    return copy;
}

// Without the confirmation's text no box can ask, and no answer is consent:
// the uninstall ends at once, reads no record and touches nothing.
TEST(missing_text, without_the_confirmation_the_uninstall_ends_at_once)
{
    std::string folder = make_temp_folder("qvtext");
    std::string copy = copy_without_text(folder, 200);
    ASSERT_FALSE(copy.empty()) << "no copy without the text";
    HINSTANCE saved = instance_handle;
    instance_handle = LoadLibraryExA(copy.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(instance_handle, nullptr);
    char text[64];
    ASSERT_EQ(LoadStringA(instance_handle, 200, text, sizeof text), 0);
    ASSERT_GT(LoadStringA(instance_handle, 201, text, sizeof text), 0) << "the other texts are kept";

    const std::optional<std::string> saved_file = file_bytes(restart_file()), saved_list = pending_list();
    put_file(restart_file(), std::nullopt);
    put_pending_list(std::nullopt);
    std::vector<std::string> files;
    for (const char* name : {"a.txt", "link.lnk", "holmex.dll", "quarvo.dll", "qvdriv.exe"}) {
        files.push_back(folder + "\\" + name);
        if (!file_exists(files.back()))
            put_file(files.back(), std::string("x"));
    }
    remove_record();
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, record_key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    for (const value& v : {sz("InstallDir", folder), sz("InstallFiles", "a.txt"),
                           sz("InstallShortcut", folder + "\\link.lnk")})
        RegSetValueExA(key, v.name, 0, v.type, reinterpret_cast<const BYTE*>(v.data.data()),
                       static_cast<DWORD>(v.data.size()));
    RegCloseKey(key);
    reset_program_state();
    {
        box_hook boxes(IDYES);
        EXPECT_EQ(run_uninstall(), 0);
        EXPECT_TRUE(boxes.boxes().empty()) << boxes.boxes().front().text;
        EXPECT_FALSE(boxes.missed_a_box());
    }
    EXPECT_EQ(install_record_read, 0);
    EXPECT_STREQ(install_dir, "");
    for (const std::string& path : files)
        EXPECT_TRUE(file_exists(path)) << path;
    EXPECT_EQ(pending_list(), std::nullopt);
    EXPECT_EQ(file_bytes(restart_file()), std::nullopt);

    remove_record();
    put_file(restart_file(), saved_file);
    put_pending_list(saved_list);
    FreeLibrary(instance_handle);
    instance_handle = saved;
    remove_tree(folder);
}

} // namespace
