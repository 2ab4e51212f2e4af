"""What a kernel loads before its first answer: the libraries come when an
input first needs them, so that plain arithmetic never waits for them."""
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def test_no_library_is_loaded_until_an_input_needs_it():
    probe = ("import sys; sys.path.insert(0, %r)\n"
             "from qelm_kernel.session import Session\n"
             "s = Session(lambda p: None)\n"
             "s.enter_text('2 + 2')\n"
             "print(sorted(m for m in ('numpy', 'sympy', 'mpmath') if m in sys.modules))\n"
             "s.enter_text('Factor[x^2 - 1]')\n"
             "print('sympy' in sys.modules)\n" % HERE)
    out = subprocess.run([sys.executable, "-c", probe], capture_output=True, text=True,
                         timeout=120, env=dict(os.environ, QELM_KERNEL_TEXT="InputForm"))
    assert out.stdout.split("\n")[:2] == ["[]", "True"], out.stderr
