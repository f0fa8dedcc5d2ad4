// How a path stands to the protected folders, by text and by identity; on the
// host with the sanitizers and under Wine alike.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "protection/protected_set.h"

namespace {

file_identity id(unsigned long n)
{
    return {7, 0, n};
}

// A view as the Windows code makes it: texts already in compare form, and
// the identities of the path (own, when not zero) and of its parents.
path_view view(const std::string& long_form, const std::string& short_form, unsigned long own,
               std::vector<unsigned long> parents)
{
    path_view v;
    strcpy(v.long_form, long_form.c_str());
    strcpy(v.short_form, short_form.c_str());
    view_clear_chain(v);
    if (own) {
        EXPECT_TRUE(view_add_identity(v, id(own)));
        v.own = 1;
    }
    for (unsigned long parent : parents)
        EXPECT_TRUE(view_add_identity(v, id(parent)));
    return v;
}

// The protected set of these cases: a profile's Desktop that is a link to a
// home folder elsewhere (identity 30, whose parents are 31 and 32), and the
// Start Menu (identity 20) inside the profile (10), in C:\USERS (2) on C: (1).
struct fixture {
    path_view folders[4];
    folder_set set{folders, 4, 0};
    fixture()
    {
        EXPECT_TRUE(set_add_folder(set, view("C:\\USERS\\BOB\\DESKTOP", "C:\\USERS\\BOB\\DESKTOP", 30,
                                             {10, 2, 1, 31, 32})));
        EXPECT_TRUE(set_add_folder(set, view("C:\\USERS\\BOB\\START MENU", "C:\\USERS\\BOB\\STARTM~1", 20,
                                             {10, 2, 1})));
    }
};

struct standing_case {
    const char* name;
    path_view path;
    standing asked;
    int expected;
};

TEST(protected_set, a_path_stands_to_the_folders_by_text_or_by_identity)
{
    fixture f;
    const standing_case cases[] = {
        // The same folder by text, long or 8.3, or by identity alone (another
        // writing: a second drive letter, the link's target, a network path).
        {"desktop_by_text", view("C:\\USERS\\BOB\\DESKTOP", "", 0, {}), standing::holds, 1},
        {"start_menu_by_8_3", view("", "C:\\USERS\\BOB\\STARTM~1", 0, {}), standing::holds, 1},
        {"desktop_by_identity", view("Z:\\TMP\\RUN\\HOME", "Z:\\TMP\\RUN\\HOME", 30, {31, 32}), standing::holds, 1},
        // A folder above one of them, by text or only through the link: the
        // folder that holds the home folder.
        {"profile_by_text", view("C:\\USERS\\BOB", "", 0, {}), standing::holds, 1},
        {"above_the_link_target", view("Z:\\TMP\\RUN", "Z:\\TMP\\RUN", 31, {32}), standing::holds, 1},
        {"profile_by_identity", view("X:\\BOB", "X:\\BOB", 10, {2}), standing::holds, 1},
        // Inside one of them, or beside: not held.
        {"file_on_the_desktop", view("Z:\\TMP\\RUN\\HOME\\A.LNK", "", 40, {30, 31, 32}), standing::holds, 0},
        {"beside_the_home", view("Z:\\TMP\\RUN\\OTHER", "", 41, {31, 32}), standing::holds, 0},
        {"program_files", view("C:\\PROGRAM FILES\\TARNWICK", "C:\\PROGRA~1\\TARNWICK", 50, {51, 1}),
         standing::holds, 0},
        // Nothing known of a path that could not be opened but its text.
        {"unopened_other_writing", view("X:\\BOB", "", 0, {2}), standing::holds, 0},
        // A pattern's folder: the profile holds the Desktop below it, and the
        // Desktop itself, by text or identity, is one.
        {"pattern_in_profile", view("C:\\USERS\\BOB", "", 10, {2, 1}), standing::holds, 1},
        {"pattern_on_desktop", view("C:\\USERS\\BOB\\DESKTOP", "", 30, {10, 2, 1, 31, 32}), standing::holds, 1},
        {"pattern_on_the_link_target", view("Z:\\TMP\\RUN\\HOME", "", 30, {31, 32}), standing::holds, 1},
        // Inside, not the folder itself: a program group, found by text or
        // through another writing of the Start Menu.
        {"group_by_text", view("C:\\USERS\\BOB\\START MENU\\TARNWICK", "", 0, {}), standing::lies_inside, 1},
        {"group_by_identity", view("X:\\BOB\\SM\\TARNWICK", "", 60, {20, 10, 2}), standing::lies_inside, 1},
        {"start_menu_itself", view("C:\\USERS\\BOB\\START MENU", "", 20, {10, 2, 1}), standing::lies_inside, 0},
        {"start_menu_itself_by_identity", view("X:\\BOB\\SM", "", 20, {10, 2}), standing::lies_inside, 0},
        {"beside_the_start_menu", view("C:\\USERS\\BOB\\START MENUS", "", 0, {}), standing::lies_inside, 0},
    };
    for (const standing_case& c : cases)
        EXPECT_EQ(set_standing(f.set, c.path, c.asked), c.expected) << c.name;
}

TEST(protected_set, a_full_set_refuses_more_and_keeps_what_it_has)
{
    fixture f;
    // The same folder again takes no room.
    EXPECT_TRUE(set_add_folder(f.set, view("C:\\USERS\\BOB\\DESKTOP", "C:\\USERS\\BOB\\DESKTOP", 30, {})));
    EXPECT_EQ(f.set.count, 2);
    EXPECT_TRUE(set_add_folder(f.set, view("C:\\A", "", 0, {})));
    EXPECT_TRUE(set_add_folder(f.set, view("C:\\B", "", 0, {})));
    EXPECT_FALSE(set_add_folder(f.set, view("C:\\C", "", 0, {})));
    EXPECT_EQ(f.set.count, 4);

    path_view v = view("C:\\A", "", 0, {});
    for (unsigned long n = 1; n < identity_chain_size; ++n)
        EXPECT_TRUE(view_add_identity(v, id(n)));
    EXPECT_TRUE(view_add_identity(v, id(identity_chain_size)));
    EXPECT_TRUE(view_add_identity(v, id(1))) << "one it holds already";
    EXPECT_FALSE(view_add_identity(v, id(identity_chain_size + 1)));
    EXPECT_EQ(v.chain_count, identity_chain_size);
}

TEST(protected_set, parts_are_cut_up_to_the_drive)
{
    struct cut_case {
        const char* form;
        std::vector<std::string> parents; // each cut in turn, until none
    };
    const cut_case cases[] = {
        {"C:\\USERS\\BOB", {"C:\\USERS", "C:\\"}},
        {"C:", {}},
        {"\\\\SERVER\\SHARE\\USERS\\BOB", {"\\\\SERVER\\SHARE\\USERS", "\\\\SERVER\\SHARE"}},
        {"\\\\SERVER\\SHARE", {}},
        {"\\\\SERVER", {}},
        {"NAME", {}},
    };
    for (const cut_case& c : cases) {
        path_buffer form;
        strcpy(form, c.form);
        std::vector<std::string> parents;
        while (cut_last_part(form))
            parents.push_back(form);
        EXPECT_EQ(parents, c.parents) << c.form;
    }
}

TEST(protected_set, final_paths_become_ordinary_full_paths)
{
    struct final_case {
        std::string final_path, plain;
    };
    const final_case cases[] = {
        {"\\\\?\\Z:\\tmp\\home", "Z:\\tmp\\home"},
        {"\\\\?\\UNC\\server\\share\\x", "\\\\server\\share\\x"},
        {"C:\\plain", "C:\\plain"},
        // The longest path fits once its prefix is gone; one letter more
        // does not.
        {"\\\\?\\C:\\" + std::string(256, 'x'), "C:\\" + std::string(256, 'x')},
        {"\\\\?\\C:\\" + std::string(257, 'x'), ""},
        {"\\\\?\\UNC\\" + std::string(258, 'x'), ""},
    };
    for (const final_case& c : cases) {
        path_buffer plain;
        plain_final_path(plain, c.final_path.c_str());
        EXPECT_EQ(std::string(plain), c.plain) << c.final_path;
    }
}

} // namespace

