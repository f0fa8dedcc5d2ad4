// The confirmed uninstall and its steps.
#pragma once

struct uninstall_plan;

// Asks for confirmation and, on Yes, uninstalls the product as the plan
// (make_plan) says: the program files scheduled first, then the library's
// unregistration, then the Recycle Bin, then the closing message. Returns 0.
int run_uninstall();

// Has the product library remove its own registration. Returns 0.
int unregister_product();

// Schedules the plan's program files for deletion at restart, all or none
// (read-only ones too). Returns 0, or Windows' error with nothing scheduled.
int schedule_program_files(const uninstall_plan& plan);

// Sends the plan's items to the Recycle Bin, in order.
void recycle_planned_items(const uninstall_plan& plan);
