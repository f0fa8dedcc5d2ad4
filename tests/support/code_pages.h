// The lead-byte tests of the code pages that the path rules are checked for,
// as Windows' tables have them, and a scope that makes the rules follow one.
// Portable: the host tests and the fuzz targets use it as the Windows tests do.
#pragma once

#include "osdep/osdep.h"

// Code page 932 (Japanese): the lead bytes 81 to 9F and E0 to FC. A0 to DF
// are letters of one byte (half-width katakana).
inline int cp932_lead_byte(unsigned char c)
{
    return (c >= 0x81 && c <= 0x9f) || (c >= 0xe0 && c <= 0xfc);
}

// A code page of one byte per letter, as 1252.
inline int no_lead_byte(unsigned char)
{
    return 0;
}

struct code_page {
    const char* name;
    lead_byte_test lead_byte;
};

constexpr code_page single_byte_code_page{"single_byte", no_lead_byte};
constexpr code_page code_page_932{"cp932", cp932_lead_byte};

// The rules follow the code page while the scope lasts.
class code_page_scope {
public:
    explicit code_page_scope(const code_page& page) : saved_(path_lead_byte) { path_lead_byte = page.lead_byte; }
    ~code_page_scope() { path_lead_byte = saved_; }
    code_page_scope(const code_page_scope&) = delete;
    code_page_scope& operator=(const code_page_scope&) = delete;

private:
    lead_byte_test saved_;
};
