// The "info" command: the decoded device information record.
#pragma once

#include <ostream>

// Prints the record of recognised device Index (all devices when Index is
// negative) as text, or as one JSON document {"devices": [...]}. Answers the
// process exit code: 1 when Index names no device.
int FSCliDeviceInfoPrint(std::ostream& Out, std::ostream& Error, int Index, bool bJson);
