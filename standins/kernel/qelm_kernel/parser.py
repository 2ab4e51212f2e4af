"""Operator-precedence parser for input text, by the operator table: each
row's kind names the reading below that builds its expression, from the
row's head and precedence.

Errors carry the zero-based index of the character at which they were found,
which the main loop hands back in its syntax packet.
"""
from fractions import Fraction

from .expr import (Expr, Symbol, E, List, NULL, PATTERN, OPTIONAL, POWER, BLANK, BLANKSEQ,
                   BLANKNULL, BigReal)
from . import operators as ops
from .lexer import (Lexer, SyntaxErr, incomplete, show, neg, terms_at, items_at,
                    NUM, NAME, STR, OP, END, PAT, OUT, SLOT, FILE)

# Deeper nesting than this cannot be evaluated under the recursion limit
# anyway; stopping here keeps the parser's own stack bounded.
MAX_DEPTH = 4000


_BLANKS = (BLANK, BLANKSEQ, BLANKNULL)


class TooDeep(Exception):
    pass


# Tokens that may begin an operand, for implicit multiplication (a b, a (b)).
STARTS = {NUM, NAME, STR, PAT, OUT, SLOT}
_OPENERS = ("(", "{")
# Tokens that end a list, a call or an argument: where a part of a compound
# expression or of a span may be left out.
_CLOSERS = (")", "]", "}", ",")


