// qelmlink_probe.exe: drives ml32i3.dll as a host would, against a program
// launched over a link, and prints one line per step for a test to read.
//
//   qelmlink_probe.exe "COMMAND LINE" talk   activate, 2+2, read to the result, close
//   qelmlink_probe.exe "COMMAND LINE" read   activate, read one packet, close
//   qelmlink_probe.exe "COMMAND LINE" close  close at once, without activating
//   qelmlink_probe.exe "COMMAND LINE" yield  activate, read the prompt, wait for a packet
//                                            with a yield function that ends the wait
//                                            on its 5th call, then 2+2 on the same link
//   qelmlink_probe.exe "COMMAND LINE" hold   open, then wait to be killed
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include "platform/mathlink_api.h"

namespace {

DWORD g_start;

unsigned elapsed() { return unsigned(GetTickCount() - g_start); }

void step(const char *what, MLINK link, int result) {
  printf("%s %d error=%d ms=%u\n", what, result, link ? MLError(link) : -1, elapsed());
  fflush(stdout);
}

int g_yields;

int MLAPI fifth_yield_stops(MLINK, MLYieldParameters) { return ++g_yields >= 5; }

// Packets up to a result, a failure, or only one.
void read_packets(MLINK link, bool only_one) {
  for (int i = 0; i < 8; i++) {
    int pkt = MLNextPacket(link);
    const char *text = nullptr;
    if (pkt != ILLEGALPKT && MLGetString(link, &text)) {
      printf("packet %d \"%s\" ms=%u\n", pkt, text, elapsed());
      MLReleaseString(link, text);
    } else {
      step("packet", link, pkt);
    }
    fflush(stdout);
    if (pkt == ILLEGALPKT || pkt == RETURNTEXTPKT || only_one) break;
    MLNewPacket(link);
  }
}

void send_sum(MLINK link) {
  MLPutFunction(link, "EnterTextPacket", 1);
  MLPutString(link, "2+2");
  step("send", link, MLEndPacket(link));
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: qelmlink_probe \"COMMAND LINE\" talk|read|close|yield|hold\n");
    return 2;
  }
  g_start = GetTickCount();
  // Handles of the host's own that a careless launch would hand on.
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  printf("own");
  for (int i = 0; i < 3; i++) printf(" %lu", (unsigned long)(uintptr_t)CreateEventA(&inherit, TRUE, FALSE, nullptr));
  printf("\n");
  MLENV env = MLInitialize(nullptr);
  char a0[] = "probe", a1[] = "-linkname", a3[] = "-linkmode", a4[] = "Launch";
  char *args[] = {a0, a1, argv[1], a3, a4, nullptr};
  int err = 0;
  MLINK link = MLOpenArgcArgv(env, 5, args, &err);
  printf("open %d err=%d ms=%u\n", link ? 1 : 0, err, elapsed());
  fflush(stdout);
  if (!link) return 0;
  const char *mode = argv[2];
  if (strcmp(mode, "hold") == 0) {
    // The launched program's id is not part of the interface: the test
    // finds the program itself, and kills this process.
    printf("holding\n");
    fflush(stdout);
    Sleep(INFINITE);
  }
  if (strcmp(mode, "close") != 0) step("activate", link, MLActivate(link));
  if (strcmp(mode, "talk") == 0) {
    send_sum(link);
    read_packets(link, false);
  } else if (strcmp(mode, "read") == 0) {
    read_packets(link, true);
  } else if (strcmp(mode, "yield") == 0) {
    read_packets(link, true);
    MLYieldFunctionObject yf = MLCreateYieldFunction(env, fifth_yield_stops, nullptr);
    step("setyield", link, MLSetYieldFunction(link, yf));
    read_packets(link, true);
    printf("yields %d\n", g_yields);
    step("clear", link, MLClearError(link));
    MLSetYieldFunction(link, nullptr);
    MLDestroyYieldFunction(yf);
    send_sum(link);
    read_packets(link, false);
  }
  DWORD before = GetTickCount();
  MLClose(link);
  printf("close ms=%u\n", unsigned(GetTickCount() - before));
  MLDeinitialize(env);
  return 0;
}
