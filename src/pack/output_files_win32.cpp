// The mode of a finished output on Windows: the file has the permissions of
// its folder from the start, so there is nothing to widen.
#include "pack/output_files.h"

void GiveNewFileMode(DiskFile&) {}
