// Real message boxes under Wine: each box is read back and closed by a
// thread-local hook, and an import-table seam records what the boxes cannot
// show (the style passed, what was allocated and freed).
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "messages/messages.h"
#include "messages/test_texts.h"
#include "resources/resource_ids.h"
#include "support/box_hook.h"
#include "support/import_seam.h"
#include "support/spawn.h"

namespace {

constexpr char confirmation[] = "Are you sure you want to uninstall Tarnwick ?";
constexpr char caption[] = "Quarvo Uninstall";

// The program's own string table, read from the built qvdriv.exe; the test
// program's table has the texts that the program lacks.
HINSTANCE program = nullptr;
HINSTANCE own() { return GetModuleHandleA(nullptr); }

// Longer than the 79 characters that the caption test expects to see of an owner's text.
const std::string long_owner_text(100, 'o');

class messages : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Loading as a data file maps the resources without running any of the program's code.
        program = LoadLibraryExA(built_program().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    }
    static void TearDownTestSuite() { FreeLibrary(program); }

    void SetUp() override
    {
        // A failed ASSERT in SetUp makes the framework skip the test body, so no test runs without
        // the program's table or without the seam.
        ASSERT_NE(program, nullptr) << built_program();
        ASSERT_TRUE(start_recording()) << "the seam found no import entry to patch";
    }
    // Every path frees what it allocated.
    void TearDown() override
    {
        // Stops first, so that nothing called by the checks below can add to the record they are
        // reading.
        stop_recording();
        // live holds the blocks that were allocated and not yet freed, so one missing LocalFree
        // anywhere in a test shows up here, even if all its own checks passed.
        EXPECT_TRUE(recorded().live.empty()) << recorded().live.size() << " texts left allocated";
        EXPECT_EQ(recorded().foreign_frees, 0);
        for (UINT flags : recorded().alloc_flags)
            EXPECT_EQ(flags, static_cast<UINT>(LMEM_ZEROINIT));
        // FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ALLOCATE_BUFFER, nothing else.
        for (DWORD flags : recorded().format_flags)
            EXPECT_EQ(flags, 0x500u);
    }
};

// A top-level window of this thread whose text a box may borrow.
class owner_window {
public:
    // STATIC is a class that Windows predefines, so nothing has to be registered. Without
    // WS_VISIBLE the window stays hidden, but it can still own a box and lend its text.
    explicit owner_window(const std::string& text)
        : window_(CreateWindowExA(0, "STATIC", text.c_str(), WS_OVERLAPPED, 0, 0, 200, 100, nullptr,
                                  nullptr, nullptr, nullptr))
    {
    }
    ~owner_window() { DestroyWindow(window_); }
    HWND get() const { return window_; }

private:
    HWND window_;
};

TEST_F(messages, confirmation_answers_with_the_button_chosen)
{
    for (int answer : {IDYES, IDNO, IDCANCEL}) {
        SCOPED_TRACE(answer);
        // A new hook for each pass, so that boxes() holds the box of this pass alone.
        box_hook hook(answer);
        int result = res_message_box(program, nullptr, text_id_of(IDS_CONFIRM_UNINSTALL),
                                     text_id_of(IDS_UNINSTALL_CAPTION), MB_YESNOCANCEL | MB_ICONQUESTION);
        EXPECT_EQ(result, answer);
        ASSERT_EQ(hook.boxes().size(), 1u);
        const read_box& box = hook.boxes()[0];
        EXPECT_EQ(box.text, confirmation); // the blank before the question mark stays
        EXPECT_EQ(box.caption, caption);
        EXPECT_EQ(box.buttons, (std::vector<int>{IDYES, IDNO, IDCANCEL}));
        EXPECT_EQ(box.owner, nullptr);
        EXPECT_FALSE(hook.missed_a_box());
    }
    // The round brackets matter: they make three copies of the style, one for each answer, while
    // braces would make a list of two numbers. MB_SETFOREGROUND is expected although the calls
    // above did not ask for it.
    EXPECT_EQ(recorded().box_styles, (std::vector<UINT>(3, MB_YESNOCANCEL | MB_ICONQUESTION | MB_SETFOREGROUND)));
}

TEST_F(messages, closing_message_puts_the_path_in_place_of_its_insert)
{
    box_hook hook(IDOK);
    const char path[] = "C:\\Program Files\\Tarnwick\\qvdriv.exe";
    EXPECT_EQ(res_message_box(program, nullptr, text_id_of(IDS_DELETED_AT_REBOOT), text_id_of(IDS_UNINSTALL_CAPTION),
                              MB_OK | MB_ICONINFORMATION, path),
              IDOK);
    ASSERT_EQ(hook.boxes().size(), 1u);
    EXPECT_EQ(hook.boxes()[0].text, std::string(path) + " will be deleted when you reboot Windows.");
    EXPECT_EQ(hook.boxes()[0].caption, caption);
    EXPECT_EQ(hook.boxes()[0].buttons, std::vector<int>{IDOK});
}

