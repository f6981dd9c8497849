// The translation block that `quv a --lang` puts between the module and the
// archive. The module finds each translation by the CRC-32 of a tag, a prefix
// and the English text; translators should not have to compute those keys,
// so quv accepts a readable source form and writes the keyed block itself:
//
//   # a comment
//   string "Close" = "Schliessen"
//   dialog STARTDLG "Install" = "Installieren"
//   dialog STARTDLG "Dorvex self-extracting archive" = "Installation"
//   scale STARTDLG 120*110
//   rtl
//
// Texts are in double quotes with the escapes \n \r \t \" \\. A file that
// already is a block (it starts with "***messages***") is taken as it is.
#pragma once

#include <string>
#include <vector>

// Builds the block from `source`; false with a message in `error` (which
// names the line) when the source is malformed.
bool BuildTranslationBlock(const std::vector<uint8_t>& source, std::vector<uint8_t>& block,
                           std::string& error);
