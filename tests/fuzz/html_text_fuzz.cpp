// Arbitrary bytes as a comment shown by the viewer: the HTML test, plain
// text to HTML in buffers of every size, HTML to text, and the document
// built for the browser, which must stay inside its block.
#include <string.h>

#include <string>
#include <vector>

#include "support/memory.h"
#include "support/text.h"
#include "ui/html_text.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  BuildCharSet();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte picks the room TextToHtml gets and the document's mode.
  uint8_t choice = data[0];
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  const char* t = text.c_str();
  HasClosingTag(t);
  if (char* plain = HtmlToText(t)) {
    if (strlen(plain) > strlen(t)) __builtin_trap();
    HeapRelease(plain);
  }
  if (char* shown = PlainTextOf(t)) HeapRelease(shown);

  size_t room = strlen(t) + 1 + (choice & 0x7F) * 8;
  std::vector<char> html(room + 1, '\x5A');  // one guard byte past the room
  memcpy(html.data(), t, strlen(t) + 1);
  TextToHtml(html.data(), room);
  if (strlen(html.data()) >= room || html[room] != '\x5A') __builtin_trap();

  size_t documentSize = HtmlDocumentSize(t);
  std::vector<char> document(documentSize + 1, 0);
  document[documentSize] = '\x5A';
  size_t length = BuildHtmlDocument(t, (choice & 0x80) != 0, document.data(), documentSize);
  if (length > documentSize || document[documentSize] != '\x5A') __builtin_trap();
  return 0;
}
