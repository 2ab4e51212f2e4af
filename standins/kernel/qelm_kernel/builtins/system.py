"""Printing, messages and their control, input, the session's history,
timing and leaving."""
import os
import sys
import time
from ..expr import Expr, Symbol, S, NULL, FAILED, is_real_number
from .. import numbers as nb
from ..limits import QuitKernel, Abort
from ..expr import SEQUENCE, HOLD
from ..printer import input_form, to_string, message_form, FORMS_WITH_ARGS
from ..registry import builtin, declare, value, setter, attributes_of, HOLD_ALL, HOLD_FIRST, VALUES, ANY
from ..parser import parse, SyntaxErr, TooDeep
from .common import List, show_short, evaluate_all


@builtin("Print", args=ANY)
def _print(ev, ex):
    ev.hooks.print_values(ex.args)
    return NULL


# The texts of the General messages, which a symbol's message without its
# own text falls back to; `n` is the nth argument of Message.
GENERAL_TEXTS = {
    "argx": "`1` called with `2` arguments; 1 argument is expected.",
    "argr": "`1` called with 1 argument; `2` arguments are expected.",
    "argrx": "`1` called with `2` arguments; `3` arguments are expected.",
    "argt": "`1` called with `2` arguments; `3` or `4` arguments are expected.",
    "argtu": "`1` called with 1 argument; `2` or `3` arguments are expected.",
    "argb": "`1` called with `2` arguments; between `3` and `4` arguments are expected.",
    "argbu": "`1` called with 1 argument; between `2` and `3` arguments are expected.",
    "argm": "`1` called with `2` arguments; `3` or more arguments are expected.",
    "argmu": "`1` called with 1 argument; `2` or more arguments are expected.",
    "int": "Integer expected at position `2` in `1`.",
    "intp": "Positive integer expected at position `2` in `1`.",
    "intnm": "Non-negative machine-sized integer expected at position `2` in `1`.",
    "list": "List expected at position `2` in `1`.",
    "level": "Level specification `1` is not of the form n, {n}, or {m, n}.",
    "normal": "Nonatomic expression expected at position `1` in `2`.",
    "noopen": "Cannot open `1`.",
    "ovfl": "Overflow occurred in computation.",
    "rvalue": "`1` is not a variable with a value, so its value cannot be changed.",
    "ssym": "`1` is not a symbol or a string.",
    "stop": "Further output of `1` will be suppressed during this calculation.",
    "string": "String expected at position `1` in `2`.",
    "sym": "Argument `1` at position `2` is expected to be a symbol.",
    "wrsym": "Symbol `1` is Protected.",
    "write": "Tag `1` in `2` is Protected.",
}

MESSAGE_NAME = S("MessageName")


def message_text(ev, sym, tag):
    """The text of sym::tag: the session's own, else General's; or None."""
    texts = ev.kept.get("MessageText", {})
    t = texts.get((sym, tag))
    if t is None:
        t = texts.get(("General", tag), GENERAL_TEXTS.get(tag))
    return t


def falls_back(ev, sym, tag):
    """Whether sym::tag has no text of its own and shows General::tag's."""
    texts = ev.kept.get("MessageText", {})
    return (sym, tag) not in texts and \
        (("General", tag) in texts or tag in GENERAL_TEXTS)


def fill_slots(text, args):
    """text with `n` made the nth argument and each `` the next one."""
    shown = [message_form(a) for a in args]
    out, pos, nxt = [], 0, 0
    while True:
        i = text.find("`", pos)
        j = text.find("`", i + 1) if i >= 0 else -1
        if j < 0:
            out.append(text[pos:])
            return "".join(out)
        inner = text[i + 1:j]
        if inner == "" and nxt < len(shown):
            out.append(text[pos:i] + shown[nxt])
            nxt += 1
        elif inner.isdigit() and 1 <= int(inner) <= len(shown):
            out.append(text[pos:i] + shown[int(inner) - 1])
            nxt = int(inner)
        else:
            out.append(text[pos:j + 1])
        pos = j + 1


