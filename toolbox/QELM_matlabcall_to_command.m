function cmd = QELM_matlabcall_to_command(A)
% QELM_matlabcall_to_command  A MATLAB array as Mathematica input text.
%
%   CMD = QELM_matlabcall_to_command(A) writes the array A as a character
%   row that a Mathematica kernel reads back as the same values, ready to
%   be pasted into a command for QELM_matlabcall:
%
%     double, single    machine reals that the kernel reads back as exactly
%                       the same doubles: up to 17 significant digits, *^
%                       for the exponent, no precision mark (2 -> 2.,
%                       1e-7 -> 1.*^-7, 0.1 -> 0.1)
%     complex           a + b*I  (1.5 - 2*I -> 1.5 - 2.*I)
%     logical           True, False
%     int8 ... uint64   exact integers (intmax('int64') keeps all its digits)
%     Inf, -Inf, NaN    Infinity, -Infinity, Indeterminate
%     char row          a string, with " and \ escaped, and line ends, tabs
%                       and other control characters written as escapes
%
%   A scalar becomes a single value, a row vector a flat list, and any other
%   array nested lists in the kernel's row order: an M-by-N matrix is a list
%   of M rows, and A(i, j, k) is the element [[i, j, k]] of the list. An
%   empty numeric or logical array becomes {}.
%
%   QELM_matlabcall_to_double reads the kernel's answer back, so that
%     QELM_matlabcall_to_double(QELM_matlabcall(QELM_matlabcall_to_command(A)))
%   is equal to A.
%
%   Examples:
%     QELM_matlabcall_to_command([1 2; 3 4.5])    % '{{1., 2.}, {3., 4.5}}'
%     QELM_matlabcall_to_command(1:3)             % '{1., 2., 3.}'
%     QELM_matlabcall_to_command(int8([1 -2]))    % '{1, -2}'
%     QELM_matlabcall_to_command(2 - 0.5i)        % '2. - 0.5*I'
%     QELM_matlabcall_to_command('say "hi"')      % '"say \"hi\""'
%     A = magic(4);
%     d = QELM_matlabcall_to_double(QELM_matlabcall( ...
%           ['Det[' QELM_matlabcall_to_command(A) ']']))
%
%   See also QELM_matlabcall_to_double, QELM_matlabcall.

if ischar(A)
  if ndims(A) > 2 || size(A, 1) > 1
    error('QELM_matlabcall_to_command:input', ...
          'A character array must be one row (it has %d rows)', size(A, 1));
  end
  cmd = string_text(A);
  return;
end
if ~(isnumeric(A) || islogical(A))
  error('QELM_matlabcall_to_command:input', ...
        'A must be a numeric, logical or character array, not a %s', class(A));
end
if issparse(A)
  A = full(A);
end
if isempty(A)
  cmd = '{}';
  return;
end

sz = size(A);
if numel(A) == 1
  dims = [];
elseif numel(sz) == 2 && sz(1) == 1
  dims = sz(2);
else
  dims = sz;
end
if numel(dims) > 1
  v = permute(A, numel(dims):-1:1);
  v = v(:);
else
  v = A(:);
end

% Each element's text is a row of T, kept where K is true, with room at the
% end of the row for the separator that follows it. The separators are put
% in here rather than in a subfunction, which would copy T and K.
D = numel(dims);
pad = 2 * D + 2 * (D > 0);
if islogical(v)
  [T, K] = logical_texts(v, pad);
elseif isreal(v)
  [T, K] = number_texts(v, pad);
else
  [T, K] = complex_texts(v, pad);
end
if D == 0
  cmd = T(K);
  cmd = cmd(:).';
  return;
end
[n, w] = size(T);
c0 = w - pad;
closes = zeros(n, 1);  % lists that end after each element
p = 1;
for l = D:-1:1
  p = p * dims(l);
  closes(p:p:n) = D - l + 1;
end
more = true(n, 1);
more(n) = false;
for j = 1:D
  T(:, c0 + j) = '}';
  K(:, c0 + j) = closes >= j;
  T(:, c0 + D + 2 + j) = '{';
  K(:, c0 + D + 2 + j) = closes >= j & more;