TEST(protected_set, a_folder_on_another_volume_is_known_by_its_index_and_the_time_it_was_made)
{
    // The home through Z: (serial 0x5a), and the same folder bound into
    // drive C (serial 0x43), which Wine gives the serial of the letter.
    const file_identity home{0x5a, 0, 30, 0x01dd90f3, 100}, bound{0x43, 0, 30, 0x01dd90f3, 100},
        c_drive{0x43, 0, 2, 0x01dd90f3, 50};
    auto of = [](const char* form, std::vector<file_identity> chain) {
        path_view v = view(form, "", 0, {});
        for (const file_identity& identity : chain)
            EXPECT_TRUE(view_add_identity(v, identity));
        v.own = 1;
        return v;
    };
    path_view folders[1];
    folder_set set{folders, 1, 0};
    ASSERT_TRUE(set_add_folder(set, of("Z:\\TMP\\RUN\\HOME", {home, {0x5a, 0, 31, 0x01dd90f3, 90}})));
    const standing_case cases[] = {
        {"bound_copy", of("C:\\BOUND", {bound, c_drive}), standing::holds, 1},
        {"item_in_the_bound_copy", of("C:\\BOUND\\OWN.TXT", {{0x43, 0, 40, 0x01dd90f3, 100}, bound, c_drive}),
         standing::lies_inside, 1},
        {"folder_beside", of("C:\\", {c_drive}), standing::holds, 0},
        // On its own volume a folder is itself whatever its times.
        {"changed_since", of("Z:\\HOME", {{0x5a, 0, 30, 0x01dd90f3, 101}}), standing::holds, 1},
        // On another volume the index alone, or the time alone, is no match.
        {"other_folder_of_that_index", of("D:\\X", {{0x44, 0, 30, 0x01dd90f3, 101}}), standing::holds, 0},
        {"other_index_of_that_time", of("D:\\Y", {{0x44, 0, 32, 0x01dd90f3, 100}}), standing::holds, 0},
        {"other_high_index", of("D:\\Z", {{0x44, 1, 30, 0x01dd90f3, 100}}), standing::holds, 0},
    };
    for (const standing_case& c : cases)
        EXPECT_EQ(set_standing(set, c.path, c.asked), c.expected) << c.name;

    // A chain keeps both writings of the folder: each may be the same folder
    // as a path that the other is not.
    EXPECT_EQ(of("C:\\BOUND", {home, bound, home}).chain_count, 2);
}
