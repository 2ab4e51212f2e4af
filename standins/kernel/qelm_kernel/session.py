"""The main loop's dialogue, apart from the link: it turns incoming packets
into evaluations and hands the packets to send to a sink."""
import os
import sys

from .expr import E, S, Expr, NULL, FAILED, ABORTED
from .parser import parse, SyntaxErr, TooDeep
from .outputform import text_form, output_form
from .abort import AbortEvaluation, Guard
from .events import event
from .evaluation import Engine, Hooks
from .limits import QuitKernel, RECURSION_LIMIT, ITERATION_LIMIT, recursion_limit

if hasattr(sys, "set_int_max_str_digits"):
    # results are printed whole, however many digits they have
    sys.set_int_max_str_digits(0)


class LinkGone(Exception):
    """The other side went away; the kernel ends."""


class Session(Hooks):
    def __init__(self, send, read_answer=None, guard=None, text=None):
        """send(packet) writes one packet (an Expr); read_answer() blocks
        until the answer to an input request arrives and returns its text;
        the guard says when the host's abort may stop an evaluation; text
        names the form of the answers' text (InputForm or OutputForm; by
        default QELM_KERNEL_TEXT from the environment, else InputForm)."""
        self.send = send
        name = text if text is not None else os.environ.get("QELM_KERNEL_TEXT", "")
        self.text_form = text_form(name)
        if self.text_form is None:
            sys.stderr.write("MathKernel: unknown QELM_KERNEL_TEXT=%s; answering in InputForm\n"
                             % name)
            self.text_form = text_form("InputForm")
        self.read_answer = read_answer
        self.guard = guard or Guard()
        self.running = 0        # evaluations under way (one inside another
        #                         when a packet is evaluated during an input wait)
        self.aborted = False
        self.engine = Engine(self)
        self.engine.own[S("$RecursionLimit")] = RECURSION_LIMIT
        self.engine.own[S("$IterationLimit")] = ITERATION_LIMIT
        self.engine.own[S("$Assumptions")] = S("True")

    @property
    def line(self):
        return self.engine.line

    # ---------------------------------------------------------------- hooks

    def message(self, sym, tag, text):
        self.send(E("MessagePacket", S(sym), tag))
        self.send(E("TextPacket", "%s::%s: %s" % (sym, tag, text)))

    def print_text(self, text):
        self.send(E("TextPacket", text))

    def print_values(self, values):
        # Print lays its values out as the answers are, in a row
        if self.text_form is output_form:
            self.print_text(output_form(E("Row", E("List", *values))))
        else:
            Hooks.print_values(self, values)

    def input_string(self, prompt):
        self.send(E("InputStringPacket", prompt))
        return self._answer()

    def input(self, prompt):
        self.send(E("InputPacket", prompt))
        return self._answer()

    def _answer(self):
        if self.read_answer is None:
            return ""
        # the wait reads the link itself; the evaluation goes on after it
        was = self.guard.pause()
        try:
            return self.read_answer(self)
        finally:
            self.guard.restore(was)
            event("answered")

    # ---------------------------------------------------------------- packets

    def start(self):
        self.prompt()

    def prompt(self):
        self.send(E("InputNamePacket", "In[%d]:= " % self.engine.line))

    def enter_text(self, text):
        """Evaluate input text as the main loop does; QuitKernel ends it."""
        try:
            exprs = self._parse(text)
        except QuitKernel:
            raise
        if exprs is not None:
            for e in exprs:
                self._main_eval(e)
                if self.aborted:
                    # an abort ends the whole input, not only its line
                    break
        self.prompt()

    def _parse(self, text):
        try:
            return parse(text)
        except SyntaxErr as err:
            self.send(E("MessagePacket", S("Syntax"), err.tag))
            self.send(E("TextPacket", "Syntax::%s: %s" % (err.tag, err.text)))
            self.send(E("SyntaxPacket", err.pos))
            return None
        except (TooDeep, RecursionError):
            self.engine.new_evaluation()
            recursion_limit(self.engine)
            return [ABORTED]

    def _evaluate_line(self, e):
        """One numbered input: In[n] and Out[n] recorded, the counter moved on.
        Gives the line's number and its result."""
        eng = self.engine
        eng.ins[eng.line] = e
        r = self.run(e)
        # the line may have renumbered itself ($Line = 0)
        n = eng.line
        eng.outs[n] = r
        eng.line = n + 1
        kept = eng.kept.get("HistoryLength")
        if type(kept) is int:
            for table in (eng.ins, eng.outs):
                for k in [k for k in table if k <= n - kept]:
                    del table[k]
        return n, r

    def _main_eval(self, e):
        n, r = self._evaluate_line(e)
        if r is not NULL:
            self.send(E("OutputNamePacket", "Out[%d]= " % n))
            self.send(E("ReturnTextPacket", self.text_of(r)))

    def text_of(self, r):
        try:
            return self.text_form(r)
        except RecursionError:
            recursion_limit(self.engine)
            return "$Aborted"
        except Exception as err:  # a fault of the printer must not end the kernel
            self.engine.message("General", "fail", "Evaluation failed: %s." % type(err).__name__)
            return "$Failed"

    def run(self, e):
        """Evaluate one expression; whatever goes wrong becomes a message
        and a result, never an end of the kernel."""
        eng = self.engine
        # an evaluation inside another (a packet answered during an input
        # wait) leaves the outer one's depth and message counts as they were
        outer = (eng.depth, eng.msg_count, eng.message_list) if self.running else None
        self.running += 1
        aborted = False
        try:
            eng.new_evaluation()
            return self._guarded(e)
        except QuitKernel:
            raise
        except LinkGone:
            raise
        except AbortEvaluation:
            aborted = True
            return ABORTED
        except RecursionError:
            recursion_limit(self.engine)
            return ABORTED
        except MemoryError:
            eng.message("General", "nomem", "The current computation was aborted because "
                        "there was insufficient memory available.")
            return ABORTED
        except Exception as err:  # a fault of our own must not end the kernel
            eng.message("General", "fail", "Evaluation failed: %s." % type(err).__name__)
            return FAILED
        finally:
            self.running -= 1
            self.aborted = aborted
            if outer is None:
                eng.depth = 0
            else:
                eng.depth, eng.msg_count, eng.message_list = outer

    def _guarded(self, e):
        was = self.guard.armed
        try:
            # the abort may come as soon as this is armed, in arm() itself
            self.guard.arm()
            event("evaluating")
            return self.engine.evaluate(e)
        finally:
            self.guard.restore(was)

    def enter_expr(self, e):
        n, r = self._evaluate_line(e)
        if r is not NULL:
            self.send(E("OutputNamePacket", "Out[%d]= " % n))
            self.send(E("ReturnExpressionPacket", r))
        self.prompt()

    def evaluate_packet(self, e):
        """EvaluatePacket[e]: the value alone, in a ReturnPacket."""
        if type(e) is Expr and e.head is S("ToString") and len(e.args) == 1:
            # the host's frame of a file-type command: its answer is written
            # as a typed command's answer is, so that the caller gets one form
            # of text whichever way the command went (a real kernel's ToString
            # is its OutputForm, the form of its typed answers too)
            r = self.run(e.args[0])
            if type(r) is not str and r is not ABORTED:
                r = self.text_of(r)
            self.send(E("ReturnPacket", r))
            return
        r = self.run(e)
        self.send(E("ReturnPacket", r))
