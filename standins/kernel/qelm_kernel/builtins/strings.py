"""Strings and the conversion between text and expressions."""
import re

from ..expr import Expr, E, S, FAILED, boolean
from ..expr import RULE, RULED
from ..printer import input_form, to_string, message_form
from ..registry import builtin, LISTABLE, FLAT, ONE_IDENTITY, ANY
from ..parser import parse, SyntaxErr, TooDeep
from .list_manipulation import span_indices, SpanError
from .common import is_list, List, show_short, recursion_limit, evaluate_all


@builtin("ToString", args=(1, 2), options=True)
def _tostring(ev, ex):
    x = ex.args[0]
    if len(ex.args) >= 2 and ex.args[1] is S("InputForm"):
        return input_form(x)
    return to_string(x)


@builtin("ToExpression", args=(1, 3))
def _toexpression(ev, ex):
    x = ex.args[0]
    if type(x) is not str:
        return x
    try:
        exprs = parse(x)
    except SyntaxErr:
        ev.message("ToExpression", "sntx", 'Invalid syntax in or before "%s".' % show_short(x))
        return FAILED
    except TooDeep:
        recursion_limit(ev)
        return FAILED
    if len(ex.args) >= 3:
        # ToExpression[text, form, h]: h wraps each expression before it is
        # evaluated, so that Hold keeps it unevaluated.
        exprs = [E(ex.args[2], e) for e in exprs]
    return evaluate_all(ev, exprs)


@builtin("StringJoin", FLAT, ONE_IDENTITY, args=ANY)
def _stringjoin(ev, ex):
    parts = []

    def walk(items):
        for i, y in enumerate(items):
            if type(y) is str:
                parts.append(y)
            elif is_list(y):
                if not walk(y.args):
                    return False
            else:
                ev.message("StringJoin", "string", "String expected at position %d in %s."
                           % (i + 1, message_form(ex)))
                return False
        return True
    if not walk(ex.args):
        return None
    return "".join(parts)


@builtin("StringLength", LISTABLE, args=1)
def _stringlength(ev, ex):
    x = ex.args[0]
    if type(x) is str:
        return len(x)
    ev.message("StringLength", "string", "String expected at position 1 in %s." % message_form(ex))
    return None


@builtin("StringReverse", LISTABLE, args=1)
def _stringreverse(ev, ex):
    x = ex.args[0]
    return x[::-1] if type(x) is str else None


@builtin(("ToUpperCase", "ToLowerCase"), LISTABLE, args=1)
def _case(ev, ex):
    x = ex.args[0]
    if type(x) is not str:
        return None
    return x.upper() if ex.head.name == "ToUpperCase" else x.lower()


@builtin("Characters", LISTABLE, args=1)
def _characters(ev, ex):
    x = ex.args[0]
    return List(list(x)) if type(x) is str else None


def _span(ev, ex, s, arg):
    """The zero-based positions a StringTake/StringDrop position argument picks
    out of s; None with the message when they are not all in it."""
    try:
        return span_indices(len(s), arg, s)
    except SpanError as e:
        verb = "take" if ex.head.name == "StringTake" else "drop"
        ev.message(ex.head.name, verb, "Cannot %s positions %s through %s in %s."
                   % (verb, message_form(e.lo), message_form(e.hi), input_form(s)))
        return None


@builtin(("StringTake", "StringDrop"), args=2)
def _stringtake(ev, ex):
    s = ex.args[0]
    if is_list(s) and all(type(t) is str for t in s.args):
        return List([Expr(ex.head, (t, ex.args[1])) for t in s.args])
    if type(s) is not str:
        return None
    idx = _span(ev, ex, s, ex.args[1])
    if idx is None:
        return None
    if ex.head.name == "StringTake":
        return "".join(s[i] for i in idx)
    gone = set(idx)
    return "".join(c for i, c in enumerate(s) if i not in gone)


def _literals(ev, ex, arg):
    """The strings of a string pattern given as a string or a list of them."""
    items = arg.args if is_list(arg) else (arg,)
    if not items or not all(type(x) is str and x for x in items):
        return None
    return list(items)


@builtin("StringSplit", args=(1, 3), options=2, only=(1, 2))
def _stringsplit(ev, ex):
    a = ex.args
    if type(a[0]) is not str:
        return None
    s = a[0]
    if len(a) == 1:
        return List(s.split())
    seps = _literals(ev, ex, a[1])
    if seps is None:
        return None
    pieces = re.split("|".join(re.escape(x) for x in seps), s)
    # empty pieces at the ends go, those between two separators stay
    while pieces and pieces[0] == "":
        pieces.pop(0)
    while pieces and pieces[-1] == "":
        pieces.pop()
    return List(pieces)


def _string_rules(ev, ex, r):
    items = r.args if is_list(r) else (r,)
    out = []
    for it in items:
        if type(it) is Expr and it.head in (RULE, RULED) and len(it.args) == 2 \
                and type(it.args[0]) is str and it.args[0]:
            out.append((it.args[0], it.args[1]))
        else:
            return None
    return out


