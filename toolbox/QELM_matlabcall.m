% QELM_matlabcall  Evaluate a Mathematica command in a Mathematica kernel.
%
%   R = QELM_matlabcall(CMD) sends the command CMD, a one-row character
%   array in Mathematica syntax, to a Mathematica kernel and returns the
%   kernel's result as a one-row character array. The first call launches
%   the kernel; the link stays open from call to call, so definitions made
%   by one command are known to the next.
%
%   What the kernel prints (Print output, messages, syntax-error carets,
%   input prompts) appears in the command window. A command whose result is
%   suppressed, such as 'x = 5;', returns an empty character array.
%
%   Keywords (the whole argument, in any mix of upper and lower case):
%     'close'                        close the link and end the kernel; the
%                                    next command launches a new kernel
%     'help', 'h', '/h', '-h', '?'   print the toolbox banner
%
%   When the kernel asks for input (InputString, Input), the call ends with
%   the message " QELM_matlabcall - Invalid inputs..." and the text of the
%   next call is sent as the answer.
%
%   Commands that hold one of the markers << >> > < ClearAll Clear Remove
%   Put Get Import Export % _ are evaluated as ToString[ToExpression[CMD]]
%   and their result is also printed.
%
%   Carriage returns and line feeds are exchanged in both directions.
%
%   Examples:
%     r = QELM_matlabcall('Integrate[x^2, x]')     % r = 'x^3/3'
%     v = QELM_matlabcall_to_double(QELM_matlabcall('N[Sqrt[2]]'))
%     d = QELM_matlabcall_to_double(QELM_matlabcall( ...
%           ['Det[' QELM_matlabcall_to_command(magic(3)) ']']))
%     QELM_matlabcall('f[x_] := x^2 + 1');
%     QELM_matlabcall('f[3]')                      % '10'
%     QELM_matlabcall('close');
%
%   QELM_matlabcall takes one input and gives at most one output. A
%   non-character argument, a character array of other than one row, or a
%   failed evaluation raises an error; the user's guide in the doc folder
%   lists every message with what it means and what to do.
%
%   QELM_matlabcall_to_double reads a result as a MATLAB array, and
%   QELM_matlabcall_to_command writes a MATLAB array as kernel input.
%   QELM_matlabcall_plot draws a graphic of the kernel's as a MATLAB figure,
%   and QELM_matlabcall_image gives the kernel's own picture of it.
%   QELM_matlabcall_eval gives a command's messages and printed output as
%   data, and QELM_matlabcall_to_function turns an answer into a MATLAB
%   function.
%
%   See also QELM_matlabcall_to_double, QELM_matlabcall_to_command,
%   QELM_matlabcall_plot, QELM_matlabcall_image, QELM_matlabcall_eval,
%   QELM_matlabcall_to_function, QELM_matlabcall_casetest,
%   QELM_matlabcall_demo_script, QELM_matlabcall_demo_function.
