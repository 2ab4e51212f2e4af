"""The parser's bulk reading of long runs of plain operands gives exactly
what the token-by-token path gives, wherever a run starts, stops or is cut
into chunks; and such runs evaluate as any other input."""
import pytest

from conftest import Recorder
from qelm_kernel import parser, lexer
from qelm_kernel.expr import Expr, Symbol, BigReal


def tree(x):
    """The parse with every atom's type, so 1 and 1. and "1" stay apart."""
    if isinstance(x, Expr):
        return ("E", tree(x.head), tuple(tree(a) for a in x.args))
    if isinstance(x, Symbol):
        return ("Symbol", x.name)
    if isinstance(x, BigReal):
        return ("BigReal", str(x.value), x.digits)
    return (type(x).__name__, x)


def outcome(text):
    try:
        return [tree(e) for e in parser.parse(text)]
    except parser.SyntaxErr as e:
        return ("SyntaxErr", e.tag, e.text, e.pos)
    except parser.TooDeep:
        return ("TooDeep",)


def token_path(text, monkeypatch):
    with monkeypatch.context() as m:
        m.setattr(parser, "terms_at", lambda t, i: ([], i))
        m.setattr(parser, "items_at", lambda t, i: ([], i))
        return outcome(text)


SUMS = [
    "1+2+3", "1 + 2 + 3", "x+y\t+z", "1+$x+y2", "1-2-x+y", "1 - 2 - 3",
    # the last operand of a run binds tighter to what follows
    "1+2*3+4", "1+2 x+3", "1+2x+3", "1+x^2+3", "1+f[x]+2", "a+b[[1]]+c",
    "1+2!+3", "1+x_+2", "1+a'+2", "1+a::b+2", "1+2.x", "1+2/3+4", "1+2//f",
    "1+a.b+2", "1+aé+2", "1+a`b+2",
    # signs that are part of longer operators
    "1+a++", "1+b--", "x+y->z", "1+a+=2", "a-=1+2", "1 +-2+3", "1+ -2",
    "1+a->b+c",
    # numbers the token path reads in its own way
    "1+2.5+3.", "1+2..3+4", "1 + 2 + 1..2 + 3", "1+1.2.3+4", "1+12345678901234567890.5+1",
    "1+2`+3", "1+2`20+3", "1+2*^3+4", "1+2.5*^-3-1.*^+2", "1+2*^+", "1+2*^3.5+1",
    "1+007+2", "1+16^^ff+1",
    # line ends, comments, other expressions
    "1+2\n+3", "(1+2\n+3)", "1+2 (* c *) +3", "1+2;3+4", "f[1+2+3, 4]",
    # errors keep their positions
    "1+2+3+", "1+2+)", "1+2+3 4)",
]

LISTS = [
    "{1,2,3}", "{1, 2, 3}", "{1,,2}", "{1,2,}", "{,1}", "{1,2,,}",
    '{-1,2.5,x,"a,b",3}', '{"a\\"b",1}', '{"",1,""}', '{"a\nb",1}',
    "{1..2,3}", "{1.2.3,4}", "{1, 2, 1..2, 3}", "{1.*^-7, -2.5*^10, 3*^2, 1}",
    "{0.8147236863931789, 0.81472368639317894, 1., -0., 2.5, 0.0000000000000000001}",
    "{1.5, 2}", "{1.5, 1.2.3, 2.5}", "{1.5, Infinity, 2.5}", "{1.5, 1., 1e5}",
    '{"a.b", "c.d"}', '{"1.5", 2.5}',
    "{1" + "0" * 400 + "., 2.5}", "1.5 + 2.5 - 0.12345678901234567 + 1.",
    "{1*^, 2}", "{1.5*^-3x, 2}", "{1.5*^-3.2, 2}", "{0.1234567890123456789*^5, 1}", "{12345678901234567890.5,1}", "{1`20,2}",
    "{1,\n2,\r\n3}", "{1, 2 (* c *), 3}", "{x_,1}", "{-x,1}", "{- 1,2}",
    "{1-2,3}", "{1,2 3,4}", "{2^3,4}", "{1->2,3}", "{f@x,1}", "{$a,b$,1}",
    "{{1,2},{3,4}}", "{1,2,3,{4,5},6}", "{1,2}[[1]]", "{1,2}//Length",
    "f[1,2,g[3],4]", "f[1,2,]", "{a`b,1}", "{1 ,2 , 3}",
    # errors
    "{1,2,3", "{1,2,,", "{1,2 +}", "{1,2,)}", '{"a,1}', "{1,2,3}}",
]


@pytest.mark.parametrize("text", SUMS + LISTS)
def test_bulk_runs_parse_as_the_token_path(text, monkeypatch):
    assert outcome(text) == token_path(text, monkeypatch)


