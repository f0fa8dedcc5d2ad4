// The install record's key under HKEY_CURRENT_USER, as the tests write it.
#pragma once

#include <string>

#include <windows.h>

constexpr char record_parent_key[] = "Software\\Belmoria";
constexpr char record_key[] = "Software\\Belmoria\\Quarvo";

// One value of the record as stored in the registry.
struct value {
    const char* name;
    DWORD type;
    std::string data; // the bytes stored, exactly
};

// A text stored with its NUL, as the installer writes it.
inline value sz(const char* name, const std::string& text)
{
    return {name, REG_SZ, text + '\0'};
}

inline void remove_record()
{
    RegDeleteTreeA(HKEY_CURRENT_USER, record_parent_key);
    RegDeleteKeyA(HKEY_CURRENT_USER, record_parent_key);
}