@builtin("StringReplace", args=(1, 3), options=2, only=2)
def _stringreplace(ev, ex):
    a = ex.args
    if type(a[0]) is not str:
        return None
    rules = _string_rules(ev, ex, a[1])
    if rules is None:
        return None
    s, out, i = a[0], [], 0
    # left to right, the first rule that matches at a place wins
    while i < len(s):
        for lhs, rhs in rules:
            if s.startswith(lhs, i):
                out.append(rhs)
                i += len(lhs)
                break
        else:
            out.append(s[i])
            i += 1
    if all(type(x) is str for x in out):
        return "".join(out)
    return E("StringJoin", *out)


@builtin("StringPosition", args=(2, 3), options=2, only=2)
def _stringposition(ev, ex):
    a = ex.args
    if type(a[0]) is not str:
        return None
    subs = _literals(ev, ex, a[1])
    if subs is None:
        return None
    s = a[0]
    found = sorted({(i, i + len(p)) for p in subs for i in range(len(s)) if s.startswith(p, i)})
    return List([List([i + 1, j]) for i, j in found])


@builtin("StringCount", args=2, options=True, only=2)
def _stringcount(ev, ex):
    r = _stringposition(ev, ex)
    return None if r is None else len(r.args)


@builtin("StringMatchQ", args=(1, 2), options=2, only=2)
def _stringmatchq(ev, ex):
    a = ex.args
    if type(a[1]) is not str:
        return None
    if is_list(a[0]):
        return List([E("StringMatchQ", x, a[1]) for x in a[0].args])
    if type(a[0]) is not str:
        return None
    return boolean(re.fullmatch(wildcard(a[1]), a[0], re.S) is not None)


def wildcard(p):
    """A string pattern with * (any characters) and @ (characters other than
    upper-case letters) as a regular expression; all else is literal."""
    parts = []
    for ch in p:
        if ch == "*":
            parts.append(".*")
        elif ch == "@":
            parts.append("[^A-Z]+")
        else:
            parts.append(re.escape(ch))
    return "".join(parts)


@builtin("ToCharacterCode", args=(1, 2), only=1)
def _to_character_code(ev, ex):
    x = ex.args[0]
    if is_list(x):
        return List([E("ToCharacterCode", y) for y in x.args])
    if type(x) is not str:
        return None
    return List([ord(c) if not 0xDC80 <= ord(c) <= 0xDCFF else ord(c) - 0xDC00 for c in x])


@builtin("FromCharacterCode", args=(1, 2), only=1)
def _from_character_code(ev, ex):
    x = ex.args[0]
    codes = [x] if type(x) is int else list(x.args) if is_list(x) else None
    if codes is None or not all(type(c) is int for c in codes):
        return None
    if not all(0 <= c <= 0x10FFFF and not 0xD800 <= c <= 0xDFFF for c in codes):
        ev.message("FromCharacterCode", "notunicode", "A character code, which should be a "
                   "non-negative integer less than 1114112, is expected at position 1 in %s."
                   % message_form(ex))
        return None
    return "".join(chr(c) for c in codes)


@builtin("StringInsert", args=(2, 3), only=3)
def _stringinsert(ev, ex):
    a = ex.args
    if type(a[0]) is not str or type(a[1]) is not str:
        return None
    s, t, where = a
    ns = where.args if is_list(where) else (where,)
    if not ns or not all(type(n) is int for n in ns):
        return None
    cuts = set()
    for n in ns:
        k = n - 1 if n > 0 else len(s) + n + 1
        if n == 0 or not 0 <= k <= len(s):
            ev.message("StringInsert", "ins", "Cannot insert at position %d in %s."
                       % (n, input_form(s)))
            return None
        cuts.add(k)
    out, last = [], 0
    for k in sorted(cuts):
        out.append(s[last:k])
        out.append(t)
        last = k
    out.append(s[last:])
    return "".join(out)


def _riffle_item(x):
    return x if type(x) is str else to_string(x)


@builtin("StringRiffle", args=(1, 3))
def _stringriffle(ev, ex):
    a = ex.args
    if not is_list(a[0]):
        return None
    seps = list(a[1:])
    nested = any(is_list(x) for x in a[0].args)
    if not seps:
        seps = ["\n", " "] if nested else [" "]
    if nested and (len(seps) != 2 or not all(is_list(x) for x in a[0].args)):
        return None
    if not nested and len(seps) != 1:
        return None

    def riffle(items, sep):
        if type(sep) is str:
            left, mid, right = "", sep, ""
        elif is_list(sep) and len(sep.args) == 3 and all(type(x) is str for x in sep.args):
            left, mid, right = sep.args
        else:
            return None
        return left + mid.join(items) + right
    if nested:
        rows = [riffle([_riffle_item(y) for y in x.args], seps[1]) for x in a[0].args]
        return None if None in rows else riffle(rows, seps[0])
    return riffle([_riffle_item(x) for x in a[0].args], seps[0])
