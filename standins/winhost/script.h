// The stand-in host's script language: one MATLAB-like line at a time.
//
//   r = NAME('2+2')          one output, one argument
//   [a, b] = NAME('x');      two outputs; a trailing ; shows no result
//   NAME(5)  NAME()  NAME('a', 'b')
//   disp('text')             prints text and a line feed
//   clear  clear NAME  clear all  clear mex  clear functions
//   ctrlc MS                 Ctrl-C, MS milliseconds into the next call
//   exit  quit
//   % a comment
#ifndef QELM_WINHOST_SCRIPT_H
#define QELM_WINHOST_SCRIPT_H

#include <string>
#include <vector>

namespace winhost {

struct Arg {
  bool is_text = true;
  std::string text;
  double number = 0;
};

struct Call {
  std::vector<std::string> outputs;
  std::string function;
  std::vector<Arg> args;
  bool quiet = false;
};

enum class LineKind {
  kNothing,  // blank or a comment: not even echoed
  kExit,
  kClear,  // what: the word after clear, or empty
  kDisp,   // what: the text
  kCtrlC,  // delay_ms
  kCall,   // call
  kBad,    // none of these
};

struct Line {
  LineKind kind = LineKind::kNothing;
  std::string what;
  long delay_ms = 0;
  Call call;
};

Line parse_line(const std::string &line);

}  // namespace winhost

#endif
