"""Strings and the conversion between text and expressions."""
import re

from ..expr import Expr, E, S, Symbol, FAILED, TRUE, FALSE, boolean
from ..expr import RULE, RULED
from ..printer import input_form, to_string, message_form, FORMS
from ..registry import builtin, declare, is_option, LISTABLE, FLAT, ONE_IDENTITY, ANY
from ..parser import parse, SyntaxErr, TooDeep
from .list_manipulation import span_indices, SpanError
from .common import is_list, List, show_short, recursion_limit, evaluate_all, MAX_LIST, too_big
from . import string_patterns as sp


@builtin("ToString", args=(1, 2), options=True)
def _tostring(ev, ex):
    x = ex.args[0]
    form = ex.args[1] if len(ex.args) >= 2 else None
    if type(form) is Expr and form.head is RULE and len(form.args) == 2 \
            and form.args[0] is S("FormatType"):
        form = form.args[1]
    if form is S("InputForm"):
        return input_form(x)
    if type(form) is Symbol and form.name in FORMS:
        return FORMS[form.name](x)
    return to_string(x)


@builtin("ToExpression", args=(1, 3))
def _toexpression(ev, ex):
    x = ex.args[0]
    if is_list(x) and x.args and all(type(y) is str or is_list(y) for y in x.args):
        # a list of texts: each one read
        return List([Expr(ex.head, (y,) + ex.args[1:]) for y in x.args])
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
    # character by character: a letter with no single other case stays
    change = str.upper if ex.head.name == "ToUpperCase" else str.lower
    return "".join(d if len(d) == 1 else c for c in x for d in (change(c),))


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
        return _not_strings(ev, ex)
    taken = ex.args[1]
    if ex.head.name == "StringTake" and is_list(taken) and taken.args and \
            all(is_list(k) for k in taken.args):
        # a list of what to take: a string taken for each, or none
        spans = [_span(ev, ex, s, k) for k in taken.args]
        if any(idx is None for idx in spans):
            return None
        return List(["".join(s[i] for i in idx) for idx in spans])
    idx = _span(ev, ex, s, taken)
    if idx is None:
        return None
    if ex.head.name == "StringTake":
        return "".join(s[i] for i in idx)
    gone = set(idx)
    return "".join(c for i, c in enumerate(s) if i not in gone)


def _options(ev, ex, first):
    """The positional arguments and (IgnoreCase, Overlaps) of a string
    function whose options follow its first `first` arguments; None for an
    option it does not know."""
    a = list(ex.args)
    opts = {}
    while len(a) > first and _known_options(a[-1]):
        for r in _rules(a.pop()):
            opts.setdefault(r.args[0].name, r.args[1])
    ignore = opts.get("IgnoreCase", FALSE)
    overlaps = opts.get("Overlaps")
    if ignore not in (TRUE, FALSE) or overlaps not in (None, TRUE, FALSE, S("All")):
        return None
    if overlaps is S("All"):
        return a, ignore is TRUE, sp.ALL_OVERLAPS
    return a, ignore is TRUE, None if overlaps is None else overlaps is TRUE


def _known_options(x):
    return is_option(x) and all(type(r.args[0]) is Symbol and r.args[0].name in
                                ("IgnoreCase", "Overlaps") for r in _rules(x))


def _rules(r):
    return [y for x in r.args for y in _rules(x)] if is_list(r) else [r]


def _strings(x):
    """The strings of a list of strings, None for anything else."""
    if is_list(x) and all(type(y) is str for y in x.args):
        return list(x.args)
    return None


def _each(ex, x):
    """The call done on each string of the list x (its first argument)."""
    return List([Expr(ex.head, (y,) + ex.args[1:]) for y in x.args])


def _prepared(ev, ex, first, rules=False, star=False):
    """(subject, Compiled, positional arguments, overlaps) of a string
    function's call; a list for a list of strings (each done in turn);
    None when the call stays as it is."""
    o = _options(ev, ex, first)
    if o is None:
        return None
    a, ignore, overlaps = o
    if len(a) < 2:
        return None
    if _strings(a[0]) is not None:
        return _each(ex, a[0])
    if type(a[0]) is not str:
        return _not_strings(ev, ex)
    p = a[1]
    if star and type(p) is str:
        # StringMatchQ takes * and @ in a plain string
        p = E("RegularExpression", wildcard(p))
    items = sp.pattern_items(p, rules)
    if items is None:
        return None
    c = sp.compile_patterns(ev, items, [a[0]], ignore)
    if c is None:
        return None
    return a[0], c, a, overlaps


