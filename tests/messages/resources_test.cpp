// The resources of the built qvdriv.exe, read as Windows reads them: the
// three texts, the two icon groups, all in English (United States), and
// nothing else.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include <windows.h>

#include "support/spawn.h"

namespace {

// Primary language 9 (English) with sublanguage 1 (United States) in the bits from 10 up: 1 * 1024
// + 9 = 1033.
constexpr WORD english_us = 1033;

#pragma pack(push, 2)
struct group_header {
    WORD reserved;
    WORD type; // 1 for icons
    WORD count;
};
// With the packing of 2 an entry takes 14 bytes, as it does in the resource. The default packing
// would round it up to 16 for the sake of the DWORD, and the second entry would be read two bytes
// too late.
struct group_entry {
    BYTE width;
    BYTE height;
    BYTE colour_count;
    BYTE reserved;
    WORD planes;
    WORD bit_count;
    DWORD bytes;
    // The number of the RT_ICON resource that holds the image itself.
    WORD id;
};
#pragma pack(pop)

using resource_name = std::string; // "#12" for a numbered one, as the .rc tools write it

resource_name name_of(LPCSTR name)
{
    // A numbered resource has its number in place of a pointer, so reading it as a string would
    // touch an address near zero.
    return IS_INTRESOURCE(name) ? "#" + std::to_string(reinterpret_cast<ULONG_PTR>(name)) : std::string(name);
}

BOOL CALLBACK add_type(HMODULE, LPSTR type, LONG_PTR list)
{
    // The enumeration passes the number through untouched. It is the address of the caller's set,
    // so the element type here must match the set that was passed: names for types and names, WORD
    // for languages.
    reinterpret_cast<std::set<resource_name>*>(list)->insert(name_of(type));
    // FALSE would end the enumeration after the first entry.
    return TRUE;
}

BOOL CALLBACK add_name(HMODULE, LPCSTR, LPSTR name, LONG_PTR list)
{
    reinterpret_cast<std::set<resource_name>*>(list)->insert(name_of(name));
    return TRUE;
}

BOOL CALLBACK add_language(HMODULE, LPCSTR, LPCSTR, WORD language, LONG_PTR list)
{
    reinterpret_cast<std::set<WORD>*>(list)->insert(language);
    return TRUE;
}

class program_resources : public ::testing::Test {
protected:
    void SetUp() override
    {
        module_ = LoadLibraryExA(built_program().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(module_, nullptr) << built_program();
    }
    void TearDown() override { FreeLibrary(module_); }

    std::string data(LPCSTR type, WORD id)
    {
        HRSRC found = FindResourceExA(module_, type, MAKEINTRESOURCEA(id), english_us);
        if (!found)
            return {};
        // The bytes belong to the loaded module and are not freed. They are copied out with their
        // length, since a resource may hold zero bytes anywhere.
        auto* bytes = static_cast<const char*>(LockResource(LoadResource(module_, found)));
        return std::string(bytes, SizeofResource(module_, found));
    }
    std::vector<group_entry> group(WORD id)
    {
        std::string bytes = data(RT_GROUP_ICON, id);
        std::vector<group_entry> entries;
        // Nothing of the header may be read from a missing or shorter resource. The caller gets an
        // empty list.
        if (bytes.size() < sizeof(group_header))
            return entries;
        auto* header = reinterpret_cast<const group_header*>(bytes.data());
        EXPECT_EQ(header->type, 1);
        EXPECT_EQ(bytes.size(), sizeof(group_header) + header->count * sizeof(group_entry));
        auto* entry = reinterpret_cast<const group_entry*>(header + 1);
        entries.assign(entry, entry + header->count);
        return entries;
    }

    HMODULE module_ = nullptr;
};

TEST_F(program_resources, hold_only_the_string_table_and_two_icon_groups_in_english)
{
    std::set<resource_name> types;
    EnumResourceTypesA(module_, add_type, reinterpret_cast<LONG_PTR>(&types));
    // RT_ICON, RT_STRING, RT_GROUP_ICON: no manifest, no version block, no dialog, no menu.
    ASSERT_EQ(types, (std::set<resource_name>{"#3", "#6", "#14"}));

    std::map<resource_name, std::set<resource_name>> names;
    for (const resource_name& type : types) {
        // name_of wrote type 3 as "#3", so dropping the first letter leaves the number. The assert
        // above has made sure that each type is a numbered one, without which stoi would throw.
        LPCSTR id = MAKEINTRESOURCEA(std::stoi(type.substr(1)));
        EnumResourceNamesA(module_, id, add_name, reinterpret_cast<LONG_PTR>(&names[type]));
        for (const resource_name& name : names[type]) {
            SCOPED_TRACE(type + " " + name);
            std::set<WORD> languages;
            EnumResourceLanguagesA(module_, id, MAKEINTRESOURCEA(std::stoi(name.substr(1))), add_language,
                                   reinterpret_cast<LONG_PTR>(&languages));
            EXPECT_EQ(languages, std::set<WORD>{english_us});
        }
    }
    EXPECT_EQ(names["#6"], std::set<resource_name>{"#13"}); // the block of ids 192 to 207
    EXPECT_EQ(names["#14"], (std::set<resource_name>{"#100", "#101"}));

    // Every image belongs to a group.
    std::set<resource_name> grouped;
    for (WORD id : {100, 101})
        for (const group_entry& entry : group(id))
            grouped.insert("#" + std::to_string(entry.id));
    // Equal sets work both ways: an image that no group uses fails, and so does a group entry
    // whose image does not exist.
    EXPECT_EQ(names["#3"], grouped);
}

TEST_F(program_resources, string_table_has_exactly_texts_200_to_202)
{
    // Windows stores strings in blocks of sixteen, numbered from 1: 200 / 16 + 1 = 13, and block
    // 13 starts at id (13 - 1) * 16 = 192.
    std::string block = data(RT_STRING, 200 / 16 + 1);
    ASSERT_FALSE(block.empty());
    // Sixteen counted UTF-16 texts, ids 192 to 207.
    std::map<int, std::string> texts;
    size_t at = 0;
    for (int id = 192; id < 208; ++id) {
        ASSERT_LE(at + 2, block.size());
        // The length counts UTF-16 units, not bytes, hence the doubling below. No NUL ends the
        // text, so the next length follows at once.
        WORD length = *reinterpret_cast<const WORD*>(block.data() + at);
        at += 2;
        ASSERT_LE(at + 2 * length, block.size());
        std::string text;
        // Narrowing each unit to a char loses nothing for the expected texts, which are plain
        // ASCII.
        for (WORD i = 0; i < length; ++i)
            text += static_cast<char>(*reinterpret_cast<const WCHAR*>(block.data() + at + 2 * i));
        at += 2 * length;
        // An unused id still takes up two bytes for its zero length. Leaving it out of the map
        // lets the comparison below show any text outside 200 to 202.
        if (length)
            texts[id] = text;
    }
    EXPECT_EQ(texts, (std::map<int, std::string>{
                         {200, "Are you sure you want to uninstall Tarnwick ?"},
                         {201, "Quarvo Uninstall"},
                         {202, "%1 will be deleted when you reboot Windows."},
                     }));
}

TEST_F(program_resources, icon_groups_hold_16_colour_images_of_32_and_16_pixels)
{
    // The sizes are compared as lists, so the order of the images within a group counts too.
    const std::map<WORD, std::vector<int>> sizes = {{100, {32}}, {101, {32, 16}}};
    std::map<WORD, std::map<int, std::string>> images; // group, size, bytes
    for (const auto& [id, expected] : sizes) {
        SCOPED_TRACE(id);
        std::vector<group_entry> entries = group(id);
        std::vector<int> found;
        for (const group_entry& entry : entries) {
            found.push_back(entry.width);
            EXPECT_EQ(entry.height, entry.width);
            EXPECT_EQ(entry.colour_count, 16);
            EXPECT_EQ(entry.planes, 1);
            EXPECT_EQ(entry.bit_count, 4);

            std::string image = data(RT_ICON, entry.id);
            // The header fields below may be read only if the image is at least this long, so this
            // check has to end the test.
            ASSERT_GE(image.size(), sizeof(BITMAPINFOHEADER));
            EXPECT_EQ(image.size(), entry.bytes);
            auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(image.data());
            EXPECT_EQ(header->biWidth, entry.width);
            EXPECT_EQ(header->biHeight, 2 * entry.height); // colours and mask
            EXPECT_EQ(header->biBitCount, 4);
            EXPECT_EQ(header->biCompression, static_cast<DWORD>(BI_RGB));
            // Header, 16 colours, 4-bit rows and the 1-bit mask rows, each a multiple of 4 bytes.
            int width = entry.width;
            // For 32 pixels a colour row takes 16 bytes and a mask row 4, so 32 * 20 = 640, and
            // the image has 40 + 64 + 640 = 744 bytes. For 16 pixels the rows take 8 and 4, so 16
            // * 12 = 192, and the image has 296.
            size_t rows = entry.height * ((width * 4 + 31) / 32 * 4 + (width + 31) / 32 * 4);
            EXPECT_EQ(image.size(), sizeof(BITMAPINFOHEADER) + 16 * sizeof(RGBQUAD) + rows);
            images[id][width] = image;
        }
        EXPECT_EQ(found, expected);
    }
    // Group 101 shows the same 32 x 32 picture as group 100.
    EXPECT_EQ(images[100][32], images[101][32]);
    // A lookup of a size that was never stored would make an empty string, so this shows that the
    // small image was really read.
    EXPECT_NE(images[101][16], "");
}

} // namespace
