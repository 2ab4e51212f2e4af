function f = QELM_matlabcall_to_function(expression, variables)
% QELM_matlabcall_to_function  A kernel's expression as a MATLAB function.
%
%   F = QELM_matlabcall_to_function(EXPR, VARS) has the kernel evaluate the
%   expression EXPR, a character row in Mathematica syntax, and returns an
%   anonymous function of the variables VARS (a cell row of names, such as
%   {'x', 'y'}, or one name) whose body is the kernel's answer written in
%   vectorised MATLAB: F takes arrays of one size (or scalars) and works
%   element by element.
%
%     f = QELM_matlabcall_to_function('D[Sin[x] Exp[-x/4], x]', {'x'});
%     func2str(f)     % @(x) exp(-x./4).*cos(x) - exp(-x./4).*sin(x)./4
%     fplot(f, [0, 4*pi])
%     g = QELM_matlabcall_to_function('x^2 + y^2 < 1', {'x', 'y'});
%
%   The function is written from the kernel's FullForm of the answer, not
%   from its printed form, and holds nothing but MATLAB's own operators,
%   functions and numbers:
%
%     Plus, Times, Power      + .* ./ .^, sqrt, exp
%     numbers                 integers, rationals (1/3), reals, Complex (2i),
%                             Infinity, Indeterminate (Inf, NaN)
%     constants               Pi, E, Degree, EulerGamma, GoldenRatio, Catalan
%     elementary functions    Sin ... Csc, ArcSin ... ArcCsc, ArcTan[x, y]
%                             (atan2), Sinh ... Csch, ArcSinh ... ArcCsch,
%                             Exp, Log (one and two arguments), Abs, Sign,
%                             Re, Im, Conjugate, Arg, Floor, Ceiling, Round
%                             (to even), IntegerPart, FractionalPart, Mod,
%                             Quotient, Max, Min, Factorial
%     special functions       Gamma, Beta, PolyGamma (psi), Erf, Erfc,
%                             InverseErf, InverseErfc, BesselJ, BesselY,
%                             BesselI, BesselK, HankelH1, HankelH2, AiryAi,
%                             AiryAiPrime, AiryBi, AiryBiPrime, EllipticK
%                             (ellipke), ExpIntegralE[1, x] (expint)
%     conditions              Less ... Unequal, Inequality, And, Or, Not,
%                             Xor, True, False, Boole, UnitStep
%     pieces                  Piecewise, If[c, a, b], Which: a sum of the
%                             pieces, each masked by where its condition is
%                             the first that holds; a piece is worked out
%                             everywhere, but where its mask is false it
%                             adds 0 even when it is Inf or NaN there. Where
%                             no condition of a Which holds, F gives NaN.
%
%   A head that has none of these counterparts (Zeta, LegendreP, a function
%   the kernel does not know, a list, a string) raises an error that names
%   it (identifier QELM_matlabcall_to_function:unsupported), and a symbol
%   that is not one of VARS raises QELM_matlabcall_to_function:symbol:
%   never a function that computes something else. An answer nested more
%   than 60 levels deep raises QELM_matlabcall_to_function:deep.
%
%   MATLAB's functions keep their own domains: several of them take real
%   arguments only (gamma, erf, beta, psi, ellipke, atan2, mod, the
%   comparisons, which compare real parts), and on a branch cut (ArcSin of
%   reals beyond 1, ArcCot, ArcCoth between -1 and 1) MATLAB's side of the
%   cut may differ from the kernel's. Elsewhere F and the kernel's N agree
%   to rounding.
%
%   A name in VARS must be a MATLAB variable name that is also a kernel
%   symbol (letters and digits), not one of the kernel's constants (Pi, E,
%   I, ...) nor a MATLAB function that F's text may call (sin, pi, gamma,
%   ...). The kernel evaluates EXPR in its session, so a value given to a
%   variable there (x = 3) is used. Messages the kernel gives are shown; a
%   syntax error raises QELM_matlabcall_eval:syntax.
%
%   Examples:
%     f = QELM_matlabcall_to_function('Integrate[x^2 Sin[x], x]', 'x');
%     f(0:0.5:2)
%     s = QELM_matlabcall_to_function('Piecewise[{{Sin[x]/x, x != 0}}, 1]', {'x'});
%     s([0 pi/2])     % [1 0.6366]
%     h = QELM_matlabcall_to_function('BesselJ[0, Sqrt[x^2 + y^2]]', {'x', 'y'});
%     [X, Y] = meshgrid(-5:0.1:5);  surf(X, Y, h(X, Y))
%
%   See also QELM_matlabcall_eval, QELM_matlabcall_to_double, QELM_matlabcall.

