// The smallest program linked like qvdriv.exe: its start and end are what a
// Wine process costs before qvdriv.exe does anything.
#include <windows.h>

extern "C" void entry()
{
    ExitProcess(0);
}
