"""Linear algebra."""
from ..expr import E
from ..registry import builtin, FLAT, ONE_IDENTITY
from .common import is_list


@builtin("Dot", FLAT, ONE_IDENTITY)
def _dot(ev, ex):
    if len(ex.args) != 2:
        return None
    a, b = ex.args
    if is_list(a) and is_list(b) and len(a.args) == len(b.args) and \
            not any(is_list(x) for x in a.args) and not any(is_list(x) for x in b.args):
        return E("Plus", *[E("Times", x, y) for x, y in zip(a.args, b.args)])
    return None
