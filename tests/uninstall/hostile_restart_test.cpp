// Hostile install records: what the restart is given. The program files
// are scheduled with the folder as the record writes it, and the closing
// message names it exactly as scheduled, or is not shown when nothing is.
#include "uninstall/hostile_record.h"

namespace {

const hostile_case cases[] = {
    // Lengths of the install folder. A folder of 258 characters that ends in
    // its separator leaves no room for the program files' paths: the
    // product cannot be removed whole, and nothing of it goes but the
    // shortcut, neither the listed y nor a cut xy (the file x).
    {"folder_258_ending_in_separator",
     [](scene& s) {
         std::string folder = s.make_folder(padded(s.at("f"), 257, 'f'));
         s.make(folder + "\\y");
         s.make(folder + "\\x");
         s.record = {sz("InstallDir", folder + "\\"), sz("InstallFiles", "y;xy"), sz("InstallShortcut", s.at("link.lnk"))};
         s.recycled = {s.at("link.lnk")};
     }},
    // Inserts in the folder's name are shown as they are, not formatted.
    {"percent_signs_in_folder",
     [](scene& s) {
         std::string folder = s.make_folder(s.at("100%1%n%%"));
         std::string a = s.make(folder + "\\a.txt"), b = s.make(folder + "\\b.txt");
         for (const char* name : program_files)
             s.make(folder + "\\" + name);
         s.sound_record_but(sz("InstallDir", folder));
         s.recycled = {a, b, s.at("link.lnk")};
         s.scheduled_in = folder;
     }},
    // An install folder that is not there: no listed name is handed to the
    // shell, nothing is scheduled there, and no closing message promises it.
    {"missing_install_folder",
     [](scene& s) {
         s.sound_record_but(sz("InstallDir", s.apps("Missing")));
         s.recycled = {s.at("link.lnk")};
     }},
    {"install_folder_with_a_tab",
     [](scene& s) {
         s.sound_record_but(sz("InstallDir", s.apps("Tarn\twick")));
         s.recycled = {s.at("link.lnk")};
     }},
};

INSTANTIATE_TEST_SUITE_P(records, hostile_record, on_both_roads(cases), case_name());

} // namespace
