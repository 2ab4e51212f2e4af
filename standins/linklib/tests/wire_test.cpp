/*
 * Encodes tokens with the put functions, feeds the bytes to a Decoder in pieces of different sizes
 * and compares what comes out. Each token is flattened into a Seen, so runs with different cuts
 * can be compared as vectors. feed_all drives an existing decoder through one buffer, while decode
 * makes a new one and carries it across the pieces. The later tests build broken streams by hand,
 * make allocation fail, or write a string's body straight into the decoder's buffer.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "wire.h"

namespace {

using qlk::Decoder;
using qlk::Kind;
using Bytes = std::vector<uint8_t>;

// A token's value in comparable form. The text is copied, so it outlives the token it came from,
// and a field the kind doesn't use stays empty or zero, which keeps the comparison meaningful.
struct Seen {
  Kind kind;
  std::string text;
  int64_t number;  // integer, argc, or the bits of a real
};

bool operator==(const Seen &a, const Seen &b) { return a.kind == b.kind && a.text == b.text && a.number == b.number; }

Seen seen(const qlk::Token &t) {
  Seen s{t.kind, t.text ? std::string(t.text.get(), t.size) : std::string(), 0};
  if (t.kind == Kind::kInteger) s.number = t.integer;
  if (t.kind == Kind::kFunction) s.number = t.argc;
  // Copies the bit pattern rather than converting, so reals compare exactly: 0.0 and -0.0 would
  // differ.
  if (t.kind == Kind::kReal) std::memcpy(&s.number, &t.real, sizeof t.real);
  // Both halves go through uint32_t so that a negative param isn't sign-extended over the upper
  // half: 3 and -2 pack to 0x00000003fffffffe.
  if (t.kind == Kind::kMessage) s.number = int64_t(uint64_t(uint32_t(t.integer)) << 32 | uint32_t(t.param));
  return s;
}

// Feeds n bytes (at least one call, even for none) and collects the tokens;
// the last result, or the first failure.
Decoder::Result feed_all(Decoder &d, const uint8_t *p, size_t n, std::vector<Seen> *out) {
  size_t off = 0;
  Decoder::Result r;
  do {
    qlk::Token t;
    size_t used = 0;
    // One call yields at most one token, so the loop resumes after the bytes it used. Ending with
    // kToken therefore means the buffer's last byte completed a token.
    r = d.feed(p + off, n - off, &used, &t);
    off += used;
    if (r == Decoder::Result::kToken) {
      out->push_back(seen(t));
    } else if (r != Decoder::Result::kNeedMore) {
      return r;
    } else {
      EXPECT_EQ(off, n) << "need-more must consume what it was given";
      break;
    }
  } while (off < n);
  return r;
}

// Feeds the stream in pieces of at most `step` bytes and collects the tokens.
Decoder::Result decode(const Bytes &in, size_t step, std::vector<Seen> *out) {
  // One decoder lives across all the pieces, so a token split between two of them relies on the
  // state it keeps.
  Decoder d;
  Decoder::Result r = Decoder::Result::kNeedMore;
  for (size_t pos = 0; pos < in.size(); pos += step) {
    r = feed_all(d, in.data() + pos, std::min(step, in.size() - pos), out);
    if (r == Decoder::Result::kMalformed || r == Decoder::Result::kNoMemory) return r;
  }
  return r;
}

Bytes sample_stream() {
  Bytes b;
  qlk::put_hello(b);
  qlk::put_function(b, "EvaluatePacket", 14, 1);
  qlk::put_function(b, "Plus", 4, 3);
  qlk::put_integer(b, -7);
  qlk::put_real(b, 2.5);
  qlk::put_symbol(b, "x", 1);
  qlk::put_end(b);
  qlk::put_message(b, 3, -2);
  qlk::put_function(b, "TextPacket", 10, 1);
  std::string s = "a\r\nb";
  // The header carries just the length; the caller appends that many body bytes itself.
  qlk::put_string_header(b, uint32_t(s.size()));
  b.insert(b.end(), s.begin(), s.end());
  qlk::put_end(b);
  qlk::put_function(b, "TextPacket", 10, 1);
  // A zero length has no body to wait for, so the header alone must complete the token.
  qlk::put_string_header(b, 0);
  qlk::put_end(b);
  return b;
}

TEST(WireDecoder, SameTokensWhateverTheChunking) {
  Bytes in = sample_stream();
  std::vector<Seen> whole;
  ASSERT_EQ(decode(in, in.size(), &whole), Decoder::Result::kToken);
  // Fatal, since the indexes below reach 12. The count is the greeting, six tokens up to the first
  // end, the message, and three for each TextPacket.
  ASSERT_EQ(whole.size(), 14u);
  EXPECT_EQ(whole[0].kind, Kind::kGreeting);
  EXPECT_TRUE((whole[1] == Seen{Kind::kFunction, "EvaluatePacket", 1}));
  EXPECT_TRUE((whole[3] == Seen{Kind::kInteger, "", -7}));
  EXPECT_EQ(whole[5].text, "x");
  EXPECT_TRUE((whole[7] == Seen{Kind::kMessage, "", int64_t(uint64_t(3) << 32 | 0xfffffffeu)}));
  EXPECT_EQ(whole[9].text, "a\r\nb");
  EXPECT_EQ(whole[10].kind, Kind::kEndPacket);
  EXPECT_EQ(whole[12].kind, Kind::kString);
  EXPECT_EQ(whole[12].text, "");
  for (size_t step : {1, 2, 3, 5, 7, 13}) {
    std::vector<Seen> pieces;
    decode(in, step, &pieces);
    EXPECT_EQ(pieces.size(), whole.size()) << "step " << step;
    EXPECT_TRUE(pieces == whole) << "step " << step;
  }
}

// Cut anywhere, the stream gives the tokens complete before the cut, asks
// for more, and then gives the rest from the second piece.
TEST(WireDecoder, ACutAnywhereNeedsMoreAndLosesNothing) {
  Bytes in = sample_stream();
  std::vector<Seen> whole;
  ASSERT_EQ(decode(in, in.size(), &whole), Decoder::Result::kToken);
  // The cut stops one byte short of the end, so the last token is always incomplete in the first
  // piece. That is why got must be shorter than whole, which also keeps std::equal within range.
  for (size_t cut = 0; cut < in.size(); ++cut) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    Decoder d;
    std::vector<Seen> got;
    Decoder::Result r = feed_all(d, in.data(), cut, &got);
    ASSERT_LT(got.size(), whole.size());
    EXPECT_TRUE(std::equal(got.begin(), got.end(), whole.begin()));
    // kToken: the cut fell between tokens.
    if (r != Decoder::Result::kToken) {
      EXPECT_EQ(r, Decoder::Result::kNeedMore);
    }
    // Same decoder and same vector: the tokens match only if the partial one survived from the
    // first piece.
    EXPECT_EQ(feed_all(d, in.data() + cut, in.size() - cut, &got), Decoder::Result::kToken);
    EXPECT_TRUE(got == whole);
  }
}

TEST(WireDecoder, EveryByteButNulPassesUnchanged) {
  std::string all;
  // The counter is an int because an 8-bit one could never reach 256 and the loop would not end.
  for (int c = 1; c < 256; ++c) all += char(c);
  Bytes b;
  qlk::put_hello(b);
  qlk::put_string_header(b, uint32_t(all.size()));
  b.insert(b.end(), all.begin(), all.end());
  std::vector<Seen> got;
  ASSERT_EQ(decode(b, 1, &got), Decoder::Result::kToken);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1].text, all);
}

Bytes with_hello(std::initializer_list<uint8_t> rest) {
  Bytes b;
  qlk::put_hello(b);
  b.insert(b.end(), rest);
  return b;
}

Bytes u32(uint8_t tag, uint32_t v) {
  Bytes b;
  qlk::put_hello(b);
  b.push_back(tag);
  // Least significant byte first: 3 becomes 03 00 00 00.
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
  return b;
}

Bytes function_header(uint32_t argc, uint32_t len) {
  Bytes b = u32('F', argc);
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(len >> (8 * i)));
  return b;
}

// The length cases end at the header, so a decoder that accepted the length would ask for more
// instead of refusing. The limits are tried at one past the maximum. The NUL cases carry their
// whole body, since the fault lies in its bytes.
TEST(WireDecoder, MalformedStreamsAreRefusedBeforeAnyLengthIsUsed) {
  Bytes nul_string = u32('"', 3);
  nul_string.insert(nul_string.end(), {'a', 0, 'b'});
  Bytes nul_head = function_header(1, 2);
  nul_head.insert(nul_head.end(), {0, 'x'});
  struct Case {
    const char *name;
    Bytes in;
  } cases[] = {
      {"not a greeting", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o'}},
      {"another version", Bytes{'Q', 'L', 'N', 'K', 2, 0, 0, 0}},
      {"unknown tag", with_hello({'Z'})},
      {"string over the limit", u32('"', qlk::kMaxStringBytes + 1)},
      {"string length all ones", u32('"', 0xffffffffu)},
      {"empty symbol", u32('#', 0)},
      {"symbol over the limit", u32('#', qlk::kMaxSymbolBytes + 1)},
      {"argument count over the limit", function_header(qlk::kMaxArgCount + 1, 4)},
      {"empty head", function_header(1, 0)},
      {"head over the limit", function_header(1, qlk::kMaxSymbolBytes + 1)},
      {"NUL inside a string", nul_string},
      {"NUL inside a head", nul_head},
  };
  for (const Case &c : cases) {
    std::vector<Seen> got;
    EXPECT_EQ(decode(c.in, c.in.size(), &got), Decoder::Result::kMalformed) << c.name;
  }
}

TEST(WireDecoder, StaysBrokenAfterMalformedInput) {
  Decoder d;
  Bytes bad = with_hello({'Z'});
  qlk::Token t;
  size_t used;
  ASSERT_EQ(d.feed(bad.data(), qlk::kHelloSize, &used, &t), Decoder::Result::kToken);
  ASSERT_EQ(d.feed(bad.data() + used, 1, &used, &t), Decoder::Result::kMalformed);
  EXPECT_STRNE(d.why(), "");
  Bytes good;
  qlk::put_end(good);
  EXPECT_EQ(d.feed(good.data(), good.size(), &used, &t), Decoder::Result::kMalformed);
  // Even a call with no bytes reports the failure, not a need for more.
  EXPECT_EQ(d.feed(good.data(), 0, &used, &t), Decoder::Result::kMalformed);
}

char *no_memory(uint32_t) { return nullptr; }

// A body that cannot be allocated breaks the stream for good, as a malformed
// one does: its bytes are consumed, so nothing after it could be trusted.
TEST(WireDecoder, ABodyWithoutMemoryBreaksTheStream) {
  Bytes string = u32('"', 3);
  string.insert(string.end(), {'a', 'b', 'c'});
  Bytes symbol = u32('#', 1);
  symbol.push_back('x');
  Bytes head = function_header(1, 4);
  head.insert(head.end(), {'L', 'i', 's', 't'});
  for (const Bytes &in : {string, symbol, head}) {
    // The byte after the greeting is the tag, which tells the three cases apart in a failure.
    SCOPED_TRACE(in[qlk::kHelloSize]);
    Decoder d(true, no_memory);
    std::vector<Seen> got;
    EXPECT_EQ(feed_all(d, in.data(), in.size(), &got), Decoder::Result::kNoMemory);
    EXPECT_NE(std::string(d.why()).find("memory"), std::string::npos) << d.why();
    Bytes end;
    qlk::put_end(end);
    EXPECT_EQ(feed_all(d, end.data(), end.size(), &got), Decoder::Result::kNoMemory) << "stays broken";
    EXPECT_EQ(got.size(), 1u) << "only the greeting came through";
  }
}

// A kept buffer needs no allocation, so a string that fits it still comes.
TEST(WireDecoder, AKeptBufferServesAStringWithoutAllocating) {
  Decoder d(false, no_memory);
  // The decoder takes ownership of the buffer. Its 8 bytes hold the 5 of the text and a
  // terminator, so the failing allocator isn't needed.
  d.give_spare(qlk::Text(static_cast<char *>(std::malloc(8))), 8);
  Bytes in;
  qlk::put_string_header(in, 5);
  in.insert(in.end(), {'h', 'e', 'l', 'l', 'o'});
  std::vector<Seen> got;
  EXPECT_EQ(feed_all(d, in.data(), in.size(), &got), Decoder::Result::kToken);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].text, "hello");
}

TEST(WireDecoder, BodyWrittenInPlaceCompletesTheStringWithoutCopies) {
  // With false the stream starts directly at a token, without a greeting.
  Decoder d(false);
  Bytes head;
  qlk::put_string_header(head, 6);
  head.insert(head.end(), {'a', 'b'});
  qlk::Token t;
  size_t used;
  ASSERT_EQ(d.feed(head.data(), head.size(), &used, &t), Decoder::Result::kNeedMore);
  // Two of the six body bytes arrived with the header and were copied, which leaves four to write
  // in place.
  EXPECT_EQ(d.bytes_copied(), 2u);
  ASSERT_EQ(d.body_remaining(), 4u);
  std::memcpy(d.body_cursor(), "cd", 2);
  // Reporting the count is what advances the cursor, so the next two bytes land after these.
  ASSERT_EQ(d.body_written(2, &t), Decoder::Result::kNeedMore);
  std::memcpy(d.body_cursor(), "ef", 2);
  ASSERT_EQ(d.body_written(2, &t), Decoder::Result::kToken);
  EXPECT_STREQ(t.text.get(), "abcdef");
  // Still 2: the four bytes written through the cursor don't count as copied.
  EXPECT_EQ(d.bytes_copied(), 2u);
  EXPECT_EQ(d.body_remaining(), 0u);
}

}  // namespace
