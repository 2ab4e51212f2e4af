/*
 * One index moves left to right over the line, taking the program name by its own rule and then
 * one argument per round; an unclosed quote simply runs to the end of the line.
 */
#include "command_line.h"

namespace qlk {
namespace {

bool blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::vector<std::string> split_command_line(const std::string &line) {
  std::vector<std::string> out;
  size_t i = 0, n = line.size();
  while (i < n && blank(line[i])) ++i;
  // A blank line gives no entries at all, while a line holding just "" gives one empty name.
  if (i == n) return out;

  std::string prog;
  if (line[i] == '"') {
    size_t end = line.find('"', i + 1);
    if (end == std::string::npos) end = n;
    prog = line.substr(i + 1, end - i - 1);
    i = end < n ? end + 1 : n;
  } else {
    while (i < n && !blank(line[i])) prog += line[i++];
  }
  out.push_back(prog);

  for (;;) {
    while (i < n && blank(line[i])) ++i;
    if (i >= n) break;
    std::string arg;
    bool quoted = false;
    while (i < n && (quoted || !blank(line[i]))) {
      if (line[i] == '\\') {
        size_t k = 0;
        while (i < n && line[i] == '\\') ++k, ++i;
        // Three backslashes and a quote give one backslash and a literal quote; with two, the
        // quote stays for the next round to toggle grouping.
        if (i < n && line[i] == '"') {
          arg.append(k / 2, '\\');
          if (k % 2) {
            arg += '"';
            ++i;
          }
        } else {
          arg.append(k, '\\');
        }
      } else if (line[i] == '"') {
        if (quoted && i + 1 < n && line[i + 1] == '"') {
          arg += '"';
          i += 2;
        } else {
          quoted = !quoted;
          ++i;
        }
      } else {
        arg += line[i++];
      }
    }
    out.push_back(arg);
  }
  return out;
}

}  // namespace qlk
