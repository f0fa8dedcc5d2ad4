// Message boxes whose text and caption come from the string table.
#pragma once

#include <stdarg.h>

#include <windows.h>

// The program's own module, whose string table the boxes read. The entry
// writes it once, first of all.
extern HINSTANCE instance_handle;

// A string-table id or a text in one pointer-sized value, as the resource
// calls take them: an id when no bit above the lowest 16 is set, else a
// pointer to the text. The id 0 names no text.
using text_id = const char*;

inline text_id text_id_of(unsigned id)
{
    return reinterpret_cast<text_id>(static_cast<ULONG_PTR>(static_cast<WORD>(id)));
}

// The text itself when given one; else a copy of the table's text in local
// memory (at most 257 characters; LocalFree it), or null when there is none.
const char* res_text(HINSTANCE instance, text_id text);

// text with its %1, %2, ... replaced by the texts in inserts, in local memory
// that FormatMessageA allocated (LocalFree it); null when there is no text or
// formatting fails.
char* res_format(HINSTANCE instance, text_id text, va_list* inserts);

// Shows a box with the formatted text and the caption (from the table, else
// the owner's window text, else empty; a caption given as a text is shown
// as it is), always brought to the foreground. The inserts are texts.
// Returns the button that closed it, or -1 and shows nothing when no text
// could be formed.
int res_message_box(HINSTANCE instance, HWND owner, text_id text, text_id caption, UINT style, ...);

// Shows text as it is, not formatted: a text of Windows' own, which may hold
// a '%' of its translation. The caption as for res_message_box. Returns the
// button that closed the box.
int res_show_text(HINSTANCE instance, HWND owner, const char* text, text_id caption, UINT style);
