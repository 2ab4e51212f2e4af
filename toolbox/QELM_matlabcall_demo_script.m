% QELM_matlabcall_demo_script  Drive a Mathematica kernel from a script.
%
%   A short session with the kernel, as a user would type it: arithmetic,
%   fifty digits of Pi, an integral, an equation solved, a definition used
%   by later commands, a message from the kernel, and results used in
%   MATLAB code. Run it with the toolbox folder on the path:
%
%     QELM_matlabcall_demo_script
%
%   See also QELM_matlabcall, QELM_matlabcall_demo_function.

fprintf('--- arithmetic\n');
r = QELM_matlabcall('2+2');
fprintf('2+2                 = %s\n', r);
r = QELM_matlabcall('2^64');
fprintf('2^64                = %s\n', r);
r = QELM_matlabcall('1/3 + 1/7');
fprintf('1/3 + 1/7           = %s\n', r);

fprintf('--- numbers to any precision\n');
r = QELM_matlabcall('N[Pi, 50]');
fprintf('N[Pi, 50]           = %s\n', r);

fprintf('--- calculus and algebra\n');
r = QELM_matlabcall('Integrate[x^2 Sin[x], x]');
fprintf('Integrate[x^2 Sin[x], x] = %s\n', r);
r = QELM_matlabcall('Integrate[Exp[-x^2], {x, -Infinity, Infinity}]');
fprintf('Integrate[Exp[-x^2], {x, -Infinity, Infinity}] = %s\n', r);
r = QELM_matlabcall('Solve[x^2 - 5 x + 6 == 0, x]');
fprintf('Solve[x^2 - 5 x + 6 == 0, x] = %s\n', r);

fprintf('--- a definition, used later\n');
% A pattern (x_) makes this a file-type command: the kernel's answer, Null,
% is printed as well as returned.
QELM_matlabcall('g[x_] := x^3 - 2 x');
r = QELM_matlabcall('g[4]');
fprintf('g[4]                = %s\n', r);
r = QELM_matlabcall('D[g[t], t]');
fprintf('D[g[t], t]          = %s\n', r);

fprintf('--- a message from the kernel (printed by the kernel)\n');
r = QELM_matlabcall('1/0');
fprintf('1/0                 = %s\n', r);

fprintf('--- results used in MATLAB code\n');
s = QELM_matlabcall('N[Sqrt[2], 15]');
v = str2double(s);
fprintf('Sqrt[2] as a double: %.15g, squared in MATLAB: %.15g\n', v, v^2);
terms = zeros(1, 6);
for k = 1:6
  terms(k) = str2double(QELM_matlabcall(sprintf('Prime[%d]', k)));
end
fprintf('the first six primes, summed in MATLAB: %s = %d\n', mat2str(terms), sum(terms));
roots_text = QELM_matlabcall('x /. Solve[x^2 - 5 x + 6 == 0, x]');
% The kernel writes a list in braces; MATLAB writes a vector in brackets.
roots_vec = str2num(strrep(strrep(roots_text, '{', '['), '}', ']'));
fprintf('roots as a MATLAB vector: %s, their product: %g\n', mat2str(roots_vec), prod(roots_vec));

fprintf('--- closing the link\n');
QELM_matlabcall('close');
