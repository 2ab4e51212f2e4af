// The link's calls, with both ends in this process on a socketpair: one end
// is always the library, the other the library too or raw bytes.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/mathlink_api.h"
#include "qelmlink_testing.h"
#include "wire.h"

namespace {

using Bytes = std::vector<uint8_t>;

// True while thread tid sleeps in the kernel, as a reader waiting for bytes does.
bool sleeping(pid_t tid) {
  std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string line;
  std::getline(stat, line);
  // The state letter follows the thread's name, which stands in parentheses and may itself hold
  // spaces or a ')'. Searching from the right finds the closing one: in "7 (a) b) S 1" the letter
  // is two places after the last ')'.
  size_t paren = line.rfind(')');
  return paren != std::string::npos && paren + 2 < line.size() && line[paren + 2] == 'S';
}

// One end, a_, is a library link from the start; a test picks the other by calling library_peer or
// raw_peer once, before any traffic. The fixture closes the links and raw_ but not sv_ itself,
// since each link takes its descriptor with it.
class LinkPair : public ::testing::Test {
 protected:
  void SetUp() override {
    env_ = MLInitialize(nullptr);
    ASSERT_NE(env_, nullptr);
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv_), 0);
    a_ = qelmlink_open_fd(env_, sv_[0]);
    ASSERT_NE(a_, nullptr);
  }
  // May run more than once per test: the members are reset so that a second SetUp starts afresh,
  // as BrokenStreamsKillTheLinkAndNothingBlocks does for each case. The timeouts belong to no
  // link, so they are put back here lest a short one reach the next test.
  void TearDown() override {
    MLClose(a_);
    MLClose(b_);
    if (raw_ >= 0) close(raw_);
    a_ = b_ = nullptr;
    raw_ = -1;
    MLDeinitialize(env_);
    qelmlink_set_timeouts(-1, -1);
  }
  // The other end as a library link, both ends activated.
  void library_peer() {
    b_ = qelmlink_open_fd(env_, sv_[1]);
    ASSERT_NE(b_, nullptr);
    // Both activations run on this one thread, so neither may depend on the other having begun.
    // That works because a link's greeting goes out without an activation, as the read in raw_peer
    // also relies on.
    ASSERT_TRUE(MLActivate(a_));
    ASSERT_TRUE(MLActivate(b_));
  }
  // The other end as raw bytes; greets unless told not to.
  void raw_peer(bool greet = true) {
    raw_ = sv_[1];
    char hello[qlk::kHelloSize];
    // Takes a's greeting off the stream, so that whatever a test reads from raw_ later starts with
    // a's packets.
    ASSERT_EQ(read(raw_, hello, sizeof hello), ssize_t(sizeof hello));
    if (greet) {
      Bytes b;
      qlk::put_hello(b);
      send_raw(b);
    }
  }
  void send_raw(const Bytes &b) { ASSERT_EQ(write(raw_, b.data(), b.size()), ssize_t(b.size())); }
  // b reads nothing meanwhile, so it flushes what it ends.
  void send_packet(const char *head, const char *text) {
    // The results of the puts go unchecked: one that failed leaves the packet incomplete, and
    // MLEndPacket then fails.
    MLPutFunction(b_, head, 1);
    MLPutString(b_, text);
    ASSERT_TRUE(MLEndPacket(b_));
    ASSERT_TRUE(MLFlush(b_));
  }
  // The next packet's number on a, which b sends once ready() holds (or
  // after a bound, so that a test whose condition never comes fails).
  template <class Ready>
  int next_packet_sent_when(Ready ready, const char *text) {
    std::thread later([&] {
      auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (!ready() && std::chrono::steady_clock::now() < give_up) std::this_thread::yield();
      // Sent even when the time ran out, since otherwise the read below would wait for good and
      // the join would not be reached. b_ is used on this thread only until the join, after which
      // the test may use it again.
      send_packet("TextPacket", text);
    });
    int packet = MLNextPacket(a_);
    later.join();
    return packet;
  }
  int next_packet_sent_once_waiting(const char *text) {
    // Taken here and not in the lambda, which runs on the sending thread and would get that
    // thread's number.
    pid_t reader = pid_t(syscall(SYS_gettid));
    return next_packet_sent_when([reader] { return sleeping(reader); }, text);
  }
  std::string get_string(MLINK l) {
    const char *s = nullptr;
    if (!MLGetString(l, &s)) return "<failed>";
    // Copied before the release, after which the link's pointer must not be used.
    std::string out = s;
    MLReleaseString(l, s);
    return out;
  }

  MLENV env_ = nullptr;
  // The first is a's; the second goes to b_ or to raw_.
  int sv_[2] = {-1, -1};
  int raw_ = -1;
  MLINK a_ = nullptr;
  MLINK b_ = nullptr;
};