def set_message_text(ev, lhs, text):
    sym, tag = lhs.args[0], lhs.args[1]
    if type(sym) is not Symbol or type(tag) is not str:
        return False
    ev.kept.setdefault("MessageText", {})[(sym.name, tag)] = text
    ev.touched(sym)
    return True


@builtin("MessageName", HOLD_FIRST, args=(2, 3), only=2)
def _message_name(ev, ex):
    sym, tag = ex.args
    if type(sym) is not Symbol or type(tag) is not str:
        return None
    texts = ev.kept.get("MessageText", {})
    t = texts.get((sym.name, tag))
    if t is None and sym.name == "General":
        t = GENERAL_TEXTS.get(tag)
    return t


@builtin("Message", HOLD_FIRST, args=(1, None))
def _message(ev, ex):
    m = ex.args[0]
    if type(m) is Expr and m.head is MESSAGE_NAME and len(m.args) == 2 and \
            type(m.args[1]) is str:
        sym = to_string(m.args[0])
        tag = m.args[1]
        text = message_text(ev, sym, tag)
        if type(text) is str:
            body = fill_slots(text, ex.args[1:])
        else:
            # the arguments still show, each in parentheses
            body = " ".join(["-- Message text not found --"] +
                            ["(%s)" % message_form(a) for a in ex.args[1:]])
        ev.message(sym, tag, body)
        return NULL
    return None


@builtin("InputString", args=(0, 2), only=(0, 1))
def _inputstring(ev, ex):
    prompt = to_string(ex.args[0]) if ex.args else ""
    return ev.hooks.input_string(prompt)


@builtin("Input", args=(0, 2), only=(0, 1))
def _input(ev, ex):
    prompt = to_string(ex.args[0]) if ex.args else ""
    text = ev.hooks.input(prompt)
    try:
        exprs = parse(text)
    except (SyntaxErr, TooDeep):
        ev.message("Input", "sntx", 'Invalid syntax in or before "%s".' % show_short(text))
        return FAILED
    return evaluate_all(ev, exprs)


@builtin(("Quit", "Exit"), args=(0, 1))
def _quit(ev, ex):
    raise QuitKernel()


def _quit_symbol(ev):
    raise QuitKernel()


# the bare symbols end the kernel as Quit[] does
VALUES["Quit"] = VALUES["Exit"] = _quit_symbol


def _message_names(items):
    """(symbol name, tag) of each s::tag in items; None if one is not."""
    out = []
    for m in items:
        if type(m) is Expr and m.head is S("MessageName") and len(m.args) == 2 \
                and type(m.args[0]) is Symbol and type(m.args[1]) is str:
            out.append((m.args[0].name, m.args[1]))
        else:
            return None
    return out


@builtin(("Off", "On"), HOLD_ALL, args=ANY)
def _off_on(ev, ex):
    keys = _message_names(ex.args)
    if keys is None:
        return None
    for key in keys:
        if ex.head.name == "Off":
            ev.off.add(key)
        else:
            ev.off.discard(key)
    return NULL


def _messages_at(ex, i):
    """The messages named by the optional argument i of Quiet or Check: None
    for all of them, False for a call of the wrong form."""
    return _messages_named(ex.args[i]) if len(ex.args) > i else None


def _messages_named(named):
    if named is S("All"):
        return None
    if named is S("None"):
        return set()
    items = named.args if type(named) is Expr and named.head is S("List") else (named,)
    keys = _message_names(items)
    return False if keys is None else set(keys)


@builtin("Quiet", HOLD_ALL, args=(1, 3), only=(1, 2))
def _quiet(ev, ex):
    a = ex.args
    which = _messages_at(ex, 1)
    if which is False:
        return None
    ev.quieted.append(which)
    try:
        return ev.evaluate(a[0])
    finally:
        ev.quieted.pop()