if nargin < 2
  error('QELM_matlabcall_to_function:input', ...
        'Give the expression and its variables, such as (''Sin[x] y'', {''x'', ''y''})');
end
if ~ischar(expression) || ndims(expression) > 2 || size(expression, 1) ~= 1
  error('QELM_matlabcall_to_function:input', 'EXPR must be a character row, such as ''Sin[x]^2''');
end
vars = checked_variables(variables);

answer = QELM_matlabcall_eval(['ToString[FullForm[(', expression, ')]]']);
% A long answer comes broken into rows at the page width, each further row
% begun with '>' after a blank line; FullForm itself has no line ends.
text = strtrim(regexprep(answer, '\\?[\r\n]+( *[\r\n]+)*(> {0,3})?', ''));
if isempty(text)
  error('QELM_matlabcall_to_function:kernel', ...
        'The kernel gave no answer for %s', expression);
end
S.text = text;
S.vars = vars;
[S.tok, S.at] = tokens(text);
% The writer recurses three calls deep for each level: well within the
% hosts' recursion limits (Octave's 256, MATLAB's 500) at 60 levels.
depth = max([0, cumsum(strcmp(S.tok, '[') - strcmp(S.tok, ']'))]);
if depth > 60
  error('QELM_matlabcall_to_function:deep', ...
        'The kernel''s answer is nested %d levels deep, more than the 60 this function writes', depth);
end
[tree, next] = parse(S, 1);
if next <= numel(S.tok)
  unreadable(S, next);
end
g = gen(S, tree);
body = g.t;
if ~g.refs && ~isempty(vars)
  % A constant is a value at every point of the array it is given.
  body = [paren(g, 5), ' + zeros(size(', vars{1}, '))'];
end
names = sprintf('%s, ', vars{:});
f = made(['@(', names(1:end - 2), ') ', body]);
end

function f = made(QELM_source)
% Made in a workspace of its own, so that the function holds no values.
f = eval(QELM_source);
end

function vars = checked_variables(variables)
if ischar(variables) && size(variables, 1) == 1
  variables = {variables};
end
if ~iscell(variables)
  error('QELM_matlabcall_to_function:input', ...
        'VARS must be a cell row of variable names, such as {''x'', ''y''}');
end
vars = variables(:).';
taken = [matlab_names(), {'Pi', 'E', 'I', 'Degree', 'EulerGamma', 'GoldenRatio', 'Catalan', ...
         'Infinity', 'ComplexInfinity', 'Indeterminate', 'True', 'False'}];
for k = 1:numel(vars)
  v = vars{k};
  if ~ischar(v) || size(v, 1) ~= 1 || isempty(regexp(v, '^[A-Za-z][A-Za-z0-9]*$', 'once')) ...
     || iskeyword(v)
    error('QELM_matlabcall_to_function:input', ...
          'Variable %d is not a name of letters and digits that MATLAB and the kernel both take', k);
  end
  if any(strcmp(v, taken))
    error('QELM_matlabcall_to_function:input', ...
          'A variable may not be named %s: the kernel or the function''s text gives that name a meaning', v);
  end
  if any(strcmp(v, vars(1:k - 1)))
    error('QELM_matlabcall_to_function:input', 'The variable %s is named twice', v);
  end
end
end

function [tok, at] = tokens(text)
% Strings, numbers (with precision marks and *^ exponents), symbols
% (with contexts), brackets and commas; anything else is a token of its
% own, for the parser to refuse.
pattern = ['"(?:[^"\\]|\\.)*"|-?(?:\d+\.?\d*|\.\d+)(?:``?-?[\d.]*)?(?:\*\^-?\d+)?|' ...
           '[A-Za-z$][A-Za-z0-9$`]*|\S'];
[tok, at] = regexp(text, pattern, 'match', 'start');
end

