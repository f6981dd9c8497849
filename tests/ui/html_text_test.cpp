#include "ui/html_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/memory.h"
#include "support/text.h"

namespace {

const std::string STYLE = "<style>body{font-family:\"Arial\";font-size:12;}</style>";
const std::string HEAD =
    "<head><meta http-equiv=\"content-type\" content=\"text/html; charset=utf-8\"></head>";
const std::string BOM = "\xEF\xBB\xBF";

std::string ToHtml(const std::string& text) {
  std::vector<char> buffer(text.size() * 6 + 256);
  CopyText(buffer.data(), text.c_str());
  EXPECT_TRUE(TextToHtml(buffer.data(), buffer.size()));
  return buffer.data();
}

std::string ToText(const std::string& html) {
  char* text = HtmlToText(html.c_str());
  std::string result = text;
  HeapRelease(text);
  return result;
}

std::string Plain(const std::string& text) {
  char* plain = PlainTextOf(text.c_str());
  std::string result = plain;
  HeapRelease(plain);
  return result;
}

std::string Document(const std::string& text, bool utf8Mode) {
  size_t size = HtmlDocumentSize(text.c_str());
  // Guard bytes behind the block catch a write past its end.
  std::vector<char> block(size + 16, 'G');
  for (size_t i = 0; i < size; i++) block[i] = 0;
  size_t length = BuildHtmlDocument(text.c_str(), utf8Mode, block.data(), size);
  for (size_t i = size; i < block.size(); i++) EXPECT_EQ(block[i], 'G');
  EXPECT_LT(length, size);
  return std::string(block.data(), length);
}

TEST(HasClosingTag, Cases) {
  struct Case {
    const char* text;
    bool html;
  } cases[] = {
      {"plain", false},
      {"a</b>", true},
      {"</>", true},
      {"<b>bold only", false},
      {"< /b>", false},
      {"</", false},
      {"</b", false},
      {"</123456789012345678>", false},  // ">" 20 characters after "<"
      {"</12345678901234567>", true},    // 19
      {"a </p", false},
  };
  for (const Case& c : cases) EXPECT_EQ(HasClosingTag(c.text), c.html) << c.text;
}

TEST(TextToHtml, Cases) {
  struct Case {
    const char* text;
    const char* html;  // after the style block
  } cases[] = {
      {"Line one\r\nLine two\r\n\r\nNew paragraph", "Line one\r\nLine two<br>New paragraph"},
      {"a\r\n\r\n\r\nb", "a<br><br>b"},
      {"a\r\n\r\n\r\n\r\n", "a<br><br><br>"},
      {"a  b", "a &nbsp;b"},
      {"a   b", "a &nbsp;&nbsp;b"},
      {"  lead", " &nbsp;lead"},
      {"a\n\nb", "a\n\nb"},  // only CR LF pairs count
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ToHtml(c.text), STYLE + c.html) << c.text;
}

TEST(TextToHtml, CutsAtAWholeEntity) {
  // Room for the style block, "a " and one and a half entities.
  size_t size = STYLE.size() + 2 + 9 + 1;
  std::vector<char> buffer(size + 8, 'G');
  CopyText(buffer.data(), "a     ");
  EXPECT_FALSE(TextToHtml(buffer.data(), size));
  EXPECT_EQ(std::string(buffer.data()), STYLE + "a &nbsp;");
  for (size_t i = size; i < buffer.size(); i++) EXPECT_EQ(buffer[i], 'G');
}

TEST(HtmlToText, Cases) {
  struct Case {
    const char* html;
    const char* text;
  } cases[] = {
      // HTML (it has a closing tag): line breaks are spaces, entities go.
      {"<p>One\r\ntwo</p>Three", "One two\r\n\r\nThree"},
      {"<b>Hi</b> &amp; <i>there</i>", "Hi there"},
      {"a &no-entity-here-at-all; b</i>", "a &no-entity-here-at-all; b"},
      {"x&#160;y</b>", "xy"},
      {"\r\nx</b>", " x"},
      {"<STYLE>p{}</STYLE>text<BR>more</P>", "text\r\nmore\r\n\r\n"},
      {"<style>never closed</b>", ""},
      {"a<b", "a"},
      // Plain (no closing tag): line breaks and entities stay, tags go.
      {"a<br>b", "a\r\nb"},
      {"a&amp;b\r\nc", "a&amp;b\r\nc"},
      {"a    b", "a b"},
      {"  lead", " lead"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ToText(c.html), c.text) << c.html;
}

TEST(PlainTextOf, WhatTheFallbackShows) {
  EXPECT_EQ(Plain("Line one\r\nLine two\r\n\r\nNew paragraph"), "Line one Line two\r\nNew paragraph");
  EXPECT_EQ(Plain("Runs   of spaces\r\n\r\n\r\nand breaks"), "Runs of spaces\r\n\r\nand breaks");
  EXPECT_EQ(Plain("<b>Only an opening tag"), "Only an opening tag");
  EXPECT_EQ(Plain("<h1>Title</h1><p>Para&nbsp;one</p>x<br>y"), "TitleParaone\r\n\r\nx\r\ny");
}

TEST(HtmlDocument, PlainTextInUtf8Mode) {
  EXPECT_EQ(Document("Hello  world", true),
            BOM + STYLE + "<html>" + HEAD + "Hello &nbsp;world</html>");
}

TEST(HtmlDocument, AnsiModeHasNoCharset) {
  EXPECT_EQ(Document("Hello", false), STYLE + "<html>Hello</html>");
  EXPECT_EQ(Document("<b>x</b>", false), "<html><b>x</b></html>");
}

TEST(HtmlDocument, HtmlPassesUnchanged) {
  EXPECT_EQ(Document("<b>bold</b>\r\n\r\n  x", true),
            BOM + "<html>" + HEAD + "<b>bold</b>\r\n\r\n  x</html>");
  // A whole document keeps its own end; the header replaces its "<html>".
  EXPECT_EQ(Document("  <HTML><body>x</body></html>", true),
            BOM + "<html>" + HEAD + "<body>x</body></html>");
  // Not starting with "<html>": taken whole, leading spaces included.
  EXPECT_EQ(Document("  <body>x</body>", true), BOM + "<html>" + HEAD + "  <body>x</body></html>");
}

TEST(HtmlDocument, ConvertsToUtf8) {
  // The POSIX build's ANSI code page is UTF-8, so the text comes out as it went in.
  EXPECT_EQ(Document("caf\xC3\xA9</b>", true), BOM + "<html>" + HEAD + "caf\xC3\xA9</b></html>");
}

TEST(HtmlDocument, FailedConversionSpoilsTheCharset) {
  // Not valid in the POSIX build's ANSI code page: the document stays as it
  // was, without byte order mark, and the browser is told no charset.
  std::string spoiled = HEAD;
  spoiled.replace(spoiled.find("utf-8"), 1, "_");
  EXPECT_EQ(Document("bad \xFF byte", true), STYLE + "<html>" + spoiled + "bad \xFF byte</html>");
  EXPECT_EQ(Document("bad \xFF</b>", true), "<html>" + spoiled + "bad \xFF</b></html>");
}

TEST(HtmlDocument, WorstCaseTextFits) {
  // Every character a space that becomes "&nbsp;", and a short text where
  // the header outweighs it.
  for (size_t length : {1u, 2u, 10u, 1000u}) {
    std::string spaces(length, ' ');
    std::string document = Document(spaces, true);
    EXPECT_EQ(document.substr(document.size() - 7), "</html>") << length;
  }
}

}  // namespace
