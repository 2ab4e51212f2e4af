"""The stand-in kernel."""
import os

# The libraries' arithmetic stays Python's own whatever else is installed:
# with gmpy2 present, mpmath's and sympy's numbers would be gmpy2's types,
# which the kernel does not take for integers. Only the exact sums use gmpy2,
# by name.
os.environ.setdefault("MPMATH_NOGMPY", "1")
os.environ.setdefault("SYMPY_GROUND_TYPES", "python")
