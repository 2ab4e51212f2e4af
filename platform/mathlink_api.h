// Declarations of the MathLink interface-3 calls, with the library's public C
// signatures and numbering. The module, the link library and the doubles all
// build against this one header.
#ifndef QELM_PLATFORM_MATHLINK_API_H
#define QELM_PLATFORM_MATHLINK_API_H

#if defined(_WIN32) && !defined(_WIN64)
// On 32-bit Windows the callee removes the arguments from the stack, so caller and library must
// agree on this; 64-bit Windows has a single convention and needs no mark.
#define MLAPI __stdcall
#else
#define MLAPI
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Both handles point to structures left undefined here, so callers can only pass them back to the
// library.
typedef struct ml_environment *MLENV;
typedef struct MLink *MLINK;

/* packet numbers */
#define ILLEGALPKT 0
// MLNextPacket returns one of these numbers, or ILLEGALPKT (0) when it fails, so a read loop must
// test for 0 or it will spin on a dead link.
#define INPUTPKT 1
#define TEXTPKT 2
#define RETURNPKT 3
#define RETURNTEXTPKT 4
#define MESSAGEPKT 5
#define MENUPKT 6
#define CALLPKT 7
#define INPUTNAMEPKT 8
#define OUTPUTNAMEPKT 9
#define SYNTAXPKT 10
#define DISPLAYPKT 11
#define DISPLAYENDPKT 12
#define EVALUATEPKT 13
#define ENTERTEXTPKT 14
#define ENTEREXPRPKT 15
#define RETURNEXPRPKT 16
#define SUSPENDPKT 17
#define RESUMEPKT 18
#define BEGINDLGPKT 19
#define ENDDLGPKT 20
#define INPUTSTRPKT 21
#define FIRSTUSERPKT 128
#define LASTUSERPKT 255

/* token kinds */
#define MLTKERROR 0
// The token kinds are character codes, so they can be neither confused with MLTKERROR (0) nor used
// as small indexes.
#define MLTKFUNC 'F'
#define MLTKSTR '"'
#define MLTKSYM '#'
#define MLTKREAL '*'
#define MLTKINT '+'

/* error codes */
#define MLEUNKNOWN -1
// MLError reports these codes, while the int calls themselves return 0 for failure; MLEOK being 0
// is thus the opposite sense. The numbers skip 14 and 31, so the list must not be renumbered to
// close the gaps.
#define MLEOK 0
#define MLEDEAD 1
#define MLEGBAD 2
#define MLEGSEQ 3
#define MLEPBTK 4
#define MLEPSEQ 5
#define MLEPBIG 6
#define MLEOVFL 7
#define MLEMEM 8
#define MLEACCEPT 9
#define MLECONNECT 10
#define MLECLOSED 11
#define MLEDEPTH 12
#define MLENODUPFCN 13
#define MLENOACK 15
#define MLENODATA 16
#define MLENOTDELIVERED 17
#define MLENOMSG 18
#define MLEFAILED 19
#define MLEGETENDEXPR 20
#define MLEPUTENDPACKET 21
#define MLENEXTPACKET 22
#define MLEUNKNOWNPACKET 23
#define MLEGETENDPACKET 24
#define MLEABORT 25
#define MLEMORE 26
#define MLENEWLIB 27
#define MLEOLDLIB 28
#define MLEBADPARAM 29
#define MLENOTIMPLEMENTED 30
#define MLEINIT 32
#define MLEARGV 33
#define MLEPROTOCOL 34
#define MLEMODE 35
#define MLELAUNCH 36
#define MLELAUNCHAGAIN 37
#define MLELAUNCHSPACE 38
#define MLENOPARENT 39
#define MLENAMETAKEN 40
#define MLENOLISTEN 41
#define MLEBADNAME 42
#define MLEBADHOST 43
#define MLERESOURCE 44
#define MLELAUNCHFAILED 45
#define MLELAUNCHNAME 46
#define MLEPDATABAD 47
#define MLEPSCONVERT 48
#define MLEGSCONVERT 49
#define MLENOTEXE 50
#define MLESYNCOBJECTMAKE 51

