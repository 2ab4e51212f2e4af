// The help banner.
#include <stddef.h>

#include "gateway/gateway.h"
#include "gateway/version.h"

static const char *const QELM_help_lines[] = {
    "================================================================================================\n",
    " QELMLINK Toolbox for Matlab 7.x \n",
    "\n",
    "================================================================================================\n",
    ". \n",
    "QELM_Matlabcall Version " QELM_VERSION_TEXT " \n",
    ". \n",
    "Test Case List: \n",
    "\n",
    "1) General Case: \n",
    "   QELM_matlabcall_casetest.m \n",
    "   QELM_matlabcall_casetest.nb\n",
    "\n",
    "2) Call Mathematica Kernel by Matlab Script m-file : \n",
    "   QELM_matlabcall_demo_script.m \n",
    "\n",
    "3) Call Mathematica Kernel by Matlab Function m-file : \n",
    "   QELM_matlabcall_demo_function.m \n",
    "\n",
    "4) Draw a Mathematica Graphic as a Matlab Figure : \n",
    "   QELM_matlabcall_plot.m \n",
    "   QELM_matlabcall_image.m \n",
    "\n",
    "5) Kernel Messages and Expressions as Matlab Data : \n",
    "   QELM_matlabcall_eval.m \n",
    "   QELM_matlabcall_to_function.m \n",
    "\n",
    ". \n",
    "Documents in doc Folder...\n",
};

// The loop takes its bound from the table, so a new line needs no other change. Each entry is
// passed as the format itself: it must carry its own newline, and a literal percent sign would
// have to be doubled.
void QELM_matlabcall_help(void) {
  size_t i;
  for (i = 0; i < sizeof QELM_help_lines / sizeof QELM_help_lines[0]; i++) {
    mexPrintf(QELM_help_lines[i]);
  }
}