function [node, i] = parse(S, i)
% The expression that starts at token i, as a tree of nodes: kind 'symbol',
% 'number', 'string' or 'call' (with a head and arguments); from and to are
% where its text is.
n = numel(S.tok);
if i > n
  unreadable(S, i);
end
t = S.tok{i};
node = struct('kind', '', 'name', t, 'head', [], 'args', {{}}, 'from', S.at(i), 'to', S.at(i) + numel(t) - 1);
if t(1) == '"'
  node.kind = 'string';
elseif any(t(1) == '-.0123456789')
  node.kind = 'number';
elseif ~isempty(regexp(t, '^[A-Za-z$]', 'once'))
  node.kind = 'symbol';
else
  unreadable(S, i);
end
i = i + 1;
while i <= n && strcmp(S.tok{i}, '[')
  args = {};
  i = i + 1;
  if i <= n && strcmp(S.tok{i}, ']')
    i = i + 1;
  else
    while true
      [a, i] = parse(S, i);
      args{end + 1} = a;
      if i <= n && strcmp(S.tok{i}, ',')
        i = i + 1;
      elseif i <= n && strcmp(S.tok{i}, ']')
        i = i + 1;
        break;
      else
        unreadable(S, i);
      end
    end
  end
  node = struct('kind', 'call', 'name', '', 'head', node, 'args', {args}, 'from', node.from, ...
                'to', S.at(i - 1));
end
end

function unreadable(S, i)
if i > numel(S.tok)
  where = 'it ends early';
else
  where = sprintf('at character %d', S.at(i));
end
error('QELM_matlabcall_to_function:kernel', ...
      'Cannot read the kernel''s FullForm %s: %s', shortened(S.text), where);
end

% ---------------------------------------------------------------- writing
%
% Each node becomes g: its MATLAB text t, the precedence p of its top
% operator (1 |, 2 &, 3 comparison, 4 + -, 5 .* ./, 6 unary - ~, 7 .^,
% 8 a name, a number, a call or parentheses), whether it refers to a
% variable, and for a number its value.

function g = gen(S, node)
switch node.kind
  case 'number'
    g = number(number_value(node.name), node.name);
  case 'symbol'
    g = symbol(S, node);
  case 'string'
    unsupported(S, node, 'a string');
  otherwise
    g = call(S, node);
end
end

function g = written(t, p, refs)
g = struct('t', t, 'p', p, 'refs', refs, 'value', []);
end

function t = paren(g, p)
% g's text as an operand that needs precedence p at least.
if g.p < p
  t = ['(', g.t, ')'];
else
  t = g.t;
end
end

function t = right(g, p)
% An operand on the right of a binary operator of precedence p - 1: never
% with a sign of its own in front.
if g.p < p || g.t(1) == '-' || g.t(1) == '~'
  t = ['(', g.t, ')'];
else
  t = g.t;
end
end

function v = number_value(t)
t = regexprep(t, '`+[-\d.]*', '');
t = strrep(t, '*^', 'e');
v = sscanf(t, '%f');
end

function g = number(v, digits)
% A number as MATLAB reads it back to the same double; integers of up to
% 15 digits as their digits.
if nargin > 1 && isempty(regexp(digits, '[.`*]', 'once')) && numel(regexprep(digits, '^-', '')) <= 15
  t = digits;
else
  t = real_text(v);
end
if t(1) == '-'
  g = written(t, 6, false);
else
  g = written(t, 8, false);
end
g.value = v;
end

function t = real_text(v)
if isnan(v)
  t = 'NaN';
elseif isinf(v)
  t = 'Inf';
  if v < 0
    t = '-Inf';
  end
else
  for d = 15:17
    t = sprintf(sprintf('%%.%dg', d), v);
    if sscanf(t, '%f') == v
      break;
    end
  end
end
end

function g = symbol(S, node)
name = node.name;
k = find(strcmp(name, S.vars), 1);
if ~isempty(k)
  g = written(name, 8, true);
  return;
