// The "list" command.
#pragma once

#include <ostream>

// Prints every recognised device of the backend in use, one line each.
// Answers the process exit code.
int FSCliDeviceListPrint(std::ostream& Out);