def _not_strings(ev, ex):
    ev.message(ex.head.name, "strse", "String or list of strings expected at position 1 in %s."
               % message_form(ex))
    return None


def _count_argument(a, k):
    """The n of a function's optional n-th argument (None: all); False when
    it is not a count."""
    if len(a) <= k:
        return None
    n = a[k]
    if type(n) is int and n >= 0:
        return n
    if n is S("Infinity"):
        return None
    return False


@builtin("StringSplit", args=(1, 3), options=True)
def _stringsplit(ev, ex):
    a = ex.args
    if len(a) == 1 or (len(a) == 2 and _known_options(a[1])):
        if _strings(a[0]) is not None:
            return _each(ex, a[0])
        if type(a[0]) is not str:
            return _not_strings(ev, ex)
        if len(a) == 2:
            return None
        return List(a[0].split())
    keep_all = len(a) >= 3 and a[2] is S("All")
    if keep_all:
        ex = Expr(ex.head, a[:2] + a[3:])
    rules = _given_rules(a[1])
    r = _prepared(ev, ex, 2, sp.MIXED if rules else False)
    if r is None or type(r) is Expr:
        if type(r) is Expr and keep_all:
            return List([E("StringSplit", y.args[0], a[1], S("All")) for y in r.args])
        return r
    s, c, pos, _ = r
    most = None if keep_all else _count_argument(pos, 2)
    if most is False or most == 0:
        return None
    pieces, last = [], 0
    for m in sp.matches(c, s):
        if most is not None and len([x for x in pieces if x[0]]) + 1 >= most:
            break
        pieces.append((True, s[last:m.start()]))
        if rules and c.ruled(m):
            pieces.append((False, c.value(ev, m)))
        last = m.end()
    pieces.append((True, s[last:]))
    if not keep_all:
        # empty pieces at the ends go, those between two separators stay
        while pieces and pieces[0][0] and pieces[0][1] == "":
            pieces.pop(0)
        while pieces and pieces[-1][0] and pieces[-1][1] == "":
            pieces.pop()
    return List([x for _, x in pieces])


def _given_rules(p):
    return any(type(x) is Expr and x.head in (RULE, RULED) for x in (p.args if is_list(p) else (p,)))


def _found(ev, ex, rules, overlaps):
    """(subject, Compiled, its first n matches) of a call that takes n as
    its third argument; overlaps: the default of the option. A list for a
    list of strings, None when the call stays."""
    r = _prepared(ev, ex, 2, rules)
    if r is None or type(r) is Expr:
        return r
    s, c, pos, given = r
    most = _count_argument(pos, 2)
    if most is False:
        return None
    found = sp.matches(c, s, overlaps if given is None else given)
    return s, c, found if most is None else found[:most]


@builtin("StringReplace", args=(1, 3), options=2)
def _stringreplace(ev, ex):
    if len(ex.args) >= 2 and type(ex.args[0]) is str and ex.args[1] == List([]):
        return ex.args[0]
    r = _found(ev, ex, True, False)
    if r is None or type(r) is Expr:
        return r
    s, c, found = r
    # left to right, at each place the first rule that matches wins
    out, last = [], 0
    for m in found:
        out.append(s[last:m.start()])
        out.append(c.value(ev, m))
        last = m.end()
    out.append(s[last:])
    return sp.joined(out)


@builtin("StringCases", args=(2, 3), options=2)
def _stringcases(ev, ex):
    r = _found(ev, ex, _given_rules(ex.args[1]), False)
    if r is None or type(r) is Expr:
        return r
    s, c, found = r
    return List([c.value(ev, m) for m in found])


@builtin("StringPosition", args=(2, 3), options=2)
def _stringposition(ev, ex):
    r = _found(ev, ex, False, True)
    if r is None or type(r) is Expr:
        return r
    return List([List([m.start() + 1, m.end()]) for m in r[2]])


@builtin("StringCount", args=2, options=True)
def _stringcount(ev, ex):
    r = _found(ev, ex, False, False)
    if r is None or type(r) is Expr:
        return r
    return len(r[2])