TEST_F(messages, no_text_means_no_box_and_minus_one)
{
    struct no_text {
        const char* why;
        HINSTANCE instance;
        text_id text;
    };
    // The id cases cover both ends of the 16-bit range and a gap just past the program's last
    // text, 202. "100%" ends in a bare percent sign, which opens an insert that never comes, so
    // FormatMessageA refuses it.
    const no_text cases[] = {
        {"id 0", program, text_id_of(0)},
        {"id missing from the table", program, text_id_of(203)},
        {"highest id", program, text_id_of(0xFFFF)},
        {"empty text", program, ""},
        {"text that cannot be formatted", program, "100%"},
        {"table text formatted to nothing", own(), text_id_of(TEST_BARE_INSERT_ID)},
        {"text formatted to nothing", own(), "%1"},
    };
    for (const no_text& c : cases) {
        SCOPED_TRACE(c.why);
        // No box is expected, but if one opened with no hook in place, the test would wait for a
        // click instead of failing.
        box_hook hook(IDOK);
        EXPECT_EQ(res_message_box(c.instance, nullptr, c.text, text_id_of(IDS_UNINSTALL_CAPTION), MB_OK, ""), -1);
        EXPECT_TRUE(hook.boxes().empty());
    }
    // The hook sees only boxes that opened. This shows that MessageBoxA was not even called.
    EXPECT_TRUE(recorded().box_styles.empty());
}

TEST_F(messages, caption_from_table_else_owner_else_empty)
{
    owner_window named("Tarnwick setup");
    owner_window long_named(long_owner_text);
    owner_window unnamed("");
    struct caption_case {
        const char* why;
        HINSTANCE instance;
        text_id caption;
        HWND owner;
        std::string shown;
    };
    // The long table text and the 100-letter owner text are both expected to be cut to their first
    // 79 characters. The last case has a percent sign and an insert in a given caption, which must
    // come out letter for letter because captions are not formatted.
    const caption_case cases[] = {
        {"table", program, text_id_of(IDS_UNINSTALL_CAPTION), nullptr, caption},
        {"table before owner", program, text_id_of(IDS_UNINSTALL_CAPTION), named.get(), caption},
        {"long table text", own(), text_id_of(TEST_LONG_TEXT_ID), nullptr, std::string(TEST_LONG_TEXT, 79)},
        {"missing id, owner", program, text_id_of(203), named.get(), "Tarnwick setup"},
        {"id 0, owner", program, text_id_of(0), named.get(), "Tarnwick setup"},
        {"missing id, long owner text", program, text_id_of(203), long_named.get(), long_owner_text.substr(0, 79)},
        {"missing id, owner without text", program, text_id_of(203), unnamed.get(), ""},
        // Empty, and not the default title that a null caption would get.
        {"missing id, no owner", program, text_id_of(203), nullptr, ""},
        {"id 0, no owner", program, text_id_of(0), nullptr, ""},
        {"text", program, "100% sure, %1 stays", nullptr, "100% sure, %1 stays"},
    };
    for (const caption_case& c : cases) {
        SCOPED_TRACE(c.why);
        box_hook hook(IDOK);
        EXPECT_EQ(res_message_box(c.instance, c.owner, "Body", c.caption, MB_OK), IDOK);
        ASSERT_EQ(hook.boxes().size(), 1u);
        EXPECT_EQ(hook.boxes()[0].caption, c.shown);
        // The owner is handed to the box in every case, also when the caption came from the table
        // and the owner's text was not needed.
        EXPECT_EQ(hook.boxes()[0].owner, c.owner);
    }
}

TEST_F(messages, text_given_as_pointer_is_formatted_and_caption_is_not)
{
    const char text[] = "Delete %1 now?";
    box_hook hook(IDYES);
    // One string serves as text and as caption, so the two checks below differ only by the
    // formatting step.
    EXPECT_EQ(res_message_box(program, nullptr, text, text, MB_YESNO, "C:\\a b\\c.txt"), IDYES);
    ASSERT_EQ(hook.boxes().size(), 1u);
    EXPECT_EQ(hook.boxes()[0].text, "Delete C:\\a b\\c.txt now?");
    EXPECT_EQ(hook.boxes()[0].caption, text);
    // The expansion must go to a buffer of its own and leave the caller's string as it was.
    EXPECT_STREQ(text, "Delete %1 now?");
    // A given text is the caller's: nothing was copied.
    EXPECT_TRUE(recorded().alloc_flags.empty());
}

