#include "joblog/JobExport.h"

#include <cstdint>
#include <cstdio>

namespace naru::joblog {
namespace {

// A field is quoted when it holds a comma, semicolon, quote or line break, or starts or ends with
// a space; quotes inside are doubled, so a"b becomes "a""b".
std::string CsvField(std::string_view text) {
  const bool quote = text.find_first_of(",;\"\r\n") != std::string_view::npos ||
                     (!text.empty() && (text.front() == ' ' || text.back() == ' '));
  if (!quote) return std::string(text);
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

/// The length of the valid UTF-8 sequence at the start of `s`, or 0 when it is not one.
std::size_t Utf8SequenceLength(std::string_view s) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned lead = byte(0);
  std::size_t length = 0;
  std::uint32_t cp = 0;
  // Lead bytes C0 and C1 are left out because any two-byte sequence from them is overlong, so the
  // two-byte case needs no overlong check below.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    cp = lead & 0x1FU;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    cp = lead & 0x0FU;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    cp = lead & 0x07U;
  } else {
    return 0;
  }
  if (s.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0U) != 0x80U) return 0;
    cp = (cp << 6) | (byte(i) & 0x3FU);
  }
  // E0 80 80 decodes to 0, below 0x800, so it is refused as overlong; F4 90 80 80 passes the lead
  // check but decodes above 0x10FFFF.
  const bool overlong = (length == 3 && cp < 0x800) || (length == 4 && cp < 0x10000);
  const bool surrogate = cp >= 0xD800 && cp <= 0xDFFF;
  if (overlong || surrogate || cp > 0x10FFFF) return 0;
  return length;
}

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
      ++i;
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
      ++i;
    } else if (const std::size_t length = c >= 0x80 ? Utf8SequenceLength(text.substr(i)) : 0; length > 0) {
      out.append(text.substr(i, length));
      i += length;
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
      out += escaped;
      ++i;
    }
  }
  return out + "\"";
}

}  // namespace

std::string_view CsvHeader() { return "id,time,program,serial,port,operation,result,error,group,name,old,new,state"; }

std::vector<std::string> CsvRows(const Job& job) {
  // The id is a number, so it is written without CsvField.
  std::string head = std::to_string(job.id);
  for (const std::string* field :
       {&job.time, &job.program, &job.serial, &job.port, &job.operation, &job.result, &job.error})
    head += "," + CsvField(*field);
  std::vector<std::string> rows;
  for (const Change& change : job.changes)
    rows.push_back(head + "," + CsvField(change.group) + "," + CsvField(change.name) + "," + CsvField(change.oldValue) +
                   "," + CsvField(change.newValue) + "," + CsvField(change.state));
  // Five commas leave the group, name, old, new and state columns empty, so the row still has the
  // header's thirteen fields.
  if (rows.empty()) rows.push_back(head + ",,,,,");
  return rows;
}

std::string JsonLine(const Job& job) {
  std::string out = "{\"id\":" + std::to_string(job.id);
  const auto add = [&out](const char* key, const std::string& value) {
    out += ",\"";
    out += key;
    out += "\":" + JsonString(value);
  };
  add("time", job.time);
  add("program", job.program);
  add("serial", job.serial);
  add("port", job.port);
  add("operation", job.operation);
  add("result", job.result);
  add("error", job.error);
  out += ",\"changes\":[";
  for (std::size_t i = 0; i < job.changes.size(); ++i) {
    const Change& change = job.changes[i];
    out += (i == 0 ? "{\"group\":" : ",{\"group\":") + JsonString(change.group) +
           ",\"name\":" + JsonString(change.name) + ",\"old\":" + JsonString(change.oldValue) +
           ",\"new\":" + JsonString(change.newValue) + ",\"state\":" + JsonString(change.state) + "}";
  }
  return out + "]}";
}

}  // namespace naru::joblog
