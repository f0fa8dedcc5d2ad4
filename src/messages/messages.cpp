#include "messages/messages.h"

#include "osdep/guards.h"

HINSTANCE instance_handle;

namespace {

// LoadStringA is told two characters less than the buffer holds, so a text
// from the table keeps at most 257 characters.
constexpr int text_buffer_size = 260;
constexpr int text_load_size = 258;
// A caption from the table or the owner window keeps at most 79.
constexpr int caption_size = 80;

bool is_table_id(text_id text)
{
    return (reinterpret_cast<ULONG_PTR>(text) >> 16) == 0;
}

UINT table_id(text_id text)
{
    return static_cast<UINT>(reinterpret_cast<ULONG_PTR>(text));
}

} // namespace

const char* res_text(HINSTANCE instance, text_id text)
{
    if (!is_table_id(text))
        return text;
    UINT id = table_id(text);
    if (id == 0)
        return nullptr;
    char loaded[text_buffer_size];
    static_assert(text_load_size <= text_buffer_size);
    if (LoadStringA(instance, id, loaded, text_load_size) == 0)
        return nullptr;
    auto* copy = static_cast<char*>(LocalAlloc(LMEM_ZEROINIT, lstrlenA(loaded) + 1));
    if (!copy)
        return nullptr;
    lstrcpyA(copy, loaded);
    return copy;
}

char* res_format(HINSTANCE instance, text_id text, va_list* inserts)
{
    const char* source = res_text(instance, text);
    if (!source)
        return nullptr;
    // A copy from the table is ours to free; a given text stays the caller's.
    local_guard loaded(source != text ? const_cast<char*>(source) : nullptr);

    char* formatted = nullptr;
    // The argument list itself, not an array; no width flag, so the line
    // breaks stay as they are. An empty result counts as none.
    if (!FormatMessageA(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ALLOCATE_BUFFER, source, 0, 0,
                        reinterpret_cast<char*>(&formatted), 0, inserts))
        return nullptr;
    return formatted;
}

namespace {

// The caption from the table, else the owner's window text, else empty; a
// caption given as a text is shown as it is. buffer holds what was loaded.
const char* find_caption(HINSTANCE instance, HWND owner, text_id caption, char (&buffer)[caption_size])
{
    if (!is_table_id(caption))
        return caption;
    // The id 0 goes to LoadStringA like any other and finds nothing.
    buffer[0] = '\0';
    if (LoadStringA(instance, table_id(caption), buffer, caption_size) == 0) {
        if (!owner)
            return ""; // not null, which would give the box a default title
        GetWindowTextA(owner, buffer, caption_size);
    }
    return buffer;
}

} // namespace

int res_message_box(HINSTANCE instance, HWND owner, text_id text, text_id caption, UINT style, ...)
{
    char caption_buffer[caption_size];
    const char* shown_caption = find_caption(instance, owner, caption, caption_buffer);
    va_list inserts;
    va_start(inserts, style);
    char* formed = res_format(instance, text, &inserts);
    va_end(inserts);
    if (!formed)
        return -1;
    local_guard release(formed);
    return MessageBoxA(owner, formed, shown_caption, style | MB_SETFOREGROUND);
}

int res_show_text(HINSTANCE instance, HWND owner, const char* text, text_id caption, UINT style)
{
    char caption_buffer[caption_size];
    const char* shown_caption = find_caption(instance, owner, caption, caption_buffer);
    return MessageBoxA(owner, text, shown_caption, style | MB_SETFOREGROUND);
}
