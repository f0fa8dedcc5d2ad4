// Hostile install records: what the restart is given. The program files
// are scheduled with the folder as the record writes it, and the closing
// message names it exactly as scheduled, or is not shown when nothing is.
#include "uninstall/hostile_record.h"

namespace {

const hostile_case cases[] = {
    // Lengths of the install folder. A folder of 258 characters that ends in
    // its separator still takes a name of one character; a name of two
    // would have to be cut, and the cut path names the file x, which the
    // record does not list.
    {"folder_258_ending_in_separator",
     [](scene& s) {
         std::string folder = s.make_folder(padded(s.at("f"), 257, 'f'));
         std::string y = s.make(folder + "\\y");
         s.make(folder + "\\x");
         s.record = {sz("InstallDir", folder + "\\"), sz("InstallFiles", "y;xy"), sz("InstallShortcut", s.at("link.lnk"))};
         s.recycled = {y, s.at("link.lnk")};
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
    // An install folder that is not there: the shell finds nothing to take
    // in it, nothing is scheduled there, and no closing message promises it.
    {"missing_install_folder",
     [](scene& s) {
         s.sound_record_but(sz("InstallDir", s.apps("Missing")));
         s.recycled = {s.apps("Missing\\a.txt"), s.apps("Missing\\b.txt"), s.at("link.lnk")};
         s.gone = {s.at("link.lnk")};
     }},
    {"install_folder_with_a_tab",
     [](scene& s) {
         s.sound_record_but(sz("InstallDir", s.apps("Tarn\twick")));
         s.recycled = {s.apps("Tarn\twick\\a.txt"), s.apps("Tarn\twick\\b.txt"), s.at("link.lnk")};
         s.gone = {s.at("link.lnk")};
     }},
};

INSTANTIATE_TEST_SUITE_P(records, hostile_record, on_both_roads(cases), case_name());

} // namespace
