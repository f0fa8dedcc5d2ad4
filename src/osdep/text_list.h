// Texts kept one after the other in memory that grows as a run needs it.
#pragma once

#include <stddef.h>
#include <string.h>

#include <windows.h>

// Texts one after the other, each with its NUL, in memory that grows as the
// run needs it (LocalAlloc), freed with the list.
struct text_list {
    char* texts = nullptr;
    size_t size = 0;
    size_t capacity = 0;

    text_list() = default;
    text_list(const text_list&) = delete;
    text_list& operator=(const text_list&) = delete;
    ~text_list();

    // False when memory ran out; the list is then as it was.
    bool add(const char* text);
    // Drops every text added after size was mark.
    void cut_back(size_t mark) { size = mark; }
    // The text after the one at text, or null after the last.
    const char* next(const char* text) const;
    const char* first() const { return size ? texts : nullptr; }
};

inline text_list::~text_list()
{
    if (texts)
        LocalFree(texts);
}

inline bool text_list::add(const char* text)
{
    size_t length = strlen(text) + 1;
    if (size + length > capacity) {
        size_t wanted = capacity ? capacity * 2 : 4096;
        while (wanted < size + length)
            wanted *= 2;
        auto* grown = static_cast<char*>(LocalAlloc(LMEM_FIXED, wanted));
        if (!grown)
            return false;
        if (size)
            memcpy(grown, texts, size);
        if (texts)
            LocalFree(texts);
        texts = grown;
        capacity = wanted;
    }
    memcpy(texts + size, text, length);
    size += length;
    return true;
}

inline const char* text_list::next(const char* text) const
{
    const char* after = text + strlen(text) + 1;
    return after < texts + size ? after : nullptr;
}
