// The path rules against a reference that first decodes each text letter by
// letter, in code page 932 or in a code page of one byte per letter, and
// then applies the plain rules to whole letters: the join, the tests of what
// a path names, the compare form and the folder test on it, the last
// separator and the 8.3 rule. Also checks that a join never makes a letter
// across the place where the two texts meet. Every buffer is exactly a path
// buffer on the heap, so the sanitizer stops any write past it.
//
// Input: the first byte's lowest bit picks the code page; the bytes after
// it are the folder, a NUL, and the name (the folder cut to 259 bytes).
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "cmdline/fuzz/check.h"
#include "osdep/osdep.h"
#include "support/code_pages.h"
#include "restart/restart_file.h"

namespace {

// bytes holds one byte or two and is never empty. Code below reads bytes[0] on the strength of
// that.
struct letter {
    std::string bytes;
    bool lone = false; // a lead byte at the end: no letter
};

using letters = std::vector<letter>;

// Reads from the start, since only the bytes before it tell whether a byte is a second half. In
// code page 932 the bytes 83 5C are one letter, although 5C alone is a backslash, and keeping them
// together stops the rules below from seeing a separator there.
letters decode(const std::string& text, lead_byte_test lead)
{
    letters out;
    for (size_t i = 0; i < text.size();) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed.
        bool two = lead(static_cast<unsigned char>(text[i]));
        if (two && i + 1 == text.size()) {
            out.push_back({text.substr(i, 1), true});
            break;
        }
        size_t size = two ? 2 : 1;
        out.push_back({text.substr(i, size)});
        i += size;
    }
    return out;
}

std::string encode(const letters& text)
{
    std::string out;
    for (const letter& l : text)
        out += l.bytes;
    return out;
}

bool is(const letter& l, char c)
{
    // The size test keeps a two-byte letter from matching by one of its halves.
    return l.bytes.size() == 1 && !l.lone && l.bytes[0] == c;
}

bool is_drive_letter(const letter& l)
{
    // Setting bit 0x20 turns a capital into its small letter, C (0x43) into c (0x63), and moves no
    // other character into the range a to z.
    char c = static_cast<char>(l.bytes[0] | 0x20);
    return l.bytes.size() == 1 && !l.lone && c >= 'a' && c <= 'z';
}

bool is_separator(const letter& l)
{
    return is(l, '\\') || is(l, '/');
}

bool same(const letters& a, const letters& b)
{
    if (a.size() != b.size())
        return false;
    // Comparing letter by letter, not as joined bytes, tells apart two texts with equal bytes that
    // are split in different places.
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].bytes != b[i].bytes || a[i].lone != b[i].lone)
            return false;
    return true;
}

// The join: the destination's last letter and the name's first decide.
int reference_join(std::string& dest, const std::string& name, lead_byte_test lead)
{
    if (dest.empty()) {
        // path_size includes the closing NUL, so a name of exactly that many bytes no longer fits.
        if (name.size() >= path_size)
            return -1;
        dest = name;
        return 0;
    }
    letters d = decode(dest, lead), n = decode(name, lead);
    const letter& last = d.back();
    // A lone lead byte would swallow whatever is put after it, be it the separator or the name's
    // first byte, so such a folder cannot be joined. Like the other refusals, this one leaves dest
    // as it was.
    if (last.lone)
        return -1;
    bool name_separator = !n.empty() && is_separator(n.front());
    bool cut = is_separator(last) && name_separator;
    bool insert = !is_separator(last) && !is(last, ':') && !name_separator;
    // "C:\a\" and "\b" give 5 - 1 + 0 + 2 = 6 bytes, "C:\a" and "b" give 4 - 0 + 1 + 1 = 6. The
    // subtraction cannot wrap, because dest is not empty here. "C:" gets no separator, which would
    // change a path relative to the drive into one from its root.
    if (dest.size() - cut + insert + name.size() >= path_size)
        return -1;
    if (cut)
        d.pop_back();
    dest = encode(d) + (insert ? "\\" : "") + name;
    return 0;
}

bool reference_dots_only_part(const letters& path)
{
    bool in_part = false, other = false;
    // Runs one step past the last letter, so that the end of the text closes the last part as a
    // separator would.
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || is_separator(path[i])) {
            // "a\.. \b" is caught, as its middle part has only dots and blanks. The empty part
            // between two separators in a row is not, because in_part was never set. A lone lead
            // byte changes neither flag.
            if (in_part && !other)
                return true;
            in_part = other = false;
        } else if (!path[i].lone) {
            in_part = true;
            other |= !is(path[i], '.') && !is(path[i], ' ');
        }
    }
    return false;
}

bool reference_wildcard(const letters& path)
{
    for (const letter& l : path)
        if (is(l, '*') || is(l, '?'))
            return true;
    return false;
}

