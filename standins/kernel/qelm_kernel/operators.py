"""The operators of the language, one row each: the token, the head it builds,
its precedence, associativity and kind, and how the printer spells it (in
input form and in TeX). The
parser and the printer both read this table, so that text printed reads back
as the same expression."""

# kinds: how the parser reads the token. Each kind names one of the parser's
# readings (parser.READINGS); these are shared by many rows, the others are
# the reading of one operator each.
BINARY = "binary"       # a op b is head[a, b]
FLAT = "flat"           # a op b op c is head[a, b, c]
COMPARE = "compare"     # a < b < c is Less[a, b, c]; a < b <= c is an And
POSTFIX = "postfix"     # a op is head[a]
UNARY = "unary"         # op a is head[a]

LEFT, RIGHT = "left", "right"


class Op:
    __slots__ = ("token", "head", "prec", "assoc", "kind", "spelling", "typeset")

    def __init__(self, token, head, prec, assoc=LEFT, kind=BINARY, spelling=None, typeset=None):
        self.token, self.head, self.prec = token, head, prec
        self.assoc, self.kind, self.spelling, self.typeset = assoc, kind, spelling, typeset


# After an operand: infix and postfix operators. spelling None: the printer
# writes head[...] for it.
INFIX_ROWS = [
    Op(";", "CompoundExpression", 10, kind="compound", spelling="; "),
    Op(">>", "Put", 30, kind="to_file"),
    Op(">>>", "PutAppend", 30, kind="to_file"),
    Op("=", "Set", 40, RIGHT, spelling=" = "),
    Op(":=", "SetDelayed", 40, RIGHT, spelling=" := "),
    Op("^=", "UpSet", 40, RIGHT, spelling=" ^= "),
    Op("^:=", "UpSetDelayed", 40, RIGHT, spelling=" ^:= "),
    Op("/:", "TagSet", 40, RIGHT, "tag_set"),
    Op("=.", "Unset", 40, kind=POSTFIX),
    Op("//", None, 70, kind="postfix_call"),
    Op("&", "Function", 90, kind=POSTFIX, spelling=" & "),
    Op("+=", "AddTo", 100, RIGHT, spelling=" += "),
    Op("-=", "SubtractFrom", 100, RIGHT, spelling=" -= "),
    Op("*=", "TimesBy", 100, RIGHT, spelling=" *= "),
    Op("/=", "DivideBy", 100, RIGHT, spelling=" /= "),
    Op("/.", "ReplaceAll", 110, spelling=" /. "),
    Op("//.", "ReplaceRepeated", 110, spelling=" //. "),
    Op("->", "Rule", 120, RIGHT, spelling=" -> ", typeset=r"\to"),
    Op(":>", "RuleDelayed", 120, RIGHT, spelling=" :> "),
    Op("/;", "Condition", 130, spelling=" /; "),
    Op("~~", "StringExpression", 135, kind=FLAT, spelling=" ~~ "),
    Op(":", "Pattern", 150, RIGHT, "pattern"),
    Op("|", "Alternatives", 160, kind=FLAT, spelling=" | "),
    Op("..", "Repeated", 170, kind=POSTFIX),
    Op("...", "RepeatedNull", 170, kind=POSTFIX),
    Op("||", "Or", 210, kind=FLAT, spelling=" || "),
    Op("&&", "And", 215, kind=FLAT, spelling=" && "),
    # no spelling of its own in input form: Element[x, Reals]
    Op("\u2208", "Element", 250),
    Op("==", "Equal", 290, kind=COMPARE, spelling=" == ", typeset="="),
    Op("!=", "Unequal", 290, kind=COMPARE, spelling=" != ", typeset=r"\neq"),
    Op("<", "Less", 290, kind=COMPARE, spelling=" < ", typeset="<"),
    Op(">", "Greater", 290, kind=COMPARE, spelling=" > ", typeset=">"),
    Op("<=", "LessEqual", 290, kind=COMPARE, spelling=" <= ", typeset=r"\leq"),
    Op(">=", "GreaterEqual", 290, kind=COMPARE, spelling=" >= ", typeset=r"\geq"),
    Op("===", "SameQ", 290, kind=FLAT, spelling=" === "),
    Op("=!=", "UnsameQ", 290, kind=FLAT, spelling=" =!= "),
    Op(";;", "Span", 305, kind="span"),
    Op("+", "Plus", 310, kind="sum", spelling=" + "),
    Op("-", "Plus", 310, kind="sum", spelling=" - "),
    Op("*", "Times", 400, kind="product", spelling="*"),
    Op("/", "Times", 470, kind="quotient", spelling="/"),
    Op(".", "Dot", 490, kind=FLAT, spelling="."),
    Op("**", "NonCommutativeMultiply", 490, kind=FLAT, spelling="**"),
    # read as BINARY; a kind of its own since the printer writes it by its own code
    Op("^", "Power", 590, RIGHT, "power", spelling="^"),
    Op("<>", "StringJoin", 600, kind=FLAT, spelling=" <> "),
    Op("!", "Factorial", 610, kind="factorial", spelling="!"),
    Op("/@", "Map", 620, RIGHT, spelling=" /@ "),
    Op("//@", "MapAll", 620, RIGHT, spelling=" //@ "),
    Op("@@", "Apply", 620, RIGHT, spelling=" @@ "),
    Op("@@@", "Apply", 620, RIGHT, "apply_at_level"),
    Op("~", None, 630, kind="infix_call"),
    Op("@", None, 640, RIGHT, "prefix_call"),
    Op("++", "Increment", 660, kind=POSTFIX),
    Op("--", "Decrement", 660, kind=POSTFIX),
    Op("'", "Derivative", 670, kind="derivative"),
    Op("?", "PatternTest", 680, spelling="?"),
    Op("[", None, 1000, kind="call"),
    Op("[[", "Part", 1000, kind="part"),
    Op("::", "MessageName", 1100, kind="message_name", spelling="::"),
]

# Before an operand. The precedence is what the operand binds as.
PREFIX_ROWS = [
    Op("<<", "Get", 0, kind="from_file"),
    Op("!", "Not", 230, kind=UNARY, spelling="!"),
    Op(";;", "Span", 305, kind="span"),
    Op("-", "Times", 480, kind="negation", spelling="-"),
    Op("+", None, 480, kind="identity"),
    Op("++", "PreIncrement", 660, kind=UNARY),
    Op("--", "PreDecrement", 660, kind=UNARY),
]

# Tokens that are no operator of their own.
PUNCTUATION = ["]", "{", "}", "(", ")", ","]

INFIX = {op.token: op for op in INFIX_ROWS}
PREFIX = {op.token: op for op in PREFIX_ROWS}
TOKENS = sorted(set(INFIX) | set(PREFIX) | set(PUNCTUATION), key=len, reverse=True)

# What the printer writes infix by its one rule for every operator: head ->
# row (the first row of a head wins). The printer writes the other rows by
# code of its own.
PRINTED = {}
for _op in INFIX_ROWS:
    if _op.spelling and _op.head and _op.kind in (BINARY, FLAT, COMPARE):
        PRINTED.setdefault(_op.head, _op)


# Relations TeX writes between its two sides: head -> TeX.
TYPESET = {op.head: op.typeset for op in INFIX_ROWS if op.typeset}


def infix(token):
    return INFIX[token].prec


def prefix(token):
    return PREFIX[token].prec


def spelling(head):
    """The printer's text for a head printed by code of its own (Not, !)."""
    for op in INFIX_ROWS + PREFIX_ROWS:
        if op.head == head and op.spelling:
            return op.spelling
    raise KeyError(head)
