// What the fuzz targets share: a check that stops the run with a message, and
// the silencing of the parser's error texts.
#pragma once

#include <stdio.h>
#include <stdlib.h>

#include "cmdline/options.h"

// An invariant that fails is a finding: libFuzzer keeps the input and stops.
#define FUZZ_CHECK(condition)                                                              \
    do {                                                                                   \
        if (!(condition)) {                                                                \
            fprintf(stderr, "%s:%d: invariant failed: %s\n", __FILE__, __LINE__, #condition); \
            abort();                                                                       \
        }                                                                                  \
    } while (0)

// Sets the parser's report flag. The scan pass switches it on again, so the
// targets set it before every call.
inline void set_opt_report(int on)
{
    opt_state_refs refs;
    opt_state(&refs);
    *refs.report = on;
}
