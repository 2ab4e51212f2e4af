% QELM_matlabcall_demo_script  Drive a Mathematica kernel from a script.
%
%   A short session with the kernel, as a user would type it: arithmetic,
%   fifty digits of Pi, an integral, an equation solved, a definition used
%   by later commands, a message from the kernel, results used in MATLAB
%   code, a MATLAB matrix handed to the kernel and a plot of the kernel's
%   drawn as a MATLAB figure. Run it with the toolbox folder on the path:
%
%     QELM_matlabcall_demo_script
%
%   The plot is saved as QELM_matlabcall_demo_plot.png in the current
%   folder; the script prints its full name.
%
%   See also QELM_matlabcall, QELM_matlabcall_demo_function,
%   QELM_matlabcall_to_double, QELM_matlabcall_to_command,
%   QELM_matlabcall_plot.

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
% QELM_matlabcall_to_double reads the kernel's numbers and lists as arrays.
% They are asked for in InputForm, one line at full precision: a kernel's
% text mode lays results out in two dimensions, with 6 digits of a real.
kernel_value = @(cmd) QELM_matlabcall_to_double(QELM_matlabcall(['ToString[InputForm[' cmd ']]']));
v = kernel_value('N[Sqrt[2]]');
fprintf('Sqrt[2] as a double: %.17g, squared in MATLAB: %.17g\n', v, v^2);
terms = kernel_value('Table[Prime[k], {k, 6}]');
fprintf('the first six primes, summed in MATLAB: %s = %d\n', mat2str(terms), sum(terms));
roots_vec = kernel_value('x /. Solve[x^2 - 5 x + 6 == 0, x]');
fprintf('roots as a MATLAB vector: %s, their product: %g\n', mat2str(roots_vec), prod(roots_vec));
z = kernel_value('x /. Solve[x^2 + 2 x + 5 == 0, x]');
fprintf('complex roots: %s, their sum: %g\n', mat2str(z), real(sum(z)));

fprintf('--- MATLAB arrays handed to the kernel\n');
% QELM_matlabcall_to_command writes an array as the kernel's input.
A = [4 -2 1; 3 6 -4; 2 1 8];
fprintf('A as a command: %s\n', QELM_matlabcall_to_command(A));
d = kernel_value(['Det[' QELM_matlabcall_to_command(A) ']']);
fprintf('Det[A] by the kernel: %.10g, det(A) in MATLAB: %.10g\n', d, det(A));
Ai = kernel_value(['Inverse[' QELM_matlabcall_to_command(A) ']']);
fprintf('Inverse[A] times A, in MATLAB, is the identity to %.1g\n', max(max(abs(Ai * A - eye(3)))));

fprintf('--- a plot, drawn by MATLAB from the kernel''s graphic\n');
% The figure is not shown: the picture goes to a file. (Octave's gnuplot
% toolkit, the one octave-cli has, would first warn of itself at length.)
warning('off', 'Octave:gnuplot-graphics');
fig = figure('visible', 'off');
h = QELM_matlabcall_plot('Plot[Sin[x] Exp[-x/4], {x, 0, 4 Pi}, AxesLabel -> {"x", "y"}, PlotLabel -> "Sin[x] Exp[-x/4]"]');
x = get(h(1), 'XData');
y = get(h(1), 'YData');
fprintf('Plot[Sin[x] Exp[-x/4], {x, 0, 4 Pi}]: %d points, highest %.4f at x = %.4f\n', ...
        numel(y), max(y), x(find(y == max(y), 1)));
png = fullfile(pwd, 'QELM_matlabcall_demo_plot.png');
print(fig, '-dpng', '-r80', png);
close(fig);
fprintf('the plot is saved as %s\n', png);

fprintf('--- closing the link\n');
QELM_matlabcall('close');