end
switch name
  case 'Pi'
    g = written('pi', 8, false);
  case 'E'
    g = written('exp(1)', 8, false);
  case 'I'
    g = written('1i', 8, false);
  case 'Degree'
    g = written('pi/180', 5, false);
  case 'GoldenRatio'
    g = written('(1 + sqrt(5))/2', 5, false);
  case 'EulerGamma'
    g = number(0.57721566490153286);
  case 'Catalan'
    g = number(0.91596559417721901);
  case {'Infinity', 'ComplexInfinity'}
    g = number(Inf);
  case 'Indeterminate'
    g = number(NaN);
  case 'True'
    g = written('true', 8, false);
  case 'False'
    g = written('false', 8, false);
  otherwise
    vars = sprintf('%s, ', S.vars{:});
    error('QELM_matlabcall_to_function:symbol', ...
          'The kernel''s answer %s holds the symbol %s, which is not one of the variables {%s}', ...
          shortened(S.text), name, vars(1:max(end - 2, 0)));
end
end

function g = call(S, node)
if ~strcmp(node.head.kind, 'symbol')
  unsupported(S, node, S.text(node.head.from:node.head.to));
end
name = node.head.name;
a = node.args;
n = numel(a);
[matlab, arity] = plain_function(name);
if ~isempty(matlab) && any(n == arity)
  g = function_call(S, matlab, a);
  return;
end
switch [name, sprintf('/%d', min(n, 3))]
  case {'Plus/2', 'Plus/3'}
    g = plus(S, a);
  case {'Times/2', 'Times/3'}
    g = times(S, a);
  case 'Power/2'
    g = power(S, a{1}, a{2});
  case {'Rational/2', 'Complex/2'}
    g = exact_number(S, node);
  case 'DirectedInfinity/0'
    g = number(Inf);
  case 'DirectedInfinity/1'
    d = gen(S, a{1});
    if isempty(d.value) || ~isreal(d.value) || abs(d.value) ~= 1
      unsupported(S, node, 'DirectedInfinity in a direction other than 1 or -1');
    end
    g = number(d.value * Inf);
  case 'ArcTan/2'
    g = function_call(S, 'atan2', a([2 1]));
  case 'Log/2'
    x = gen(S, a{2});
    b = gen(S, a{1});
    g = written(['log(', x.t, ')./log(', b.t, ')'], 5, x.refs || b.refs);
  case 'Erf/2'
    x = gen(S, a{1});
    y = gen(S, a{2});
    g = written(['erf(', y.t, ') - erf(', x.t, ')'], 4, x.refs || y.refs);
  case 'HankelH1/2'
    g = function_call(S, 'besselh', {a{1}, struct_number(1), a{2}});
  case 'HankelH2/2'
    g = function_call(S, 'besselh', {a{1}, struct_number(2), a{2}});
  case 'ExpIntegralE/2'
    if ~(strcmp(a{1}.kind, 'number') && number_value(a{1}.name) == 1)
      unsupported(S, node, 'ExpIntegralE of an order other than 1');
    end
    g = function_call(S, 'expint', a(2));
  case {'AiryAi/1', 'AiryAiPrime/1', 'AiryBi/1', 'AiryBiPrime/1'}
    kinds = {'AiryAi', 'AiryAiPrime', 'AiryBi', 'AiryBiPrime'};
    k = find(strcmp(name, kinds)) - 1;
    g = function_call(S, 'airy', {struct_number(k), a{1}});
  case 'PolyGamma/1'
    g = function_call(S, 'psi', a);
  case 'PolyGamma/2'
    g = function_call(S, 'psi', a);
  case 'Factorial/1'
    x = gen(S, a{1});
    g = written(['gamma(', x.t, ' + 1)'], 8, x.refs);
  case 'Quotient/2'
    x = gen(S, a{1});
    y = gen(S, a{2});
    g = written(['floor(', paren(x, 5), './', right(y, 6), ')'], 8, x.refs || y.refs);
  case 'FractionalPart/1'
    x = gen(S, a{1});
    g = written(['rem(', x.t, ', 1)'], 8, x.refs);
  case 'Round/1'
    % Halves go to the even neighbour.
    x = gen(S, a{1});
    g = written(['round(', x.t, ') - (rem(', x.t, ', 2) == 0.5) + (rem(', x.t, ', 2) == -0.5)'], ...
               4, x.refs);
  case {'Max/1', 'Min/1'}
    g = gen(S, a{1});
  case {'Max/2', 'Max/3', 'Min/2', 'Min/3'}
    g = gen(S, a{1});
    for k = 2:n
      y = gen(S, a{k});
      g = written([lower(name), '(', g.t, ', ', y.t, ')'], 8, g.refs || y.refs);
    end
  case {'UnitStep/1', 'UnitStep/2', 'UnitStep/3'}
    [x, refs] = gen_all(S, a);
    g = written(['double(', joined(texts(x, 4), ' >= 0 & '), ' >= 0)'], 8, refs);
  case 'Boole/1'
    x = gen(S, a{1});
    g = written(['double(', x.t, ')'], 8, x.refs);
  case {'Less/2', 'Less/3', 'Greater/2', 'Greater/3', 'LessEqual/2', 'LessEqual/3', ...
        'GreaterEqual/2', 'GreaterEqual/3', 'Equal/2', 'Equal/3', 'Unequal/2'}
    g = comparison(S, a, repmat({name}, 1, n - 1));
  case {'Inequality/3'}
    if mod(n, 2) ~= 1
      unsupported(S, node, 'Inequality with an even number of arguments');
    end
    ops = cell(1, (n - 1) / 2);
    for k = 1:numel(ops)
      if ~strcmp(a{2 * k}.kind, 'symbol')
        unsupported(S, node, 'Inequality with a relation that is not a symbol');
      end
      ops{k} = a{2 * k}.name;
    end
    g = comparison(S, a(1:2:end), ops);
  case {'And/2', 'And/3'}
    g = logical_op(S, a, ' & ', 2);
  case {'Or/2', 'Or/3'}
    g = logical_op(S, a, ' | ', 1);
  case {'And/1', 'Or/1'}
    g = gen(S, a{1});
  case 'Not/1'
    x = gen(S, a{1});
    g = written(['~', paren(x, 8)], 6, x.refs);
  case 'Xor/2'
    g = function_call(S, 'xor', a);
  case {'Piecewise/1', 'Piecewise/2'}
    g = piecewise(S, node);
  case 'If/3'
    if n ~= 3
      unsupported(S, node, sprintf('If with %d arguments', n));
    end
    g = pieces(S, a(1), a(2), gen(S, a{3}));
  case {'Which/2', 'Which/3'}
    if mod(n, 2) ~= 0
      unsupported(S, node, 'Which with an odd number of arguments');
    end
    g = pieces(S, a(1:2:end), a(2:2:end), number(NaN));
  otherwise
    known = {'Plus', 'Times', 'Power', 'Rational', 'Complex', 'DirectedInfinity', 'ArcTan', 'Log', ...
             'Erf', 'HankelH1', 'HankelH2', 'ExpIntegralE', 'AiryAi', 'AiryAiPrime', 'AiryBi', ...
             'AiryBiPrime', 'PolyGamma', 'Factorial', 'Quotient', 'FractionalPart', 'Round', ...
             'Max', 'Min', 'UnitStep', 'Boole', 'Unequal', 'Inequality', 'Not', 'Xor', ...
             'Piecewise', 'If', 'Which'};
    if isempty(matlab) && ~any(strcmp(name, known))
      unsupported(S, node, name);
    end
    unsupported(S, node, sprintf('%s with %d arguments', name, n));