@builtin(("StringMatchQ", "StringFreeQ"), args=(1, 2), options=2)
def _stringmatchq(ev, ex):
    match = ex.head.name == "StringMatchQ"
    r = _prepared(ev, ex, 2, star=match)
    if r is None or type(r) is Expr:
        return r
    s, c = r[0], r[1]
    if match:
        return boolean(c.full(s))
    return boolean(not sp.matches(c, s))


def wildcard(p):
    """A string pattern with * (any characters) and @ (characters other than
    upper-case letters) as a regular expression; \\* and \\@ stand for the
    characters themselves; all else is literal."""
    parts = []
    i = 0
    while i < len(p):
        ch = p[i]
        i += 1
        if ch == "\\" and i < len(p) and p[i] in "*@":
            parts.append(re.escape(p[i]))
            i += 1
        elif ch == "*":
            parts.append(".*")
        elif ch == "@":
            parts.append("[^A-Z]+")
        else:
            parts.append(re.escape(ch))
    return "".join(parts)


@builtin("CharacterRange", args=2)
def _character_range(ev, ex):
    a, b = ex.args
    if type(a) is str and type(b) is str and len(a) == 1 and len(b) == 1:
        return List([chr(c) for c in range(ord(a), ord(b) + 1)])
    if type(a) is int and type(b) is int and 0 <= a and b <= 0x10FFFF:
        return List([chr(c) for c in range(a, b + 1)])
    return None


@builtin("StringExpression", FLAT, ONE_IDENTITY, args=ANY)
def _stringexpression(ev, ex):
    # neighbouring strings are one string
    r = sp.joined(ex.args)
    return None if type(r) is Expr and len(r.args) == len(ex.args) else r


# Repeated and Except are the matcher's: the string patterns only read them.
declare(tuple(sp.NAMED) + ("RegularExpression", "IgnoreCase", "Overlaps"),
        args={"RegularExpression": 1})


@builtin(("LetterQ", "DigitQ", "UpperCaseQ", "LowerCaseQ"), args=1)
def _character_tests(ev, ex):
    x = ex.args[0]
    if type(x) is not str:
        return FALSE
    return boolean(re.fullmatch("(?:%s)*" % sp.CHARACTER_TESTS[ex.head.name], x) is not None)


# the encodings a string's bytes may be asked in; a raw byte is kept as
# the surrogate escape a string read from bytes holds it as
_ENCODINGS = {"UTF8": "utf-8", "ISO8859-1": "latin-1", "ASCII": "ascii"}


def _encoding(ex):
    """The codec of a call's second argument, "" without one, None when it
    names no encoding known here."""
    if len(ex.args) == 1:
        return ""
    return _ENCODINGS.get(ex.args[1]) if type(ex.args[1]) is str else None


@builtin("ToCharacterCode", args=(1, 2))
def _to_character_code(ev, ex):
    x = ex.args[0]
    codec = _encoding(ex)
    if codec is None:
        return None
    if is_list(x):
        return List([Expr(ex.head, (y,) + ex.args[1:]) for y in x.args])
    if type(x) is not str:
        return None
    if codec:
        try:
            return List(list(x.encode(codec, "surrogateescape")))
        except UnicodeEncodeError:
            return None
    return List([ord(c) if not 0xDC80 <= ord(c) <= 0xDCFF else ord(c) - 0xDC00 for c in x])


@builtin("FromCharacterCode", args=(1, 2))
def _from_character_code(ev, ex):
    x = ex.args[0]
    codec = _encoding(ex)
    if codec is None:
        return None
    # a list of lists of codes: a string of each
    rows = x.args if is_list(x) and x.args and all(is_list(y) for y in x.args) else None
    lists = [y.args for y in rows] if rows is not None else \
        [[x]] if type(x) is int else [x.args] if is_list(x) else None
    if lists is None or not all(type(c) is int for codes in lists for c in codes):
        return None
    if not all(0 <= c <= 0x10FFFF and not 0xD800 <= c <= 0xDFFF for codes in lists for c in codes):
        ev.message("FromCharacterCode", "notunicode", "A character code, which should be a "
                   "non-negative integer less than 1114112, is expected at position 1 in %s."
                   % message_form(ex))
        return None
    if codec:
        if not all(c <= 255 for codes in lists for c in codes):
            return None
        strings = [bytes(codes).decode(codec, "surrogateescape") for codes in lists]
    else:
        strings = ["".join(chr(c) for c in codes) for codes in lists]
    return List(strings) if rows is not None else strings[0]


