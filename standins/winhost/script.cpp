/*
 * Turns one script line into a Line by trying the forms in a fixed order: the first word picks
 * exit, clear or ctrlc, and what remains is tried as disp, then as a call. The word forms use a
 * split that drops blanks and semicolons, while disp and calls are read by a Reader, a cursor
 * moved along the line in small steps. A line that fits no form becomes kBad.
 */
#include "script.h"

#include <ctype.h>
#include <stdlib.h>

namespace winhost {
namespace {

// A tiny reader of the lines above. Each step answers false on anything else.
struct Reader {
  // A reference, so the line must outlive the reader.
  const std::string &s;
  size_t i = 0;

  void blanks() {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) i++;
  }
  bool eat(char c) {
    blanks();
    if (i < s.size() && s[i] == c) {
      i++;
      return true;
    }
    return false;
  }
  // A name that starts with a digit is refused, but i has already moved past it; a caller that
  // wants to go on must restore i.
  bool ident(std::string *name) {
    blanks();
    size_t start = i;
    while (i < s.size() && (isalnum(static_cast<unsigned char>(s[i])) || s[i] == '_')) i++;
    *name = s.substr(start, i - start);
    return !name->empty() && !isdigit(static_cast<unsigned char>((*name)[0]));
  }
  // 'text' with '' for a quote, or a number.
  bool arg(Arg *a) {
    blanks();
    if (i < s.size() && s[i] == '\'') {
      a->is_text = true;
      a->text.clear();
      for (i++; i < s.size(); i++) {
        if (s[i] != '\'') {
          a->text += s[i];
        } else if (i + 1 < s.size() && s[i + 1] == '\'') {
          a->text += '\'';
          i++;
        } else {
          i++;
          return true;
        }
      }
      return false;
    }
    // strtod stops at the first character that cannot belong to a number: for 2+2 it takes the 2,
    // and the + then fails the caller's test for a comma or a parenthesis.
    const char *start = s.c_str() + i;
    char *end = nullptr;
    a->is_text = false;
    a->number = strtod(start, &end);
    if (end == start) return false;
    i += size_t(end - start);
    return true;
  }
  bool done() {
    blanks();
    return i == s.size();
  }
};

bool parse_call(const std::string &line, Call *call) {
  Reader r{line};
  size_t save = 0;
  std::string name;
  if (r.eat('[')) {
    do {
      if (!r.ident(&name)) return false;
      call->outputs.push_back(name);
    } while (r.eat(','));
    if (!r.eat(']') || !r.eat('=')) return false;
  } else {
    // An output and a function name look alike at first, so a name is read on trial: in NAME(5) no
    // = follows, i goes back to save, and NAME is read again as the function.
    save = r.i;
    if (r.ident(&name) && r.eat('=')) {
      call->outputs.push_back(name);
    } else {
      r.i = save;
    }
  }
  if (!r.ident(&call->function)) return false;
  if (r.eat('(') && !r.eat(')')) {
    do {
      Arg a;
      if (!r.arg(&a)) return false;
      call->args.push_back(a);
    } while (r.eat(','));
    if (!r.eat(')')) return false;
  }
  call->quiet = r.eat(';');
  return r.done();
}

// The line must begin with disp( in its first column; after a leading blank, parse_call takes it
// as a call of a function named disp.
bool parse_disp(const std::string &line, std::string *text) {
  if (line.compare(0, 5, "disp(") != 0) return false;
  Reader r{line};
  r.i = 5;
  Arg a;
  if (!r.arg(&a) || !a.is_text || !r.eat(')')) return false;
  r.eat(';');
  *text = a.text;
  return r.done();
}

// A delay in whole milliseconds, at most a day.
bool parse_delay(const std::string &word, long *ms) {
  // Eight digits at most keep strtol within a 32-bit long: 99999999 still fits, and the limit
  // below then refuses it.
  if (word.empty() || word.size() > 8) return false;
  for (char c : word)
    if (!isdigit(static_cast<unsigned char>(c))) return false;
  *ms = strtol(word.c_str(), nullptr, 10);
  return *ms <= 86400000L;
}

std::vector<std::string> words_of(const std::string &line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == ';')) i++;
    size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != ';') i++;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

}  // namespace

Line parse_line(const std::string &line) {
  Line parsed;
  std::vector<std::string> words = words_of(line);
  if (words.empty() || words[0][0] == '%') return parsed;
  if (words[0] == "exit" || words[0] == "quit") {
    parsed.kind = LineKind::kExit;
  } else if (words[0] == "clear") {
    parsed.kind = LineKind::kClear;
    if (words.size() > 1) parsed.what = words[1];
  } else if (words[0] == "ctrlc") {
    parsed.kind = words.size() == 2 && parse_delay(words[1], &parsed.delay_ms) ? LineKind::kCtrlC : LineKind::kBad;
  } else if (parse_disp(line, &parsed.what)) {
    parsed.kind = LineKind::kDisp;
  } else {
    parsed.kind = parse_call(line, &parsed.call) ? LineKind::kCall : LineKind::kBad;
  }
  return parsed;
}

}  // namespace winhost
