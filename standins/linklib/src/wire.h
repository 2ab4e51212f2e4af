// Encoder and decoder of the link's byte stream (see WIRE.md). Neither does
// any I/O: the link owns the transport, these only turn tokens into bytes and
// back.
#ifndef QELMLINK_WIRE_H
#define QELMLINK_WIRE_H

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace qlk {

constexpr uint8_t kHello[8] = {'Q', 'L', 'N', 'K', 1, 0, 0, 0};
constexpr size_t kHelloSize = sizeof kHello;

// Every length read from the peer is checked against these before it is used.
constexpr uint32_t kMaxStringBytes = 256u << 20;
constexpr uint32_t kMaxSymbolBytes = 64u << 10;
constexpr uint32_t kMaxArgCount = 1u << 24;

// The wire tags. These are the only definition of their bytes.
enum class Kind : uint8_t {
  kGreeting = 0,  // never a tag: how the decoder reports the peer's greeting
  kFunction = 'F',
  kString = '"',
  kSymbol = '#',
  kInteger = '+',
  kReal = '*',
  kEndPacket = 'E',
  kMessage = 'M',  // out of band; stands between tokens, never inside one
};

struct FreeDeleter {
  void operator()(char *p) const { std::free(p); }
};
using Text = std::unique_ptr<char, FreeDeleter>;

struct Token {
  Kind kind = Kind::kEndPacket;
  int32_t integer = 0;  // kInteger; the message number of kMessage
  int32_t param = 0;    // kMessage
  double real = 0;
  uint32_t argc = 0;  // kFunction
  Text text;          // kString, kSymbol, and the head of kFunction; NUL-terminated
  uint32_t size = 0;  // bytes in text, without the terminator
  size_t capacity = 0;  // bytes allocated for text
};

// Allocates len + 1 bytes for a body; the caller may know better than malloc
// how to place large ones.
using TextAllocator = char *(*)(uint32_t len);

class Decoder {
 public:
  enum class Result { kToken, kNeedMore, kMalformed, kNoMemory };

  explicit Decoder(bool expect_hello = true, TextAllocator alloc = nullptr);

  // Consumes bytes from data (reporting how many in *used) until one token is
  // complete, the bytes run out, or the stream proves malformed. After
  // kMalformed or kNoMemory the decoder stays broken.
  Result feed(const uint8_t *data, size_t size, size_t *used, Token *out);

  // While a string body is being filled, the link may read straight into it
  // instead of going through feed (saves a copy of large strings).
  size_t body_remaining() const { return state_ == State::kBody ? body_len_ - body_have_ : 0; }
  char *body_cursor() { return body_.get() + body_have_; }
  Result body_written(size_t n, Token *out);

  // A buffer the caller is done with, kept for the next string that fills at
  // least half of it (replaces any buffer kept before).
  void give_spare(Text buf, size_t capacity) {
    spare_ = std::move(buf);
    spare_cap_ = capacity;
  }

  const char *why() const { return why_; }
  // Bytes that feed copied into string bodies (the direct path copies none).
  uint64_t bytes_copied() const { return copied_; }

 private:
  enum class State { kHello, kTag, kHeader, kBody, kBroken };

  Result header_done(Token *out);
  Result body_done(Token *out);
  Result fail(Result r, const char *why);

  State state_;
  TextAllocator alloc_;
  Kind kind_ = Kind::kEndPacket;
  uint8_t head_[8] = {};
  size_t head_need_ = 0;
  size_t head_have_ = 0;
  Text body_;
  size_t body_cap_ = 0;
  Text spare_;
  size_t spare_cap_ = 0;
  uint32_t body_len_ = 0;
  uint32_t body_have_ = 0;
  uint32_t argc_ = 0;
  Result broken_ = Result::kMalformed;
  const char *why_ = "";
  uint64_t copied_ = 0;
};

// Encoding appends to out. The string header is separate so that a large
// string's bytes can be sent from the caller's memory.
void put_hello(std::vector<uint8_t> &out);
void put_function(std::vector<uint8_t> &out, const char *head, uint32_t len, uint32_t argc);
void put_string_header(std::vector<uint8_t> &out, uint32_t len);
void put_symbol(std::vector<uint8_t> &out, const char *name, uint32_t len);
void put_integer(std::vector<uint8_t> &out, int32_t v);
void put_real(std::vector<uint8_t> &out, double v);
void put_end(std::vector<uint8_t> &out);
void put_message(std::vector<uint8_t> &out, int32_t message, int32_t param);

}  // namespace qlk

#endif