TEST_F(LinkPair, PacketHeadsGiveThePublishedNumbers) {
  library_peer();
  const struct {
    const char *head;
    int number;
  } heads[] = {
      {"InputPacket", INPUTPKT},         {"TextPacket", TEXTPKT},
      {"ReturnPacket", RETURNPKT},       {"ReturnTextPacket", RETURNTEXTPKT},
      {"MessagePacket", MESSAGEPKT},     {"MenuPacket", MENUPKT},
      {"CallPacket", CALLPKT},           {"InputNamePacket", INPUTNAMEPKT},
      {"OutputNamePacket", OUTPUTNAMEPKT}, {"SyntaxPacket", SYNTAXPKT},
      {"DisplayPacket", DISPLAYPKT},     {"DisplayEndPacket", DISPLAYENDPKT},
      {"EvaluatePacket", EVALUATEPKT},   {"EnterTextPacket", ENTERTEXTPKT},
      {"EnterExpressionPacket", ENTEREXPRPKT}, {"ReturnExpressionPacket", RETURNEXPRPKT},
      {"SuspendPacket", SUSPENDPKT},     {"ResumePacket", RESUMEPKT},
      {"BeginDialogPacket", BEGINDLGPKT}, {"EndDialogPacket", ENDDLGPKT},
      {"InputStringPacket", INPUTSTRPKT},
  };
  // Each packet's argument is left unread: the next call must skip it.
  for (const auto &h : heads) send_packet(h.head, "unread");
  for (const auto &h : heads) EXPECT_EQ(MLNextPacket(a_), h.number) << h.head;
  EXPECT_EQ(MLError(a_), MLEOK);
}

TEST_F(LinkPair, UnknownHeadIsIllegalUntilClearedAndSkipped) {
  library_peer();
  send_packet("returntextpacket", "case matters");
  // Not flushed here: the flush in the next send_packet carries it along.
  MLPutString(b_, "not a function");
  MLEndPacket(b_);
  send_packet("ReturnTextPacket", "after");

  // Two bad packets are waiting, a head in the wrong case and a bare string. Clearing the error
  // alone does not get past one; MLNewPacket then skips what is left of it, so the second round
  // meets the second packet and the good one comes after.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(MLNextPacket(a_), ILLEGALPKT);
    EXPECT_EQ(MLError(a_), MLEUNKNOWNPACKET);
    EXPECT_EQ(MLNextPacket(a_), ILLEGALPKT) << "an error holds until cleared";
    EXPECT_TRUE(MLClearError(a_));
    EXPECT_TRUE(MLNewPacket(a_));
  }
  EXPECT_EQ(MLNextPacket(a_), RETURNTEXTPKT);
  EXPECT_EQ(get_string(a_), "after");
}

// A read of the wrong kind must leave the token where it is. Two such reads, as a string and as an
// integer, fail on the symbol before the right one still gets it. The error has to be cleared
// between them, because while it is set even the right read fails.
TEST_F(LinkPair, WrongKindSetsSequenceErrorAndKeepsTheToken) {
  library_peer();
  MLPutFunction(b_, "MessagePacket", 2);
  MLPutSymbol(b_, "Power");
  MLPutString(b_, "infy");
  ASSERT_TRUE(MLEndPacket(b_));
  ASSERT_TRUE(MLFlush(b_));

  ASSERT_EQ(MLNextPacket(a_), MESSAGEPKT);
  const char *s = nullptr;
  int n = 0;
  EXPECT_EQ(MLGetString(a_, &s), 0);
  EXPECT_EQ(MLError(a_), MLEGSEQ);
  EXPECT_EQ(MLGetSymbol(a_, &s), 0) << "reads stop while the error is set";
  ASSERT_TRUE(MLClearError(a_));
  EXPECT_EQ(MLGetInteger(a_, &n), 0);
  ASSERT_TRUE(MLClearError(a_));
  ASSERT_TRUE(MLGetSymbol(a_, &s));
  EXPECT_STREQ(s, "Power");
  MLReleaseString(a_, s);
  EXPECT_EQ(get_string(a_), "infy");
  // Past the last argument lies the end of the packet.
  EXPECT_EQ(MLGetType(a_), MLTKERROR);
  // Looking past the last argument gives MLTKERROR as an answer without setting an error; only the
  // attempt to read there sets one.
  EXPECT_EQ(MLError(a_), MLEOK);
  EXPECT_EQ(MLGetString(a_, &s), 0);
  EXPECT_EQ(MLError(a_), MLEGSEQ);
}

