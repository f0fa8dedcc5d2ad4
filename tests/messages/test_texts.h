// The test program's own string table (test_texts.rc), for texts that the
// program's table lacks. Plain macros, since windres reads this file too.
#pragma once

// 319 characters, with an insert at the start and one after the 257th.
#define TEST_LONG_TEXT_ID 300
#define TEST_LONG_TEXT                                                      \
    "%1 opens this long text, which is longer than a loaded text may be. "  \
    "The loading buffer keeps 257 characters of it and drops the rest, "    \
    "so the second insert, which comes after the cut, never reaches "       \
    "the formatting step. Filler to carry the text that far: one two "      \
    "three %1 four five six seven eight nine ten eleven twelve."

// A text that formats to nothing when its insert is empty.
#define TEST_BARE_INSERT_ID 301
#define TEST_BARE_INSERT "%1"
