"""Solving equations."""
from ..expr import Expr, E, S, TRUE, FALSE
from ..evaluator import order_key
from ..printer import message_form
from ..registry import builtin
from ..bridge import Opaque
from .common import is_list, List, conv, valid_var, sympy_mod


@builtin("Solve")
def _solve(ev, ex):
    a = ex.args
    if len(a) < 1:
        return None
    eqs = a[0].args if is_list(a[0]) else (a[0],)
    if len(a) >= 2:
        vs = a[1].args if is_list(a[1]) else (a[1],)
    else:
        vs = None
    sp = sympy_mod()
    cv = conv()
    try:
        seqs = []
        for q in eqs:
            if q is TRUE:
                continue
            if q is FALSE:
                return List([])
            if type(q) is Expr and q.head is S("Equal") and len(q.args) == 2:
                seqs.append(cv.to(q.args[0]) - cv.to(q.args[1]))
            elif type(q) is Expr and q.head is S("And"):
                seqs.extend(cv.to(z.args[0]) - cv.to(z.args[1]) for z in q.args)
            else:
                ev.message("Solve", "eqf", "%s is not a well-formed equation." % message_form(q))
                return None
        if vs is None:
            syms = set()
            for s in seqs:
                syms |= s.free_symbols
            svars = sorted(syms, key=lambda s: s.name)
            vs = [cv.back(s) for s in svars]
        else:
            for v in vs:
                if not valid_var(ev, "Solve", v):
                    return None
            svars = [cv.to(v) for v in vs]
        if not seqs:
            return List([List([])])
        sols = sp.solve(seqs, svars, dict=True)
    except (Opaque, NotImplementedError, ValueError, TypeError, AttributeError):
        return None
    out = []
    for sol in sols:
        rules = []
        for v, sv in zip(vs, svars):
            if sv in sol:
                rules.append(E("Rule", v, cv.back(sol[sv])))
        out.append(List(rules))
    try:
        out.sort(key=lambda r: [order_key(x.args[1]) for x in r.args])
    except TypeError:
        pass
    return List(out)