/* out-of-band message numbers */
#define MLTerminateMessage 1
#define MLInterruptMessage 2
// Sent with MLPutMessage, beside the packet stream, so it can reach a kernel that is busy
// evaluating; the kernel's bench expects $Aborted as the reply.
#define MLAbortMessage 3
#define MLEndPacketMessage 4
#define MLSynchronizeMessage 5
#define MLImDyingMessage 6
#define MLWaitingAcknowledgment 7
#define MLMarkTopLevelMessage 8
#define MLLinkClosingMessage 9
#define MLFirstUserMessage 128
#define MLLastUserMessage 255

typedef struct MLYieldParams *MLYieldParameters;
// Called while the library waits; returning 0 lets the wait go on, and non-zero gives it up. The
// callback must be declared with MLAPI too, or its convention differs on 32-bit Windows.
typedef int(MLAPI *MLYieldFunctionType)(MLINK link, MLYieldParameters params);
typedef struct MLYieldFunction *MLYieldFunctionObject;

MLENV MLAPI MLInitialize(char *parameters);
void MLAPI MLDeinitialize(MLENV env);

// The vector holds option and value pairs such as "-linkmode", "Launch" after the program name. A
// null result means failure, with the reason in *errp, since there is no link to ask MLError
// about.
MLINK MLAPI MLOpenArgcArgv(MLENV env, int argc, char **argv, int *errp);
void MLAPI MLClose(MLINK link);
int MLAPI MLActivate(MLINK link);
int MLAPI MLConnect(MLINK link);

int MLAPI MLError(MLINK link);
int MLAPI MLClearError(MLINK link);
const char *MLAPI MLErrorMessage(MLINK link);

// Discards what is left of the current packet, so that MLNextPacket can go on to the next one even
// if the contents were not read.
int MLAPI MLNewPacket(MLINK link);
int MLAPI MLNextPacket(MLINK link);
int MLAPI MLEndPacket(MLINK link);
int MLAPI MLFlush(MLINK link);
int MLAPI MLReady(MLINK link);
int MLAPI MLGetNext(MLINK link);
int MLAPI MLGetType(MLINK link);

// Announces the head and the number of arguments; exactly argc expressions must follow. After
// "EnterTextPacket" with argc 1, one MLPutString completes the packet's contents.
int MLAPI MLPutFunction(MLINK link, const char *head, int argc);
int MLAPI MLPutString(MLINK link, const char *text);
int MLAPI MLPutSymbol(MLINK link, const char *name);
int MLAPI MLPutInteger(MLINK link, int value);
int MLAPI MLPutReal(MLINK link, double value);

// The text belongs to the library until it is given back through MLReleaseString, so copy whatever
// must outlive that call.
int MLAPI MLGetString(MLINK link, const char **text);
int MLAPI MLGetSymbol(MLINK link, const char **name);
int MLAPI MLGetInteger(MLINK link, int *value);
int MLAPI MLGetReal(MLINK link, double *value);
int MLAPI MLGetFunction(MLINK link, const char **head, int *argc);
void MLAPI MLReleaseString(MLINK link, const char *text);

int MLAPI MLPutMessage(MLINK link, int msg);
int MLAPI MLMessageReady(MLINK link);
int MLAPI MLGetMessage(MLINK link, int *msg, int *param);

MLYieldFunctionObject MLAPI MLCreateYieldFunction(MLENV env, MLYieldFunctionType fn, void *reserved);
int MLAPI MLSetYieldFunction(MLINK link, MLYieldFunctionObject yf);
void MLAPI MLDestroyYieldFunction(MLYieldFunctionObject yf);

/* Not a MathLink call: each flavour maps it to what its link library offers.
   A link this process inherited from the process that opened it (a fork):
   only this process's copies of its descriptors are closed, nothing is sent
   to the peer and no process is signalled, so the opener's link goes on
   untouched. 1 when the link was dropped; 0 when the library offers no such
   call or the link is this process's own, and nothing was done. */
int QELM_mathlink_drop_inherited(MLINK link);

#ifdef __cplusplus
}
#endif

#endif