TEST_F(LinkPair, TokensOfEveryKindCrossBothWays) {
  library_peer();
  MLPutFunction(b_, "EvaluatePacket", 1);
  MLPutFunction(b_, "List", 4);
  // The smallest int is written as a difference because 2147483648 does not fit an int, so
  // negating it would not give an int constant.
  MLPutInteger(b_, -2147483647 - 1);
  // A power of two, exact in binary, so the comparison after the crossing can ask for equality.
  MLPutReal(b_, -0.125);
  MLPutSymbol(b_, "Pi");
  MLPutString(b_, "");
  ASSERT_TRUE(MLEndPacket(b_));
  ASSERT_TRUE(MLFlush(b_));

  EXPECT_EQ(MLGetNext(a_), MLTKFUNC);
  EXPECT_EQ(MLGetType(a_), MLTKFUNC) << "looking does not consume";
  const char *head = nullptr;
  int argc = -1;
  ASSERT_TRUE(MLGetFunction(a_, &head, &argc));
  EXPECT_STREQ(head, "EvaluatePacket");
  EXPECT_EQ(argc, 1);
  MLReleaseString(a_, head);
  ASSERT_TRUE(MLGetFunction(a_, &head, &argc));
  EXPECT_STREQ(head, "List");
  EXPECT_EQ(argc, 4);
  MLReleaseString(a_, head);
  int i = 0;
  double r = 0;
  EXPECT_EQ(MLGetType(a_), MLTKINT);
  ASSERT_TRUE(MLGetInteger(a_, &i));
  EXPECT_EQ(i, -2147483647 - 1);
  EXPECT_EQ(MLGetType(a_), MLTKREAL);
  ASSERT_TRUE(MLGetReal(a_, &r));
  EXPECT_EQ(r, -0.125);
  EXPECT_EQ(MLGetType(a_), MLTKSYM);
  const char *sym = nullptr;
  ASSERT_TRUE(MLGetSymbol(a_, &sym));
  EXPECT_STREQ(sym, "Pi");
  MLReleaseString(a_, sym);
  EXPECT_EQ(MLGetType(a_), MLTKSTR);
  EXPECT_EQ(get_string(a_), "");
  EXPECT_EQ(qelmlink_outstanding_strings(a_), 0);
}

TEST_F(LinkPair, StringsKeepEveryByteButNul) {
  library_peer();
  std::string all;
  // Covers the values 1 to 255; zero is left out because the puts take C strings, which end there.
  for (int c = 1; c < 256; ++c) all += char(c);
  const std::string texts[] = {all, "line1\r\nline2\n\r", std::string(100000, '\r') + "end"};
  // All three packets are sent before the first read, on the same thread, so together they must
  // fit in what the connection can hold. Much longer texts need a writing thread, as in
  // LargeStringsAreReadWithoutACopy.
  for (const std::string &t : texts) send_packet("TextPacket", t.c_str());
  for (const std::string &t : texts) {
    ASSERT_EQ(MLNextPacket(a_), TEXTPKT);
    EXPECT_EQ(get_string(a_), t);
  }
}

TEST_F(LinkPair, StringsStayTheLinksUntilReleasedOnce) {
  library_peer();
  send_packet("TextPacket", "one");
  send_packet("TextPacket", "two");
  const char *one = nullptr, *two = nullptr;
  ASSERT_EQ(MLNextPacket(a_), TEXTPKT);
  ASSERT_TRUE(MLGetString(a_, &one));
  ASSERT_EQ(MLNextPacket(a_), TEXTPKT);
  ASSERT_TRUE(MLGetString(a_, &two));
  EXPECT_EQ(qelmlink_outstanding_strings(a_), 2);
  EXPECT_STREQ(one, "one") << "a string outlives the packet it came in";
  MLReleaseString(a_, one);
  EXPECT_EQ(qelmlink_outstanding_strings(a_), 1);
  MLReleaseString(a_, one);  // twice: ignored
  // An array on the stack: freeing it would be an error the sanitizer build reports, so the link
  // has to recognise its own strings before it frees one.
  char foreign[] = "not the link's";
  MLReleaseString(a_, foreign);
  MLReleaseString(a_, nullptr);
  EXPECT_EQ(qelmlink_outstanding_strings(a_), 1);
  EXPECT_STREQ(two, "two");
  // The unreleased one is freed by the close (the leak checker would say otherwise).
}

// A refused call must not spoil the packet being built. The head asks for one argument, so ending
// at once fails; after the clear, "x" still fits as that argument, a second string is refused, and
// the packet that reaches a holds just "x".
TEST_F(LinkPair, PutsMustFormOneCompleteExpressionPerPacket) {
  library_peer();
  EXPECT_EQ(MLEndPacket(b_), 0) << "nothing to end";
  EXPECT_EQ(MLError(b_), MLEPUTENDPACKET);
  MLClearError(b_);
  ASSERT_TRUE(MLPutFunction(b_, "TextPacket", 1));
  EXPECT_EQ(MLEndPacket(b_), 0) << "argument missing";
  EXPECT_EQ(MLError(b_), MLEPUTENDPACKET);
  MLClearError(b_);
  ASSERT_TRUE(MLPutString(b_, "x"));
  EXPECT_EQ(MLPutString(b_, "one too many"), 0);
  EXPECT_EQ(MLError(b_), MLEPSEQ);
  MLClearError(b_);
  // A negative count, a null string and an empty symbol name are each refused. One clear after the
  // three is enough to go on.
  EXPECT_EQ(MLPutFunction(b_, "F", -1), 0);
  EXPECT_EQ(MLPutString(b_, nullptr), 0);
  EXPECT_EQ(MLPutSymbol(b_, ""), 0);
  MLClearError(b_);
  ASSERT_TRUE(MLEndPacket(b_));
  ASSERT_TRUE(MLFlush(b_));
  ASSERT_EQ(MLNextPacket(a_), TEXTPKT);
  EXPECT_EQ(get_string(a_), "x");
}