bool reference_inexact(const letters& path)
{
    // In code page 932 a second byte is at least 0x40, so a pair with a lower one is not a real
    // letter.
    for (const letter& l : path)
        if (l.lone || is(l, inexact_letter) || (l.bytes.size() == 2 && static_cast<unsigned char>(l.bytes[1]) < 0x40))
            return true;
    return false;
}

bool reference_network(const letters& path)
{
    return path.size() >= 2 && is_separator(path[0]) && is_separator(path[1]);
}

// Offset of the last separator letter, or -1.
long reference_last_separator(const letters& path)
{
    long at = 0, last = -1;
    for (const letter& l : path) {
        if (is_separator(l))
            last = at;
        // Counts bytes, not letters, because the result is compared with a distance between two
        // char pointers.
        at += static_cast<long>(l.bytes.size());
    }
    return last;
}

// The compare form's rules applied to whole letters.
std::string reference_compare_form(const letters& path)
{
    // The two separators that open a network path must survive, while any later pair is reduced to
    // one.
    size_t keep = reference_network(path) ? 2 : 0;
    letters form;
    size_t bytes = 0;
    auto pop = [&] {
        bytes -= form.back().bytes.size();
        form.pop_back();
    };
    for (const letter& l : path) {
        // Stops at the first letter that does not fit, so a two-byte letter is never cut in half.
        if (bytes + l.bytes.size() >= path_size)
            break;
        letter c = is_separator(l) ? letter{"\\"} : l;
        if (is(c, '\\') && form.size() > keep) {
            // Each separator first strips the dots and blanks before it and is then dropped if
            // another separator is now last. "C:\a. \\b" becomes "C:\a\b", and "C:\..\b" becomes
            // "C:\b": the dots are removed, not resolved.
            while (form.size() > keep && (is(form.back(), '.') || is(form.back(), ' ')))
                pop();
            if (form.size() > keep && is(form.back(), '\\'))
                continue;
        }
        form.push_back(c);
        bytes += c.bytes.size();
    }
    // "C:\" is cut to "C:" here and gets its separator back below. A bare "C:" has no third letter
    // in path and stays as it is.
    while (form.size() > keep && (is(form.back(), '.') || is(form.back(), ' ') || is(form.back(), '\\')))
        pop();
    // A drive's root keeps its separator.
    if (form.size() == 2 && path.size() > 2 && is_drive_letter(form[0]) && is(form[1], ':') && is_separator(path[2]))
        form.push_back(letter{"\\"});
    return encode(form);
}

bool reference_drive_root(const std::string& form, lead_byte_test lead)
{
    if ((form.size() == 2 || (form.size() == 3 && form[2] == '\\')) &&
        ((form[0] >= 'A' && form[0] <= 'Z') || (form[0] >= 'a' && form[0] <= 'z')) && form[1] == ':')
        return true;
    letters f = decode(form, lead);
    if (!reference_network(f))
        return false;
    // A share counts as a root: "\\server\share" has one separator after the opening two,
    // "\\server\share\a" has two and is a folder below it.
    int separators = 0;
    for (size_t i = 2; i < f.size(); ++i)
        separators += is(f[i], '\\');
    return separators < 2;
}

bool reference_within(const letters& inner, const letters& outer)
{
    if (outer.empty() || inner.size() < outer.size())
        return false;
    for (size_t i = 0; i < outer.size(); ++i)
        if (inner[i].bytes != outer[i].bytes || inner[i].lone != outer[i].lone)
            return false;
    bool root = outer.size() == 3 && is_drive_letter(outer[0]) && is(outer[1], ':') && is(outer[2], '\\');
    // "C:\a\b" lies within "C:\a", but "C:\ab" does not, as its next letter is no separator. A
    // root such as "C:\" already ends in one, so anything may follow. Testing for equal sizes
    // first keeps the index inside the list.
    return inner.size() == outer.size() || is(inner[outer.size()], '\\') || root;
}

bool reference_dos_name(const letters& part)
{
    size_t base = 0, extension = 0;
    bool dot = false;
    for (const letter& l : part) {
        if (l.lone)
            return false;
        // Only the first dot divides base and extension. A second one falls through to the list of
        // forbidden characters, which contains the dot.
        if (is(l, '.') && !dot) {
            dot = true;
            continue;
        }
        unsigned char c = static_cast<unsigned char>(l.bytes[0]);
        // Only one-byte letters are looked up. A two-byte letter is allowed whatever its halves
        // are, but counts as two of the 8 or 3 bytes.
        if (l.bytes.size() == 1 && (c < 0x20 || strchr("\"*+,./:;<=>?[\\]| ", c)))
            return false;
        (dot ? extension : base) += l.bytes.size();
    }
    // ".TXT" fails for its empty base and "README." for a dot with no extension.
    return base >= 1 && base <= 8 && extension <= 3 && (!dot || extension > 0);
}

