#include "startup/startup.h"

#include <stdlib.h>

#include "cmdline/cmdline.h"
#include "cmdline/options.h"
#include "messages/messages.h"
#include "uninstall/uninstall.h"

int start_program()
{
    instance_handle = GetModuleHandleA(nullptr);
    restrict_library_search();
    char* copy = copy_string_or_exit(GetCommandLineA());

    // Room for 39 words and the null entry on the stack; a line of more
    // words gets a table of its own, so that no word is lost.
    char* local_words[40];
    char** words = word_table_for(copy, local_words);
    int count = split_command_line(words, copy);

    bool uninstall = false;
    opt_reset();
    for (int option; (option = opt_get(count, words, program_options)) != opt_end;) {
        if (option == option_uninstall)
            uninstall = true;
    }
    if (words != local_words)
        free(words);
    free(copy);

    if (uninstall)
        run_uninstall();
    else
        run_product_entry();
    return 0;
}

// The process's entry point: no C runtime start-up runs before it. It ends
// the process itself, since returning would only end this thread and the
// shell may have left threads of its own behind.
extern "C" void entry()
{
    ExitProcess(start_program());
}