end
end

function [matlab, arity] = plain_function(name)
% The kernel's functions that are one MATLAB function of the same
% arguments, in the same order.
persistent table
if isempty(table)
  table = {
    'Sin', 'sin', 1;  'Cos', 'cos', 1;  'Tan', 'tan', 1;  'Cot', 'cot', 1;  'Sec', 'sec', 1;
    'Csc', 'csc', 1;  'ArcSin', 'asin', 1;  'ArcCos', 'acos', 1;  'ArcTan', 'atan', 1;
    'ArcCot', 'acot', 1;  'ArcSec', 'asec', 1;  'ArcCsc', 'acsc', 1;
    'Sinh', 'sinh', 1;  'Cosh', 'cosh', 1;  'Tanh', 'tanh', 1;  'Coth', 'coth', 1;
    'Sech', 'sech', 1;  'Csch', 'csch', 1;  'ArcSinh', 'asinh', 1;  'ArcCosh', 'acosh', 1;
    'ArcTanh', 'atanh', 1;  'ArcCoth', 'acoth', 1;  'ArcSech', 'asech', 1;  'ArcCsch', 'acsch', 1;
    'Exp', 'exp', 1;  'Log', 'log', 1;  'Sqrt', 'sqrt', 1;  'Abs', 'abs', 1;  'Sign', 'sign', 1;
    'Re', 'real', 1;  'Im', 'imag', 1;  'Conjugate', 'conj', 1;  'Arg', 'angle', 1;
    'Floor', 'floor', 1;  'Ceiling', 'ceil', 1;  'IntegerPart', 'fix', 1;  'Mod', 'mod', 2;
    'Gamma', 'gamma', 1;  'Beta', 'beta', 2;  'Erf', 'erf', 1;  'Erfc', 'erfc', 1;
    'InverseErf', 'erfinv', 1;  'InverseErfc', 'erfcinv', 1;  'BesselJ', 'besselj', 2;
    'BesselY', 'bessely', 2;  'BesselI', 'besseli', 2;  'BesselK', 'besselk', 2;
    'EllipticK', 'ellipke', 1;
  };
