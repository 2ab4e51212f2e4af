// Octave's names for the host calls that the module declares under MATLAB's
// large-array names. This is the only file of the Octave flavour that sees
// Octave's own header.
#include <stdint.h>

#include "mex.h"

extern "C" int mxGetString_730(const mxArray *array, char *buf, size_t buflen) {
  // Octave's mwSize is signed 64-bit: a length beyond its range can only be
  // a caller's mistake, and the host would read it as negative.
  if (buflen > static_cast<size_t>(INT64_MAX)) {
    buflen = static_cast<size_t>(INT64_MAX);
  }
  return mxGetString(array, buf, static_cast<mwSize>(buflen));
}
