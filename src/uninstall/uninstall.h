// The confirmed uninstall and its steps.
#pragma once

// Asks for confirmation and, on Yes, uninstalls the product.
int run_uninstall();