class Parser:
    def __init__(self, text):
        self.text = text
        self.lex = Lexer(text)
        self.depth = 0      # open brackets: newlines do not end input inside them
        self.nest = 0
        self.tok = None
        self.chain = None   # the comparison just read: a < b < c goes on from it
        self.quot = None    # the quotient just read: a*b/c is one product
        # the product and the negation just read: -a*b and a - b*c are
        # Times[-1, a, b] and Plus[a, Times[-1, b, c]]
        self.prod = self.negated = None
        self.expr_start = 0

    def advance(self):
        t = self.tok
        self.tok = self.lex.next()
        return t

    def error_at(self, pos, found=None):
        if pos >= len(self.text):
            return incomplete(len(self.text))
        before = self.text[self.expr_start:pos].strip()
        after = found if found is not None else self.text[pos:pos + 1]
        if not before:
            return SyntaxErr("sntxb", 'Expression cannot begin with "%s".' % show(after[:40]), pos)
        if len(before) > 40:
            before = "..." + before[-37:]
        return SyntaxErr("sntxf", '"%s" cannot be followed by "%s".'
                         % (show(before), show(after[:40])), pos)

    def fail(self):
        t = self.tok
        if t.kind == END:
            return self.error_at(len(self.text))
        return self.error_at(t.pos, self.text[t.pos:t.end])

    def expect(self, op):
        if self.tok.kind == OP and self.tok.value == op:
            self.advance()
            return
        raise self.fail()

    def at(self, op):
        t = self.tok
        return t.kind == OP and t.value == op

    def parse_all(self):
        """All top-level expressions; a newline ends a complete one."""
        out = []
        self.advance()
        while True:
            if self.tok.kind == END:
                return out
            self.expr_start = self.tok.pos
            if self.at("?"):
                out.append(self.information())
                continue
            out.append(self.parse(0))
            if self.tok.kind != END and not self.tok.nl:
                raise self.fail()

    def information(self):
        """?name and ??name: the rest of the line is the name or its pattern."""
        t, i = self.text, self.tok.end
        long_form = t.startswith("?", i)
        j = i + long_form
        k = j
        while k < len(t) and t[k] not in "\r\n":
            k += 1
        name = t[j:k].strip()
        if not name:
            raise self.error_at(k)
        self.resume(k)
        return E("Information", name, E("Rule", Symbol("LongForm"), Symbol("True" if long_form else "False")))

    def file_name_after(self, t):
        """The file name after <<, >> or >>> (token t), read as a file name."""
        self.lex.i = t.end
        self.lex.expect_file = True
        self.tok = self.lex.next()
        f = self.tok
        if f.kind != FILE:
            raise self.fail()
        self.advance()
        return f.value

    def resume(self, i):
        """Go on with the token path at index i, after a run read in bulk."""
        self.lex.i = i
        self.tok = self.lex.next()

    def _goes_on(self):
        t = self.tok
        return t.kind != END and not (t.nl and self.depth == 0)

    def _left_out(self, after):
        """Whether the part after an operator is left out: the input, the
        brackets or the part (at one of the tokens `after`) end there."""
        t = self.tok
        return not self._goes_on() or (t.kind == OP and (t.value in _CLOSERS or t.value in after))

    def parse(self, rbp):
        self.nest += 1
        if self.nest > MAX_DEPTH:
            raise TooDeep()
        try:
            left = self.prefix()
            while True:
                t = self.tok
                if t.kind == END:
                    break
                if t.nl and self.depth == 0:
                    break
                if t.kind == OP:
                    r = INFIX.get(t.value)
                    if r is None:
                        if t.value in _OPENERS and _TIMES.prec > rbp:
                            left = self.times(left)
                            continue
                        break
                    if r.prec <= rbp:
                        break
                    left = r.read(self, left, r)
                elif t.kind in STARTS:
                    if _TIMES.prec <= rbp:
                        break
                    left = self.times(left)
                else:
                    break
            return left
        finally:
            self.nest -= 1

    def prefix(self):
        t = self.tok
        k = t.kind
        if k == NUM:
            self.advance()
            return t.value
        if k == NAME:
            self.advance()
            return Symbol(t.value)
        if k == STR:
            self.advance()
            return t.value
        if k == PAT:
            self.advance()
            name, blanks, headname, optional = t.value
            blank = ("Blank", "BlankSequence", "BlankNullSequence")[blanks - 1]
            b = E(blank, Symbol(headname)) if headname else E(blank)
            p = E("Pattern", Symbol(name), b) if name else b
            if optional:
                p = E("Optional", p)
            return p
        if k == OUT:
            self.advance()
            kind, v = t.value
            if kind == "n":
                return E("Out", v)
            return E("Out") if v == 1 else E("Out", -v)
        if k == SLOT:
            self.advance()
            seq, num = t.value
            return E("SlotSequence" if seq else "Slot", num)
        if k == OP:
            op = t.value
            if op == "(":
                self.advance()
                self.depth += 1
                e = self.parse(0)
                self.depth -= 1
                self.expect(")")
                # (a == b) != c compares the comparison: no chain goes on from it
                if e is self.chain:
                    self.chain = None
                if e is self.quot:
                    self.quot = None
                if e is self.prod or e is self.negated:
                    self.prod = self.negated = None
                return e
            if op == "{":
                self.advance()
                self.depth += 1
                items = self.sequence("}")
                self.depth -= 1
                return List(*items)
            r = PREFIX.get(op)
            if r is not None:
                return r.read(self, r)
        if k == END:
            raise self.error_at(len(self.text))
        raise self.fail()

    def sequence(self, close):
        items = []
        if self.at(close):
            self.advance()
            return items
        while True:
            run, end = items_at(self.text, self.tok.pos)
            if run:
                # each taken with its comma: what follows is read as after one
                items.extend(run)
                self.resume(end)
            if self.tok.kind == OP and self.tok.value in (",", close):
                items.append(NULL)
            else:
                items.append(self.parse(0))
            if self.at(","):
                self.advance()
                if self.at(close):
                    items.append(NULL)
                    self.advance()
                    return items
                continue
            self.expect(close)
            return items

    def bracketed(self):
        """The arguments up to the ] that closes the [ just read."""
        self.depth += 1
        args = self.sequence("]")
        self.depth -= 1
        return args

    # ---- the readings of the table's rows. Those after an operand get the
    # operand and the row's reading (the operator is the current token);
    # those before one get the row's reading.

    def binary(self, left, r):
        self.advance()
        return Expr(r.head, (left, self.parse(r.right)))

    def flat(self, left, r):
        items = [left]
        while self._goes_on() and self.at(r.token):
            self.advance()
            items.append(self.parse(r.right))
        return Expr(r.head, items)

    def compare(self, left, r):
        # known before the right side is read, which may hold comparisons
        goes_on = left is self.chain
        self.advance()
        right = self.parse(r.right)
        if not goes_on:
            e = Expr(r.head, (left, right))
        elif left.head is r.head:
            # a < b < c is one Less
            e = Expr(r.head, left.args + (right,))
        else:
            # a < b <= c is Inequality[a, Less, b, LessEqual, c]
            if left.head is _INEQUALITY:
                items = list(left.args)
            else:
                items = [left.args[0]]
                for x in left.args[1:]:
                    items += [left.head, x]
            e = Expr(_INEQUALITY, items + [r.head, right])
        self.chain = e
        return e

    def postfix(self, left, r):
        self.advance()
        return Expr(r.head, (left,))

    def sum(self, left, r):
        items = [left]
        while self._goes_on() and self.tok.kind == OP and self.tok.value in ("+", "-"):
            terms, end = terms_at(self.text, self.tok.pos)
            if terms:
                items.extend(terms)
                self.resume(end)
                continue
            op = self.advance().value
            right = self.parse(r.right)
            items.append(self.minus(right) if op == "-" else right)
        return Expr(r.head, items)

    def product(self, left, r):
        return self.times(left)

    def times(self, left):
        # explicit and implicit multiplication as one flat product, the
        # quotients in it too (a*b/c is Times[a, b, Power[c, -1]])
        items = list(left.args) if left is self.quot or left is self.negated else [left]
        while self._goes_on():
            t = self.tok
            if t.kind == OP and t.value == _TIMES.token:
                self.advance()
            elif not (t.kind in STARTS or (t.kind == OP and t.value in _OPENERS)):
                break
            x = self.parse(_TIMES.right)
            if x is self.quot:
                items.extend(x.args)
            else:
                items.append(x)
        e = self.prod = Expr(_TIMES.head, items)
        return e

    def minus(self, x):
        """-x after a term: a product read here takes the -1 among its
        factors, or into its leading number."""
        if x is not self.prod and x is not self.quot:
            return neg(x)
        first = x.args[0]
        if type(first) in (int, Fraction, float, BigReal):
            return Expr(x.head, (neg(first),) + x.args[1:])
        return Expr(x.head, (-1,) + x.args)

    def quotient(self, left, r):
        self.advance()
        lead = left.args if left is self.negated else (left,)
        e = Expr(r.head, lead + (Expr(POWER, (self.parse(r.right), -1)),))
        self.quot = e
        return e

    def compound(self, left, r):
        self.advance()
        args = [left]
        while True:
            args.append(NULL if self._left_out((r.token,)) else self.parse(r.right))
            if not (self._goes_on() and self.at(r.token)):
                return Expr(r.head, args)
            self.advance()

    def span(self, start, r):
        """start;;end;;step, with end All where it is left out."""
        args = [start, self._span_end(r)]
        if self._goes_on() and self.at(r.token):
            self.advance()
            args.append(self._span_end(r))
        return Expr(r.head, args)

    def _span_end(self, r):
        if self._left_out((";", r.token)):
            return Symbol("All")
        return self.parse(r.right)

    def infix_span(self, left, r):
        self.advance()
        return self.span(left, r)

    def to_file(self, left, r):
        t = self.advance()
        return Expr(r.head, (left, self.file_name_after(t)))

    def postfix_call(self, left, r):
        self.advance()
        return Expr(self.parse(r.right), (left,))

    def prefix_call(self, left, r):
        self.advance()
        return Expr(left, (self.parse(r.right),))

    def infix_call(self, left, r):
        # a ~f~ b is f[a, b]
        self.advance()
        f = self.parse(r.prec)
        self.expect(r.token)
        return Expr(f, (left, self.parse(r.right)))

    def apply_at_level(self, left, r):
        self.advance()
        return Expr(r.head, (left, self.parse(r.right), List(1)))

    def pattern(self, left, r):
        self.advance()
        right = self.parse(r.right)
        if type(left) is Expr and (left.head is PATTERN or left.head in _BLANKS):
            # x_:v and _:v, a pattern with its default
            return Expr(OPTIONAL, (left, right))
        return Expr(r.head, (left, right))

    def factorial(self, left, r):
        t = self.advance()
        if self.at(r.token) and self.tok.pos == t.end:
            self.advance()
            return E("Factorial2", left)
        return Expr(r.head, (left,))

    def derivative(self, left, r):
        self.advance()
        n = 1
        while self.at(r.token):
            self.advance()
            n += 1
        return Expr(Expr(r.head, (n,)), (left,))

    def call(self, left, r):
        self.advance()
        return Expr(left, self.bracketed())

    def part(self, left, r):
        self.advance()
        args = self.bracketed()
        self.expect("]")
        return Expr(r.head, [left] + args)

    def tag_set(self, left, r):
        # f /: lhs = rhs is TagSet[f, lhs, rhs]; := and =. likewise
        self.advance()
        rest = self.parse(r.right)
        kind = _TAGGED.get(rest.head.name if type(rest) is Expr and type(rest.head) is Symbol
                           else None)
        if kind is None or len(rest.args) != kind[1]:
            raise self.fail()
        return Expr(Symbol(kind[0]), (left,) + rest.args)

    def message_name(self, left, r):
        self.advance()
        if self.tok.kind not in (NAME, STR):
            raise self.fail()
        return Expr(r.head, (left, self.advance().value))

    def unary(self, r):
        self.advance()
        return Expr(r.head, (self.parse(r.prec),))

    def negation(self, r):
        self.advance()
        e = neg(self.parse(r.prec))
        if type(e) is Expr:
            self.negated = e
        return e

    def identity(self, r):
        self.advance()
        return self.parse(r.prec)

    def prefix_span(self, r):
        self.advance()
        return self.span(1, r)

    def from_file(self, r):
        return Expr(r.head, (self.file_name_after(self.tok),))


