// How a link reaches its peer: one byte stream each way and, on a launch
// link, the program at the other end. The library above this knows nothing of
// descriptors, handles or processes; each platform implements this header
// once (transport_posix.cpp, transport_win.cpp).
#ifndef QELMLINK_TRANSPORT_H
#define QELMLINK_TRANSPORT_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace qlk {

// Milliseconds on a clock that never goes back; deadlines are on this clock.
long monotonic_ms();
void sleep_ms(int ms);
// This process's id: a link belongs to the process that opened it, not to
// a fork's child that holds a copy.
long process_id();

// A wait's bound and its yield hook.
struct Wait {
  // -1 waits without bound; a deadline already past takes only what is there.
  long deadline_ms = -1;
  // Asked after every kYieldEveryMs of waiting, never before the first wait;
  // true ends the wait with kYielded.
  bool (*yield)(void *context) = nullptr;
  void *context = nullptr;
};
constexpr int kYieldEveryMs = 40;
constexpr Wait kNoWait = {0, nullptr, nullptr};

enum class Io {
  kOk,       // at least one byte moved
  kEnd,      // the peer closed its end
  kTimeout,  // the deadline passed with nothing to read
  kYielded,  // the yield hook ended the wait
  kWoken,    // wake() was called
  kFailed,   // the platform call failed; why() says how
};

class Transport {
 public:
  virtual ~Transport() = default;  // implementations end their program as end_program(0) would

  // Reads 1 to size bytes into buf, waiting as wait allows.
  virtual Io read(void *buf, size_t size, size_t *got, const Wait &wait) = 0;
  // Writes all size bytes; never raises a signal when the peer has gone.
  virtual Io write(const void *data, size_t size) = 0;
  // True once the peer has closed its end, even with its bytes unread. Never blocks.
  virtual bool peer_closed() = 0;
  // From any thread: every wait in progress, and every later one, ends with kWoken.
  virtual void wake() = 0;
  // The peer sees the end of the stream. The handles stay valid until the
  // transport is destroyed, so a thread still inside read or write is safe.
  virtual void hang_up() = 0;

  // Launch links only; the others have no program and these do nothing.
  // True once the launched program has exited (it may not be reaped yet).
  virtual bool program_exited() = 0;
  // Gives the program until deadline_ms to leave, then kills it and whatever
  // it started; returns once it is reaped. Idempotent.
  virtual void end_program(long deadline_ms) = 0;
  // The program's process id while it is not reaped, else 0.
  virtual long program_id() const = 0;
  // In a process that did not open the link (a fork's child): this
  // process's own copies of the descriptors are to close with the transport,
  // and nothing else; the peer, the program and its watcher are left to the
  // process that opened it.
  virtual void forsake() = 0;

  // A descriptor a caller may poll for readable bytes, or -1.
  virtual int descriptor() const = 0;
  // What the last kFailed was.
  const std::string &why() const { return why_; }

 protected:
  std::string why_;
};

enum class OpenFailure {
  kNone,
  kNoProgram,      // the command line names no program
  kNotExecutable,  // the program is not found or is no executable file
  kLaunchFailed,   // the program could not be started for another reason
  kNoParent,       // this process has no standard handles to open a link on
};

// Starts the program of command_line (split by the Windows command-line rules)
// with the link on its standard input and output and the host's standard
// error; null and *failure when it cannot.
std::unique_ptr<Transport> launch(const std::string &command_line, OpenFailure *failure);

// In a launched program: the link its parent made, on the standard input and
// output, which are then moved out of the way of stray writes and reads.
std::unique_ptr<Transport> open_parent_end(OpenFailure *failure);

// An already connected stream (a descriptor here, a handle elsewhere) that
// the transport then owns. For tests and tools.
std::unique_ptr<Transport> adopt_stream(intptr_t handle);

// Memory for a string body of len bytes plus its terminator; large bodies
// get whatever placement makes their first touch cheap. Freed with free().
char *alloc_text(uint32_t len);

}  // namespace qlk

#endif