end
T(:, c0 + D + 1) = ',';
T(:, c0 + D + 2) = ' ';
K(:, c0 + D + 1) = more;
K(:, c0 + D + 2) = more;
T = T.';
cmd = [repmat('{', 1, D), T(K.').'];
end

function [T, K] = logical_texts(v, pad)
n = numel(v);
T = [repmat('False', n, 1), repmat(' ', n, pad)];
T(v, 1:5) = repmat('True ', nnz(v), 1);
K = [true(n, 4), ~v, false(n, pad)];
end

function [T, K] = number_texts(v, pad)
if isinteger(v)
  [T, K] = integer_texts(v, pad);
else
  [T, K] = real_texts(double(v), pad);
end
end

function [T, K] = complex_texts(z, pad)
im = imag(z);
[Tr, Kr] = number_texts(real(z), 0);
% The sign of the imaginary part becomes the operator.
[Ti, Ki] = number_texts(im, 0);
Ki(:, 1) = false;
n = numel(z);
op = repmat(' + ', n, 1);
d = double(im);
op(d < 0 | (d == 0 & 1 ./ d < 0), 2) = '-';
T = [Tr, op, Ti, repmat('*I', n, 1), repmat(' ', n, pad)];
K = [Kr, true(n, 3), Ki, true(n, 2), false(n, pad)];
end

function [T, K] = real_texts(x, pad)
% Columns: sign | "0." and up to four zeros (small numbers) | 17 digits with
% a slot for the point after each of the first six | "*^", "-", three
% exponent digits. Words (Infinity, Indeterminate) go in the digit columns.
n = numel(x);
DC = [8 10 12 14 16 18 20:30];   % digit columns
PC = [9 11 13 15 17 19];          % point after digit 1..6
a = abs(x);
usual = isfinite(x) & x ~= 0;
rare = ~all(usual);
if rare
  a(~usual) = 1;
end
[E, hi, lo] = decimal_digits(a);
if rare
  E(~usual) = 0;
end

T = repmat('0', n, 36 + pad);
T(:, 1) = '-';
T(:, 3) = '.';
T(:, PC) = '.';
T(:, 31) = '*';
T(:, 32) = '^';
T(:, 33) = '-';
tab = digit_table();
first = floor(hi * 1e-8);
rest = hi - first * 1e8;
g1 = floor(rest * 1e-4);
g3 = floor(lo * 1e-4);
T(:, DC(1)) = char(48 + first);
T(:, DC(2:5)) = tab(g1 + 1, :);
T(:, DC(6:9)) = tab(rest - g1 * 1e4 + 1, :);
T(:, DC(10:13)) = tab(g3 + 1, :);
T(:, DC(14:17)) = tab(lo - g3 * 1e4 + 1, :);
ndig = significant_digits(first, g1, rest - g1 * 1e4, g3, lo - g3 * 1e4);
if rare
  T(~usual, DC(1)) = '0';
  ndig(~usual) = 1;
end

K = false(n, 36 + pad);
plain = E >= 0 & E <= 5;
small = E < 0 & E >= -5;
sci = ~plain & ~small;
% -0 keeps its sign, so that it reads back as the same double.
K(:, 1) = x < 0 | (x == 0 & 1 ./ x < 0);
K(:, 2) = small;
K(:, 3) = small;
for j = 1:4
  K(:, 3 + j) = small & E <= -1 - j;
end
upto = max(ndig, plain .* (E + 1));
for j = 1:17
  K(:, DC(j)) = upto >= j;
end
K(:, PC(1)) = sci | (plain & E == 0);
for j = 2:6
  K(:, PC(j)) = plain & E == j - 1;
end
K(:, 31) = sci;
K(:, 32) = sci;
K(:, 33) = sci & E < 0;
e = abs(E);
T(:, 34:36) = tab(e + 1, 2:4);
K(:, 34) = sci & e >= 100;
K(:, 35) = sci & e >= 10;
K(:, 36) = sci;

if rare
  special = ~isfinite(x);
  K(special, :) = false;
  K(special, 1) = x(special) < 0;
  m = isinf(x);
  T(m, DC(1:8)) = repmat('Infinity', nnz(m), 1);
  K(m, DC(1:8)) = true;
  m = isnan(x);
  T(m, 8:20) = repmat('Indeterminate', nnz(m), 1);
  K(m, 8:20) = true;
end
end

function n = significant_digits(first, g1, g2, g3, g4)
% Digits up to the last non-zero one, from the four-digit groups after the
% first digit (which is never zero).
z = zero_table();
tz = z(g4 + 1);
m = find(tz == 4);
tz(m) = 4 + z(g3(m) + 1);
m = m(tz(m) == 8);
tz(m) = 8 + z(g2(m) + 1);
m = m(tz(m) == 12);
tz(m) = 12 + z(g1(m) + 1);
n = 17 - tz;
end

function [T, K] = integer_texts(v, pad)
n = numel(v);
[neg, L2, L1, L0] = integer_limbs(v);
tab = digit_table();
g1 = floor(L1 * 1e-4);
g3 = floor(L0 * 1e-4);
T = [repmat('-', n, 1), tab(L2 + 1, :), tab(g1 + 1, :), tab(L1 - g1 * 1e4 + 1, :), ...
     tab(g3 + 1, :), tab(L0 - g3 * 1e4 + 1, :), repmat(' ', n, pad)];
K = false(n, 21 + pad);
K(:, 1) = neg;
started = false(n, 1);
for j = 2:20
  started = started | T(:, j) ~= '0';
  K(:, j) = started;
end
K(:, 21) = true;
end

function [neg, L2, L1, L0] = integer_limbs(v)
% The magnitude as three base-10^8 limbs. Values beyond 2^53 (64-bit classes
% only) are taken apart from their bits, since a double would round them.
d = double(v);
neg = d < 0;
a = abs(d);
L2 = zeros(size(a));
L1 = floor(a * 1e-8);
L0 = a - L1 * 1e8;
c = (L0 >= 1e8) - (L0 < 0);
L1 = L1 + c;
L0 = L0 - c * 1e8;
big = a >= 2^53;
if any(big)
  w = double(typecast(v(big), 'uint32'));
  w = reshape(w, 2, []);
  order = typecast(uint16(1), 'uint8');
  if order(1) == 1
    wlo = w(1, :).';
    whi = w(2, :).';
  else
    wlo = w(2, :).';
    whi = w(1, :).';
  end
  m = neg(big);
  if any(m)
    borrow = m & wlo > 0;
    wlo(m) = mod(2^32 - wlo(m), 2^32);
    whi(m) = 2^32 - whi(m) - borrow(m);
  end
  parts = [floor(whi / 65536), mod(whi, 65536), floor(wlo / 65536), mod(wlo, 65536)];
  b0 = parts(:, 1);
  b1 = zeros(size(b0));
  b2 = zeros(size(b0));
  for j = 2:4
    b0 = b0 * 65536 + parts(:, j);
    c = floor(b0 / 1e8);
    b0 = b0 - c * 1e8;
    b1 = b1 * 65536 + c;
    c = floor(b1 / 1e8);
    b1 = b1 - c * 1e8;
    b2 = b2 * 65536 + c;
  end
  L2(big) = b2;
  L1(big) = b1;
  L0(big) = b0;
end
end

function [E, hi, lo] = decimal_digits(x)
% For positive finite x: the shortest decimal of 15, 16 or 17 significant
% digits that reads back as x, as hi * 10^8 + lo (17 digits, hi has 9) times
% 10^(E - 16). The scaling by a power of ten is done in double-double
% arithmetic, so the digits are right where a double product would round
% the last one away.
[f, e] = log2(x);
E = floor(log10(x));
[hi, lo, delta, half] = scaled(f, e, E);
bad = find(hi < 1e8 | hi >= 1e9);
for pass = 1:2
  if isempty(bad)
    break;
  end
  E(bad) = E(bad) + (hi(bad) >= 1e9) - (hi(bad) < 1e8);
  [hi(bad), lo(bad), delta(bad), half(bad)] = scaled(f(bad), e(bad), E(bad));
  bad = bad(hi(bad) < 1e8 | hi(bad) >= 1e9);
end
% Below a power of two the gap to the next double is half as wide.
half = half .* (1 - 0.5 * (f == 0.5));

% 15 or 16 digits where they still read back as x (with a margin).
t10 = lo - floor(lo * 0.1) * 10;
t100 = lo - floor(lo * 0.01) * 100;
fit10 = min(abs(delta + t10), abs(10 - t10 - delta)) < half;
fit100 = min(abs(delta + t100), abs(100 - t100 - delta)) < half;
step = max(max(10 * fit10, 100 * fit100), 1);
t = t10 .* (step == 10) + t100 .* (step == 100);
up = abs(step - t - delta) < abs(delta + t);
lo = lo - t + step .* up;
c = lo >= 1e8;
lo = lo - c * 1e8;
hi = hi + c;
top = find(hi >= 1e9);
if ~isempty(top)
  hi(top) = 1e8;
  E(top) = E(top) + 1;
end
end

function [hi, lo, delta, half] = scaled(f, e, E)
% x * 10^(16 - E) = hi * 10^8 + lo + delta for x = f * 2^e, with half the
% gap between x and its neighbours in the same units (shrunk by a margin).
[H, L, P, kmin, pw, smin] = tables();
k = 16 - E - kmin + 1;
Hk = H(k);
s = e + P(k);
scale = pw(s - smin + 1);
[p, q] = two_prod(f, Hk);
q = q + f .* L(k);
y1 = p .* scale;
y2 = q .* scale;
hi = floor(y1 * 1e-8);
r = (y1 - hi * 1e8) + y2;
lo = floor(r + 0.5);
delta = r - lo;
c = (lo >= 1e8) - (lo < 0);
hi = hi + c;
lo = lo - c * 1e8;
half = Hk .* scale * (2^-54 * (1 - 1e-7));
sub = e < -1021;
if any(sub)
  % Subnormals: the gap is fixed.
  half(sub) = Hk(sub) .* pow2(1, P(k(sub)) - 1075) * (1 - 1e-7);
end
end

function [p, err] = two_prod(a, b)
% a .* b = p + err exactly (Dekker), for operands far from overflow.
p = a .* b;
c = 134217729 * a;
ah = c - (c - a);
al = a - ah;
c = 134217729 * b;
bh = c - (c - b);
bl = b - bh;
err = ((ah .* bh - p) + ah .* bl + al .* bh) + al .* bl;
end

function [H, L, P, kmin, pw, smin] = tables()
% 10^k = (H + L) * 2^P with H in [1, 2), as double-doubles, for every k a
% double's decimal exponent can need; and the powers of two that bring
% x * 10^k near 10^16.
persistent tH tL tP tpw
kmin = -300;
kmax = 350;
smin = 30;
if isempty(tH)
  tH = zeros(kmax - kmin + 1, 1);
  tL = tH;
  tP = tH;
  h = 1;
  l = 0;
  t = 0;
  tH(1 - kmin) = 1;
  for k = 1:kmax
    [p, e] = two_prod(h, 10);
    e = e + l * 10;
    h = p + e;
    l = e - (h - p);
    while h >= 2
      h = h / 2;
      l = l / 2;
      t = t + 1;
    end
    tH(k - kmin + 1) = h;
    tL(k - kmin + 1) = l;
    tP(k - kmin + 1) = t;
  end
  h = 1;
  l = 0;
  t = 0;
  for k = -1:-1:kmin
    q1 = h / 10;
    [p, e] = two_prod(q1, 10);
    q2 = (((h - p) - e) + l) / 10;
    h = q1 + q2;
    l = q2 - (h - q1);
    while h < 1
      h = h * 2;
      l = l * 2;
      t = t - 1;
    end
    tH(k - kmin + 1) = h;
    tL(k - kmin + 1) = l;
    tP(k - kmin + 1) = t;
  end
  tpw = pow2(1, (smin:80).');
end
H = tH;
L = tL;
P = tP;
pw = tpw;
end

function tab = digit_table()
% Row k + 1 is k written with four digits.
persistent t
if isempty(t)
  k = (0:9999).';
  t = char(48 + [floor(k / 1000), mod(floor(k / 100), 10), mod(floor(k / 10), 10), mod(k, 10)]);
end
tab = t;
end

function z = zero_table()
% Row k + 1: trailing zeros of k written with four digits.
persistent t
if isempty(t)
  k = (0:9999).';
  t = 4 * (k == 0) + (k ~= 0) .* ((mod(k, 10) == 0) + (mod(k, 100) == 0) + (mod(k, 1000) == 0));
end
z = t;
end

function cmd = string_text(s)
codes = double(s(:));
n = numel(codes);
T = [s(:), repmat('   ', n, 1)];
len = ones(n, 1);
control = codes < 32 | codes == 127;
hex = '0123456789abcdef';
T(control, 1:2) = repmat('\.', nnz(control), 1);
T(control, 3) = hex(floor(codes(control) / 16) + 1);
T(control, 4) = hex(mod(codes(control), 16) + 1);
len(control) = 4;
named = {'"', '"'; '\', '\'; char(10), 'n'; char(13), 'r'; char(9), 't'};
for j = 1:size(named, 1)
  m = codes == double(named{j, 1});
  T(m, 1) = '\';
  T(m, 2) = named{j, 2};
  len(m) = 2;
end
K = false(n, 4);
for j = 1:4
  K(:, j) = len >= j;
end
Tt = T.';
cmd = ['"', Tt(K.').', '"'];
end
