// The module's string table: ids and English texts. The resource script and
// the console back end are both built from this one list.
#pragma once

// X(id, name, text)
#define QUV_STRING_TABLE(X)                                                                        \
  X(100, STR_SELECT_DESTINATION, "Select destination folder")                                      \
  X(101, STR_EXTRACTING, "Extracting %s")                                                          \
  X(102, STR_SKIPPING, "Skipping %s")                                                              \
  X(103, STR_UNEXPECTED_END, "Unexpected end of archive")                                          \
  X(104, STR_HEADER_CORRUPT, "The file \"%s\" header is corrupt")                                  \
  X(105, STR_COMMENT_HEADER_CORRUPT, "The archive comment header is corrupt")                      \
  X(106, STR_COMMENT_CORRUPT, "The archive comment is corrupt")                                    \
  X(107, STR_NO_MEMORY, "Not enough memory")                                                       \
  X(108, STR_UNKNOWN_METHOD, "Unknown method in %s")                                               \
  X(109, STR_CANNOT_OPEN, "Cannot open %s")                                                        \
  X(110, STR_CANNOT_CREATE, "Cannot create %s")                                                    \
  X(111, STR_CANNOT_CREATE_FOLDER, "Cannot create folder %s")                                      \
  X(112, STR_CRC_ENCRYPTED, "CRC failed in the encrypted file %s (wrong password ?)")              \
  X(113, STR_CRC_FAILED, "CRC failed in %s")                                                       \
  X(114, STR_PACKED_CRC_FAILED, "Packed data CRC failed in %s")                                    \
  X(115, STR_WRONG_PASSWORD, "Wrong password for %s")                                              \
  X(116, STR_WRITE_ERROR, "Write error in the file %s. Probably the disk is full")                 \
  X(117, STR_READ_ERROR, "Read error in the file %s")                                              \
  X(118, STR_CLOSE_ERROR, "File close error")                                                      \
  X(119, STR_VOLUME_ABSENT, "The required volume is absent")                                       \
  X(120, STR_UNKNOWN_FORMAT, "The archive is either in unknown format or damaged")                 \
  X(121, STR_EXTRACTING_FROM, "Extracting from %s")                                                \
  X(123, STR_NEXT_VOLUME, "Next volume")                                                           \
  X(124, STR_ARCHIVE_HEADER_CORRUPT, "The archive header is corrupt")                              \
  X(125, STR_CLOSE, "Close")                                                                       \
  X(126, STR_ERROR, "Error")                                                                       \
  X(127, STR_ERRORS_ENCOUNTERED,                                                                   \
    "Errors encountered while performing the operation\nLook at the information window for more " \
    "details")                                                                                     \
  X(128, STR_BYTES, "bytes")                                                                       \
  X(129, STR_MODIFIED_ON, "modified on")                                                           \
  X(130, STR_FOLDER_NOT_ACCESSIBLE, "folder is not accessible")                                    \
  X(131, STR_FILES_NOT_CREATED,                                                                    \
    "Some files could not be created.\nPlease close all applications, reboot Windows and "        \
    "restart this installation")                                                                   \
  X(132, STR_FILES_CORRUPT,                                                                        \
    "Some installation files are corrupt.\nPlease download a fresh copy and retry the "           \
    "installation")                                                                                \
  X(133, STR_ALL_FILES, "All files")                                                               \
  X(150, STR_DEFAULT_TEXT_1, "<ul><li>Press <b>Install</b> button to start extraction.</li><br><br>") \
  X(151, STR_DEFAULT_TEXT_2, "<li>Use <b>Browse</b> button to select the destination")           \
  X(152, STR_DEFAULT_TEXT_3, "folder from the folders tree. It can be also entered")             \
  X(153, STR_DEFAULT_TEXT_4, "manually.</lI><br><br>")                                            \
  X(154, STR_DEFAULT_TEXT_5, "<lI>If the destination folder does not exist, it will be")         \
  X(155, STR_DEFAULT_TEXT_6, "created automatically before extraction.</lI></ul>")

// Each table entry expands to its name and number, so X(101, STR_EXTRACTING, ...) becomes
// STR_EXTRACTING = 101, and the text is dropped. The enum keeps the table's own numbers, gaps
// included: no entry holds 122, so no name has that value.
#define QUV_STRING_ID(id, name, text) name = id,
// The trailing comma after the last expanded entry is allowed in an enum, so the list needs no
// special last element.
enum StringId { QUV_STRING_TABLE(QUV_STRING_ID) };
#undef QUV_STRING_ID

// Ids that some paths ask for and the module's string table does not hold.
// They are no resources: every back end shows these built-in texts for them
// (translated like the others), so that no message is ever dropped.
#define QUV_BUILT_IN_TEXTS(X)                                                         \
  X(835, STR_NOTHING_EXTRACTED, "No files to extract")                                \
  X(996, STR_SECURITY_NOT_SET, "Cannot set the security descriptor of %s")           \
  X(1030, STR_DEVICE_OUTPUT, "The output is a device, not a file")                   \
  X(1110, STR_REPAIRING_NAME, "The name is repaired")                                \
  X(1135, STR_SUBBLOCK_HEADER_CORRUPT, "The header of a data block is corrupt")      \
  X(1136, STR_SUBBLOCK_UNKNOWN_METHOD, "Unknown method in a data block")             \
  X(1137, STR_SUBBLOCK_CRC_FAILED, "CRC failed in the data block %s")                \
  X(1200, STR_CONFIRM_DELETE, "Delete the files matching %s\nin %s ?")               \
  X(1201, STR_LINK_FOLDER_OUTSIDE, "No link made: the folder %s leads out of %s")     \
  X(1202, STR_NEEDS_PASSWORD, "%s needs a password; skipped")                         \
  X(1203, STR_END_MISSING, "%s ends without its end-of-archive block: it may be cut") \
  X(1204, STR_EXTRACTED_AS, "%s: extracted as %s")

// The macro is defined again because it was undefined after the first list; it expands the same
// way, and undefining it after each use keeps the name free.
#define QUV_STRING_ID(id, name, text) name = id,
// A second enum for the built-in ids, which start at 835, well above the table's range of 100 to
// 155, so a number read back from a call tells which list it belongs to.
enum BuiltInStringId { QUV_BUILT_IN_TEXTS(QUV_STRING_ID) };
#undef QUV_STRING_ID

// Turns an entry into case number: return text;, dropping the name. One macro serves both lists
// and both lookups below.
#define QUV_STRING_CASE(number, name, text) \
  case number:                              \
    return text;

// The English text of an id of either list; empty for any other id.
inline const char* EnglishText(int id) {
  // Both lists expand into this one switch, so an id used in both lists, or twice in one, is a
  // duplicate case label and does not compile. That keeps every id unique across the two lists.
  switch (id) {
    QUV_STRING_TABLE(QUV_STRING_CASE)
    QUV_BUILT_IN_TEXTS(QUV_STRING_CASE)
  }
  // Any id that neither list holds, such as 122 or 0, reaches here and gets an empty text rather
  // than a null pointer, so callers can print the result without a check.
  return "";
}

// The text of a built-in id only: the module has the others as resources.
inline const char* BuiltInText(int id) {
  // Only the built-in list expands here. BuiltInText(835) returns "No files to extract", while a
  // table id such as 107 matches no case and falls to the empty text, even though EnglishText(107)
  // returns "Not enough memory".
  switch (id) {
    QUV_BUILT_IN_TEXTS(QUV_STRING_CASE)
  }
  // An empty result tells the caller that the id is no built-in text and has to be looked up
  // elsewhere.
  return "";
}

#undef QUV_STRING_CASE