end
matlab = '';
arity = [];
k = find(strcmp(name, table(:, 1)), 1);
if ~isempty(k)
  matlab = table{k, 2};
  arity = table{k, 3};
end
end

function names = matlab_names()
% Every name the written text may call or refer to, which a variable may
% not hide.
persistent all_names
if isempty(all_names)
  all_names = {'sin', 'cos', 'tan', 'cot', 'sec', 'csc', 'asin', 'acos', 'atan', 'acot', 'asec', ...
               'acsc', 'sinh', 'cosh', 'tanh', 'coth', 'sech', 'csch', 'asinh', 'acosh', 'atanh', ...
               'acoth', 'asech', 'acsch', 'exp', 'log', 'sqrt', 'abs', 'sign', 'real', 'imag', ...
               'conj', 'angle', 'floor', 'ceil', 'fix', 'mod', 'gamma', 'beta', 'erf', 'erfc', ...
               'erfinv', 'erfcinv', 'besselj', 'bessely', 'besseli', 'besselk', 'ellipke', ...
               'atan2', 'besselh', 'airy', 'expint', 'psi', 'rem', 'round', 'max', 'min', ...
               'double', 'xor', 'zeros', 'size', 'pi', 'Inf', 'NaN', 'true', 'false'};
end
names = all_names;
end

function node = struct_number(v)
node = struct('kind', 'number', 'name', sprintf('%d', v), 'head', [], 'args', {{}}, 'from', 0, 'to', 0);
end

function [x, refs] = gen_all(S, nodes)
% Each node written, and whether any refers to a variable.
x = cell(1, numel(nodes));
refs = false;
for k = 1:numel(nodes)
  x{k} = gen(S, nodes{k});
  refs = refs || x{k}.refs;
end
end

function t = texts(x, p)
% The texts of written operands, each parenthesised below precedence p.
t = cell(1, numel(x));
for k = 1:numel(x)
  t{k} = paren(x{k}, p);
end
end

function g = function_call(S, matlab, args)
[x, refs] = gen_all(S, args);
g = written([matlab, '(', joined(texts(x, 0), ', '), ')'], 8, refs);
end

function g = exact_number(S, node)
% Rational[p, q] and Complex[a, b] of numbers.
a = node.args;
for k = 1:2
  if ~(strcmp(a{k}.kind, 'number') || (strcmp(a{k}.kind, 'call') && ...
       strcmp(a{k}.head.kind, 'symbol') && strcmp(a{k}.head.name, 'Rational')))
    unsupported(S, node, sprintf('%s of what is not a number', node.head.name));
  end
end
if strcmp(node.head.name, 'Rational')
  p = a{1}.name;
  q = a{2}.name;
  v = number_value(p) / number_value(q);
  if max(numel(regexprep(p, '^-', '')), numel(q)) <= 15
    g = written([p, '/', q], 5, false);
  else
    if ~isfinite(v)
      % Parts beyond a double's range still have their quotient.
      v = QELM_matlabcall_to_double([p, '/', q]);
    end
    g = number(v);
  end
  g.value = v;
  return;
end
re = gen(S, a{1});
im = gen(S, a{2});
v = complex(re.value, im.value);
if ~isfinite(v)
  g = written(['complex(', re.t, ', ', im.t, ')'], 8, false);
