// Shows the confirmation box as the uninstall shows it, from the built
// program's string table, so that tools/screenshot-box.sh can take its picture.
//     show_box.exe PATH\qvdriv.exe
#include "messages/messages.h"
#include "resources/resource_ids.h"

int main(int argc, char** argv)
{
    HMODULE program = argc > 1 ? LoadLibraryExA(argv[1], nullptr, LOAD_LIBRARY_AS_DATAFILE) : nullptr;
    if (!program)
        return 1;
    return res_message_box(program, nullptr, text_id_of(IDS_CONFIRM_UNINSTALL), text_id_of(IDS_UNINSTALL_CAPTION),
                           MB_YESNOCANCEL | MB_ICONQUESTION);
}
