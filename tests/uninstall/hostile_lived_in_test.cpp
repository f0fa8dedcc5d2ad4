// Hostile install records: folders that the user or Windows lives in, as
// the shortcut or inside the install folder, through the whole uninstall in
// a HOME and Wine prefix of the test's own; and what inside them must still
// go.
#include "uninstall/hostile_record.h"

namespace {

const hostile_case cases[] = {
    // Folders that the user lives in. Wine links the Desktop and Documents
    // to the unix HOME (here the sandbox's): the shell, unable to move a
    // folder into the trash that lies inside it, would delete the home.
    {"shortcut_is_the_desktop", [](scene& s) { shortcut_not_used(s, shell_folder(CSIDL_DESKTOPDIRECTORY)); }},
    {"shortcut_is_the_desktop_written_otherwise",
     [](scene& s) { shortcut_not_used(s, written_otherwise(shell_folder(CSIDL_DESKTOPDIRECTORY))); }},
    {"shortcut_is_documents", [](scene& s) { shortcut_not_used(s, shell_folder(CSIDL_PERSONAL)); }},
    {"shortcut_is_documents_in_8_3_form", [](scene& s) {
         std::string documents = shell_folder(CSIDL_PERSONAL);
         EXPECT_NE(short_form(documents), documents);
         shortcut_not_used(s, short_form(documents));
     }},
    {"shortcut_is_the_programs_folder", [](scene& s) { shortcut_not_used(s, shell_folder(CSIDL_PROGRAMS)); }},
    {"shortcut_is_the_start_menu_of_all_users",
     [](scene& s) { shortcut_not_used(s, shell_folder(CSIDL_COMMON_STARTMENU)); }},
    {"shortcut_holds_the_profile", [](scene& s) {
         std::string profile = shell_folder(CSIDL_PROFILE);
         shortcut_not_used(s, profile.substr(0, profile.find_last_of('\\')));
     }},
    {"shortcut_is_the_windows_folder", [](scene& s) {
         char folder[MAX_PATH];
         GetWindowsDirectoryA(folder, sizeof folder);
         shortcut_not_used(s, folder);
     }},
    {"shortcut_is_a_drive", [](scene& s) { shortcut_not_used(s, s.root.substr(0, 3)); }},
    {"shortcut_is_a_drive_written_with_slash", [](scene& s) { shortcut_not_used(s, s.root.substr(0, 2) + "/"); }},
    // The profile as the install folder, listing the Desktop, Documents and
    // a file of its own: a folder that the user lives in is no product's.
    {"profile_as_folder_with_desktop_listed", [](scene& s) {
         std::string profile = shell_folder(CSIDL_PROFILE);
         s.make_elsewhere(profile + "\\qvdriv-listed.txt");
         for (const char* name : program_files)
             s.make_elsewhere(profile + "\\" + name);
         s.sound_record_but(sz("InstallDir", profile));
         std::string documents = short_form(shell_folder(CSIDL_PERSONAL));
         s.set(sz("InstallFiles", "Desktop;qvdriv-listed.txt;Documents\\;desktop/;" +
                                      documents.substr(documents.rfind('\\') + 1) + ";Desk*;D?cuments"));
     }},
    {"shortcut_on_the_desktop", [](scene& s) {
         std::string link = s.make_elsewhere(shell_folder(CSIDL_DESKTOPDIRECTORY) + "\\Tarnwick.lnk");
         shortcut_not_used(s, link);
         s.recycled.push_back(link);
     }},
    // A pattern over the Desktop takes the user's items there too: passed
    // over (what it matches stays).
    {"pattern_inside_the_desktop", [](scene& s) {
         std::string desktop = shell_folder(CSIDL_DESKTOPDIRECTORY);
         s.make_elsewhere(desktop + "\\qvdriv-1.lnk");
         s.make_elsewhere(desktop + "\\qvdriv-2.lnk");
         for (const char* name : program_files)
             s.make_elsewhere(desktop + "\\" + name);
         s.sound_record_but(sz("InstallDir", desktop));
         s.set(sz("InstallFiles", "qvdriv-*.lnk"));
         // The Desktop as the install folder: nothing of the product goes.
     }},
    {"listed_sub_folder", [](scene& s) {
         std::string data = s.make_folder(s.at("data"));
         s.make(data + "\\tables.dat");
         s.sound_record_but(sz("InstallFiles", "a.txt;data"));
         s.recycled = {s.at("a.txt"), data, s.at("link.lnk")};
         s.scheduled_in = s.base;
     }},
};

INSTANTIATE_TEST_SUITE_P(records, hostile_record, on_both_roads(cases), case_name());

} // namespace