else
  it = [real_text(abs(im.value)), 'i'];
  if re.value == 0
    if im.value < 0
      g = written(['-', it], 6, false);
    else
      g = written(it, 8, false);
    end
  else
    signs = ' + - ';
    g = written(['(', real_text(re.value), signs((1:3) + 2 * (im.value < 0)), it, ')'], 8, false);
  end
end
g.value = v;
end

function g = plus(S, a)
[terms, refs] = gen_all(S, a);
g = sum_of(terms, refs);
end

function g = times(S, a)
% Factors with a negative exponent go under the line, a rational's
% denominator too, and a negative coefficient's sign in front.
num = {};
den = {};
minus = false;
refs = false;
for k = 1:numel(a)
  f = a{k};
  if strcmp(f.kind, 'number') || is_call(f, 'Rational')
    c = gen(S, f);
    minus = xor(minus, c.value < 0);
    if is_call(f, 'Rational')
      p = regexprep(f.args{1}.name, '^-', '');
      q = f.args{2}.name;
      if max(numel(p), numel(q)) <= 15
        if ~strcmp(p, '1')
          num{end + 1} = written(p, 8, false);
        end
        den{end + 1} = written(q, 8, false);
        continue;
      end
    end
    if abs(c.value) ~= 1
      num{end + 1} = number(abs(c.value));
    end
  elseif is_call(f, 'Power') && numel(f.args) == 2 && is_negative_number(f.args{2})
    flipped = negated_number(f.args{2});
    if strcmp(flipped.kind, 'number') && number_value(flipped.name) == 1
      d = gen(S, f.args{1});
    else
      d = power(S, f.args{1}, flipped);
    end
    den{end + 1} = d;
    refs = refs || d.refs;
  else
    x = gen(S, f);
    num{end + 1} = x;
    refs = refs || x.refs;
  end
end
if isempty(num)
  t = '1';
  p = 8;
else
  t = paren(num{1}, 5);
  p = num{1}.p;
  if p < 5
    p = 8;
  end
  for k = 2:numel(num)
    t = [t, '.*', right(num{k}, 6)];
    p = 5;
  end
end
for k = 1:numel(den)
  t = [t, './', right(den{k}, 6)];
  p = 5;
end
if minus
  t = ['-', t];
  p = min(p, 6);
end
g = written(t, p, refs);
end

function yes = is_call(node, name)
yes = strcmp(node.kind, 'call') && strcmp(node.head.kind, 'symbol') && strcmp(node.head.name, name);
end

function yes = is_negative_number(node)
yes = (strcmp(node.kind, 'number') && node.name(1) == '-') || ...
      (is_call(node, 'Rational') && numel(node.args) == 2 && strcmp(node.args{1}.kind, 'number') ...
       && node.args{1}.name(1) == '-');
end

function node = negated_number(node)
if strcmp(node.kind, 'number')
  node.name = node.name(2:end);
else
  node.args{1}.name = node.args{1}.name(2:end);
end
end

function g = power(S, base, exponent)
b = gen(S, base);
if strcmp(base.kind, 'symbol') && strcmp(base.name, 'E')
  e = gen(S, exponent);
  g = written(['exp(', e.t, ')'], 8, e.refs);
  return;
end
if is_call(exponent, 'Rational') && strcmp(exponent.args{1}.name, '1') && strcmp(exponent.args{2}.name, '2')
  g = written(['sqrt(', b.t, ')'], 8, b.refs);
  return;
end
if is_negative_number(exponent)
  flipped = negated_number(exponent);
  if strcmp(flipped.kind, 'number') && number_value(flipped.name) == 1
    d = b;
  else
    d = power(S, base, flipped);
  end
  g = written(['1./', right(d, 6)], 5, d.refs);
  return;
end
e = gen(S, exponent);
g = written([paren(b, 8), '.^', paren(e, 8)], 7, b.refs || e.refs);
end

function g = comparison(S, operands, ops)
% a < b < c is (a < b) & (b < c).
symbols = {'Less', '<'; 'Greater', '>'; 'LessEqual', '<='; 'GreaterEqual', '>='; ...
           'Equal', '=='; 'Unequal', '~='};