def _around_chunks(sep, odd, form="%s", item="1"):
    """Long runs with one operand that the bulk reader must leave to the
    token path (or read otherwise), placed at the edges of its chunks."""
    n = lexer._CHUNK
    for k in (n - 1, n, n + 1, 2 * n, 2 * n + 1):
        items = [item] * (2 * n + 5)
        items[k] = odd
        yield form % sep.join(items)


EDGES = [t for args in [("+", "2*x"), ("+", "1..2"), ("-", "y"), (",", "{2}", "{%s}"),
                        (",", "1.2.3", "{%s}"), (", ", '"s, t"', "f[%s]"),
                        (", ", "0.12345678901234567", "{%s}", "0.5"), (",", "7", "{%s}", "2.5"),
                        ("+", "1.2.3", "%s", "0.25")]
         for t in _around_chunks(*args)]


@pytest.mark.parametrize("text", EDGES, ids=lambda t: "%s-%d" % (t[:1], len(t)))
def test_chunk_edges(text, monkeypatch):
    assert outcome(text) == token_path(text, monkeypatch)


@pytest.mark.parametrize("text, answer", [
    ("+".join(["1"] * 20000), "20000"),
    ("+".join(["1"] * 20000) + "+x", "20000 + x"),
    ("-".join(["2"] * 20000), str(2 - 2 * 19999)),
    ("+".join(["1"] * 20000) + "+0.5", "20000.5"),
    ("Total[{" + ",".join(["3"] * 20000) + "}]", "60000"),
    ("Length[{" + ",".join(["x"] * 20000) + "}]", "20000"),
    ("{1,2,3} + " + "+".join(["1"] * 100), "{101, 102, 103}"),
])
def test_long_runs_evaluate(text, answer):
    assert Recorder().result(text) == answer


@pytest.mark.parametrize("text, expected", [
    ("(* a (* b *) c *) 1", [("int", 1)]),
    ("(* (*) *) *) 1", [("int", 1)]),
    ("(***) 1 (* ( * ) *)", [("int", 1)]),
    ("1 (* a (* b *)", ("sntxi", 14)),
    ('"a\\"b\\\\" <> "(* c *)"', [("E", ("Symbol", "StringJoin"), (("str", 'a"b\\'), ("str", "(* c *)")))]),
    ('"' + "x" * 100000 + '\\', ("sntxi", 100002)),
])
def test_comments_and_strings(text, expected):
    got = outcome(text)
    if isinstance(expected, tuple):
        got = (got[1], got[3])
    assert got == expected


# ---------------------------------------------------------------- the operator table

def _printed_heads():
    from qelm_kernel import operators
    return sorted(operators.PRINTED)


@pytest.mark.parametrize("outer", _printed_heads())
def test_what_the_printer_writes_the_parser_reads_back(outer):
    """Every operator the printer writes infix, around every other one on
    either side: the parentheses it puts (or leaves out) give the same tree."""
    from qelm_kernel.printer import input_form
    a, b, c = Symbol("a"), Symbol("b"), Symbol("c")
    for inner in _printed_heads():
        for e in (Expr(Symbol(outer), (Expr(Symbol(inner), (a, b)), c)),
                  Expr(Symbol(outer), (a, Expr(Symbol(inner), (b, c))))):
            text = input_form(e)
            assert outcome(text) == [tree(e)], text


