// The mode of a finished output on POSIX.
#include <sys/stat.h>

#include "pack/output_files.h"

void GiveNewFileMode(DiskFile& file) {
  // The mask can be read only by setting it; no other thread creates files
  // while an output is finished. Should the mode not change, the file stays
  // private, which is no reason to fail the run.
  mode_t mask = umask(022);
  umask(mask);
  fchmod(static_cast<int>(file.handle), 0666 & ~mask);
}
