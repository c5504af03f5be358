// The help compiler: our help source language to the help file.
//
// Source lines:
//   # ...                 a comment
//   ~topic TITLE          starts a topic
//   ~label NAME           a label (a registry name) at this place
//   ~para FIRST INDENT    the columns of the paragraphs that follow
//   ~page                 a page break
//   ~doc / ~enddoc        a block shown only in the printed document
//   ~screen / ~endscreen  a block shown only on screen
//   ~contents [new] NUMBER | TITLE | NAME NAME...
//                         a contents entry: the topics of the labels named
//   |TEXT                 a verbatim line (blanks kept)
//   >TEXT                 a centred line
//   (empty line)          ends a paragraph; an empty line
//   any other line        paragraph text; the lines of a paragraph are joined
// In text: {TEXT|NAME} links to a label, {TEXT|print} prints the document,
// {TEXT|none} does nothing; \xHH is the literal byte HH, "\ " a blank that
// joins words, \sN; a run of N blanks, and \ before any other character
// stands for that character.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct HelpSourceFile {
    std::string name;
    std::string text;
};

struct HelpCompileResult {
    std::vector<uint8_t> file;          // empty when there were errors
    std::vector<std::string> errors;    // "name:line: message"
};

struct HelpLabelInfo;

// Compiles against the program's label registry, or against the one given
// (small fixtures name only their own labels).
HelpCompileResult help_compile(const std::vector<HelpSourceFile>& sources);
HelpCompileResult help_compile(const std::vector<HelpSourceFile>& sources, const HelpLabelInfo* registry,
                               int registry_size);