@pytest.mark.parametrize("text,full", [
    # && binds tighter than ||, on either side
    ("a || b && c", "Or[a, And[b, c]]"),
    ("a && b || c", "Or[And[a, b], c]"),
    ("!a || b", "Or[Not[a], b]"),
    ("a -> b /; c", "Rule[a, Condition[b, c]]"),
    ("f /@ g @@ x", "Map[f, Apply[g, x]]"),
    ("-x^2", "Times[-1, Power[x, 2]]"),
    ("a = b += c", "Set[a, AddTo[b, c]]"),
    ("a < b <= c", "Inequality[a, Less, b, LessEqual, c]"),
    ("(a == b) != c", "Unequal[Equal[a, b], c]"),
    # a chain of comparisons goes on through every part
    ("a < b <= c < d", "Inequality[a, Less, b, LessEqual, c, Less, d]"),
    ("a < b <= c <= d", "Inequality[a, Less, b, LessEqual, c, LessEqual, d]"),
    ("a == b == c != d", "Inequality[a, Equal, b, Equal, c, Unequal, d]"),
    ("(a < b <= c) < d", "Less[Inequality[a, Less, b, LessEqual, c], d]"),
    ("a == f[b == c] == d", "Equal[a, f[Equal[b, c]], d]"),
    # the named character of membership binds looser than a comparison, tighter than &&
    ("x \\[Element] Reals && y > 0", "And[Element[x, Reals], Greater[y, 0]]"),
    ("a < b \\[Element] S", "Element[Less[a, b], S]"),
    # the rows read by code of their own
    ("a; b; c", "CompoundExpression[a, b, c]"),
    ("a;", "CompoundExpression[a, Null]"),
    ("(a; b); c", "CompoundExpression[CompoundExpression[a, b], c]"),
    ("f[a; b, c]", "f[CompoundExpression[a, b], c]"),
    ("x // f // g", "g[f[x]]"),
    ("a + b // f", "f[Plus[a, b]]"),
    ("a // f @ g", "f[g][a]"),
    ("f @ g @ x", "f[g[x]]"),
    ("f @@ g @@ x", "Apply[f, Apply[g, x]]"),
    ("f @@@ x", "Apply[f, x, List[1]]"),
    ("x /. a -> b /. c :> d", "ReplaceAll[ReplaceAll[x, Rule[a, b]], RuleDelayed[c, d]]"),
    ("a :> b -> c", "RuleDelayed[a, Rule[b, c]]"),
    ("#^2 & /@ x", "Map[Function[Power[Slot[1], 2]], x]"),
    ("a = b &", "Set[a, Function[b]]"),
    ("x -> # &", "Function[Rule[x, Slot[1]]]"),
    ("a & @ x", "Function[a][x]"),
    ("f'[x]", "Derivative[1][f][x]"),
    ("f''", "Derivative[2][f]"),
    ("f@x'", "f[Derivative[1][x]]"),
    ("a.b.c", "Dot[a, b, c]"),
    ("a . b + c", "Plus[Dot[a, b], c]"),
    ("1;;3", "Span[1, 3]"),
    (";;", "Span[1, All]"),
    ("2;;", "Span[2, All]"),
    (";;3", "Span[1, 3]"),
    ("1;;-1;;2", "Span[1, -1, 2]"),
    (";;;;2", "Span[1, All, 2]"),
    ("{1, 2, 3}[[2;;]]", "Part[List[1, 2, 3], Span[2, All]]"),
    ("f[x][[1, 2]]", "Part[f[x], 1, 2]"),
    ("x_:1", "Optional[Pattern[x, Blank[]], 1]"),
    ("x:a|b", "Pattern[x, Alternatives[a, b]]"),
    ("x_.", "Optional[Pattern[x, Blank[]]]"),
    ("n!!", "Factorial2[n]"),
    ("n! !", "Factorial[Factorial[n]]"),
    ("-a!", "Times[-1, Factorial[a]]"),
    ("a!^2", "Power[Factorial[a], 2]"),
    ("a++ + ++b", "Plus[Increment[a], PreIncrement[b]]"),
    ("a-- - --b", "Plus[Decrement[a], Times[-1, PreDecrement[b]]]"),
    ("a =.", "Unset[a]"),
    ("a::b", 'MessageName[a, "b"]'),
    ("a?b", "PatternTest[a, b]"),
    ("a^b^c", "Power[a, Power[b, c]]"),
    ("2^-1", "Power[2, -1]"),
    ("a - -b", "Plus[a, Times[-1, Times[-1, b]]]"),
    ("a/b", "Times[a, Power[b, -1]]"),
    ("a*b c", "Times[a, b, c]"),
    ("a b + c d", "Plus[Times[a, b], Times[c, d]]"),
    ("(a + b)(c)", "Times[Plus[a, b], c]"),
    ("a == b == c", "Equal[a, b, c]"),
    ("a <> b <> c", "StringJoin[a, b, c]"),
    ("<<file", 'Get["file"]'),
    ("x >> file", 'Put[x, "file"]'),
    ("x >>> file", 'PutAppend[x, "file"]'),
    ("f[x_] := x /; x > 0", "SetDelayed[f[Pattern[x, Blank[]]], Condition[x, Greater[x, 0]]]"),
])
def test_precedence_and_grouping(text, full):
    assert Recorder().result("ToString[FullForm[Hold[%s]]]" % text) == "Hold[%s]" % full



# Every row of the table against every other: in a OP1 b OP2 c, b goes with
# the operator that binds tighter, or with OP2 where they bind alike and OP1
# groups to the right; an operator after b or before a takes the operand
# next to it when it binds tighter. What each operator makes of its
# operands is stated here, by the language, not taken from the table.
A, B, C = Symbol("a"), Symbol("b"), Symbol("c")


def _e(head, *args):
    return Expr(Symbol(head) if isinstance(head, str) else head, args)


def _factors(x):
    # -a*b and -a/b are one product: Times[-1, a, b]
    if type(x) is Expr and x.head is Symbol("Times") and len(x.args) == 2 and x.args[0] == -1:
        return x.args
    return (x,)