TEST_F(LinkPair, LargeStringsAreReadWithoutACopy) {
  library_peer();
  // The second is shorter and lands in the buffer the first one gave back.
  std::string first(8 << 20, 'q'), second((5 << 20) + 3, 's');
  first[12345] = '\r';
  second[second.size() - 1] = '!';
  for (const std::string *big : {&first, &second}) {
    // Written on its own thread because a string of megabytes need not fit in the connection: the
    // flush may finish only while this thread reads.
    std::thread writer([&] { send_packet("ReturnPacket", big->c_str()); });
    ASSERT_EQ(MLNextPacket(a_), RETURNPKT);
    unsigned long long before = qelmlink_string_bytes_copied(a_);
    const char *s = nullptr;
    ASSERT_TRUE(MLGetString(a_, &s));
    writer.join();
    // Checked first and fatally, so that the comparison below stays inside both strings.
    ASSERT_EQ(std::strlen(s), big->size());
    EXPECT_EQ(std::memcmp(s, big->data(), big->size()), 0);
    // A copy of the whole string would add its full size to the counter. The bound leaves room for
    // the piece that came in with other bytes: for the first string 8388608 / 16 = 524288 bytes.
    EXPECT_LE(qelmlink_string_bytes_copied(a_) - before, big->size() / 16);
    MLReleaseString(a_, s);
  }
}

// On an active link MLActivate works as a check that the peer is still there, and an unread packet
// does not upset it. Once the peer is gone the link is dead: that error cannot be cleared, and the
// packet still queued is not handed out any more.
TEST_F(LinkPair, ActivateReportsThePeerGone) {
  library_peer();
  EXPECT_TRUE(MLActivate(a_));
  send_packet("TextPacket", "still queued");
  EXPECT_TRUE(MLActivate(a_));
  MLClose(b_);
  b_ = nullptr;
  EXPECT_EQ(MLActivate(a_), 0);
  EXPECT_EQ(MLError(a_), MLEDEAD);
  EXPECT_EQ(MLClearError(a_), 0);
  EXPECT_EQ(MLError(a_), MLEDEAD);
  EXPECT_EQ(MLNextPacket(a_), ILLEGALPKT);
}

