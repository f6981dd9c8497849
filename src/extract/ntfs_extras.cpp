/*
 * Restores the NTFS extras that follow an extracted entry as sub-blocks: security descriptors
 * ("ACL") and data streams ("STM"). ApplySubBlock picks one by the sub-block's name and the
 * system. For security, the descriptor's layout is checked by IsSelfRelativeDescriptor before it
 * is set on the file. For a stream, the name checked by TakeStreamName is appended to the file's
 * name, and the data is written there with the file's read-only attribute and times put back
 * afterwards. Failures are reported and recorded as warning or CRC exit codes.
 */
#include "extract/ntfs_extras.h"

#include "archive/error_reporter.h"
#include "extract/sub_block_data.h"
#include "support/byte_order.h"
#include "support/file_finder.h"
#include "support/file_security.h"
#include "support/report.h"
#include "support/strings.h"
#include "support/text.h"

namespace {

// The longest stream name NTFS takes, in UTF-16 units.
constexpr size_t MAX_STREAM_NAME = 255;
// Self-relative security descriptor: revision, padding, control, then the
// offsets of owner, group, SACL and DACL.
constexpr size_t DESCRIPTOR_HEADER = 20;
constexpr uint16_t SE_SELF_RELATIVE = 0x8000;
constexpr uint16_t SE_SACL_PRESENT = 0x0010;
constexpr uint16_t SE_DACL_PRESENT = 0x0004;
constexpr size_t SID_HEADER = 8;
constexpr uint8_t MAX_SUB_AUTHORITIES = 15;
constexpr size_t ACL_HEADER = 8;
constexpr size_t ACE_HEADER = 4;

// An offset of 0 means no SID. Otherwise the 8-byte header must fit, the revision must be 1, and
// the 4-byte sub-authorities must fit too: two of them at offset 20 need a size of at least
// 20+8+8=36.
bool SidFits(const uint8_t* data, size_t size, uint32_t offset) {
  if (offset == 0) return true;
  if (offset > size || size - offset < SID_HEADER) return false;
  uint8_t count = data[offset + 1];
  return data[offset] == 1 && count <= MAX_SUB_AUTHORITIES && size - offset >= SID_HEADER + 4u * count;
}

// Each ACE is bounded by the ACL's own size, which is bounded by the buffer. An ACL of size 28 at
// offset 48 needs a size of at least 76; after one 20-byte ACE at 8, the 0 bytes left fail a
// second ACE.
bool AclFits(const uint8_t* data, size_t size, uint32_t offset) {
  if (offset == 0) return true;
  if (offset > size || size - offset < ACL_HEADER) return false;
  uint16_t aclSize = Load16(data + offset + 2);
  uint16_t aceCount = Load16(data + offset + 4);
  if (aclSize < ACL_HEADER || aclSize > size - offset) return false;
  size_t at = ACL_HEADER;
  for (unsigned i = 0; i < aceCount; i++) {
    if (aclSize - at < ACE_HEADER) return false;
    uint16_t aceSize = Load16(data + offset + at + 2);
    if (aceSize < ACE_HEADER || aceSize > aclSize - at) return false;
    at += aceSize;
  }
  return true;
}

// Said once per run: quv on a system without streams and descriptors.
void NoticePassedOver() {
  // Static, so the notice appears once for the whole process, however many archives and sub-blocks
  // follow.
  static bool told = false;
  if (told) return;
  told = true;
  Report::LogMessage("%s", "Streams and security descriptors stored with the files are not restored on this system");
}

void ApplySecurity(ArchiveReader& reader, const char* destination, const wchar* wide) {
  Array<uint8_t> descriptor;
  if (!ReadSubBlockData(reader, &descriptor, nullptr)) return;
  bool withSacl = EnableSecurityPrivileges();
  // A descriptor whose offsets reach outside its data is never handed to the system.
  if (!IsSelfRelativeDescriptor(descriptor.Data(), descriptor.Size()) ||
      !SetFileSecurityDescriptor(destination, wide, descriptor.Data(), withSacl)) {
    Report::ReportError(Report::LoadText(STR_SECURITY_NOT_SET), destination);
    ErrorReporter::RecordExitCode(EXIT_WARNING);
  }
}

void WriteStream(ArchiveReader& reader, const char* destination, const wchar* wide) {
  wchar full[NAME_SIZE];
  if (wide != nullptr)
    CopyWideBounded(full, wide, NAME_SIZE);
  else
    AnsiToWide(destination, full, NAME_SIZE);
  // "a:name" would be a drive: a one-letter file is named ".\a".
  if (full[0] != 0 && full[1] == 0) {
    // Filled from the back so the letter is copied before position 0 is overwritten: "a" becomes
    // ".\a".
    full[3] = 0;
    full[2] = full[0];
    full[0] = '.';
    full[1] = '\\';
  }
  // Room for the leading colon, a 255-unit name, ":$DATA" and the terminator: 1+255+6+1.
  wchar stream[MAX_STREAM_NAME + 8];
  if (INPUT_DAMAGED(!TakeStreamName(reader.subBlockHeader.subData, stream, sizeof(stream) / sizeof(stream[0])))) {
    Report::ReportError(Report::LoadText(STR_HEADER_CORRUPT), destination);
    ErrorReporter::RecordExitCode(EXIT_CRC);
    return;
  }
  size_t used = WideLength(full);
  // The stream name is appended to the file name; a sum reaching NAME_SIZE leaves no room for the
  // terminator.
  if (used + WideLength(stream) >= NAME_SIZE) {
    ErrorReporter::RecordExitCode(EXIT_CRC);
    return;
  }
  CopyWideBounded(full + used, stream, NAME_SIZE - used);

  // Writing a stream changes the file: a read-only file is opened up for it,
  // and both the attribute and the times come back afterwards.
  FindData found;
  bool exists = FileFinder::FindOne(destination, wide, &found);
  bool readOnly = exists && (found.attributes & ATTR_READONLY) != 0;
  if (readOnly) SetAttributesByName(destination, wide, found.attributes & ~ATTR_READONLY);
  char ansiStream[NAME_SIZE];
  WideToAnsi(full, ansiStream, NAME_SIZE);
  {
    // A stream whose data fails stays open and is deleted with its object.
    DiskFile output;
    if (output.CreateOrReport(ansiStream, full, true) && ReadSubBlockData(reader, nullptr, &output)) output.Close();
  }
  if (exists) {
    DiskFile file;
    // Puts back the times found before the stream was written.
    if (file.Open(destination, wide, true, true))
      DiskFileOs::SetTimes(file.handle, &found.creationTime, &found.accessTime, &found.writeTime);
  }
  if (readOnly) SetAttributesByName(destination, wide, found.attributes);
}

}  // namespace