@builtin("StringInsert", args=(2, 3), only=3)
def _stringinsert(ev, ex):
    a = ex.args
    if _strings(a[0]) is not None:
        return _each(ex, a[0])
    if type(a[0]) is not str:
        return _not_strings(ev, ex)
    if type(a[1]) is not str:
        return None
    s, t, where = a
    ns = where.args if is_list(where) else (where,)
    if not ns or not all(type(n) is int for n in ns):
        return None
    # every position inserts, even two that name the same place (1 and -(n+1))
    cuts = []
    for n in ns:
        k = n - 1 if n > 0 else len(s) + n + 1
        if n == 0 or not 0 <= k <= len(s):
            ev.message("StringInsert", "ins", "Cannot insert at position %d in %s."
                       % (n, input_form(s)))
            return None
        cuts.append(k)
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


@builtin("StringTrim", args=(1, 2))
def _stringtrim(ev, ex):
    a = ex.args
    if _strings(a[0]) is not None:
        return _each(ex, a[0])
    if type(a[0]) is not str:
        return None
    s = a[0]
    if len(a) == 1:
        return s.strip(" \t\n\r\f\v")
    c = sp.compile_patterns(ev, sp.pattern_items(a[1], False) or [], [s])
    if c is None:
        return None
    m = c.at(s, 0)
    if m is not None:
        s = s[m.end():]
    # the longest match that ends the string
    for i in range(len(s)):
        if c.full(s, i):
            return s[:i]
    return s


@builtin("IntegerString", LISTABLE, args=(1, 3))
def _integerstring(ev, ex):
    a = ex.args
    n = a[0]
    base = a[1] if len(a) >= 2 else 10
    width = a[2] if len(a) == 3 else None
    if type(n) is not int or type(base) is not int or not 2 <= base <= 36 or \
            not (width is None or type(width) is int and width >= 0):
        return None
    if width is not None and width > MAX_LIST:
        return too_big(ev)
    digits, m = [], abs(n)
    while True:
        digits.append("0123456789abcdefghijklmnopqrstuvwxyz"[m % base])
        m //= base
        if m == 0:
            break
    s = "".join(reversed(digits))
    if width is not None:
        # padded with zeros or cut to the last digits
        s = s.rjust(width, "0")[-width:] if width else ""
    return s


@builtin("StringReplacePart", args=3)
def _stringreplacepart(ev, ex):
    s, new, where = ex.args
    if _strings(s) is not None:
        return _each(ex, s)
    if type(s) is not str:
        return _not_strings(ev, ex)
    spans = where.args if is_list(where) and where.args and is_list(where.args[0]) else (where,)
    news = new.args if is_list(new) else (new,) * len(spans)
    if len(news) != len(spans) or not all(type(t) is str for t in news):
        return None
    cuts = []
    for sp_, t in zip(spans, news):
        if not (is_list(sp_) and len(sp_.args) == 2 and all(type(k) is int for k in sp_.args)):
            return None
        m, n = (k if k > 0 else len(s) + k + 1 for k in sp_.args)
        if not (1 <= m <= len(s) + 1 and 0 <= n <= len(s) and m <= n + 1):
            return None
        cuts.append((m - 1, n, t))
    out, last = [], 0
    for m, n, t in sorted(cuts, key=lambda c: c[0]):
        if m < last:
            return None
        out.append(s[last:m])
        out.append(t)
        last = n
    out.append(s[last:])
    return "".join(out)


_DAYS = ("Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday")
_MONTHS = ("January", "February", "March", "April", "May", "June", "July",
           "August", "September", "October", "November", "December")


