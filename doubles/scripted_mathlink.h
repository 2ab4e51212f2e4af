// A scripted MathLink for tests: each link plays back the packets a kernel
// would send, logs every call made on it, fails on demand, and checks that
// strings and environments are given back properly.
//
// Scripting: ScriptedMathLink::next_link() is the script of the next link
// to be opened; after the open it is that link's script, and next_link()
// starts a fresh one. Packets are read in order. Packets added after
// reply() only become readable once the module has ended one more packet of
// its own (MLEndPacket), so reading ahead of the kernel shows up as a
// "would block" failure instead of a hang.
//
//   auto &k = ScriptedMathLink::next_link();
//   k.packet(INPUTNAMEPKT).str("In[1]:= ");
//   k.reply().packet(OUTPUTNAMEPKT).str("Out[1]= ").packet(RETURNTEXTPKT).str("4")
//            .packet(INPUTNAMEPKT).str("In[2]:= ");
#ifndef QELM_DOUBLES_SCRIPTED_MATHLINK_H
#define QELM_DOUBLES_SCRIPTED_MATHLINK_H

#include <functional>
#include <string>
#include <vector>

#include "platform/mathlink_api.h"

// What a call failed on demand does to its link: it fails alone, or it
// breaks the link as the kernel's going would (the link is then dead).
enum class MLFault { Refuses, Breaks };

struct MLToken {
  enum Kind { String, Symbol, Integer, Bad, Cut } kind;
  std::string text;
  int value = 0;
};

struct MLScriptPacket {
  int number = ILLEGALPKT;
  std::vector<MLToken> tokens;
  int error = MLEOK;  // error the link takes when this packet's head is read
  int gate = 0;       // readable once the module has ended this many packets
  bool after_abort = false;  // and once the module has sent a message
};

class MLLinkScript {
 public:
  // Starts a new packet; the token calls below add to it.
  MLLinkScript &packet(int number);
  MLLinkScript &str(const std::string &text);
  MLLinkScript &sym(const std::string &text);
  MLLinkScript &integer(int value);
  // A token that every read of it fails.
  MLLinkScript &bad();
  // The kernel ends here, in the middle of the packet: reading on finds the
  // link with this error (MLEDEAD or MLECLOSED).
  MLLinkScript &cut(int code = MLEDEAD);
  // Reading this packet's head also puts the link in this error state
  // (ILLEGALPKT packets default to MLEGSEQ).
  MLLinkScript &with_error(int code);
  // Packets added from here on answer the module's next packet.
  MLLinkScript &reply();
  // Packets added from here on (until the next reply()) are the answer to
  // an abort: readable only once the module has sent a message.
  MLLinkScript &after_abort();

  // Faults of this link.
  MLLinkScript &open_gives_null(int error_code = MLECONNECT);
  MLLinkScript &open_gives_error(int error_code = MLECONNECT);

  std::vector<MLScriptPacket> packets;
  int gate = 0;
  bool after_abort_gate = false;
  bool open_null = false;
  bool open_error = false;
  int open_error_code = MLEOK;
  // What MLErrorMessage says on this link ("" for a stock text).
  std::string error_message;
};

struct MLCall {
  std::string fn;
  const void *handle = nullptr;  // the link or environment it was made on
  std::vector<std::string> args;
  int count = 0;  // argc of the open, the count of MLPutFunction, integers
};

class ScriptedMathLink {
 public:
  static void reset();
  // Fails the test for strings handed out and never given back on links
  // still open, and for environments no open link needs that were never
  // deinitialized.
  static void verify();
  static void verify_strings();
  static void verify_environments();
  static void verify_yield_functions();

  static MLLinkScript &next_link();
  // The most recently opened link (null before any open).
  static MLINK last_link();
  static MLLinkScript *script_of(MLINK link);
  // Packets on a link not yet read (gated ones included).
  static size_t pending(MLINK link);
  static bool is_open(MLINK link);
  // The number of the packet whose head was read last (-1 for none).
  static int current_packet(MLINK link);
  static int opened_links();
  static int open_links();

  // Waiting. A read that finds nothing to read waits as a real library does
  // when the link has a yield function: each round calls the hook (which may
  // let the test's clock run, press an interrupt, or script more packets) and
  // then the yield function; without one it fails as "would block".
  static void on_wait(std::function<void(MLINK)> hook);
  static std::vector<int> messages_sent(MLINK link);
  static bool has_yield_function(MLINK link);
  static bool yield_function_set_at_close(MLINK link);
  static int live_yield_functions();

  // Faults on demand, one mechanism for all: every call of this name fails
  // until switched off; Faults (faults.h) fails the n-th fallible call of any
  // name, with the failure a real library's call has (the calls that move
  // data break the link); and the n-th get from now (1 = the next) fails
  // alone. A failed get moves past the token it would have read.
  static void fail(const std::string &fn, bool on = true, MLFault how = MLFault::Refuses);
  static void fail_read_at(int n);
  // Called as each link is closed, with whether the module told the kernel
  // to end (MLTerminateMessage) first: a library gives any other kernel a
  // grace period to leave on its own.
  static void on_close(std::function<void(MLINK, bool told_to_end)> hook);
  // A fork's child: QELM_mathlink_drop_inherited drops a link as the
  // project's own library does (the default), or is absent and does nothing.
  static void offer_drop(bool on);
  static bool was_dropped(MLINK link);
  // What the process that opened a link does with its own copy in the end:
  // closes it, its yield function and its environment.
  static void close_as_parent(MLINK link);
  // Puts a link into an error state, as MLError reports it.
  static void set_error(MLINK link, int code);
  static int error_of(MLINK link);

  // The log of every call, in order.
  static const std::vector<MLCall> &calls();
  static std::vector<MLCall> calls_of(const std::string &fn);
  static int count(const std::string &fn);
  static void clear_calls();
  // Packets the module wrote, rendered as expressions, e.g.
  // EnterTextPacket["2+2"]; strings between quotes, raw.
  static std::vector<std::string> sent_packets();

  // Strings handed out: total, and still held by the module.
  static int strings_handed_out();
  static int strings_held();
  // Environments.
  static int live_environments();
  static int initialized_environments();
};

#endif