// A cut stream, an over-limit length and garbage all leave a dead link on
// which nothing blocks.
TEST_F(LinkPair, BrokenStreamsKillTheLinkAndNothingBlocks) {
  struct Case {
    const char *name;
    Bytes bytes;
    bool greet;
  };
  Bytes cut;
  // The numbers after the head are its length in bytes, 16 here, and its count of arguments.
  qlk::put_function(cut, "ReturnTextPacket", 16, 1);
  // Announces 50 bytes, of which only five follow before the stream ends.
  qlk::put_string_header(cut, 50);
  cut.insert(cut.end(), 5, 'a');
  Bytes over;
  qlk::put_function(over, "ReturnTextPacket", 16, 1);
  qlk::put_string_header(over, qlk::kMaxStringBytes + 1);
  Bytes garbage = {'n', 'o', 't', ' ', 'a', ' ', 'l', 'i', 'n', 'k'};
  Case cases[] = {{"cut mid-packet", cut, true}, {"over the limit", over, true}, {"garbage greeting", garbage, false}};
  for (Case &c : cases) {
    SCOPED_TRACE(c.name);
    // gtest has already set up a pair; each case swaps it for a new one, since a dead link cannot
    // be revived.
    TearDown();
    SetUp();
    raw_peer(c.greet);
    send_raw(c.bytes);
    shutdown(raw_, SHUT_WR);  // the peer goes; for the over-limit case it would not matter
    int first = MLNextPacket(a_);
    // Where the break shows depends on the case. With a good head the packet may be announced and
    // the string's read is what fails; bad greeting bytes fail the first call. Either way the link
    // must be dead afterwards.
    if (first == RETURNTEXTPKT) {
      const char *s = nullptr;
      EXPECT_EQ(MLGetString(a_, &s), 0);
    } else {
      EXPECT_EQ(first, ILLEGALPKT);
    }
    EXPECT_EQ(MLError(a_), MLEDEAD);
    EXPECT_NE(std::string(MLErrorMessage(a_)), "");
    // One bound for the whole row of calls: a single one that waited for the peer would use it up.
    auto start = std::chrono::steady_clock::now();
    const char *s = nullptr;
    int n = 0;
    double d = 0;
    EXPECT_EQ(MLNextPacket(a_), ILLEGALPKT);
    EXPECT_EQ(MLNewPacket(a_), 0);
    EXPECT_EQ(MLGetString(a_, &s), 0);
    EXPECT_EQ(MLGetInteger(a_, &n), 0);
    EXPECT_EQ(MLGetReal(a_, &d), 0);
    EXPECT_EQ(MLGetFunction(a_, &s, &n), 0);
    EXPECT_EQ(MLGetType(a_), MLTKERROR);
    EXPECT_EQ(MLPutFunction(a_, "TextPacket", 1), 0);
    EXPECT_EQ(MLEndPacket(a_), 0);
    EXPECT_EQ(MLFlush(a_), 0);
    EXPECT_EQ(MLActivate(a_), 0);
    EXPECT_EQ(MLReady(a_), 0);
    EXPECT_EQ(MLClearError(a_), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  }
}

TEST_F(LinkPair, OverLimitLengthIsRefusedWithoutWaitingForTheBytes) {
  raw_peer();
  Bytes over;
  qlk::put_function(over, "ReturnTextPacket", 16, 1);
  // The length field's largest value, 4294967295. As the peer neither sends more nor leaves, a
  // link that waited for the announced bytes would hang here; it has to refuse on the length
  // alone, after giving out the good head.
  qlk::put_string_header(over, 0xffffffffu);
  send_raw(over);  // and the peer stays connected
  ASSERT_EQ(MLNextPacket(a_), RETURNTEXTPKT);
  const char *s = nullptr;
  EXPECT_EQ(MLGetString(a_, &s), 0);
  EXPECT_EQ(MLError(a_), MLEDEAD);
  EXPECT_NE(std::string(MLErrorMessage(a_)).find("limit"), std::string::npos) << MLErrorMessage(a_);
}

TEST_F(LinkPair, HandshakeIsBounded) {
  qelmlink_set_timeouts(1000, -1);
  raw_peer(false);  // connected, but never greets
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(MLActivate(a_), 0);
  auto took = std::chrono::steady_clock::now() - start;
  // Ten milliseconds under the limit set above, to allow for rounding in the timer.
  EXPECT_GE(took, std::chrono::milliseconds(990));
  EXPECT_LT(took, std::chrono::seconds(5));
  EXPECT_EQ(MLError(a_), MLEDEAD);
  start = std::chrono::steady_clock::now();
  EXPECT_EQ(MLActivate(a_), 0) << "a failed handshake is not waited for again";
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
}

TEST_F(LinkPair, WritingToAGonePeerIsAnErrorNotASignal) {
  // Set to the default on purpose: a disposition of "ignore" inherited from the parent process
  // would hide a signal, while the default ends the test program at once.
  struct sigaction dfl = {}, old;
  dfl.sa_handler = SIG_DFL;
  sigaction(SIGPIPE, &dfl, &old);
  raw_peer();
  ASSERT_TRUE(MLActivate(a_));
  close(raw_);
  // Closed already, so TearDown must not close the number again.
  raw_ = -1;
  // Large so that the link has to write during the puts or the end of the packet. A short packet
  // would only be kept in the send buffer, as LeavesWholeOnlyWhenSent shows, and MLEndPacket would
  // succeed.
  std::string big(1 << 20, 'z');
  MLPutFunction(a_, "EnterTextPacket", 1);
  MLPutString(a_, big.c_str());
  EXPECT_EQ(MLEndPacket(a_), 0);
  EXPECT_EQ(MLError(a_), MLEDEAD);
  sigaction(SIGPIPE, &old, nullptr);
}

TEST_F(LinkPair, ReadyTellsWhetherAReadWouldWait) {
  library_peer();
  // The greetings were taken by the activations, so they do not count as something to read.
  EXPECT_EQ(MLReady(a_), 0);
  send_packet("TextPacket", "x");
  EXPECT_TRUE(MLReady(a_));
  EXPECT_EQ(MLNextPacket(a_), TEXTPKT);
}

TEST_F(LinkPair, NonBlockingDescriptorStillWaitsForData) {
  library_peer();
  // With this flag a read on an empty socket returns EAGAIN at once. The link must take that as a
  // reason to wait, not as a failure.
  fcntl(sv_[0], F_SETFL, fcntl(sv_[0], F_GETFL) | O_NONBLOCK);
  EXPECT_EQ(next_packet_sent_once_waiting("late"), TEXTPKT);
  EXPECT_EQ(get_string(a_), "late");
}

// Empties the link's queue, oldest message first.
std::vector<std::pair<int, int>> take_messages(MLINK l) {
  std::vector<std::pair<int, int>> out;
  int msg = 0, param = 0;
  while (MLGetMessage(l, &msg, &param)) out.emplace_back(msg, param);
  return out;
}

using Messages = std::vector<std::pair<int, int>>;

TEST_F(LinkPair, MessagesTravelBesideThePacketsAndNeverDisturbThem) {
  library_peer();
  MLPutFunction(b_, "TextPacket", 1);
  ASSERT_TRUE(MLPutMessage(b_, MLAbortMessage));  // between the head and its argument
  MLPutString(b_, "one");
  ASSERT_TRUE(MLEndPacket(b_));
  // No flush came before this: putting a message also sends the packet that was ended ahead of it.
  ASSERT_TRUE(MLPutMessage(b_, MLInterruptMessage));
  send_packet("TextPacket", "two");

  EXPECT_TRUE(take_messages(a_).empty()) << "only reads set messages aside";
  ASSERT_EQ(MLNextPacket(a_), TEXTPKT);
  EXPECT_EQ(get_string(a_), "one");
  ASSERT_EQ(MLNextPacket(a_), TEXTPKT);
  EXPECT_EQ(get_string(a_), "two");
  EXPECT_EQ(take_messages(a_), (Messages{{MLAbortMessage, 0}, {MLInterruptMessage, 0}}));
}

TEST_F(LinkPair, MessageReadyTakesWhatIsThereAndKeepsTheTokens) {
  raw_peer();
  Bytes b;
  // The string announces six bytes and only three come, so the look for messages meets a token
  // that is not complete. It must neither wait for the rest nor drop what it has.
  qlk::put_function(b, "TextPacket", 10, 1);
  qlk::put_string_header(b, 6);
  b.insert(b.end(), {'h', 'a', 'l'});
  send_raw(b);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(MLMessageReady(a_), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200)) << "never waits";

  b.clear();
  b.insert(b.end(), {'v', 'e', 's'});
  // The first message follows the string's last byte and the second the packet's end, so finding
  // both means parsing past unread tokens. The tokens have to be kept for the reads below.
  qlk::put_message(b, 200, -7);
  qlk::put_end(b);
  qlk::put_message(b, MLAbortMessage, 0);
  send_raw(b);
  EXPECT_TRUE(MLMessageReady(a_));
  EXPECT_EQ(take_messages(a_), (Messages{{200, -7}, {MLAbortMessage, 0}}));
  EXPECT_EQ(MLMessageReady(a_), 0);
  ASSERT_EQ(MLNextPacket(a_), TEXTPKT);
  EXPECT_EQ(get_string(a_), "halves");
}

