// Fuzz entry for the stream decoder. The first byte picks how the rest is cut
// into pieces, so that token boundaries fall everywhere; the tokens must not
// depend on the cutting.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "wire.h"

namespace {

std::vector<std::string> run(const uint8_t *data, size_t size, size_t step, bool hello, qlk::Decoder::Result *end) {
  qlk::Decoder d(hello);
  std::vector<std::string> out;
  size_t pos = 0;
  *end = qlk::Decoder::Result::kNeedMore;
  while (pos < size) {
    size_t n = std::min(step, size - pos);
    size_t off = 0;
    while (off < n) {
      qlk::Token t;
      size_t used = 0;
      qlk::Decoder::Result r = d.feed(data + pos + off, n - off, &used, &t);
      if (used > n - off) std::abort();
      off += used;
      *end = r;
      if (r == qlk::Decoder::Result::kToken) {
        std::string s(1, char(t.kind));
        if (t.text) {
          if (std::strlen(t.text.get()) != t.size) std::abort();  // NUL must never get through
          s.append(t.text.get(), t.size);
        }
        s += std::to_string(t.integer) + "/" + std::to_string(t.argc);
        out.push_back(s);
      } else if (r == qlk::Decoder::Result::kNeedMore) {
        if (off != n) std::abort();
      } else {
        return out;
      }
    }
    pos += n;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  size_t step = size_t(data[0] % 17) + 1;
  bool hello = data[0] & 0x80;
  qlk::Decoder::Result a, b;
  std::vector<std::string> whole = run(data + 1, size - 1, size, hello, &a);
  std::vector<std::string> cut = run(data + 1, size - 1, step, hello, &b);
  if (whole != cut || a != b) std::abort();
  return 0;
}
