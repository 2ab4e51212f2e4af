"""Conversion between the expression tree and SymPy, which is imported on
first use only: plain arithmetic must not pay for loading it."""
from fractions import Fraction

from .expr import Expr, Symbol, BigReal, Cplx, E, is_number
from .canonical import build_plus, build_times, build_power, join_constant_roots
from .registry import TABLE, CONSTANTS
from .abort import unabortable

sympy = None
# The library's results are in its own canonical form already: rebuilding
# them meets no 0^0 or 1/0 to report.
NO_MESSAGES = None
FUNCS = {}      # our name, or (name, arity) -> sympy callable
BACK = {}       # sympy function class -> our name
CONSTS = {}     # our constant's name -> its sympy value
BACK_CONSTS = {}    # sympy atom -> our constant, for the constants that are atoms there


def _resolve(key, attr):
    f = getattr(sympy, attr, None)
    if f is None:
        return      # an older library without it: the function stays symbolic
    FUNCS[key] = f
    if isinstance(f, type):
        BACK.setdefault(f, key if isinstance(key, str) else key[0])


@unabortable
def load():
    """The library, imported on first use; the registrations' names and
    constants are resolved in it then."""
    global sympy
    if sympy is not None:
        return sympy
    import sympy as sp
    sympy = sp
    for b in TABLE.values():
        if isinstance(b.sympy, str):
            _resolve(b.name, b.sympy)
        elif b.sympy:
            for arity, attr in b.sympy.items():
                _resolve((b.name, arity), attr)
    for c in CONSTANTS.values():
        v = c.exact(sp) if callable(c.exact) else getattr(sp, c.exact, None) if c.exact else None
        if v is None:
            continue
        CONSTS[c.name] = v
        # I comes back as the number it is, not as the symbol
        if v.is_Atom and v is not sp.I:
            BACK_CONSTS.setdefault(v, Symbol(c.name))
    return sp


class Opaque(Exception):
    pass


