// The files the packer writes. quv a is often run as root, in shared folders
// such as /tmp, and stopped by signals or full disks; so an archive (or a
// volume) is written to a temporary file of its own, created new beside the
// target under a name with a random part and private to its owner, and moved
// over the target only when whole. What stands at a temporary name is never
// used or removed, and -y replaces only a file or a link to one (the link
// itself, as mv does). A run that ends early deletes every file it made:
// DiskFile's table the open ones, UnfinishedFiles those already closed.
#pragma once

#include <string>

#include "archive/disk_file.h"

// Whether the archive (or a volume) may be written at `target`: nothing is
// there, or a file or a link to one is and `overwrite` allows replacing it.
// False, with the message and exit code 9, otherwise; a FIFO, socket,
// device, folder or link to one of them is never replaced.
bool MayWriteTarget(const std::string& target, bool overwrite);

// Creates the file in which `target` is written, in the target's folder:
// its name, a random part and `suffix`, created only where nothing is, and
// readable by its owner alone where the system has modes. False, with a message naming the target and
// the system's reason (exit code 9), when it cannot be created.
bool CreateTemporaryFor(DiskFile& file, const std::string& target, const char* suffix, std::string* name);

// The temporary file is whole: it gets the mode a new file gets under the
// umask (where the system has modes), as the target will have.
void GiveNewFileMode(DiskFile& file);

// Closes a temporary file that is not in place yet; it stays on the list of
// files to delete should the run end early.
void CloseUnfinished(DiskFile& file, const std::string& name);

// Moves a closed temporary file over `target`, after checking again what is
// there now (as MayWriteTarget). False, with a message, when it cannot; the
// temporary file is then left to the caller.
bool PutInPlace(const std::string& temporary, const std::string& target, bool overwrite);

// Files of this run that are closed but not finished: deleted by the fatal
// exit (a signal, a write error), since no destructor runs then.
namespace UnfinishedFiles {
void Add(const std::string& name);
// Deletes the file if it is still on the list, and takes it off.
void Delete(const std::string& name);
// The file is in place: no longer this run's to delete.
void Forget(const std::string& name);
}  // namespace UnfinishedFiles