TEST_F(LinkPair, APeerFloodingMessagesLeavesOnlyTheNewest) {
  library_peer();
  for (int i = 1; i <= 200; ++i) ASSERT_TRUE(MLPutMessage(b_, i));
  send_packet("TextPacket", "after");
  ASSERT_EQ(MLNextPacket(a_), TEXTPKT);
  Messages got = take_messages(a_);
  ASSERT_FALSE(got.empty());
  EXPECT_LE(got.size(), 64u);
  EXPECT_EQ(got.back().first, 200);
  // With the full 64 kept, the first is 201 - 64 = 137 and the last 200: the older ones make way
  // and the order stays.
  EXPECT_EQ(got.front().first, 201 - int(got.size())) << "the newest, in order";
}

// Atomic because the yield function counts on the reading thread while the sender's ready() looks
// at the count from another.
std::atomic<int> g_yield_calls{0};
std::atomic<int> g_yield_answer{0};

int MLAPI counting_yield(MLINK, MLYieldParameters) {
  ++g_yield_calls;
  return g_yield_answer.load();
}

int MLAPI self_removing_yield(MLINK link, MLYieldParameters) {
  ++g_yield_calls;
  MLSetYieldFunction(link, nullptr);
  return 0;
}

// Sets fn as a's yield function for the test.
class YieldingPair : public LinkPair {
 protected:
  // Starts the count afresh, as it outlives each test. Tests set up the peer first, so that its
  // activation is neither counted nor stopped. A nonzero answer tells the link to give up the
  // wait.
  void use(MLYieldFunctionType fn, int answer) {
    g_yield_calls = 0;
    g_yield_answer = answer;
    yf_ = MLCreateYieldFunction(env_, fn, nullptr);
    ASSERT_NE(yf_, nullptr);
    ASSERT_TRUE(MLSetYieldFunction(a_, yf_));
  }
  // The links go first, so that none can still call the function when its object is destroyed. yf_
  // is null here if the test destroyed it itself.
  void TearDown() override {
    LinkPair::TearDown();
    MLDestroyYieldFunction(yf_);
  }
  MLYieldFunctionObject yf_ = nullptr;
};

TEST_F(YieldingPair, AskedWhileAReadWaitsAndNotWhenTheBytesAreThere) {
  library_peer();
  use(counting_yield, 0);
  send_packet("TextPacket", "at once");
  ASSERT_EQ(MLNextPacket(a_), TEXTPKT);
  EXPECT_EQ(get_string(a_), "at once");
  EXPECT_EQ(g_yield_calls.load(), 0);

  // The packet is held back until the fourth call, so the read can finish in time only if the link
  // goes on asking during a single wait.
  ASSERT_EQ(next_packet_sent_when([] { return g_yield_calls.load() >= 4; }, "late"), TEXTPKT);
  EXPECT_EQ(get_string(a_), "late");
  EXPECT_GE(g_yield_calls.load(), 4) << "asked again and again while the read waits";
}

// Unlike a dead link, an abandoned wait can be cleared and the read tried again. The string's
// first half, "hal", has been received when the read is stopped; it must stay with the link so
// that the second try joins it to "ves".
TEST_F(YieldingPair, AStopAbandonsTheWaitAndLosesNothing) {
  raw_peer();
  ASSERT_TRUE(MLActivate(a_));
  use(counting_yield, 1);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(MLNextPacket(a_), ILLEGALPKT);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
  EXPECT_EQ(MLError(a_), MLEABORT);
  EXPECT_EQ(MLNextPacket(a_), ILLEGALPKT) << "held until cleared";
  ASSERT_TRUE(MLClearError(a_));

  // Half a string has come when the wait is abandoned; the rest comes later.
  Bytes b;
  qlk::put_function(b, "TextPacket", 10, 1);
  qlk::put_string_header(b, 6);
  b.insert(b.end(), {'h', 'a', 'l'});
  send_raw(b);
  ASSERT_EQ(MLNextPacket(a_), TEXTPKT);
  const char *s = nullptr;
  EXPECT_EQ(MLGetString(a_, &s), 0);
  EXPECT_EQ(MLError(a_), MLEABORT);
  ASSERT_TRUE(MLClearError(a_));
  send_raw({'v', 'e', 's'});
  // From here a wait is allowed to go on, should the second half not be there yet.
  g_yield_answer = 0;
  EXPECT_EQ(get_string(a_), "halves");
}