[x, refs] = gen_all(S, operands);
parts = cell(1, numel(ops));
for k = 1:numel(ops)
  j = find(strcmp(ops{k}, symbols(:, 1)), 1);
  if isempty(j)
    unsupported(S, operands{k}, sprintf('the relation %s', ops{k}));
  end
  parts{k} = [paren(x{k}, 4), ' ', symbols{j, 2}, ' ', right(x{k + 1}, 4)];
end
if numel(parts) == 1
  g = written(parts{1}, 3, refs);
else
  for k = 1:numel(parts)
    parts{k} = ['(', parts{k}, ')'];
  end
  g = written(joined(parts, ' & '), 2, refs);
end
end

function g = logical_op(S, a, op, p)
[x, refs] = gen_all(S, a);
g = written(joined(texts(x, p + 1), op), p, refs);
end

function g = piecewise(S, node)
a = node.args;
if ~is_call(a{1}, 'List')
  unsupported(S, node, 'Piecewise whose first argument is not a list');
end
cases = a{1}.args;
values = cell(1, numel(cases));
conditions = cell(1, numel(cases));
for k = 1:numel(cases)
  c = cases{k};
  if ~is_call(c, 'List') || numel(c.args) ~= 2
    unsupported(S, node, 'Piecewise with a case that is not {value, condition}');
  end
  values{k} = c.args{1};
  conditions{k} = c.args{2};
end
if numel(a) > 1
  otherwise_value = gen(S, a{2});
else
  otherwise_value = number(0);
end
g = pieces(S, conditions, values, otherwise_value);
end

function g = pieces(S, conditions, values, otherwise_value)
% The sum of the pieces, each masked by where its condition is the first
% that holds. (v).^m.*m is v where m holds and 0 elsewhere, even where v
% is Inf or NaN.
terms = {};
before = {};
refs = otherwise_value.refs;
for k = 1:numel(conditions)
  c = gen(S, conditions{k});
  refs = refs || c.refs;
  if strcmp(c.t, 'false')
    continue;
  end
  if strcmp(c.t, 'true')
    mask = before;
  else
    mask = [before, {c}];
  end
  v = gen(S, values{k});
  refs = refs || v.refs;
  terms = add_term(terms, v, mask);
  if strcmp(c.t, 'true')
    g = sum_of(terms, refs);
    return;
  end
  before{end + 1} = written(['~', paren(c, 8)], 6, c.refs);
end
terms = add_term(terms, otherwise_value, before);
g = sum_of(terms, refs);
end

function terms = add_term(terms, v, mask)
if ~isempty(v.value) && v.value == 0
  return;
end
if isempty(mask)
  terms{end + 1} = v;
  return;
end
% The mask as one operand.
if numel(mask) == 1 && mask{1}.p == 8
  m = mask{1}.t;
else
  parts = cell(1, numel(mask));
  for k = 1:numel(mask)
    parts{k} = paren(mask{k}, 3);
  end
  m = ['(', joined(parts, ' & '), ')'];
end
if ~isempty(v.value) && isfinite(v.value)
  terms{end + 1} = written([paren(v, 5), '.*', m], 5, false);
else
  terms{end + 1} = written([paren(v, 8), '.^', m, '.*', m], 5, false);
end
end

function g = sum_of(terms, refs)
% A negative term is taken away.
if isempty(terms)
  g = number(0);
  g.refs = refs;
  return;
end
t = paren(terms{1}, 4);
for k = 2:numel(terms)
  x = terms{k};
  if x.t(1) == '-' && x.p >= 5
    t = [t, ' - ', x.t(2:end)];
  else
    t = [t, ' + ', right(x, 5)];
  end
end
if numel(terms) == 1
  g = written(t, terms{1}.p, refs);
else
  g = written(t, 4, refs);
end
end

function t = joined(parts, sep)
if isempty(parts)
  t = '';
  return;
end
t = parts{1};
for k = 2:numel(parts)
  t = [t, sep, parts{k}];
end
end

function unsupported(S, node, what)
error('QELM_matlabcall_to_function:unsupported', ...
      '%s has no MATLAB counterpart here: %s in the kernel''s answer %s', what, ...
      shortened(S.text(node.from:node.to)), shortened(S.text));
end

function t = shortened(t)
if numel(t) > 120
  t = [t(1:117), '...'];
end
end