TEST_F(messages, long_table_text_is_cut_to_257_before_formatting)
{
    box_hook hook(IDOK);
    EXPECT_EQ(res_message_box(own(), nullptr, text_id_of(TEST_LONG_TEXT_ID), "", MB_OK, "Insert", "Second"), IDOK);
    ASSERT_EQ(hook.boxes().size(), 1u);
    // The second insert lay beyond the cut; only the first was expanded.
    std::string kept(TEST_LONG_TEXT, 257);
    // The long text opens with %1, so substr(2) drops those two characters and "Insert" takes
    // their place: 6 + 255 = 261 characters. Had the cut come after the formatting, the box would
    // show 257.
    EXPECT_EQ(hook.boxes()[0].text, "Insert" + kept.substr(2));
}

TEST_F(messages, every_box_is_brought_to_the_foreground)
{
    struct style_case {
        UINT style;
        int answer;
    };
    // Two of the styles already carry MB_SETFOREGROUND. Adding it with a bitwise or leaves them
    // unchanged, where plain addition would turn the bit into another one.
    const style_case cases[] = {
        {MB_OK, IDOK},
        {MB_SETFOREGROUND, IDOK},
        {MB_YESNO | MB_ICONWARNING, IDNO},
        {MB_OKCANCEL | MB_SETFOREGROUND | MB_DEFBUTTON2, IDCANCEL},
    };
    std::vector<UINT> expected;
    for (const style_case& c : cases) {
        box_hook hook(c.answer);
        EXPECT_EQ(res_message_box(program, nullptr, "Body", "Caption", c.style), c.answer);
        expected.push_back(c.style | MB_SETFOREGROUND);
    }
    EXPECT_EQ(recorded().box_styles, expected);
}

TEST_F(messages, res_text_copies_table_texts_and_hands_back_given_ones)
{
    const char given[] = "not copied";
    // On two char pointers EXPECT_EQ compares addresses, not letters, so this asks for the very
    // pointer that was passed in.
    EXPECT_EQ(res_text(program, given), given);
    EXPECT_EQ(res_text(program, text_id_of(0)), nullptr);
    EXPECT_EQ(res_text(program, text_id_of(203)), nullptr);
    // Has to stand before the next call, which does allocate.
    EXPECT_TRUE(recorded().alloc_flags.empty());

    const char* copy = res_text(program, text_id_of(IDS_CONFIRM_UNINSTALL));
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, confirmation);
    EXPECT_EQ(recorded().live.size(), 1u);
    // The copy belongs to the caller. This call goes through the seam as well, as it is made from
    // the test program, and so takes the block out of live before TearDown looks.
    LocalFree(const_cast<char*>(copy));

    copy = res_text(own(), text_id_of(TEST_LONG_TEXT_ID));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(std::string(copy), std::string(TEST_LONG_TEXT, 257));
    LocalFree(const_cast<char*>(copy));
}

// res_format takes a pointer to the caller's own argument list.
char* format(HINSTANCE instance, text_id text, ...)
{
    va_list inserts;
    va_start(inserts, text);
    // FormatMessageA uses up the list it is given a pointer to, so after this call nothing but
    // va_end may touch inserts.
    char* formatted = res_format(instance, text, &inserts);
    va_end(inserts);
    return formatted;
}

TEST_F(messages, res_format_fills_numbered_inserts_from_the_argument_list)
{
    struct format_case {
        text_id text;
        const char* formatted;
    };
    // Inserts are picked by number, so they may come in another order, repeat, or leave an
    // argument unused, as the table text does with "second". The third text checks that its own
    // line breaks survive, which a maximum width in the flags would not allow.
    const format_case cases[] = {
        {"%2 before %1", "second before first"},
        {"%1, %1 and %2", "first, first and second"},
        {"line breaks\r\nstay as %1\r\n", "line breaks\r\nstay as first\r\n"},
        {text_id_of(IDS_DELETED_AT_REBOOT), "first will be deleted when you reboot Windows."},
    };
    for (const format_case& c : cases) {
        char* formatted = format(program, c.text, "first", "second");
        ASSERT_NE(formatted, nullptr);
        EXPECT_STREQ(formatted, c.formatted);
        // res_format hands over a new block each time, and TearDown would report four texts if
        // these were not freed.
        LocalFree(formatted);
    }
    EXPECT_EQ(format(program, text_id_of(203), "first"), nullptr);
    EXPECT_EQ(recorded().format_flags.size(), std::size(cases)); // none for the missing text
}

} // namespace
