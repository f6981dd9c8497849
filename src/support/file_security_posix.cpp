/*
 * POSIX back end: no descriptors or streams, so every function answers false.
 */
#include "support/file_security.h"

bool SystemKeepsNtfsExtras() { return false; }

bool EnableSecurityPrivileges() { return false; }

bool SetFileSecurityDescriptor(const char*, const wchar*, const uint8_t*, bool) { return false; }
