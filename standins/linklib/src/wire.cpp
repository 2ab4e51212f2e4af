/*
 * Turns tokens into tagged little-endian bytes and back. The decoder is a state machine: after an
 * optional greeting, it reads a tag, then that tag's fixed header, then, for functions, strings
 * and symbols, a body of the announced length. Partial headers and bodies stay in the object
 * between calls, so input may be split at any byte. Lengths are checked before memory is allocated
 * for them, and the first failure is final. The put functions append the same layouts but check no
 * limits, so their callers must keep to them.
 */
#include "wire.h"

#include <cstring>

namespace qlk {
namespace {

// Built byte by byte, so neither host byte order nor alignment matters: 01 02 00 00 gives 513.
// Each byte is widened before shifting, since a high byte shifted by 24 as an int could overflow.
uint32_t load_u32(const uint8_t *p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void store_u32(std::vector<uint8_t> &out, uint32_t v) {
  uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  out.insert(out.end(), b, b + 4);
}

// Header bytes after a tag; SIZE_MAX for a byte that is no tag.
size_t header_size(uint8_t tag) {
  // Kind has a fixed underlying type, so casting an arbitrary byte is well defined; one that
  // matches no case falls through to SIZE_MAX.
  switch (Kind(tag)) {
    case Kind::kFunction: return 8;  // argc, head length
    case Kind::kString:
    case Kind::kSymbol:
    case Kind::kInteger: return 4;
    case Kind::kReal: return 8;
    case Kind::kMessage: return 8;  // message number, parameter
    case Kind::kEndPacket: return 0;
    case Kind::kGreeting: break;
  }
  return SIZE_MAX;
}

// Widening before adding 1 keeps the terminator's byte from wrapping the size. Text releases with
// std::free, so a replacement allocator must return memory that free accepts.
char *plain_alloc(uint32_t len) { return static_cast<char *>(std::malloc(size_t(len) + 1)); }

}  // namespace

Decoder::Decoder(bool expect_hello, TextAllocator alloc)
    : state_(expect_hello ? State::kHello : State::kTag), alloc_(alloc ? alloc : plain_alloc) {
  head_need_ = expect_hello ? kHelloSize : 0;
}

// Keeps the result so that later feeds repeat it. The reason is stored as a pointer, so it must
// outlive the decoder, as the literals passed here do.
Decoder::Result Decoder::fail(Result r, const char *why) {
  state_ = State::kBroken;
  broken_ = r;
  why_ = why;
  body_.reset();
  return r;
}

// Returns at most one token, so *used may be less than size; the caller feeds the rest again. A
// broken decoder consumes nothing.
Decoder::Result Decoder::feed(const uint8_t *data, size_t size, size_t *used, Token *out) {
  size_t i = 0;
  Result r = state_ == State::kBroken ? broken_ : Result::kNeedMore;
  while (r == Result::kNeedMore && i < size) {
    switch (state_) {
      case State::kBroken:
        r = broken_;
        break;
      case State::kHello: {
        size_t n = std::min(size - i, head_need_ - head_have_);
        std::memcpy(head_ + head_have_, data + i, n);
        head_have_ += n;
        i += n;
        if (head_have_ == kHelloSize) {
          if (std::memcmp(head_, kHello, 4) != 0) {
            r = fail(Result::kMalformed, "the peer did not greet as a link");
          } else if (std::memcmp(head_ + 4, kHello + 4, 4) != 0) {
            r = fail(Result::kMalformed, "the peer speaks another version of the link");
          } else {
            head_have_ = 0;
            state_ = State::kTag;
            out->kind = Kind::kGreeting;
            r = Result::kToken;
          }
        }
        break;
      }
      case State::kTag: {
        uint8_t tag = data[i++];
        size_t need = header_size(tag);
        if (need == SIZE_MAX) {
          r = fail(Result::kMalformed, "unknown token tag");
          break;
        }
        kind_ = Kind(tag);
        head_need_ = need;
        head_have_ = 0;
        state_ = State::kHeader;
        // An end-of-packet tag has no header and must finish here, or the token would be held back
        // until another byte arrived.
        if (need == 0) r = header_done(out);
        break;
      }
      case State::kHeader: {
        size_t n = std::min(size - i, head_need_ - head_have_);
        std::memcpy(head_ + head_have_, data + i, n);
        head_have_ += n;
        i += n;
        if (head_have_ == head_need_) r = header_done(out);
        break;
      }
      case State::kBody: {
        size_t n = std::min<size_t>(size - i, body_len_ - body_have_);
        // body_have_ is not advanced here, because body_written scans from the old position and
        // then moves it.
        std::memcpy(body_.get() + body_have_, data + i, n);
        copied_ += n;
        i += n;
        r = body_written(n, out);
        break;
      }
    }
  }
  *used = i;
  return r;
}

Decoder::Result Decoder::header_done(Token *out) {
  out->kind = kind_;
  switch (kind_) {
    case Kind::kEndPacket:
      state_ = State::kTag;
      return Result::kToken;
    case Kind::kInteger:
      out->integer = int32_t(load_u32(head_));
      state_ = State::kTag;
      return Result::kToken;
    case Kind::kMessage:
      out->integer = int32_t(load_u32(head_));
      out->param = int32_t(load_u32(head_ + 4));
      state_ = State::kTag;
      return Result::kToken;
    case Kind::kReal: {
      uint64_t bits = uint64_t(load_u32(head_)) | uint64_t(load_u32(head_ + 4)) << 32;
      std::memcpy(&out->real, &bits, sizeof bits);
      state_ = State::kTag;
      return Result::kToken;
    }
    case Kind::kFunction:
      argc_ = load_u32(head_);
      body_len_ = load_u32(head_ + 4);
      if (argc_ > kMaxArgCount) return fail(Result::kMalformed, "argument count beyond the limit");
      // A head or symbol may not be empty, whereas a string may.
      if (body_len_ == 0 || body_len_ > kMaxSymbolBytes) return fail(Result::kMalformed, "head length out of range");
      break;
    case Kind::kSymbol:
      body_len_ = load_u32(head_);
      if (body_len_ == 0 || body_len_ > kMaxSymbolBytes) return fail(Result::kMalformed, "symbol length out of range");
      break;
    case Kind::kString:
      body_len_ = load_u32(head_);
      if (body_len_ > kMaxStringBytes) return fail(Result::kMalformed, "string length beyond the limit");
      break;
    case Kind::kGreeting:
      return fail(Result::kMalformed, "unknown token tag");
  }
  // Allocated only now that the length is bounded.
  size_t need = size_t(body_len_) + 1;
  // A spare of 1000 bytes serves needs from 500 to 1000; a smaller need gets its own allocation,
  // so short strings do not tie up large buffers.
  if (spare_ && spare_cap_ >= need && need >= spare_cap_ / 2) {
    body_ = std::move(spare_);
    body_cap_ = spare_cap_;
  } else {
    body_.reset(alloc_(body_len_));
    body_cap_ = need;
  }
  if (!body_) return fail(Result::kNoMemory, "out of memory for a string");
  body_have_ = 0;
  state_ = State::kBody;
  // An empty string has no bytes to wait for, so it completes at once.
  return body_len_ == 0 ? body_done(out) : Result::kNeedMore;
}

// Also called by a link that read straight into body_cursor. The n bytes must already be there and
// n must not exceed body_remaining.
Decoder::Result Decoder::body_written(size_t n, Token *out) {
  // Checked while the bytes are still in cache. A C string cannot carry NUL:
  // a string holding one would be cut short unseen.
  if (std::memchr(body_.get() + body_have_, 0, n) != nullptr) return fail(Result::kMalformed, "NUL byte inside a string");
  body_have_ += uint32_t(n);
  return body_have_ == body_len_ ? body_done(out) : Result::kNeedMore;
}

// The terminator fits because the buffer has at least body_len_ + 1 bytes. argc_ is set only by
// function headers, so argc means nothing in other tokens.
Decoder::Result Decoder::body_done(Token *out) {
  body_.get()[body_len_] = '\0';
  out->kind = kind_;
  out->argc = argc_;
  out->size = body_len_;
  out->capacity = body_cap_;
  out->text = std::move(body_);
  state_ = State::kTag;
  return Result::kToken;
}

void put_hello(std::vector<uint8_t> &out) { out.insert(out.end(), kHello, kHello + kHelloSize); }

void put_function(std::vector<uint8_t> &out, const char *head, uint32_t len, uint32_t argc) {
  out.push_back(uint8_t(Kind::kFunction));
  store_u32(out, argc);
  store_u32(out, len);
  out.insert(out.end(), head, head + len);
}

// Exactly len bytes without a NUL must follow, or the peer takes later tokens for string content.
void put_string_header(std::vector<uint8_t> &out, uint32_t len) {
  out.push_back(uint8_t(Kind::kString));
  store_u32(out, len);
}

void put_symbol(std::vector<uint8_t> &out, const char *name, uint32_t len) {
  out.push_back(uint8_t(Kind::kSymbol));
  store_u32(out, len);
  out.insert(out.end(), name, name + len);
}

void put_integer(std::vector<uint8_t> &out, int32_t v) {
  out.push_back(uint8_t(Kind::kInteger));
  store_u32(out, uint32_t(v));
}

// Sends the bit pattern, low word first as header_done reads it, so no precision is lost.
void put_real(std::vector<uint8_t> &out, double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  out.push_back(uint8_t(Kind::kReal));
  store_u32(out, uint32_t(bits));
  store_u32(out, uint32_t(bits >> 32));
}

void put_end(std::vector<uint8_t> &out) { out.push_back(uint8_t(Kind::kEndPacket)); }

void put_message(std::vector<uint8_t> &out, int32_t message, int32_t param) {
  out.push_back(uint8_t(Kind::kMessage));
  store_u32(out, uint32_t(message));
  store_u32(out, uint32_t(param));
}

}  // namespace qlk