@builtin("Check", HOLD_ALL, args=(2, None))
def _check(ev, ex):
    a = ex.args
    which = None
    if len(a) > 2:
        which = set()
        for named in a[2:]:
            keys = _messages_named(named)
            if keys is False:
                return None
            which = None if keys is None or which is None else which | keys

    frame = [len(ev.quieted), which, False]
    ev.checks.append(frame)
    try:
        r = ev.evaluate(a[0])
    finally:
        ev.checks.remove(frame)
    return a[1] if frame[2] else r


@value("$MessageList")
def _message_list(ev):
    return List([Expr(S("HoldForm"), (Expr(MESSAGE_NAME, (S(sym), tag)),))
                 for sym, tag in ev.message_list])


@builtin("Abort", args=0)
def _abort(ev, ex):
    raise Abort()


@builtin("Out", args=(0, 1))
def _out(ev, ex):
    a = ex.args
    if not a:
        k = ev.line - 1
    elif type(a[0]) is int:
        k = a[0] if a[0] > 0 else ev.line + a[0]
    else:
        return None
    if k in ev.outs:
        return ev.outs[k]
    return None


def _out_text(printer, a):
    """%, %% and %n as they are typed."""
    if not a:
        return "%"
    if len(a) == 1 and type(a[0]) is int:
        return "%%%d" % a[0] if a[0] >= 0 else "%" * -a[0]
    return None


FORMS_WITH_ARGS["Out"] = _out_text


@builtin("In", args=(0, 1), only=1)
def _in(ev, ex):
    a = ex.args
    if type(a[0]) is int:
        k = a[0] if a[0] > 0 else ev.line + a[0]
        if k in ev.ins:
            return ev.ins[k]
    return None


@builtin(("Timing", "AbsoluteTiming"), HOLD_ALL, args=1)
def _timing(ev, ex):
    t0 = time.process_time() if ex.head.name == "Timing" else time.perf_counter()
    r = ev.evaluate(ex.args[0])
    t1 = time.process_time() if ex.head.name == "Timing" else time.perf_counter()
    return List([round(t1 - t0, 6), r])


# seconds between 1 January 1900 and 1970, the epoch of the system's clock
_EPOCH_1900 = 2208988800
_SESSION_START = time.time()


@builtin(("AbsoluteTime", "SessionTime"), args=(0, 1), only=0)
def _absolute_time(ev, ex):
    now = time.time()
    if ex.head.name == "SessionTime":
        return now - _SESSION_START
    return now - time.timezone + (3600 if time.localtime(now).tm_isdst > 0 else 0) + _EPOCH_1900


@builtin(("DateList", "Date"), args={"DateList": (0, 1), "Date": 0}, only={"DateList": 0})
def _date_list(ev, ex):
    now = time.time()
    t = time.localtime(now)
    return List([t.tm_year, t.tm_mon, t.tm_mday, t.tm_hour, t.tm_min,
                 t.tm_sec + (now % 1.0)])


@builtin(("Evaluate", "Identity"),
         args={"Evaluate": ANY, "Identity": 1},
          only={"Evaluate": 1})
def _evaluate(ev, ex):
    return ex.args[0]


_HOLDS = (HOLD, S("HoldForm"), S("HoldPattern"), S("HoldComplete"))


@builtin("ReleaseHold", args=1)
def _releasehold(ev, ex):
    return _released(ex.args[0])


def _released(x):
    """x with the outermost holds of each part taken off, the holds inside
    them kept."""
    if type(x) is not Expr or x.packed is not None:
        return x
    if x.head in _HOLDS:
        return x.args[0] if len(x.args) == 1 else Expr(SEQUENCE, x.args)
    args = [_released(a) for a in x.args]
    if all(a is b for a, b in zip(args, x.args)):
        return x
    return Expr(x.head, args)


@builtin("Directory", args=0)
def _directory(ev, ex):
    return os.getcwd()


def _directories(ev):
    """The session's stack of directories SetDirectory left."""
    return ev.kept.setdefault("DirectoryStack", [])