bool IsSelfRelativeDescriptor(const uint8_t* data, size_t size) {
  // Revision 1 and the self-relative flag are required. Owner (offset 4) and group (offset 8) are
  // always checked; SACL and DACL only when their present bits are set, an absent one counting as
  // offset 0.
  if (size < DESCRIPTOR_HEADER || data[0] != 1) return false;
  uint16_t control = Load16(data + 2);
  if ((control & SE_SELF_RELATIVE) == 0) return false;
  uint32_t sacl = (control & SE_SACL_PRESENT) != 0 ? Load32(data + 12) : 0;
  uint32_t dacl = (control & SE_DACL_PRESENT) != 0 ? Load32(data + 16) : 0;
  return SidFits(data, size, Load32(data + 4)) && SidFits(data, size, Load32(data + 8)) &&
         AclFits(data, size, sacl) && AclFits(data, size, dacl);
}

bool TakeStreamName(const Array<uint8_t>& subData, wchar* out, size_t outSize) {
  static const char DATA_TYPE[] = ":$DATA";
  // Reads little-endian 16-bit units up to the first zero or the end of the data; an odd last byte
  // is ignored.
  size_t units = subData.Size() / 2, length = 0;
  while (length < units && Load16(subData.Data() + 2 * length) != 0) length++;
  // Needs at least the colon and one character, plus room for the terminator.
  if (length < 2 || length + 1 > outSize) return false;
  for (size_t i = 0; i < length; i++) out[i] = Load16(subData.Data() + 2 * i);
  out[length] = 0;
  if (out[0] != ':') return false;
  // The name runs to the second colon, which may only start ":$DATA".
  size_t end = 1;
  while (end < length && out[end] != ':') end++;
  // An empty name, as in "::$DATA", or one over 255 units is refused.
  if (end == 1 || end - 1 > MAX_STREAM_NAME) return false;
  if (end < length) {
    // After the name only ":$DATA" is allowed, in any case: ":s:$data" passes, while ":s:x" fails.
    if (length - end != sizeof(DATA_TYPE) - 1) return false;
    for (size_t i = 0; i < length - end; i++) {
      wchar c = out[end + i];
      if (c >= 'a' && c <= 'z') c = static_cast<wchar>(c - 'a' + 'A');
      if (c != static_cast<wchar>(DATA_TYPE[i])) return false;
    }
  }
  // A name holding control characters or either slash is refused.
  for (size_t i = 1; i < end; i++)
    if (out[i] < 0x20 || out[i] == '\\' || out[i] == '/') return false;
  return true;
}

void ApplySubBlock(const ExtractCommand& command, ArchiveReader& reader, const char* destination,
                   const wchar* wideDestination) {
  const char* kind = reader.subBlockHeader.name;
  // A result of zero means the names are equal; any kind other than ACL or STM is passed over.
  bool security = TextsEqual(kind, "ACL") == 0;
  if (!security && TextsEqual(kind, "STM") != 0) return;
  if (security && !command.restoreSecurity) return;
  // Windows 9x has neither and passes them over without a word; elsewhere
  // (POSIX) the user is told once that they were not restored.
  if (WindowsVersion() == 0) return;
  if (!SystemKeepsNtfsExtras()) {
    NoticePassedOver();
    return;
  }
  // An empty wide name counts as none, so the ANSI name is used.
  const wchar* wide = wideDestination != nullptr && wideDestination[0] != 0 ? wideDestination : nullptr;
  if (security)
    ApplySecurity(reader, destination, wide);
  else
    WriteStream(reader, destination, wide);
}