class Reading:
    """A row of the operator table as the parser reads it."""
    __slots__ = ("token", "prec", "right", "head", "read")

    def __init__(self, row, read):
        self.token, self.prec, self.read = row.token, row.prec, read
        # the operand on the right binds as the operator does, or one looser
        # when the operator groups to the right (a = b = c is a = (b = c))
        self.right = row.prec - 1 if row.assoc == ops.RIGHT else row.prec
        self.head = Symbol(row.head) if row.head else None


# kind -> how a row of that kind is read (after an operand, before one)
READINGS = (
    {ops.BINARY: Parser.binary, ops.FLAT: Parser.flat, ops.COMPARE: Parser.compare,
     ops.POSTFIX: Parser.postfix, "power": Parser.binary, "sum": Parser.sum,
     "product": Parser.product, "quotient": Parser.quotient, "compound": Parser.compound,
     "span": Parser.infix_span, "to_file": Parser.to_file, "postfix_call": Parser.postfix_call,
     "prefix_call": Parser.prefix_call, "infix_call": Parser.infix_call,
     "apply_at_level": Parser.apply_at_level,
     "pattern": Parser.pattern, "factorial": Parser.factorial, "derivative": Parser.derivative,
     "call": Parser.call, "part": Parser.part, "message_name": Parser.message_name,
     "tag_set": Parser.tag_set},
    {ops.UNARY: Parser.unary, "negation": Parser.negation, "identity": Parser.identity,
     "span": Parser.prefix_span, "from_file": Parser.from_file},
)
_TAGGED = {"Set": ("TagSet", 2), "SetDelayed": ("TagSetDelayed", 2), "Unset": ("TagUnset", 1)}
INFIX = {row.token: Reading(row, READINGS[0][row.kind]) for row in ops.INFIX_ROWS}
PREFIX = {row.token: Reading(row, READINGS[1][row.kind]) for row in ops.PREFIX_ROWS}
# implicit multiplication (a b) is read as a * b
_TIMES = INFIX["*"]
_INEQUALITY = Symbol("Inequality")


def parse(text):
    """Parse text into a list of expressions; raises SyntaxErr or TooDeep."""
    p = Parser(text)
    try:
        return p.parse_all()
    except SyntaxErr as e:
        if e.text is None:
            e2 = p.error_at(e.pos, text[e.pos:e.pos + 1])
            e.tag, e.text = e2.tag, e2.text
        raise
