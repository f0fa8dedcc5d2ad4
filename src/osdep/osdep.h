// The program's layer over what differs from one Windows to another. This
// header holds the path rules, portable and read letter by letter in the
// ANSI code page: '/' and '\' both separate, a colon ends a drive name, and
// the separator it inserts is '\'. Beside it in osdep/: the handle guards
// and the memory that grows as a run needs it (guards.h, text_list.h), the
// registry's texts and keys (registry.h), the calls that older Windows lack,
// looked up at run time (dll_call.h), the Windows version (windows_version.h),
// letters compared without their case (letter_case.h), a path's full form
// and what lies there (item.h), its 8.3 form (short_path.h), its drive's kind
// (drive.h), and the one call into the product library (library_call.h).
#pragma once

// A folder or file path: at most 259 characters and the NUL.
constexpr int path_size = 260;
using path_buffer = char[path_size];

int is_path_separator(char c);

// In the double-byte ANSI code pages of Japanese, Chinese and Korean Windows
// (932, 936, 949, 950) a lead byte and the byte after it are one letter, and
// that second byte may be '\' or another ASCII sign: "\x83\x5c" is one
// letter of code page 932. Every rule here walks a path letter by letter,
// so such a letter is never taken for a separator, a dot, a blank or a
// pattern. A lead byte at the very end of a text names no letter.

// Whether c begins a letter of two bytes.
using lead_byte_test = int (*)(unsigned char c);

// The test of the code page the rules follow: the ANSI code page's own
// (IsDBCSLeadByte) in the Windows build. The portable build has no code
// page of its own and starts with a single-byte one; its tests set the
// test of the code page they check.
extern lead_byte_test path_lead_byte;

// The letter after the one at text, which is not at its NUL: two bytes on
// for a lead byte and the byte after it, one for any other byte.
const char* next_letter(const char* text);

// 1 when text is a lead byte that the NUL follows: no letter.
int is_lone_lead_byte(const char* text);

// 1 when path begins with two separators: a network path (\\server\share)
// or one of Windows' device forms (\\?\, \\.\). The one place that says so.
int is_network_or_device_path(const char* path);

// The last separator of path, or null when it has none.
const char* path_last_separator(const char* path);

// 1 when text fits a path_buffer with its NUL: a longer path cut to fit
// would name another file.
int path_fits(const char* text);

// 1 when a call that writes a path into a path_buffer succeeded with all of
// it: such calls answer the length without the NUL, the size they need when
// the path does not fit, or 0 on a failure.
constexpr bool answer_fits(unsigned long length)
{
    return length > 0 && length < path_size;
}

// Appends name to dest, with one separator between them where one is needed.
// Returns 0, or -1 when the joined path would not fit; dest is then unchanged,
// since a cut path names another file.
int path_join(path_buffer& dest, const char* name);

// 1 when path begins with a drive: an ASCII letter and a colon ("C:"). The
// one place of that rule.
int begins_with_drive(const char* path);

// The root of the drive of letter as Windows takes it, "C:\": the drive
// itself, not its current folder.
struct drive_root {
    char text[4];
    explicit drive_root(char letter) : text{letter, ':', '\\', '\0'} {}
};

// 1 for the "." and ".." that a search reports in every folder, in the
// ANSI search's names and in the Unicode one's alike.
template <class Letter>
int is_dot_entry(const Letter* name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// 1 for a full path: a drive letter, a colon and a separator, or two
// separators at the start (a network path or a device form). Anything else
// the shell and the restart scheduling would take inside the current folder
// or drive.
int is_full_path(const char* path);

// 1 when a part of path (a text between separators) is not empty and holds
// only blanks and dots, as ".", "..", " " or ". .": Windows drops the blanks
// and dots that end a part, so such a part names the folder before it or
// the one above that, not a file of its own. Empty parts do not count.
int has_dots_only_part(const char* path);

// 1 when path holds '*' or '?', which the shell takes as a pattern. The
// registry's A calls also give '?' for a letter outside the code page.
int has_wildcard(const char* path);

// Stands in a text for a letter that has no exact form in the ANSI code
// page (ASCII's "substitute"). No file name holds it, and it is neither a
// separator nor a pattern, so a path with it names nothing: the uninstall
// passes such a path over, rather than act on the similar letter or '?'
// that Windows' conversion would give.
constexpr char inexact_letter = '\x1a';

// 1 when path holds inexact_letter, a lead byte that ends it, or a lead
// byte and a byte after it below 0x40, which no letter of the double-byte
// code pages has: none of them names a file exactly.
int has_inexact_letter(const char* path);

// 1 for a full path that names one file or folder and nothing above it, in
// letters of the code page: the only kind of folder or shortcut path the
// uninstall acts on.
int names_one_item(const char* path);

// The form in which Windows takes a path, for comparing two paths that name
// the same folder: '\' for every separator, no doubled separators (but the
// two that begin a network path), no blanks and dots ending a part, and no
// separator at the end but a drive's root's own: "C:/" and "C:\\" become
// "C:\", the one writing of a root, which path_join and Windows read as the
// root. Letter case is left as it is.
void path_compare_form(path_buffer& form, const char* path);

// 1 for a compare form that is a whole drive: "C:\", "\\server\share",
// and the drive's current folder "C:", which is no less.
int is_drive_root(const char* form);

// 1 when the compare form inner is the compare form outer or lies below it.
// Both in the same letter case.
int path_is_within(const char* inner, const char* outer);
