"""The built-in functions, a module per topic. Each function takes the engine
and the expression with its arguments evaluated (unless held) and returns the
new expression, or None to leave it as it stands. Importing this package
registers them all (see registry.py)."""
from . import (arithmetic, elementary, higher_functions, numbertheory, numerics, logic,  # noqa: F401
               numsolve, polynomials, calculus, equations, iteration, lists, setops, functional,
               linalg, statistics, rules, control, strings, forms, system, graphics, export)
