// The module over the project's link library on POSIX: its call beyond
// MathLink's own, resolved weakly, so that linked against a library without
// it (MathLink itself has none) the module still builds and loads; an
// inherited link is then left as it is, its handle and descriptors kept.
#include "platform/mathlink_api.h"

extern "C" int qelmlink_drop_inherited(MLINK link) __attribute__((weak));

extern "C" int QELM_mathlink_drop_inherited(MLINK link) {
  if (qelmlink_drop_inherited == nullptr) return 0;
  return qelmlink_drop_inherited(link);
}