@builtin("SetDirectory", args=(0, 1))
def _set_directory(ev, ex):
    # with no name, the home directory
    d = ex.args[0] if ex.args else os.path.expanduser("~")
    if type(d) is not str:
        return None
    try:
        previous = os.getcwd()
        os.chdir(d)
    except OSError:
        ev.message("SetDirectory", "cdir", "Cannot set current directory to %s." % d)
        return FAILED
    _directories(ev).append(previous)
    return os.getcwd()


@builtin("ResetDirectory", args=0)
def _reset_directory(ev, ex):
    stack = _directories(ev)
    if not stack:
        ev.message("ResetDirectory", "dtop", "Directory stack is empty.")
        return FAILED
    try:
        os.chdir(stack.pop())
    except OSError:
        return FAILED
    return os.getcwd()


@builtin("Pause", args=1)
def _pause(ev, ex):
    n = ex.args[0]
    if not (is_real_number(n) and nb.sign(n) >= 0):
        ev.message("Pause", "numnm", "Non-negative machine-sized number expected at position 1 "
                   "in %s." % message_form(ex))
        return None
    pause_wait(nb.float_of(n))
    return NULL


def pause_wait(seconds):
    # short sleeps: an abort arrives between them at the latest
    end = time.monotonic() + seconds
    while True:
        left = end - time.monotonic()
        if left <= 0:
            return
        time.sleep(min(left, 0.05))


@value("$Line")
def _line(ev):
    return ev.line


@value("$ProcessID")
def _process_id(ev):
    return os.getpid()


VERSION = "6.0 for Linux (stand-in kernel: Python %d.%d)" % sys.version_info[:2]


@value("$Version")
def _version(ev):
    return VERSION


@value("$VersionNumber")
def _version_number(ev):
    return 6.0


@value("$MachinePrecision")
def _machine_precision(ev):
    return 15.954589770191003


@value("$OperatingSystem")
def _operating_system(ev):
    return "Unix"


@value("$ProcessorCount")
def _processor_count(ev):
    return os.cpu_count() or 1


@setter("$Line")
def _set_line(ev, n):
    if type(n) is not int or n < 0:
        return None
    # this line is numbered n, the next one n + 1
    ev.line = n
    return n


@value("$HistoryLength")
def _history_length(ev):
    return ev.kept.get("HistoryLength", S("Infinity"))


@setter("$HistoryLength")
def _set_history_length(ev, n):
    if not (type(n) is int and n >= 0 or n is S("Infinity")):
        return None
    ev.kept["HistoryLength"] = n
    return n


@value("$TimeZone")
def _time_zone(ev):
    return -time.timezone / 3600.0


@builtin("TimeUsed", args=0)
def _time_used(ev, ex):
    return time.process_time()


@builtin("MemoryInUse", args=(0, 1), only=0)
def _memory_in_use(ev, ex):
    import resource
    # the peak resident size: what the system reports without a walk of
    # the heap
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024


# one context for the user's symbols, one for the builtins
GLOBAL, SYSTEM = "Global`", "System`"


@value("$Context")
def _context_value(ev):
    return GLOBAL


@value("$ContextPath")
def _context_path(ev):
    return List([GLOBAL, SYSTEM])


@builtin("Context", HOLD_FIRST, args=(0, 1))
def _context(ev, ex):
    if not ex.args:
        return GLOBAL
    x = ex.args[0]
    name = x if type(x) is str else x.name if type(x) is Symbol else None
    if name is None:
        return None
    from ..registry import TABLE
    return SYSTEM if name in TABLE or name in VALUES else GLOBAL


@builtin("Attributes", HOLD_ALL, args=1)
def _attributes(ev, ex):
    x = ex.args[0]
    if type(x) is Expr and x.head is S("List") and all(type(y) in (str, Symbol) for y in x.args):
        return List([_attributes(ev, Expr(ex.head, (y,))) for y in x.args])
    if type(x) is str:
        x = S(x)
    if type(x) is not Symbol:
        ev.message("Attributes", "ssle", "Symbol, string or HoldPattern[symbol] expected at "
                   "position 1 in %s." % message_form(ex))
        return None
    names = attributes_of(x.name) | ev.attrs.get(x, frozenset())
    if x in ev.unprotected:
        names = names - {"Protected"}
    return List([S(a) for a in sorted(names)])