def _date_fields(d):
    """year, month, day, hour, minute, second (int) of a date list or of an
    absolute time in seconds since 1900; None when it is neither."""
    import datetime
    if type(d) in (int, float):
        base, extra = [1900, 1, 1, 0, 0, 0], d
    elif is_list(d) and 1 <= len(d.args) <= 6 \
            and all(type(x) is int for x in d.args[:5]) \
            and all(type(x) in (int, float) for x in d.args):
        base = list(d.args) + [1, 1, 0, 0, 0][len(d.args) - 1:]
        extra = base[5]
        base[5] = 0
    else:
        return None
    y, m = base[0], base[1]
    # months beyond 12 (or below 1) carry into the year, days and times add
    y, m = y + (m - 1) // 12, (m - 1) % 12 + 1
    try:
        t = datetime.datetime(y, m, 1) + datetime.timedelta(
            days=base[2] - 1, hours=base[3], minutes=base[4], seconds=int(extra // 1))
    except (OverflowError, ValueError):
        return None
    return t


def _date_element(t, name):
    h12 = t.hour % 12 or 12
    day = _DAYS[t.weekday()]
    month = _MONTHS[t.month - 1]
    time_ = "%02d:%02d:%02d" % (t.hour, t.minute, t.second)
    long_date = "%s %d %s %d" % (day, t.day, month, t.year)
    short_date = "%s %d %s %d" % (day[:3], t.day, month[:3], t.year)
    table = {
        "Date": long_date, "DateShort": short_date, "Time": time_,
        "DateTime": long_date + " " + time_, "DateTimeShort": short_date + " " + time_,
        "Year": "%d" % t.year, "YearShort": "%02d" % (t.year % 100),
        "Quarter": "%d" % ((t.month + 2) // 3),
        "Month": "%02d" % t.month, "MonthShort": "%d" % t.month,
        "MonthName": month, "MonthNameShort": month[:3], "MonthNameInitial": month[0],
        "Day": "%02d" % t.day, "DayShort": "%d" % t.day,
        "DayName": day, "DayNameShort": day[:3], "DayNameInitial": day[0],
        "Hour": "%02d" % t.hour, "Hour24": "%02d" % t.hour, "Hour12": "%02d" % h12,
        "HourShort": "%d" % t.hour, "Hour24Short": "%d" % t.hour, "Hour12Short": "%d" % h12,
        "AMPM": "AM" if t.hour < 12 else "PM",
        "AMPMLowerCase": "am" if t.hour < 12 else "pm",
        "Minute": "%02d" % t.minute, "MinuteShort": "%d" % t.minute,
        "Second": "%02d" % t.second, "SecondShort": "%d" % t.second,
    }
    # a string that names no element is text of its own
    return table.get(name, name)


@builtin("DateString", args=(0, 2))
def _date_string(ev, ex):
    import time
    a = list(ex.args)
    if len(a) == 1 and (type(a[0]) is str or is_list(a[0]) and a[0].args
                        and all(type(x) is str for x in a[0].args)):
        a.insert(0, None)
    if not a or a[0] is None:
        now = time.localtime()
        t = _date_fields(List([now.tm_year, now.tm_mon, now.tm_mday,
                               now.tm_hour, now.tm_min, now.tm_sec]))
    else:
        t = _date_fields(a[0])
    if t is None:
        return None
    form = a[1] if len(a) > 1 else "DateTimeShort"
    if type(form) is str:
        form = List([form])
    if not is_list(form) or not all(type(x) is str for x in form.args):
        return None
    return "".join(_date_element(t, x) for x in form.args)


@builtin("StringReplaceList", args=(2, 3))
def _string_replace_list(ev, ex):
    a = ex.args
    if _strings(a[0]) is not None:
        return _each(ex, a[0])
    if type(a[0]) is not str:
        return _not_strings(ev, ex)
    rules = a[1].args if is_list(a[1]) else (a[1],)
    # only literal rules: what a pattern of several lengths gives is not settled here
    if not rules or not all(type(r) is Expr and r.head is RULE and len(r.args) == 2
                            and type(r.args[0]) is str and r.args[0] for r in rules):
        return None
    most = a[2] if len(a) == 3 else None
    if most is not None and not (type(most) is int and most >= 0):
        return None
    s, out = a[0], []
    for i in range(len(s)):
        for lhs, rhs in (r.args for r in rules):
            if s.startswith(lhs, i):
                out.append(sp.joined([s[:i], rhs, s[i + len(lhs):]]))
    return List(out if most is None else out[:most])


@builtin("SyntaxQ", args=1)
def _syntaxq(ev, ex):
    if type(ex.args[0]) is not str:
        return None
    try:
        parse(ex.args[0])
    except (SyntaxErr, TooDeep):
        return FALSE
    return TRUE
