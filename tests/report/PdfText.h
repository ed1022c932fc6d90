#pragma once
// What poppler's tools read from a PDF: its text as laid out on the pages, and its page count.
#include <chrono>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/ChildProcess.h"

namespace naru::test {

struct PdfText {
  bool ok = false;
  std::vector<std::string> lines;  ///< pdftotext -layout, every page
  int pages = -1;                  ///< pdfinfo's "Pages:"

  /// True when one line holds each of `parts` in this order.
  [[nodiscard]] bool LineHas(const std::vector<std::string>& parts) const {
    for (const std::string& line : lines) {
      std::size_t at = 0;
      bool all = true;
      for (const std::string& part : parts) {
        at = line.find(part, at);
        if (at == std::string::npos) {
          all = false;
          break;
        }
        at += part.size();
      }
      if (all) return true;
    }
    return false;
  }
  /// True when a line holds exactly these cells of a table row, in order, as pdftotext -layout
  /// sets columns apart (two spaces at least); empty cells are skipped.
  [[nodiscard]] bool HasRow(const std::vector<std::string>& cells) const {
    return LineMatches("\\s*" + CellsPattern(cells, "\\s{2,}") + "\\s*");
  }
  /// True when a line holds these cells one after the other (whole words, apart by blanks), with
  /// anything before or after them: a point of a table that shows two points on a row.
  [[nodiscard]] bool HasCells(const std::vector<std::string>& cells) const {
    return LineMatches("(.*\\s)?" + CellsPattern(cells, "\\s+") + "(\\s.*)?");
  }
  /// True when a whole line matches `pattern`.
  [[nodiscard]] bool LineMatches(const std::string& pattern) const {
    const std::regex re(pattern);
    for (const std::string& line : lines)
      if (std::regex_match(line, re)) return true;
    return false;
  }
  /// The cells as a regular expression, each taken literally, with `gap` between them.
  static std::string CellsPattern(const std::vector<std::string>& cells, const std::string& gap) {
    std::string pattern;
    for (const std::string& cell : cells) {
      if (cell.empty()) continue;
      if (!pattern.empty()) pattern += gap;
      for (const char c : cell) {
        if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) pattern += '\\';
        pattern += c;
      }
    }
    return pattern;
  }
  [[nodiscard]] std::string All() const {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
  }
};

/// Runs pdftotext and pdfinfo on `path`.
inline PdfText ReadPdf(const std::string& path) {
  PdfText pdf;
  ChildProcess text({PDFTOTEXT_PATH, "-layout", "-enc", "UTF-8", path, "-"});
  if (!text.started() || !text.Wait(std::chrono::seconds(60)) || text.exitCode() != 0) return pdf;
  pdf.lines = ChildProcess::Lines(text.out);
  for (std::string& line : pdf.lines) std::erase(line, '\f');  // a page break starts the next page's first line
  ChildProcess info({PDFINFO_PATH, path});
  if (!info.started() || !info.Wait(std::chrono::seconds(60)) || info.exitCode() != 0) return pdf;
  std::smatch match;
  for (const std::string& line : ChildProcess::Lines(info.out))
    if (std::regex_match(line, match, std::regex(R"(Pages:\s+(\d+))"))) pdf.pages = std::stoi(match[1]);
  pdf.ok = pdf.pages > 0;
  return pdf;
}

}  // namespace naru::test