def _known_names(ev):
    """The built-in symbols and the user's symbols that have a value, a
    definition or attributes."""
    from ..registry import TABLE
    names = set(TABLE)
    for table in (ev.own, ev.down, ev.up, ev.attrs):
        names.update(s.name for s in table if type(s) is Symbol)
    return names


def name_pattern(p):
    import re
    from .strings import wildcard
    for context in ("System`", "Global`"):
        if p.startswith(context):
            p = p[len(context):]
    return re.compile(wildcard(p), re.S)


@builtin("Names", args=(0, 2), only=1)
def _names(ev, ex):
    if type(ex.args[0]) is not str:
        return None
    pat = name_pattern(ex.args[0])
    return List(sorted(n for n in _known_names(ev) if pat.fullmatch(n)))


def definition_lines(ev, sym):
    """The symbol's attributes and its rules, as the engine applies them:
    a rule's right side is evaluated each time it is used, so each reads
    as a delayed one (a number or a string reads the same either way)."""
    delayed = ev.kept.get("Delayed", {})

    def rule(lhs, rhs, up="", how=None):
        if how is None:
            how = type(rhs) not in (int, float, str)
        return "%s %s%s %s" % (lhs, up, ":=" if how else "=", input_form(rhs))
    lines = []
    attrs = sorted(attributes_of(sym.name) | set(ev.attrs.get(sym, ())))
    if sym in ev.unprotected:
        attrs.remove("Protected")
    if attrs:
        lines.append("Attributes[%s] = {%s}" % (sym.name, ", ".join(attrs)))
    def how(lhs, rhs):
        known = delayed.get(lhs)
        return known[1] if known is not None and known[0] is rhs else None
    if sym in ev.own:
        lines.append(rule(sym.name, ev.own[sym], how=how(sym, ev.own[sym])))
    for lhs, rhs in ev.down.get(sym, ()):
        lines.append(rule(input_form(lhs), rhs, how=how(lhs, rhs)))
    for lhs, rhs in ev.up.get(sym, ()):
        lines.append(rule(input_form(lhs), rhs, "^"))
    for key, v in ev.kept.get("Default", {}).items():
        if key[0] is sym:
            lines.append("Default[%s] = %s" % (", ".join(input_form(k) for k in key), input_form(v)))
    if ev.options.get(sym):
        lines.append("Options[%s] = %s" % (sym.name, input_form(List(ev.options[sym]))))
    return lines


@builtin("Definition", HOLD_ALL, args=ANY, only=1)
def _definition(ev, ex):
    if type(ex.args[0]) is not Symbol:
        return None
    # the answer is the definitions' text, which stays as it is
    return Expr(ex.head, ("\n\n".join(definition_lines(ev, ex.args[0])) or "Null",))


def _definition_text(printer, a):
    return a[0] if len(a) == 1 and type(a[0]) is str else None


FORMS_WITH_ARGS["Definition"] = _definition_text


@builtin("Information", HOLD_ALL, args=1, options=True)
def _information(ev, ex):
    x = ex.args[0]
    if type(x) is str and ("*" in x or "@" in x):
        pat = name_pattern(x)
        found = sorted(n for n in _known_names(ev) if pat.fullmatch(n))
        if not found:
            ev.message("Information", "nomatch", "No symbol matching %s found." % x)
            return NULL
        ev.hooks.print_text("\n".join(found))
        return NULL
    if type(x) is str:
        x = S(x)
    if type(x) is not Symbol:
        return None
    usage = ev.kept.get("MessageText", {}).get((x.name, "usage"))
    if type(usage) is str:
        ev.hooks.print_text(usage)
        return NULL
    if x.name not in _known_names(ev):
        ev.message("Information", "notfound", "Symbol %s not found." % x.name)
        return NULL
    from ..registry import TABLE
    context = "System`" if x.name in TABLE else "Global`"
    ev.hooks.print_text("\n\n".join([context + x.name] + definition_lines(ev, x)))
    return NULL
