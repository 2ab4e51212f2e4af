"""The built-in functions, a module per topic. Each function takes the engine
and the expression with its arguments evaluated (unless held) and returns the
new expression, or None to leave it as it stands. Importing this package
imports every module in it, which registers them all (see registry.py): a
new topic is a new file here."""
import importlib
import pkgutil

for _m in sorted(m.name for m in pkgutil.iter_modules(__path__)):
    importlib.import_module("." + _m, __name__)

from ..registry import seal  # noqa: E402

seal()
