/*
 * Windows back end: the extras are reported only where WindowsVersion is nonzero. Privileges are
 * enabled once per process, with the answer cached in two flags. Descriptors are written with
 * SetFileSecurity in its wide or ANSI form.
 */
#include <windows.h>

#include "support/file_security.h"
#include "support/text.h"

namespace {

bool privilegesTried = false;
bool securityPrivilegeHeld = false;

// Enables one privilege of the token; true only when it is really held (a
// partial assignment succeeds with ERROR_NOT_ALL_ASSIGNED).
bool EnablePrivilege(HANDLE token, const char* privilege) {
  TOKEN_PRIVILEGES wanted;
  wanted.PrivilegeCount = 1;
  wanted.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  if (!LookupPrivilegeValueA(nullptr, privilege, &wanted.Privileges[0].Luid)) return false;
  // The last error is read straight after the call, since the call itself returns nonzero even
  // when the privilege was not granted.
  return AdjustTokenPrivileges(token, FALSE, &wanted, 0, nullptr, nullptr) && GetLastError() == ERROR_SUCCESS;
}

}  // namespace

bool SystemKeepsNtfsExtras() { return WindowsVersion() != 0; }

bool EnableSecurityPrivileges() {
  // Later calls return the first answer, including false when the token could not be opened.
  if (privilegesTried) return securityPrivilegeHeld;
  privilegesTried = true;
  HANDLE token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, &token)) return false;
  securityPrivilegeHeld = EnablePrivilege(token, "SeSecurityPrivilege");
  // Its result is not kept; only the SACL privilege decides the answer.
  EnablePrivilege(token, "SeRestorePrivilege");
  CloseHandle(token);
  return securityPrivilegeHeld;
}

bool SetFileSecurityDescriptor(const char* name, const wchar* wide, const uint8_t* descriptor, bool withSacl) {
  SECURITY_INFORMATION parts = OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
  if (withSacl) parts |= SACL_SECURITY_INFORMATION;
  PSECURITY_DESCRIPTOR sd = const_cast<uint8_t*>(descriptor);
  if (wide != nullptr && wide[0] != 0) return SetFileSecurityW(reinterpret_cast<const WCHAR*>(wide), parts, sd) != 0;
  return SetFileSecurityA(name, parts, sd) != 0;
}