bool reference_dos_path(const std::string& path, lead_byte_test lead)
{
    if (path.size() < 3 || !((path[0] | 0x20) >= 'a' && (path[0] | 0x20) <= 'z') || path[1] != ':' ||
        path[2] != '\\')
        return false;
    letters rest = decode(path.substr(3), lead);
    letters part;
    for (const letter& l : rest) {
        if (is(l, '\\')) {
            if (!reference_dos_name(part))
                return false;
            part.clear();
        } else {
            part.push_back(l);
        }
    }
    // The last part has no separator after it and is tested here. For "C:\" alone, or a path that
    // ends in a separator, that part is empty and the answer is false.
    return reference_dos_name(part);
}

std::unique_ptr<path_buffer[]> buffer_of(const std::string& text)
{
    std::unique_ptr<path_buffer[]> buffer(new path_buffer[1]);
    // The text must be shorter than path_size, as the copy takes its NUL along.
    memcpy(buffer[0], text.c_str(), text.size() + 1);
    return buffer;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const code_page& page = data[0] & 1 ? code_page_932 : single_byte_code_page;
    code_page_scope scope(page);
    std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    size_t nul = rest.find('\0');
    std::string dest = rest.substr(0, nul).substr(0, path_size - 1);
    std::string name = nul == std::string::npos ? "" : rest.substr(nul + 1);
    // The name ends at its first NUL. The tested functions stop there, while a std::string would
    // carry on and make the two sides differ for no reason.
    name = name.substr(0, name.find('\0'));

    // What a path names.
    letters path = decode(dest, page.lead_byte);
    FUZZ_CHECK(has_dots_only_part(dest.c_str()) == reference_dots_only_part(path));
    FUZZ_CHECK(has_wildcard(dest.c_str()) == reference_wildcard(path));
    FUZZ_CHECK(has_inexact_letter(dest.c_str()) == reference_inexact(path));
    FUZZ_CHECK(is_network_or_device_path(dest.c_str()) == reference_network(path));
    const char* last = path_last_separator(dest.c_str());
    FUZZ_CHECK((last ? last - dest.c_str() : -1) == reference_last_separator(path));
    // There is no reference for is_full_path, so its own answer is used here and only the way the
    // four conditions are combined is checked.
    FUZZ_CHECK(names_one_item(dest.c_str()) ==
               (is_full_path(dest.c_str()) && !reference_wildcard(path) && !reference_dots_only_part(path) &&
                !reference_inexact(path)));
    FUZZ_CHECK(is_dos_path(dest.c_str()) == reference_dos_path(dest, page.lead_byte));

    // The join, and no letter made across the seam.
    auto joined = buffer_of(dest);
    int status = path_join(joined[0], name.c_str());
    // Starts as the folder and changes only when the reference join succeeds, so the comparison
    // also shows that a refused path_join left its buffer alone.
    std::string expected = dest;
    FUZZ_CHECK(status == reference_join(expected, name, page.lead_byte));
    FUZZ_CHECK(std::string(joined[0]) == expected);
    // With an empty folder there is no place where two texts meet, and back() below would have no
    // letter to return.
    if (status == 0 && !dest.empty()) {
        // Decodes the joined text in one go and the two texts apart. A lead byte that took its
        // second half from the other text would make the lists differ, even with every byte in
        // place.
        letters after = decode(joined[0], page.lead_byte), before = path, added = decode(name, page.lead_byte);
        if (!added.empty() && is_separator(added.front()) && is_separator(before.back()))
            before.pop_back();
        else if (!added.empty() && !is_separator(added.front()) && !is_separator(before.back()) &&
                 !is(before.back(), ':'))
            before.push_back({"\\"});
        else if (added.empty() && !is_separator(before.back()) && !is(before.back(), ':'))
            before.push_back({"\\"});
        before.insert(before.end(), added.begin(), added.end());
        FUZZ_CHECK(same(after, before));
    }

    // The compare forms, and the folder test on them.
    auto form = buffer_of("");
    path_compare_form(form[0], dest.c_str());
    FUZZ_CHECK(std::string(form[0]) == reference_compare_form(path));
    FUZZ_CHECK(is_drive_root(form[0]) == reference_drive_root(form[0], page.lead_byte));
    auto inner = buffer_of("");
    // After a successful join this is normally a path below the folder, and after a refused one it
    // is the folder itself. Testing both directions brings up answers of yes and of no.
    path_compare_form(inner[0], joined[0]);
    FUZZ_CHECK(path_is_within(inner[0], form[0]) ==
               reference_within(decode(inner[0], page.lead_byte), decode(form[0], page.lead_byte)));
    FUZZ_CHECK(path_is_within(form[0], inner[0]) ==
               reference_within(decode(form[0], page.lead_byte), decode(inner[0], page.lead_byte)));
    return 0;
}
