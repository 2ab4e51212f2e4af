function [A, lost] = QELM_matlabcall_to_double(text)
% QELM_matlabcall_to_double  A kernel's result text as a MATLAB array.
%
%   A = QELM_matlabcall_to_double(TEXT) reads TEXT, a result of
%   QELM_matlabcall in the kernel's one-line input form, as a MATLAB array:
%
%     integers of any size, rationals (5/2), machine and arbitrary-
%     precision reals (1.5, 1.234567*^6, 3.14159265358979323846`20.)
%                                     -> double
%     complex numbers (1 + 2*I, 1.5 - I/2, 2*I)
%                                     -> complex double
%     Infinity, -Infinity, ComplexInfinity, Indeterminate
%                                     -> Inf, -Inf, Inf, NaN
%     True, False                     -> logical
%
%   and nested lists of these of one shape: a list becomes a row vector, a
%   list of M lists of N an M-by-N matrix in the kernel's row order, and a
%   deeper list an N-d array, with the element [[i, j, k]] at A(i, j, k).
%   {} becomes [].
%
%   A text broken into rows at the page width, each further row begun
%   with '>' (as a kernel prints a long answer, a ToString[...] string
%   too), is read as the one line it was.
%
%   Anything else (a symbol, an expression the kernel left unevaluated, a
%   rule, a string, lists of different lengths, True mixed with numbers)
%   raises an error that names what could not be read and where, and for a
%   symbolic value (Pi, Sqrt[2]) or a rule (x -> 2) what to ask the kernel
%   for instead (N[...], x /. sol); nothing becomes NaN that was not
%   Indeterminate.
%
%   Integers beyond 2^53 get the nearest double. [A, LOST] = ... sets LOST
%   to true when that changed one of them; with one output, a warning
%   (identifier QELM_matlabcall_to_double:precision) says so instead.
%   A number beyond the largest double (1*^400, 2^2000) becomes Inf, and
%   one nearer to zero than the smallest (1.*^-400) becomes 0; each is
%   always warned of (QELM_matlabcall_to_double:overflow, :underflow).
%
%   Examples:
%     v = QELM_matlabcall_to_double(QELM_matlabcall('N[Sqrt[2]]'))
%     M = QELM_matlabcall_to_double(QELM_matlabcall('Table[i + j, {i, 2}, {j, 3}]'))
%     r = QELM_matlabcall_to_double(QELM_matlabcall('x /. Solve[x^2 == 4, x]'))
%     [n, lost] = QELM_matlabcall_to_double(QELM_matlabcall('2^100'))
%
%   See also QELM_matlabcall_to_command, QELM_matlabcall.

if ~ischar(text) || ndims(text) > 2 || size(text, 1) > 1
  error('QELM_matlabcall_to_double:input', ...
        'TEXT must be a character row, such as a result of QELM_matlabcall');
end
s = text;
% Octave's text is bytes, and its regular expressions refuse bytes that
% are not UTF-8; no number has a character beyond ASCII anyway. (Beyond
% ASCII is below ' ' where chars are signed, above '~' where not.)
odd = any(s < ' ' | s > '~');
if odd
  try
    regexp(s, '^', 'once');
  catch
    error('QELM_matlabcall_to_double:unreadable', ...
          'Cannot read the text: it is not valid UTF-8, so it holds no number');
  end
end
% A kernel breaks a long answer into rows at the page width, each further
% row begun with '>' after a blank line, a number cut across rows ending
% its line with '\'; the rows are one text again.
if any(s == '>')
  s = regexprep(s, '\\?[\r\n]+( *[\r\n]+)*> {0,3}', '');
end
if odd
  s(s == 9 | s == 10 | s == 11 | s == 12 | s == 13) = ' ';
end
if all(s == ' ')
  error('QELM_matlabcall_to_double:empty', ...
        'There is no result to read: the text is empty');
end
q = find(s == '"', 1);
if ~isempty(q)
  error('QELM_matlabcall_to_double:unreadable', ...
        'Cannot read the string %s (at character %d) as a number', quoted(s, q), q);
end
if ~isempty(strfind(s, '  '))
  s = regexprep(s, ' +', ' ');
end

% Braces and commas inside brackets or parentheses belong to an element.
if any(s == '[') || any(s == '(') || any(s == ']') || any(s == ')')
  nest = cumsum((s == '[') - (s == ']') + (s == '(') - (s == ')'));
  if any(nest < 0) || nest(end) ~= 0
    error('QELM_matlabcall_to_double:unreadable', ...
          'Cannot read %s: its brackets or parentheses do not pair up', shown(strtrim(s)));
  end
  P = find((s == '{' | s == '}' | s == ',') & nest == 0);
else
  P = find(s == '{' | s == '}' | s == ',');
end

if isempty(P)
  dims = [];
  spans = [1, numel(s)];
else
  [dims, spans] = list_shape(s, P);
  if any(dims == 0)
    if numel(dims) == 1
      A = [];
    else
      A = zeros(dims);
    end
    lost = false;
    return;
  end
end
n = size(spans, 1);

[vals, is_complex, is_logical] = fast_numbers(s, P, n, spans);
if isempty(vals)
  [vals, is_complex, is_logical] = all_numbers(s, P, n, dims, spans);
end

lost = false;
if ~is_logical && (any(abs(vals(isfinite(vals))) >= 2^53) || any(isinf(vals(:))))
  lost = integers_rounded(s);
  if lost && nargout < 2
    warning('QELM_matlabcall_to_double:precision', ...
            'Integers beyond 2^53 were rounded to the nearest double');
  end
  % Infinity and ComplexInfinity give one infinite part each; any other is
  % a number beyond the largest double.
  if nnz(isinf(vals)) > numel(strfind(s, 'Infinity'))
    warning('QELM_matlabcall_to_double:overflow', ...
            'Numbers beyond the range of a double (about 1.8*^308) became Inf');
  end
end
if ~is_logical && any(vals(:) == 0) && underflowed(s)
  warning('QELM_matlabcall_to_double:underflow', ...
          'Numbers nearer to zero than the smallest double (about 4.9*^-324) became 0');
end

if is_complex
  vals = complex(vals(1, :), vals(2, :));
end
if is_logical
  vals = logical(vals);
end
D = numel(dims);
if D == 0
  A = vals;
elseif D == 1
  A = reshape(vals, 1, n);
else
  A = permute(reshape(vals, dims(end:-1:1)), D:-1:1);
end
end

function [dims, spans] = list_shape(s, P)
% The shape of a nest of lists from its braces and commas, checked to be
% rectangular, and where each element's text starts and ends. Blanks come
% one at a time here, so a gap between two braces or commas holds an
% element unless it is empty or one blank. Every step is one pass (or one
% sort) over the braces and commas, however deep the nest.
c = s(P);
k = numel(P);
before = [0, P];
gap = diff([before, numel(s) + 1]) - 1;
filled = gap > 1 | (gap == 1 & s(min(before + 1, numel(s))) ~= ' ');
% The skeleton: x for an element, then the brace or comma after it.
items = [repmat('x', 1, k + 1); c, ' '];
at = [before + 1; P, 0];
keep = [filled; true(1, k), false];
sk = items(keep).';
at = at(keep).';

depth = cumsum((sk == '{') - (sk == '}'));
if any(depth < 0) || depth(end) ~= 0
  error('QELM_matlabcall_to_double:unreadable', ...
        'Cannot read %s: its braces do not pair up', shown(strtrim(s)));
end
D = find(sk ~= '{', 1) - 1;
if isempty(D) || D == 0
  error('QELM_matlabcall_to_double:unreadable', ...
        'Cannot read %s as a number or a list of numbers', shown(strtrim(s)));
end
% Most nests are regular: then the counts of braces and commas at each
% depth give the shape, and the skeleton is the one of that shape.
dims = counted_shape(sk, depth, D);
if isempty(dims) || ~strcmp(sk, regular_skeleton(dims, numel(sk)))
  dims = checked_shape(s, sk, at, depth, D);
end
xs = find(sk == 'x');
spans = [at(xs).', at(xs + 1).' - 1];
end

function dims = counted_shape(sk, depth, D)
% N lists of n items at a depth hold N (n - 1) commas there: the shape of
% a regular nest, or empty when the counts fit none.
% One more of each depth, so that no count is of nothing.
lists = histc([depth(sk == '{'), 1:D], 1:D) - 1;
commas = histc([depth(sk == ','), 1:D], 1:D) - 1;
dims = [];
if all(lists > 0)
  dims = commas ./ lists + 1;
  if any(dims ~= round(dims))
    dims = [];
  end
end
end

function want = regular_skeleton(dims, m)
% The skeleton of a regular nest of that shape, or '' when it would not be
% m long. Levels of one item are wrapped around at once: the passes are
% one for each level of two or more, so at most log2(m).
D = numel(dims);
P = cumprod([1, dims]);
want = '';
if sum(P(1:D) .* (1 + dims)) + P(D + 1) ~= m
  return;
end
want = 'x';
inner = D;
for l = fliplr(find(dims ~= 1))
  want = [repmat('{', 1, inner - l), want, repmat('}', 1, inner - l)];
  want = ['{', repmat([want, ','], 1, dims(l) - 1), want, '}'];
  inner = l - 1;
end
want = [repmat('{', 1, inner), want, repmat('}', 1, inner)];
end

function dims = checked_shape(s, sk, at, depth, D)
% The shape from the first list at each level, and the error that names
% where the nest first differs from the regular one of that shape; one
% pass (and one sort) over the skeleton however deep the nest.
m = numel(sk);
% Ordered by depth, then place, a list's opening brace is followed by its
% own commas and the ends of its items, up to the next list opened at that
% depth; so each item's number in its list is a count of commas since the
% last opening brace.
[dummy, order] = sort(depth * (m + 1) + (1:m));
t = sk(order);
opens = t == '{';
commas = cumsum(t == ',');
o = cumsum(opens);
at_open = [0, commas(opens)];
item = zeros(1, m);
item(order) = 1 + commas - at_open(o + 1);
% The first list at each level, opened at sk(l), gives that level's length.
first = find(opens);
last = [first(2:end) - 1, m];
rank = zeros(1, m);
rank(order) = 1:m;
g = o(rank(1:D));
dims = 1 + commas(last(g)) - at_open(g + 1);
dims(sk(2:D + 1) == '}') = 0;

% What a rectangular nest of that shape has after each token, given that
% all before it agreed; E (nothing) after the outer list.
lvl = min(max(depth(1:m - 1), 1), D);
inside = depth(1:m - 1) >= 1 & depth(1:m - 1) <= D;
prev = sk(1:m - 1);
deeper = repmat('x', 1, m - 1);
deeper(lvl < D) = '{';
want = repmat('E', 1, m - 1);
w = inside & (prev == '{' | prev == ',');
want(w) = deeper(w);
w = inside & prev == '{' & dims(lvl) == 0;
want(w) = '}';
w = inside & (prev == 'x' | prev == '}');
want(w) = ',';
w = w & item(1:m - 1) >= dims(lvl);
want(w) = '}';
j = find(sk(2:m) ~= want, 1) + 1;
if ~isempty(j)
  wj = want(j - 1);
  if depth(j - 1) == 0
    error('QELM_matlabcall_to_double:unreadable', ...
          'Cannot read %s: there is more than one list', shown(strtrim(s)));
  end
  if wj == 'x' && sk(j) ~= '{'
    error('QELM_matlabcall_to_double:unreadable', ...
          'Cannot read part [[%s]] (character %d): it is empty', path_text(depth, item, j), at(j));
  end
  % A list of another length is named as a whole, at its first brace.
  if wj == ',' || wj == '}'
    j = find(sk(1:j - 1) == '{' & depth(1:j - 1) == depth(j - 1), 1, 'last');
  end
  error('QELM_matlabcall_to_double:ragged', ...
        'The lists are not all of one shape (%s): they differ at part [[%s]], character %d', ...
        shape_text(dims), path_text(depth, item, j), at(j));
end
end

function [vals, is_complex, is_logical] = fast_numbers(s, P, n, spans)
% Plain integers and machine reals, or machine complex numbers all written
% a + b*I, the bulk of big results, in one scan; empty when the text holds
% anything else.
is_complex = false;
is_logical = false;
u = s;
u(P) = ' ';
vals = scan(u, n);
if ~isempty(vals)
  return;
end
% Each element exactly one real part, one operator, one imaginary part and
% *I, in that order.
at_i = strfind(s, '*I');
if numel(at_i) ~= n || nnz(s == 'I') ~= n
  return;
end
ops = sort([strfind(s, ' + '), strfind(s, ' - ')]);
last = spans(:, 2).';
last(s(last) == ' ') = last(s(last) == ' ') - 1;
if numel(ops) ~= n || nnz(s == '+') ~= nnz(s(ops + 1) == '+') || any(at_i + 1 ~= last) ...
   || any(ops <= spans(:, 1).') || any(ops + 2 >= at_i)
  return;
end
u(at_i) = ' ';
u(at_i + 1) = ' ';
minus = s(ops + 1);
minus(minus == '+') = ' ';
u(ops + 1) = ' ';
u(ops + 2) = minus;
starts = find(u ~= ' ' & [true, u(1:end - 1) == ' ']);
if numel(starts) ~= 2 * n || any(starts(1:2:end) >= ops) || any(starts(2:2:end) <= ops) ...
   || any(starts(2:2:end) >= at_i)
  return;
end
v = scan(u, 2 * n);
if ~isempty(v)
  vals = reshape(v, 2, n);
  is_complex = true;
end
end

function v = scan(u, n)
% N numbers between blanks, or empty when that is not all the text holds.
% The checks are counts and plain searches, since a regular expression over
% megabytes costs more than the scan itself.
v = [];
if nnz(u > '9') ~= nnz(u == '^') || ...
   nnz(u < '0') ~= nnz(u == ' ') + nnz(u == '-') + nnz(u == '.') + nnz(u == '*')
  return;
end
% Some scanners read '- 5' as -5 and '--5' as 5.
if ~isempty(strfind(u, '--')) || ~isempty(strfind(u, '- ')) || u(end) == '-'
  return;
end
u = strrep(u, '*^', 'e');
if any(u == '*') || any(u == '^')
  return;
end
tokens = (u(1) ~= ' ') + nnz(u(2:end) ~= ' ' & u(1:end - 1) == ' ');
if tokens ~= n
  return;
end
% Integers scan faster as such; the scanner stops short at int32's limits.
if ~any(u == '.') && ~any(u == 'e')
  [w, count] = sscanf(u, '%d');
  if count == n && ~any(abs(w) >= 2147483647)
    v = w.';
    return;
  end
end
[w, count] = sscanf(u, '%f');
if count == n
  v = w.';
end
end

function [vals, is_complex, is_logical] = all_numbers(s, P, n, dims, spans)
% Every form, one element a line: each line is checked against the forms
% the kernel writes and then rewritten as four numbers (the real part's
% numerator and denominator, the imaginary part's) for one scan.
nl = char(10);
u = s;
u(P) = nl;
lines = regexprep([nl, u, nl], '[ \n]*\n[ \n]*', nl);
lines = regexprep(lines, ' *([-+*/]) *', '$1');
lines = regexprep(lines, '`+[0-9.]*', '');
starts = find(lines(1:end - 1) == 10) + 1;

X = '(?:\d+\.?\d*|\.\d+)(?:\*\^[-+]?\d+)?';
R = [X, '(?:/\d+)?'];
IM = ['(?:I|I/\d+|', R, '\*I|\(', X, '\*I\)/\d+|\(', R, '\)\*I)'];
number = ['\n(?:-?(?:', R, '(?:[-+]', IM, ')?|', IM, ')|-?Infinity|ComplexInfinity|Indeterminate)(?=\n)'];
mark = false(1, numel(lines));
mark(regexp(lines, '\n(?:True|False)(?=\n)', 'start') + 1) = true;
is_bool = mark(starts);
if all(is_bool)
  mark(:) = false;
  mark(regexp(lines, '\nTrue(?=\n)', 'start') + 1) = true;
  vals = double(mark(starts));
  is_complex = false;
  is_logical = true;
  return;
end
mark(:) = false;
mark(regexp(lines, number, 'start') + 1) = true;
bad = find(~mark(starts), 1);
if ~isempty(bad)
  if any(is_bool)
    error('QELM_matlabcall_to_double:mixed', ...
          'Cannot mix True and False with numbers: part [[%s]] is %s', ...
          part_text(find(is_bool, 1), dims), shown(element(s, spans, find(is_bool, 1))));
  end
  t = element(s, spans, bad);
  if isempty(dims)
    error('QELM_matlabcall_to_double:unreadable', ...
          'Cannot read %s as a number%s', shown(t), hint(t));
  end
  error('QELM_matlabcall_to_double:unreadable', ...
        'Cannot read part [[%s]], %s, as a number%s', part_text(bad, dims), shown(t), hint(t));
end
is_complex = ~isempty(regexp(lines, '(?<![A-Za-z])I(?![A-Za-z])', 'once'));
is_logical = false;

c = strrep(lines, '*^', 'e');
c = regexprep(c, '(?<![\x2A\d.A-Za-z])I(?![A-Za-z])', '1*I');
c = regexprep(c, '\(([^()]+)\*I\)/(\d+)(?=\n)', '$1/$2i');
c = regexprep(c, '\(([^()]+)\)\*I(?=\n)', '$1i');
c = regexprep(c, '\*I/(\d+)(?=\n)', '/$1i');
c = strrep(c, ['*I', nl], ['i', nl]);
r = c;
U = '([\d.]+(?:e[-+]?\d+)?)';
F = [U, '/(\d+)'];
forms = {
  [F, '([-+])', F, 'i'],  '$1$2 $3 $4$5 $6'
  [F, '([-+])', U, 'i'],  '$1$2 $3 $4$5 1'
  [U, '([-+])', F, 'i'],  '$1$2 1 $3$4 $5'
  [U, '([-+])', U, 'i'],  '$1$2 1 $3$4 1'
  [F, 'i'],               '0 1 $1$2 $3'
  [U, 'i'],               '0 1 $1$2 1'
  F,                      '$1$2 $3 0 1'
  U,                      '$1$2 1 0 1'
};
for j = 1:size(forms, 1)
  c = regexprep(c, ['\n(-?)', forms{j, 1}, '(?=\n)'], [nl, forms{j, 2}]);
end
c = regexprep(c, '\n-Infinity(?=\n)', [nl, '-Inf 1 0 1']);
c = regexprep(c, '\n(?:Complex)?Infinity(?=\n)', [nl, 'Inf 1 0 1']);
c = regexprep(c, '\nIndeterminate(?=\n)', [nl, 'NaN 1 0 1']);
v = sscanf(c, '%f');
if numel(v) ~= 4 * n
  error('QELM_matlabcall_to_double:unreadable', ...
        'Cannot read %s as numbers', shown(strtrim(s)));
end
v = reshape(v, 4, n);
% A rational part has a denominator other than 1; where its integers
% overflow a double, the quotient is taken from their digits instead.
over = find(isinf(v(2, :)) | isinf(v(4, :)) | (isinf(v(1, :)) & v(2, :) ~= 1) | ...
            (isinf(v(3, :)) & v(4, :) ~= 1));
if ~isempty(over)
  ends = find(r == 10);
  for k = over
    v(:, k) = big_rational(r(ends(k) + 1:ends(k + 1) - 1), v(:, k));
  end
end
vals = [v(1, :) ./ v(2, :); v(3, :) ./ v(4, :)];
if ~is_complex
  vals = vals(1, :);
end
end

function v = big_rational(t, v)
% Rare: the quotients of an element's rationals from their leading thirty
% digits and their lengths, since the integers themselves overflow a double.
pairs = regexp(t, '(\d+)/(\d+)', 'tokens');
parts = find(v([2 4]) ~= 1);
for i = 1:numel(parts)
  a = pairs{i}{1};
  b = pairs{i}{2};
  k = 2 * parts(i) - 1;
  v(k) = sign(v(k)) * (leading(a) / leading(b)) * 10^(numel(a) - numel(b));
  v(k + 1) = 1;
end
end

function m = leading(d)
% The first thirty digits of d as a number in [1e14, 1e15), in two exact
% parts of fifteen digits each.
d = [d, repmat('0', 1, 30 - min(numel(d), 30))];
m = sscanf(d(1:15), '%f') + sscanf(d(16:30), '%f') * 1e-15;
end

function lost = integers_rounded(s)
% Whether any integer in the text is not exactly a double; one beyond the
% largest double overflows instead.
ints = regexp(s, '(?<![\d.`/^])\d{16,}(?![\d.`/]|\*\^)', 'match');
lost = false;
if ~isempty(ints)
  v = sscanf(sprintf('%s ', ints{:}), '%f');
  ints = ints(isfinite(v));
  if ~isempty(ints)
    back = sprintf('%.0f\n', v(isfinite(v)));
    lost = ~strcmp(back, sprintf('%s\n', ints{:}));
  end
end
end

function yes = underflowed(s)
% Whether a number written as not zero (a mantissa with a digit other
% than 0 and a negative exponent, or a rational) came out as 0.
yes = false;
if ~isempty(strfind(s, '*^-'))
  m = regexp(s, '(\d*\.?\d*)(?:`[\d.]*)*\*\^-(\d+)', 'tokens');
  for k = 1:numel(m)
    if any(m{k}{1} >= '1' & m{k}{1} <= '9') && ...
       sscanf([m{k}{1}, 'e-', m{k}{2}], '%f') == 0
      yes = true;
      return;
    end
  end
end
if any(s == '/')
  m = regexp(s, '(?<![\d.])(\d+)/(\d+)', 'tokens');
  for k = 1:numel(m)
    a = regexprep(m{k}{1}, '^0+', '');
    if ~isempty(a) && numel(m{k}{2}) - numel(a) > 324
      yes = true;
      return;
    end
  end
end
end

function h = hint(t)
% What to ask the kernel for instead of a rule or a symbolic value.
h = '';
if ~isempty(strfind(t, '->')) || ~isempty(strfind(t, ':>'))
  h = ['; it is a rule: ask the kernel for the values the rules give, ', ...
       'as x /. sol does for sol = Solve[...]'];
elseif ~isempty(regexp(t, '(?<![0-9.`])[A-Za-z$]', 'once'))
  h = '; it is symbolic: ask the kernel for its numeric value, N[...]';
end
end

function t = element(s, spans, k)
t = strtrim(s(spans(k, 1):spans(k, 2)));
end

function t = part_text(k, dims)
sub = zeros(1, numel(dims));
k = k - 1;
for l = numel(dims):-1:1
  sub(l) = mod(k, dims(l)) + 1;
  k = floor(k / dims(l));
end
t = index_text(sub);
end

function t = path_text(depth, item, j)
% The position of skeleton token j as the kernel's part index: at each
% level, the number of the item that the last token at that depth is in.
t = '';
if j < 2 || depth(j - 1) == 0
  return;
end
[d, order] = sort(depth(1:j - 1));
ends = [d(1:end - 1) ~= d(2:end), true];
d = d(ends);
q = order(ends);
sub = zeros(1, depth(j - 1));
m = d >= 1 & d <= depth(j - 1);
sub(d(m)) = item(q(m));
t = index_text(sub);
end

function t = index_text(sub)
t = listed(sub, ', ');
end

function t = shape_text(dims)
t = listed(dims, ' x ');
end

function t = listed(v, sep)
% The numbers of v between separators; a deep nest's, its first and last
% few around an ellipsis.
if numel(v) > 12
  t = [listed(v(1:5), sep), sep, '...', sep, listed(v(end - 4:end), sep)];
  return;
end
t = sprintf(['%d', sep], v);
t = t(1:end - numel(sep));
end

function t = shown(t)
if numel(t) > 60
  t = [t(1:57), '...'];
end
t = ['"', t, '"'];
end

function t = quoted(s, q)
% The string that starts at q, as the kernel wrote it.
e = q + 1;
while e <= numel(s) && s(e) ~= '"'
  e = e + 1 + (s(e) == '\');
end
t = s(q:min(e, numel(s)));
if numel(t) > 60
  t = [t(1:57), '...'];
end
end
