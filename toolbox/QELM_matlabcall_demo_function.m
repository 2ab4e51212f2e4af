function [derivative, integral] = QELM_matlabcall_demo_function(expr, var)
% QELM_matlabcall_demo_function  Derivative and integral by a Mathematica kernel.
%
%   [D, S] = QELM_matlabcall_demo_function(EXPR, VAR) asks the kernel for
%   the derivative and the indefinite integral of the expression EXPR with
%   respect to the variable VAR, both written in Mathematica syntax as
%   character rows, and returns the kernel's answers as character rows.
%   VAR defaults to 'x'.
%
%   When the kernel reports a message (for instance a division by zero),
%   the function raises an error whose text is the kernel's message. A
%   syntax error in EXPR raises an error as well.
%
%   Examples:
%     [d, s] = QELM_matlabcall_demo_function('x^2 Sin[x]')
%     [d, s] = QELM_matlabcall_demo_function('Exp[a t]', 't')
%     QELM_matlabcall_demo_function('1/0')        % raises Power::infy
%
%   See also QELM_matlabcall, QELM_matlabcall_demo_script.

if nargin < 2
  var = 'x';
end
if ~ischar(expr) || size(expr, 1) ~= 1
  error('QELM_matlabcall_demo_function:input', 'EXPR must be a character row');
end
if ~ischar(var) || isempty(regexp(var, '^[A-Za-z][A-Za-z0-9]*$', 'once'))
  error('QELM_matlabcall_demo_function:input', 'VAR must be a symbol name, such as x');
end

derivative = ask(sprintf('D[%s, %s]', expr, var));
if nargout > 1
  integral = ask(sprintf('Integrate[%s, %s]', expr, var));
end
end

function r = ask(cmd)
% One command; the kernel's side output is shown, and a message becomes an error.
r = '';
failure = '';
out = evalc('try, r = QELM_matlabcall(cmd); catch, e = lasterror; failure = e.message; end');
fprintf('%s', out);
if ~isempty(failure)
  error('QELM_matlabcall_demo_function:kernel', '%s failed: %s', cmd, failure);
end
% A message shows as its symbol, a line " :: tag", and then its text.
if ~isempty(strfind(out, ' :: '))
  lines = regexp(out, '[^\n]+', 'match');
  error('QELM_matlabcall_demo_function:kernel', '%s', lines{end});
end
end