class Converter:
    def __init__(self):
        load()
        self.opaque = {}     # sympy dummy -> our expression
        self.rev = {}

    def hide(self, e):
        key = e
        d = self.rev.get(key)
        if d is None:
            d = sympy.Dummy("o%d" % len(self.rev))
            self.rev[key] = d
            self.opaque[d] = e
        return d

    def to(self, e):
        sp = sympy
        t = type(e)
        if t is int:
            return sp.Integer(e)
        if t is Fraction:
            return sp.Rational(e.numerator, e.denominator)
        if t is float:
            return sp.Float(e)
        if t is BigReal:
            return sp.Float(e.value, int(round(e.digits)))
        if t is Cplx:
            return self.to(e.re) + sp.I * self.to(e.im)
        if t is Symbol:
            c = CONSTS.get(e.name)
            if c is not None:
                return c
            return sp.Symbol(e.name)
        if t is str:
            return self.hide(e)
        if t is Expr and type(e.head) is Symbol:
            name = e.head.name
            a = e.args
            if name == "Plus":
                return sp.Add(*[self.to(x) for x in a])
            if name == "Times":
                return sp.Mul(*[self.to(x) for x in a])
            if name == "Power" and len(a) == 2:
                return sp.Pow(self.to(a[0]), self.to(a[1]))
            if name == "Log" and len(a) == 2:
                return sp.log(self.to(a[1]), self.to(a[0]))
            if name == "ArcTan" and len(a) == 2:
                return sp.atan2(self.to(a[1]), self.to(a[0]))
            if name == "Root":
                r = self._root(a)
                if r is not None:
                    return r
            if name == "Piecewise":
                return self._piecewise(e)
            f = FUNCS.get((name, len(a))) or FUNCS.get(name)
            if f is not None:
                return f(*[self.to(x) for x in a])
            if name in ("List", "Rule", "Equal", "Hold", "String", "Slot") or not a:
                return self.hide(e)
            try:
                args = [self.to(x) for x in a]
            except Exception:
                return self.hide(e)
            return sp.Function(name)(*args)
        if t is Expr and _is_derivative_call(e):
            # f'[x], Derivative[1, 0][f][x, y]: the derivative of f at the arguments
            counts, f = e.head.head.args, e.head.args[0].name
            args = [self.to(x) for x in e.args]
            g = sp.Function(f)(*args)
            return sp.Derivative(g, *[(x, n) for x, n in zip(args, counts) if n])
        return self.hide(e)

    def _root(self, a):
        """Root[poly &, k] as the library's k-th root of the polynomial in
        the same order of roots (the real ones rising, then complex ones by
        real and then imaginary part); None for anything else."""
        if len(a) != 2 or type(a[1]) is not int or a[1] < 1 or not _is_function(a[0]):
            return None
        t = self.hide(SLOT1)
        try:
            p = sympy.Poly(self.to(a[0].args[0]), t)
        except sympy.PolynomialError:
            return None
        if not (p.domain.is_ZZ or p.domain.is_QQ) or a[1] > p.degree():
            return None
        return sympy.CRootOf(p.as_expr(), t, a[1] - 1)

    def _piecewise(self, e):
        """Piecewise with conditions the library can read; hidden, its
        variables would pass for constants."""
        a = e.args
        if not (1 <= len(a) <= 2 and a[0].head is Symbol("List")
                and all(type(c) is Expr and c.head is Symbol("List") and len(c.args) == 2
                        for c in a[0].args)):
            raise Opaque(e)
        pairs = [(self.to(v), self._condition(c)) for v, c in (c.args for c in a[0].args)]
        pairs.append((self.to(a[1]) if len(a) == 2 else sympy.Integer(0), sympy.true))
        return sympy.Piecewise(*pairs)

    def _condition(self, c):
        sp = sympy
        if c is Symbol("True") or c is Symbol("False"):
            return sp.true if c is Symbol("True") else sp.false
        name = c.head.name if type(c) is Expr and type(c.head) is Symbol else None
        rel = {"Less": sp.Lt, "Greater": sp.Gt, "LessEqual": sp.Le, "GreaterEqual": sp.Ge,
               "Equal": sp.Eq, "Unequal": sp.Ne}.get(name)
        if rel is not None and len(c.args) >= 2:
            xs = [self.to(x) for x in c.args]
            return sp.And(*[rel(u, v) for u, v in zip(xs, xs[1:])])
        if name == "Inequality":
            from .builtins.common import inequality_links
            links = inequality_links(c)
            if links is not None:
                return sp.And(*[self._condition(x) for x in links])
        logic = {"And": sp.And, "Or": sp.Or, "Not": sp.Not}.get(name)
        if logic is not None and c.args:
            return logic(*[self._condition(x) for x in c.args])
        raise Opaque(c)

    def _root_back(self, s):
        body = self.back(s.expr.subs(s.poly.gen, self.hide(SLOT1)))
        return E("Root", E("Function", body), int(s.index) + 1)

    def _derivative(self, s, at):
        """f'[x] and its kin, Derivative[n1, n2, ...][f][args], at the points
        given for some of the arguments; any other derivative the library
        could not do has no form in the language."""
        f = s.expr
        if not (isinstance(f, sympy.core.function.AppliedUndef) and all(a.is_Symbol for a in f.args)
                and len(set(f.args)) == len(f.args)):
            raise Opaque(s)
        counts = [sum(1 for v in s.variables if v == a) for a in f.args]
        return Expr(Expr(E("Derivative", *counts), (Symbol(f.func.__name__),)),
                    [self.back(at.get(a, a)) for a in f.args])

    def back(self, s):
        sp = sympy
        if s in self.opaque:
            return self.opaque[s]
        if s.is_Integer:
            return int(s)
        if s.is_Rational:
            return Fraction(int(s.p), int(s.q))
        if s.is_Float:
            prec = s._prec
            if prec <= 53:
                return float(s)
            from mpmath.libmp import prec_to_dps
            return BigReal(s._to_mpmath(prec), float(prec_to_dps(prec)))
        if s is sp.I:
            return Cplx(0, 1)
        if s.is_Atom:
            c = BACK_CONSTS.get(s)
            if c is not None:
                return c
        if s is sp.S.NegativeInfinity:
            return E("Times", -1, Symbol("Infinity"))
        if s is sp.true:
            return Symbol("True")
        if s is sp.false:
            return Symbol("False")
        if s.is_Symbol:
            if isinstance(s, sp.Dummy):
                # a variable of the library's own making (a bound one left over)
                raise Opaque(s)
            return Symbol(s.name)
        if s.is_Add:
            return build_plus([self.back(x) for x in s.args], NO_MESSAGES)
        if s.is_Mul:
            return join_constant_roots(build_times([self.back(x) for x in s.args], NO_MESSAGES),
                                       NO_MESSAGES)
        if s.is_Pow:
            b, x = self.back(s.args[0]), self.back(s.args[1])
            if is_number(b) and is_number(x):
                # already in the library's canonical form; rebuilding would recurse
                return Expr(Symbol("Power"), (b, x))
            return build_power(b, x, NO_MESSAGES)
        if isinstance(s, sp.exp):
            return build_power(Symbol("E"), self.back(s.args[0]), NO_MESSAGES)
        if isinstance(s, sp.Equality):
            return E("Equal", self.back(s.lhs), self.back(s.rhs))
        if isinstance(s, sp.Order):
            return E("O", self.back(s.expr))
        if isinstance(s, (sp.Tuple, tuple, list)):
            return E("List", *[self.back(x) for x in s])
        if isinstance(s, sp.CRootOf):
            return self._root_back(s)
        f = s.func
        name = BACK.get(f)
        if name is not None:
            args = [self.back(x) for x in s.args]
            if (name == "Log" or name == "ArcTan") and len(args) == 2:
                return E(name, args[1], args[0])
            return E(name, *args)
        if isinstance(s, sp.Integral):
            return E("Integrate", self.back(s.args[0]),
                     *[self.back(lim[0]) if len(lim) == 1 else E("List", *[self.back(v) for v in lim])
                       for lim in s.limits])
        if isinstance(s, sp.Derivative):
            return self._derivative(s, {})
        if isinstance(s, sp.Subs) and isinstance(s.expr, sp.Derivative):
            # f'[x^2]: the derivative at a point
            return self._derivative(s.expr, dict(zip(s.variables, s.point)))
        if isinstance(s, sp.Piecewise):
            raise Opaque(s)
        if hasattr(f, "name") and isinstance(getattr(f, "name", None), str) and \
                isinstance(s, sp.core.function.AppliedUndef):
            return E(f.name, *[self.back(x) for x in s.args])
        # a name the registrations do not translate would leak a foreign head
        raise Opaque(s)


SLOT1 = E("Slot", 1)


def _is_function(f):
    return type(f) is Expr and f.head is Symbol("Function") and len(f.args) == 1


def _is_derivative_call(e):
    d = e.head
    return type(d) is Expr and type(d.head) is Expr and d.head.head is Symbol("Derivative") \
        and len(d.args) == 1 and type(d.args[0]) is Symbol and len(d.head.args) == len(e.args) \
        and all(type(n) is int and n >= 0 for n in d.head.args) \
        and all(type(x) is Symbol for x in e.args)


def from_sympy(s, conv=None):
    return (conv or Converter()).back(s)
