// The confirmed uninstall and its steps.
#pragma once

// Asks for confirmation and, on Yes, uninstalls the product. Returns 0.
int run_uninstall();

// Has the product library remove its own registration. Returns 0.
int unregister_product();

// Schedules the product's three program files for deletion at restart and
// says so. Returns what the closing box returned, or -1 when none was shown.
int schedule_program_files();

// The action for each installed file: to the Recycle Bin. Returns 0.
int recycle_installed_file(const char* path);
