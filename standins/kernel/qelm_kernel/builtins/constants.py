"""The built-in constants, each with its exact value (the algebra library's),
its machine value if it is a number, and its TeX."""
import math

from ..expr import Cplx
from ..registry import constant, CONSTANT

constant("Pi", CONSTANT, exact="pi", machine=math.pi, typeset=r"\pi")
constant("E", CONSTANT, exact="E", machine=math.e, typeset="e")
constant("EulerGamma", CONSTANT, exact="EulerGamma", machine=0.5772156649015329, typeset=r"\gamma")
constant("GoldenRatio", CONSTANT, exact="GoldenRatio", machine=(1 + 5 ** 0.5) / 2, typeset=r"\phi")
constant("Catalan", CONSTANT, exact="Catalan", machine=0.915965594177219)
constant("Degree", CONSTANT, exact=lambda sp: sp.pi / 180, machine=math.pi / 180,
         typeset=r"{}^{\circ}")
constant("I", exact="I", typeset="i", value=Cplx(0, 1))
constant("Infinity", exact="oo", typeset=r"\infty")
constant("ComplexInfinity", exact="zoo")
constant("Indeterminate", exact="nan")
constant("MachinePrecision", CONSTANT, exact=lambda sp: 53 * sp.log(2) / sp.log(10),
         machine=15.954589770191003)
