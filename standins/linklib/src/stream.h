// The link's byte stream over its transport: sending whole tokens, reading
// tokens one at a time, and setting message frames aside as they pass.
#ifndef QELMLINK_STREAM_H
#define QELMLINK_STREAM_H

#include <string>

#include "link_state.h"

namespace qlk {

// Below this a string is copied into the send buffer; above it it is sent
// from the caller's memory, and read straight into the string on the way in.
constexpr size_t kDirectBytes = 64 << 10;

// The stream cannot go on: MLEDEAD, which never clears.
void die(LinkState &s, const std::string &detail);

// Room for n more bytes in the send buffer, made before anything changes, so
// that a failed allocation leaves neither a count nor the stream half done.
void make_room(LinkState &s, size_t n);
bool flush(LinkState &s);
bool send_bytes(LinkState &s, const void *data, size_t size);

enum class Pump { kReady, kTimeout, kFailed };

// Reads until a token waits in s.ahead (or, with until_greeting, until the
// peer's greeting has been seen), sending what was put before it asks the
// transport for more. deadline < 0 waits without bound. kFailed
// leaves the link dead, or in MLEABORT when its yield function ended the wait.
Pump pump(LinkState &s, long deadline_ms, bool until_greeting);

// Decodes whatever bytes are already there, never waiting: their message
// frames are set aside, their tokens queued for the next reads.
void read_available(LinkState &s);

// Takes s.ahead, which pump has filled.
Token take(LinkState &s);

// Reads past the rest of the current packet.
bool skip_packet(LinkState &s);

}  // namespace qlk

#endif
