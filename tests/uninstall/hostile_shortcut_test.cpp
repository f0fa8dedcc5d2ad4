// Hostile install records: the shortcut. Lengths, types, paths that are no
// full path, name a pattern or a folder above, letters that the ANSI code
// page lacks, and folders as the shortcut: a plain folder of shortcuts is
// left alone, a program group in the Start Menu goes.
#include "uninstall/hostile_record.h"

namespace {

const hostile_case cases[] = {
    // Lengths of the shortcut.
    {"shortcut_259",
     [](scene& s) {
         std::string shortcut = s.make(padded(s.at("l"), 259, 'l'));
         s.sound_record_but(sz("InstallShortcut", shortcut));
         s.recycled = {s.at("a.txt"), s.at("b.txt"), shortcut};
         s.scheduled_in = s.base;
     }},
    {"shortcut_259_without_nul",
     [](scene& s) {
         std::string shortcut = s.make(padded(s.at("l"), 259, 'l'));
         s.sound_record_but({"InstallShortcut", REG_SZ, shortcut});
         s.recycled = {s.at("a.txt"), s.at("b.txt"), shortcut};
         s.scheduled_in = s.base;
     }},
    {"shortcut_260",
     [](scene& s) {
         s.read = 0; // too long to read whole: nothing of the product goes
         s.sound_record_but(sz("InstallShortcut", s.make(padded(s.at("l"), 259, 'l')) + "l"));
     }},
    {"shortcut_260_bytes_without_nul",
     [](scene& s) {
         s.read = 0; // too long to read whole: nothing of the product goes
         s.sound_record_but({"InstallShortcut", REG_BINARY, s.make(padded(s.at("l"), 259, 'l')) + "l"});
     }},
    {"shortcut_4000",
     [](scene& s) {
         s.read = 0; // too long to read whole: nothing of the product goes
         s.sound_record_but(sz("InstallShortcut", padded(s.at("l"), 4000, 'l')));
     }},
    {"shortcut_as_dword_zero",
     [](scene& s) {
         s.sound_record_but(dword("InstallShortcut", 0));
         s.recycled = {s.at("a.txt"), s.at("b.txt")};
         s.scheduled_in = s.base;
     }},
    {"empty_shortcut",
     [](scene& s) {
         s.sound_record_but(sz("InstallShortcut", ""));
         s.recycled = {s.at("a.txt"), s.at("b.txt")};
         s.scheduled_in = s.base;
     }},
    {"relative_shortcut",
     [](scene& s) {
         s.sound_record_but(sz("InstallShortcut", "link.lnk"));
         s.recycled = {s.at("a.txt"), s.at("b.txt")};
         s.scheduled_in = s.base;
     }},
    {"drive_relative_shortcut",
     [](scene& s) {
         s.sound_record_but(sz("InstallShortcut", s.here.substr(0, 2) + "link.lnk"));
         s.recycled = {s.at("a.txt"), s.at("b.txt")};
         s.scheduled_in = s.base;
     }},

    // Shortcuts that name a folder or a pattern: not recycled; the rest of
    // the uninstall runs as usual.
    {"shortcut_ending_in_blank", [](scene& s) {
         s.sound_record_but(sz("InstallShortcut", s.shortcuts(" ")));
         s.recycled = {s.at("a.txt"), s.at("b.txt")};
         s.scheduled_in = s.base;
     }},
    {"shortcut_dot", [](scene& s) {
         s.sound_record_but(sz("InstallShortcut", s.shortcuts(".")));
         s.recycled = {s.at("a.txt"), s.at("b.txt")};
         s.scheduled_in = s.base;
     }},
    {"shortcut_dot_dot", [](scene& s) {
         s.sound_record_but(sz("InstallShortcut", s.at("..\\..\\Shortcuts\\Other.lnk")));
         s.recycled = {s.at("a.txt"), s.at("b.txt")};
         s.scheduled_in = s.base;
     }},
    {"shortcut_with_question_mark", [](scene& s) {
         s.sound_record_but(sz("InstallShortcut", s.shortcuts("???????.lnk")));
         s.recycled = {s.at("a.txt"), s.at("b.txt")};
         s.scheduled_in = s.base;
     }},
    {"shortcut_with_star", [](scene& s) {
         s.sound_record_but(sz("InstallShortcut", s.shortcuts("*.lnk")));
         s.recycled = {s.at("a.txt"), s.at("b.txt")};
         s.scheduled_in = s.base;
     }},
    {"shortcut_outside_code_page", [](scene& s) {
         s.unicode_value("InstallShortcut", widen(s.shortcuts(utf8(tarnwick_cyrillic) + ".lnk")));
         s.recycled = {s.at("a.txt"), s.at("b.txt")};
         s.scheduled_in = s.base;
     }},
    {"best_fit_shortcut", [](scene& s) {
         std::string link = s.make(s.shortcuts(utf8(L"T" + std::wstring(1, a_macron) + L"rnwick.lnk")));
         s.unicode_value("InstallShortcut", widen(link));
         s.recycled = {s.at("a.txt"), s.at("b.txt")};
         s.scheduled_in = s.base;
     }, nt_only},
    {"fullwidth_backslash_in_shortcut", [](scene& s) { fullwidth_in(s, "InstallShortcut", fullwidth_backslash); }, nt_only},
    {"fullwidth_star_in_shortcut", [](scene& s) { fullwidth_in(s, "InstallShortcut", fullwidth_star); }, nt_only},
    {"fullwidth_semicolon_in_shortcut", [](scene& s) { fullwidth_in(s, "InstallShortcut", fullwidth_semicolon); }, nt_only},
    // A plain folder of shortcuts holds other programs' shortcuts too.
    {"shortcut_is_a_plain_folder_of_shortcuts", [](scene& s) { shortcut_not_used(s, s.shortcuts("")); }},

    // What must keep working: a folder or shortcut inside those folders.
    {"program_group_as_shortcut", [](scene& s) {
         std::string programs = shell_folder(CSIDL_PROGRAMS);
         std::string other = s.make_elsewhere(programs + "\\Other Product", true);
         s.make_elsewhere(other + "\\Other.lnk");
         std::string group = s.make_elsewhere(programs + "\\Tarnwick", true);
         s.make_elsewhere(group + "\\Tarnwick.lnk");
         shortcut_not_used(s, group);
         s.recycled.push_back(group);
     }},
};

INSTANTIATE_TEST_SUITE_P(records, hostile_record, on_both_roads(cases), case_name());

} // namespace