// A stop is not a timeout: HandshakeIsBounded leaves a dead link, but here the error clears, and
// the same link activates once the greeting has come.
TEST_F(YieldingPair, AStopDuringTheHandshakeLeavesTheLinkToActivateLater) {
  raw_peer(false);
  use(counting_yield, 1);
  EXPECT_EQ(MLActivate(a_), 0);
  EXPECT_EQ(MLError(a_), MLEABORT);
  ASSERT_TRUE(MLClearError(a_));
  Bytes hello;
  qlk::put_hello(hello);
  send_raw(hello);
  EXPECT_TRUE(MLActivate(a_));
}

TEST_F(YieldingPair, TheLinkKeepsTheFunctionUntilItIsRemoved) {
  library_peer();
  use(counting_yield, 0);
  MLDestroyYieldFunction(yf_);  // the link keeps the function itself
  yf_ = nullptr;
  EXPECT_EQ(next_packet_sent_when([] { return g_yield_calls.load() > 0; }, "x"), TEXTPKT);
  EXPECT_GT(g_yield_calls.load(), 0);

  ASSERT_TRUE(MLSetYieldFunction(a_, nullptr));
  g_yield_calls = 0;
  // Sent only once the reader sleeps, so the read really waited and a function still in place
  // would have been asked.
  EXPECT_EQ(next_packet_sent_once_waiting("y"), TEXTPKT);
  EXPECT_EQ(g_yield_calls.load(), 0);
}

// The link is in the middle of calling the function when the function takes itself away, so it
// must not rely on it after the call returns. The sender waits for the first call and then for the
// reader to sleep, which shows that the wait went on.
TEST_F(YieldingPair, AFunctionMayRemoveItselfWhileItIsAsked) {
  library_peer();
  use(self_removing_yield, 0);
  pid_t reader = pid_t(syscall(SYS_gettid));
  // Asked once, then waiting on without it.
  EXPECT_EQ(next_packet_sent_when([reader] { return g_yield_calls.load() > 0 && sleeping(reader); }, "x"), TEXTPKT);
  EXPECT_EQ(g_yield_calls.load(), 1);
}

// What makes an ended packet leave a's send buffer. The peer stays silent,
// so a read or the handshake waits, and its yield function ends the wait.
struct Sender {
  const char *name;
  // Takes the link by reference so that the case that closes it can also null the fixture's a_.
  void (*go)(MLINK &a);
};

const Sender kSenders[] = {
    {"Flush", [](MLINK &a) { EXPECT_TRUE(MLFlush(a)); }},
    {"Message", [](MLINK &a) { EXPECT_TRUE(MLPutMessage(a, MLAbortMessage)); }},
    {"Close",
     [](MLINK &a) {
       MLClose(a);
       a = nullptr;
     }},
    {"ReadThatWaits", [](MLINK &a) { EXPECT_EQ(MLNextPacket(a), ILLEGALPKT); }},
    {"HandshakeThatWaits", [](MLINK &a) { EXPECT_EQ(MLActivate(a), 0); }},
};

// Without this gtest would print the struct as raw bytes, pointers included.
void PrintTo(const Sender &s, std::ostream *os) { *os << s.name; }

class EndedPacket : public YieldingPair, public ::testing::WithParamInterface<Sender> {
 protected:
  // Up to n bytes that reach the raw end within a while.
  Bytes arrived(size_t n) {
    Bytes got;
    uint8_t buf[256];
    while (got.size() < n) {
      struct pollfd pf = {raw_, POLLIN, 0};
      if (poll(&pf, 1, 2000) != 1) break;
      // Never reads past n: what follows the expected bytes, such as a message, stays in the
      // socket and out of the comparison.
      ssize_t r = read(raw_, buf, std::min(sizeof buf, n - got.size()));
      if (r <= 0) break;
      got.insert(got.end(), buf, buf + r);
    }
    return got;
  }
};

TEST_P(EndedPacket, LeavesWholeOnlyWhenSent) {
  // No greeting is sent, so that MLActivate has something to wait for; packets can be built and
  // ended all the same. The yield function's answer of 1 then ends each wait, which keeps the read
  // and the handshake cases from hanging.
  raw_peer(false);
  use(counting_yield, 1);
  MLPutFunction(a_, "ReturnTextPacket", 1);
  MLPutString(a_, "4");
  ASSERT_TRUE(MLEndPacket(a_));
  MLPutFunction(a_, "InputNamePacket", 1);
  MLPutString(a_, "In[2]:= ");
  ASSERT_TRUE(MLEndPacket(a_));
  struct pollfd pf = {raw_, POLLIN, 0};
  EXPECT_EQ(poll(&pf, 1, 50), 0) << "nothing is written at the end of a packet";

  // The exact bytes of both packets, in order. Had the link sent only the latest one, or part of
  // one, the comparison would show it.
  Bytes want;
  qlk::put_function(want, "ReturnTextPacket", 16, 1);
  qlk::put_string_header(want, 1);
  want.push_back('4');
  qlk::put_end(want);
  qlk::put_function(want, "InputNamePacket", 15, 1);
  qlk::put_string_header(want, 8);
  want.insert(want.end(), {'I', 'n', '[', '2', ']', ':', '=', ' '});
  qlk::put_end(want);
  GetParam().go(a_);
  // Where a message or a close follows, the packets still have to come first, since these are the
  // first bytes after the greeting.
  EXPECT_EQ(arrived(want.size()), want);
}

