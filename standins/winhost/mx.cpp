// libmx.dll of the stand-in host: character and double arrays, column-major
// like MATLAB's, and host memory. Everything a call makes is recorded so that
// the end of the call reclaims what the module did not hand back.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "hostctl.h"

struct mxArray_tag {
  bool is_char = false;
  size_t m = 0;
  size_t n = 0;
  std::vector<uint16_t> chars;  // MATLAB's 16-bit characters, column by column
  std::vector<double> reals;
};

namespace {

struct Arena {
  bool in_call = false;
  std::unordered_set<mxArray *> arrays;          // made by the running call
  std::unordered_map<void *, size_t> blocks;     // handed out by the running call
  std::unordered_set<mxArray *> live;            // every array that exists
  std::unordered_set<void *> live_blocks;        // every block not yet freed
  int faults = 0;
  std::string last_fault;
};

Arena &arena() {
  static Arena *a = new Arena;
  return *a;
}

void fault(const std::string &what) {
  Arena &a = arena();
  a.faults++;
  a.last_fault = what;
  fprintf(stderr, "libmx: %s\n", what.c_str());
  fflush(stderr);
}

bool known(const mxArray *array, const char *call) {
  if (array != nullptr && arena().live.count(const_cast<mxArray *>(array))) return true;
  fault(std::string(call) + " was given an array that does not exist");
  return false;
}

mxArray *adopt(mxArray *array, bool by_call) {
  Arena &a = arena();
  a.live.insert(array);
  if (by_call && a.in_call) a.arrays.insert(array);
  return array;
}

void drop(mxArray *array) {
  Arena &a = arena();
  a.live.erase(array);
  a.arrays.erase(array);
  delete array;
}

mxArray *char_row(const char *bytes, size_t size, bool by_call) {
  mxArray *array = new mxArray_tag;
  array->is_char = true;
  // As MATLAB's '' and mxCreateString(""): an empty text is 0-by-0.
  array->m = size ? 1 : 0;
  array->n = size;
  array->chars.resize(size);
  for (size_t i = 0; i < size; i++) array->chars[i] = static_cast<unsigned char>(bytes[i]);
  return adopt(array, by_call);
}

}  // namespace

extern "C" {

mxArray *mxDuplicateArray(const mxArray *array) {
  if (!known(array, "mxDuplicateArray")) return nullptr;
  return adopt(new mxArray_tag(*array), true);
}

bool mxIsChar(const mxArray *array) { return known(array, "mxIsChar") && array->is_char; }

size_t mxGetM(const mxArray *array) { return known(array, "mxGetM") ? array->m : 0; }

size_t mxGetN(const mxArray *array) { return known(array, "mxGetN") ? array->n : 0; }

// As MATLAB does: 1 when the array is no character array or the buffer is
// too small, in which case the characters that fit are written, terminated.
int mxGetString_730(const mxArray *array, char *buf, size_t buflen) {
  if (!known(array, "mxGetString_730") || !array->is_char || buf == nullptr || buflen == 0) return 1;
  size_t count = array->chars.size();
  size_t fit = count < buflen ? count : buflen - 1;
  for (size_t i = 0; i < fit; i++) {
    uint16_t c = array->chars[i];
    buf[i] = c <= 0xFF ? static_cast<char>(c) : '?';
  }
  buf[fit] = '\0';
  return fit == count ? 0 : 1;
}

void *mxMalloc(size_t n) {
  void *p = malloc(n ? n : 1);
  if (p == nullptr) return nullptr;
  Arena &a = arena();
  a.live_blocks.insert(p);
  if (a.in_call) a.blocks.emplace(p, n);
  return p;
}

void mxFree(void *ptr) {
  if (ptr == nullptr) return;
  Arena &a = arena();
  if (!a.live_blocks.erase(ptr)) {
    fault("mxFree was given a block that mxMalloc did not hand out, or one already freed");
    return;
  }
  a.blocks.erase(ptr);
  free(ptr);
}

mxArray *mxCreateString(const char *text) {
  if (text == nullptr) {
    fault("mxCreateString was given a null text");
    return nullptr;
  }
  return char_row(text, strlen(text), true);
}

void qelm_mx_begin_call(void) {
  Arena &a = arena();
  a.in_call = true;
  a.arrays.clear();
  a.blocks.clear();
}

void qelm_mx_end_call(mxArray **keep, int nkeep) {
  Arena &a = arena();
  for (int i = 0; i < nkeep; i++) a.arrays.erase(keep[i]);
  std::vector<mxArray *> made(a.arrays.begin(), a.arrays.end());
  for (mxArray *array : made) drop(array);
  for (auto &block : a.blocks) {
    a.live_blocks.erase(block.first);
    free(block.first);
  }
  a.blocks.clear();
  a.in_call = false;
}

int qelm_mx_faults(void) { return arena().faults; }

const char *qelm_mx_last_fault(void) { return arena().last_fault.c_str(); }

mxArray *qelm_mx_char_row(const char *bytes, size_t size) { return char_row(bytes, size, false); }

mxArray *qelm_mx_double(double value) {
  mxArray *array = new mxArray_tag;
  array->m = array->n = 1;
  array->reals.push_back(value);
  return adopt(array, false);
}

int qelm_mx_is_double(const mxArray *array, double *value) {
  if (!known(array, "qelm_mx_is_double") || array->is_char || array->reals.size() != 1) return 0;
  *value = array->reals[0];
  return 1;
}

void qelm_mx_destroy(mxArray *array) {
  if (array != nullptr && arena().live.count(array)) drop(array);
}
}