def _negated(y):
    # a - b*c is Plus[a, Times[-1, b, c]]
    if type(y) is Expr and y.head is Symbol("Times"):
        return _e("Times", -1, *y.args)
    return _e("Times", -1, y)


BETWEEN = {
    "-": lambda x, y: _e("Plus", x, _negated(y)),
    "*": lambda x, y: _e("Times", *_factors(x), y),
    "/": lambda x, y: _e("Times", *_factors(x), _e("Power", y, -1)),
    "@": lambda f, x: _e(f, x),
    "//": lambda x, f: _e(f, x),
    "@@@": lambda f, x: _e("Apply", f, x, _e("List", 1)),
}
AFTER = {"'": lambda f: _e(_e("Derivative", 1), f)}
BEFORE = {
    "-": lambda x: _e("Times", -1, x),
    "+": lambda x: x,
    ";;": lambda x: _e("Span", 1, x),
}


def _made(table, row, *xs):
    return table[row.token](*xs) if row.token in table else _e(row.head, *xs)


def _rows():
    from qelm_kernel import operators as ops
    # the right of >>, [, [[ and :: is no operand, that of /: an assignment;
    # ~ takes two
    between = [r for r in ops.INFIX_ROWS
               if r.token not in (">>", ">>>", "[", "[[", "::", "/:", "~")]
    after = [r for r in between if r.kind in (ops.POSTFIX, "factorial", "derivative")]
    between = [r for r in between if r not in after]
    before = [r for r in ops.PREFIX_ROWS if r.token != "<<"]
    # a op b op c read as one: a + b - c, a < b <= c, a | b | c, a;b;c, a;;b;;c,
    # a*b/c, a/b*c
    chains = {(r1.token, r2.token) for r1 in between for r2 in between
              if r1.kind == r2.kind and (r1.kind != ops.FLAT or r1.token == r2.token)
              and r1.kind in (ops.FLAT, ops.COMPARE, "sum", "product", "compound", "span")}
    chains |= {("*", "/"), ("/", "*")}
    return ops.RIGHT, between, after, before, chains


_RIGHT, _BETWEEN, _AFTER, _BEFORE, _CHAINS = _rows()


def _takes_b(first, second):
    """Whether in a FIRST b SECOND ..., b goes with SECOND."""
    return second.prec > first.prec or (second.prec == first.prec and first.assoc == _RIGHT)


@pytest.mark.parametrize("first", _BETWEEN, ids=lambda r: r.token)
def test_each_row_against_each_row(first):
    for second in _BETWEEN:
        if (first.token, second.token) in _CHAINS:
            continue
        text = "a %s b %s c" % (first.token, second.token)
        if _takes_b(first, second):
            e = _made(BETWEEN, first, A, _made(BETWEEN, second, B, C))
        else:
            e = _made(BETWEEN, second, _made(BETWEEN, first, A, B), C)
        assert outcome(text) == [tree(e)], text
    for second in _AFTER:
        text = "a %s b %s" % (first.token, second.token)
        if _takes_b(first, second):
            e = _made(BETWEEN, first, A, _made(AFTER, second, B))
        else:
            e = _made(AFTER, second, _made(BETWEEN, first, A, B))
        assert outcome(text) == [tree(e)], text
    for pre in _BEFORE:
        if pre.token == first.token == ";;":
            continue
        text = "%s a %s b" % (pre.token, first.token)
        if first.prec > pre.prec:
            e = _made(BEFORE, pre, _made(BETWEEN, first, A, B))
        else:
            e = _made(BETWEEN, first, _made(BEFORE, pre, A), B)
        assert outcome(text) == [tree(e)], text


@pytest.mark.parametrize("text, full", [
    # a comparison after a chain, with a new left side that may take the
    # place in memory of a part of the chain left behind
    ("{a == b == c, f[x] == d}", "{Equal[a, b, c], Equal[f[x], d]}"),
    ("{a < b < c, g[x, y] < d}", "{Less[a, b, c], Less[g[x, y], d]}"),
    ("{a == b == c; f[x] != d}", "{CompoundExpression[Equal[a, b, c], Unequal[f[x], d]]}"),
])
def test_a_comparison_goes_on_only_from_the_one_just_read(text, full):
    for _ in range(20):
        assert outcome(text) == outcome(full), text


@pytest.mark.parametrize("text, answer", [
    ("1 < 2 <= 3 < 4", "True"),
    ("1 < 2 <= 3 < 0", "False"),
    ("1 == 1 != 2 == 2", "True"),
])
def test_comparison_chains_evaluate(text, answer):
    assert Recorder().result(text) == answer