INSTANTIATE_TEST_SUITE_P(By, EndedPacket, ::testing::ValuesIn(kSenders),
                         [](const ::testing::TestParamInfo<Sender> &i) { return std::string(i.param.name); });

// A close from another thread wakes the call waiting in the link and frees
// nothing under it (the sanitizer build checks the second half).
TEST_F(LinkPair, CloseFromAnotherThreadWakesAWaitingCall) {
  library_peer();
  std::atomic<int> got{-1};
  std::atomic<pid_t> tid{0};
  std::thread waiter([&] {
    tid = pid_t(syscall(SYS_gettid));
    // Runs on a_ without a lock, so the test may not change a_ itself until the join.
    got = MLNextPacket(a_);
  });
  while (tid.load() == 0 || !sleeping(tid.load())) std::this_thread::yield();
  EXPECT_EQ(got.load(), -1) << "still waiting";
  auto start = std::chrono::steady_clock::now();
  MLClose(a_);
  waiter.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  EXPECT_EQ(got.load(), ILLEGALPKT);
  // The closed handle can still be asked for its error, as the environment is still there.
  EXPECT_EQ(MLError(a_), MLECLOSED);
  a_ = nullptr;
}

TEST(ClosedLink, EveryCallFailsSafely) {
  MLENV env = MLInitialize(nullptr);
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  MLINK link = qelmlink_open_fd(env, sv[0]);
  ASSERT_NE(link, nullptr);
  MLClose(link);
  close(sv[1]);
  // The same calls on a closed link and on null. The closing pair also covers a release of a
  // string the link never gave out and a second close, both of which must do nothing; s is a
  // literal, so freeing it would be an error.
  for (MLINK l : {link, static_cast<MLINK>(nullptr)}) {
    const char *s = "untouched";
    int n = 0;
    double d = 0;
    EXPECT_EQ(MLActivate(l), 0);
    EXPECT_EQ(MLConnect(l), 0);
    EXPECT_NE(MLError(l), MLEOK);
    EXPECT_EQ(MLClearError(l), 0);
    EXPECT_NE(MLErrorMessage(l), nullptr);
    EXPECT_EQ(MLNewPacket(l), 0);
    EXPECT_EQ(MLNextPacket(l), ILLEGALPKT);
    EXPECT_EQ(MLPutFunction(l, "TextPacket", 1), 0);
    EXPECT_EQ(MLPutString(l, "x"), 0);
    EXPECT_EQ(MLPutSymbol(l, "x"), 0);
    EXPECT_EQ(MLPutInteger(l, 1), 0);
    EXPECT_EQ(MLPutReal(l, 1), 0);
    EXPECT_EQ(MLEndPacket(l), 0);
    EXPECT_EQ(MLFlush(l), 0);
    EXPECT_EQ(MLReady(l), 0);
    EXPECT_EQ(MLGetNext(l), MLTKERROR);
    EXPECT_EQ(MLGetType(l), MLTKERROR);
    EXPECT_EQ(MLGetString(l, &s), 0);
    EXPECT_EQ(MLGetSymbol(l, &s), 0);
    EXPECT_EQ(MLGetFunction(l, &s, &n), 0);
    EXPECT_EQ(MLGetInteger(l, &n), 0);
    EXPECT_EQ(MLGetReal(l, &d), 0);
    EXPECT_EQ(MLPutMessage(l, MLAbortMessage), 0);
    EXPECT_EQ(MLMessageReady(l), 0);
    EXPECT_EQ(MLGetMessage(l, &n, &n), 0);
    EXPECT_EQ(MLSetYieldFunction(l, nullptr), 0);
    EXPECT_STREQ(s, "untouched");
    MLReleaseString(l, s);
    MLClose(l);
  }
  // Still the error of the first close, after all the failed calls and the second one.
  EXPECT_EQ(MLError(link), MLECLOSED);
  MLDeinitialize(env);
  MLDeinitialize(nullptr);
}

TEST(Environment, OutlivesItsDeinitializeWhileALinkUsesIt) {
  MLENV env = MLInitialize(nullptr);
  ASSERT_NE(env, nullptr);
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
  MLINK a = qelmlink_open_fd(env, sv[0]);
  MLINK b = qelmlink_open_fd(env, sv[1]);
  // Given up before the links have even been activated: each link holds the environment, so
  // everything from the handshake to the read must work without the caller's hold.
  MLDeinitialize(env);
  ASSERT_TRUE(MLActivate(a));
  ASSERT_TRUE(MLActivate(b));
  MLPutFunction(b, "TextPacket", 1);
  MLPutString(b, "ok");
  MLEndPacket(b);
  MLFlush(b);
  EXPECT_EQ(MLNextPacket(a), TEXTPKT);
  MLClose(a);
  MLClose(b);  // frees the environment; the sanitizer build checks it
}

}  // namespace
