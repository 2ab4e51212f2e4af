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
    ("a < b <= c", "And[Less[a, b], LessEqual[b, c]]"),
    ("(a == b) != c", "Unequal[Equal[a, b], c]"),
])
def test_precedence_and_grouping(text, full):
    assert Recorder().result("ToString[FullForm[Hold[%s]]]" % text) == "Hold[%s]" % full
