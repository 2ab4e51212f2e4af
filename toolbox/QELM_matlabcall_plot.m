function h = QELM_matlabcall_plot(command)
% QELM_matlabcall_plot  A Mathematica graphic drawn as a MATLAB figure.
%
%   H = QELM_matlabcall_plot(CMD) evaluates the command CMD, a one-row
%   character array whose value is a graphic (Plot[...], ListPlot[...],
%   ParametricPlot[...], Plot3D[...], Show[...], Graphics[...], or a
%   variable holding one), and draws the graphic's primitives in the
%   current axes with MATLAB's own graphics calls, so that the figure can
%   be zoomed, restyled, annotated and saved as any other. When there is no
%   figure, a new one is made; as with plot, the axes are cleared first
%   unless hold is on, and then their frame and scale stay as they were.
%   H is a column of the handles made.
%
%   Drawn:
%     Line, Point, Polygon, Rectangle, Circle and Disk (arcs too, and
%     Disk[], Circle[], Rectangle[] with their default arguments), Text,
%     Arrow; in Graphics3D, lines and polygons (a surface of patches).
%     Directives, for what follows them in their list: RGBColor,
%     GrayLevel, Hue, the named colours, Thickness, AbsoluteThickness,
%     PointSize, AbsolutePointSize, Dashing, AbsoluteDashing, Opacity,
%     EdgeForm, FaceForm, Directive.
%     Options: PlotRange, AxesLabel, PlotLabel, AspectRatio, Frame,
%     FrameLabel, Axes, AxesOrigin, Ticks, GridLines, BoxRatios, ViewPoint,
%     Lighting.
%
%   The figure is drawn to look like the kernel's own picture of it
%   (QELM_matlabcall_image): the axes cross at AxesOrigin (drawn as lines
%   and texts tagged QELM_matlabcall_plot:axes when that is inside the
%   box), grid lines are light grey behind the rest (tag
%   QELM_matlabcall_plot:grid), a translucent line is drawn in its colour
%   blended with white, Plot's Filling and ContourPlot's bands are patches
%   under the lines. A 3-D graphic is seen from its ViewPoint in a box of
%   its BoxRatios, each face shaded by its angle to the light (FaceColor
%   'flat'), its mesh in its EdgeForm. Octave's gnuplot toolkit ignores a
%   3-D plot box's proportions, so there the graphic is drawn in the box's
%   own coordinates with equal units, its ticks labelled with the data's
%   values, and the mesh is a line of its own.
%
%   What cannot be drawn is named in one warning (identifier
%   QELM_matlabcall_plot:notDrawn); everything else is still drawn. A
%   command whose value is not a graphic raises an error that shows the
%   kernel's answer, and a syntax error in CMD the error
%   QELM_matlabcall_plot:kernel; an error of the call itself (Ctrl-C, a
%   kernel that ended) keeps the identifier QELM_matlabcall gives it, such
%   as QELM_matlabcall:interrupted.
%
%   The graphic is read as InputForm text of plain numbers (N[Normal[...]]),
%   which this function asks for itself, so a kernel that answers in
%   two-dimensional form serves as well. What the kernel prints while it evaluates the
%   command (messages, Print) is shown in the command window.
%
%   Examples:
%     QELM_matlabcall_plot('Plot[Sin[x], {x, 0, 2 Pi}]')
%     QELM_matlabcall_plot('Plot[{Sin[x], Cos[x]}, {x, 0, 2 Pi}, AxesLabel -> {"x", "y"}]')
%     QELM_matlabcall('p = ListPlot[Table[Prime[k], {k, 20}]];');
%     h = QELM_matlabcall_plot('p');  set(h, 'MarkerSize', 8)
%     QELM_matlabcall_plot('Plot3D[Sin[x y], {x, 0, 3}, {y, 0, 3}]')
%     QELM_matlabcall_plot('ContourPlot[Sin[x] Cos[y], {x, 0, 2 Pi}, {y, 0, 2 Pi}]')
%     QELM_matlabcall_plot('Plot[Sin[x], {x, -Pi, Pi}, Filling -> Axis, GridLines -> Automatic]')
%     print -dpng plot.png
%
%   See also QELM_matlabcall_image, QELM_matlabcall, QELM_matlabcall_to_double.

if nargin ~= 1 || ~ischar(command) || size(command, 1) ~= 1
  error('QELM_matlabcall_plot:input', 'CMD must be a character row, such as ''Plot[Sin[x], {x, 0, Pi}]''');
end
T = ask(command);
P = parse_text(T);
[hd, o, c] = head_at(P, 1, numel(T));
if ~(strcmp(hd, 'Graphics') || strcmp(hd, 'Graphics3D')) || c ~= numel(T)
  error('QELM_matlabcall_plot:notGraphic', ...
        'QELM_matlabcall_plot: the value of %s is not a graphic: %s', command, shortened(T, 200));
end
args = split_items(P, o, c);
if isempty(args)
  error('QELM_matlabcall_plot:notGraphic', ...
        'QELM_matlabcall_plot: the value of %s is an empty graphic: %s', command, T);
end

S.P = P;
S.ax = newplot;
% Under hold, what is already drawn keeps its axes' look.
S.fresh = isempty(get(S.ax, 'Children'));
if S.fresh && isappdata(S.ax, 'QELM_matlabcall_plot_box')
  rmappdata(S.ax, 'QELM_matlabcall_plot_box');
end
S.dim = 2 + strcmp(hd, 'Graphics3D');
S.h = [];
S.missed = {};
S.arrows = {};
S.texts = {};
S.box = [];
S.viewpoint = [1.3, -2.4, 2];
S.lit = S.dim == 3;
S.axes_on = false;
st = struct('color', [0 0 0], 'alpha', 1, 'width', 1, 'size', 4, 'dash', '-', ...
            'edge', [], 'face', []);
S = walk_item(S, args(1, 1), args(1, 2), st);
S = options(S, args(2:end, :));
S = arrow_heads(S);
if S.dim == 3 && S.fresh
  S = dress_3d(S);
elseif S.dim == 3 && isappdata(S.ax, 'QELM_matlabcall_plot_box')
  % Under hold, into the box the first graphic set up.
  b = getappdata(S.ax, 'QELM_matlabcall_plot_box');
  into_box(S.h, b.lims, b.span, b.box);
end
if ~isempty(S.missed)
  names = unique(S.missed);
  warning('QELM_matlabcall_plot:notDrawn', 'QELM_matlabcall_plot: not drawn: %s', ...
          joined(names));
end
h = S.h(:);
end

function T = ask(command)
% The graphic in InputForm, N'ed so that every coordinate is a plain
% number; any other value as it is, for the error. The kernel reads the
% command on its own, held, so that a syntax error is shown in the user's
% command and not in this request; the answer is s for that, and g and the
% value otherwise. The kernel's side output is shown; a command with one
% of the file-type markers also prints its result, which is not shown
% again here.
r = '';
failure = [];
request = ['With[{h = ToExpression[' QELM_matlabcall_to_command(command) ', InputForm, Hold]}, ' ...
           'If[h === $Failed, "s", With[{g = ReleaseHold[h]}, StringJoin["g", ToString[InputForm[' ...
           'If[Head[g] === Graphics || Head[g] === Graphics3D, N[Normal[g]], g]]]]]]]'];
out = evalc('try, r = QELM_matlabcall(request); catch, failure = lasterror; end');
if ~isempty(failure)
  fprintf('%s', out);
  % The call's own identifier, so that a switch on err.identifier works
  % as it does for a call of QELM_matlabcall.
  failure.message = ['QELM_matlabcall_plot: ' command ' failed: ' failure.message];
  rethrow(failure);
end
echo = [r, char(10)];
if numel(out) >= numel(echo) && strcmp(out(end - numel(echo) + 1:end), echo)
  out = out(1:end - numel(echo));
end
fprintf('%s', out);
% A long answer comes broken into rows at the page width, each further
% row begun with '>' after a blank line; InputForm itself has no line ends.
T = regexprep(r, '\\?[\r\n]+( *[\r\n]+)*(> {0,3})?', '');
T = strtrim(T);
if strcmp(T, 's')
  error('QELM_matlabcall_plot:kernel', ...
        'QELM_matlabcall_plot: the kernel cannot read %s: a syntax error', command);
end
% Without the g, the evaluation ended early ($Aborted): shown as it is.
if ~isempty(T) && T(1) == 'g'
  T = strtrim(T(2:end));
end
if isempty(T)
  error('QELM_matlabcall_plot:notGraphic', ...
        'QELM_matlabcall_plot: the value of %s is not a graphic: the kernel gave no answer', command);
end
end

function P = parse_text(T)
% Where each bracket or brace closes and where the commas are, strings
% left out, so that the walk below never scans the text again.
n = numel(T);
instr = false(1, n);
q = find(T == '"');
k = 1;
while k <= numel(q)
  e = k + 1;
  while e <= numel(q) && escaped(T, q(e))
    e = e + 1;
  end
  if e > numel(q)
    instr(q(k):n) = true;
    break;
  end
  instr(q(k):q(e)) = true;
  k = e + 1;
end
opens = (T == '[' | T == '{') & ~instr;
closes = (T == ']' | T == '}') & ~instr;
d = cumsum(opens - closes);
P.T = T;
P.instr = instr;
P.match = zeros(1, n);
po = find(opens);
pc = find(closes);
if numel(po) == numel(pc) && all(d >= 0)
  % Within one depth, opens and closes alternate: pair them in order.
  [dummy, io] = sort(d(po) * (n + 1) + po);
  [dummy, ic] = sort((d(pc) + 1) * (n + 1) + pc);
  P.match(po(io)) = pc(ic);
end
comma = find(T == ',' & ~instr);
P.comma = comma;
P.cdepth = d(comma);
P.depth = d;
end

function yes = escaped(T, i)
b = 0;
while i - b - 1 >= 1 && T(i - b - 1) == '\'
  b = b + 1;
end
yes = mod(b, 2) == 1;
end

function [hd, o, c] = head_at(P, i, j)
% The head of the expression T(i:j): 'List' for a brace, the symbol
% before a bracket, '' for an atom; o and c are where its brackets are.
[i, j] = trimmed(P.T, i, j);
hd = '';
o = 0;
c = 0;
if i > j
  return;
end
if P.T(i) == '{'
  hd = 'List';
  o = i;
  c = P.match(i);
  return;
end
b = find(P.T(i:j) == '[', 1);
if ~isempty(b) && b > 1
  name = P.T(i:i + b - 2);
  if ~isempty(regexp(name, '^[A-Za-z$][A-Za-z0-9$`]*$', 'once'))
    hd = name;
    o = i + b - 1;
    c = P.match(o);
  end
end
end

function [i, j] = trimmed(T, i, j)
while i <= j && T(i) == ' '
  i = i + 1;
end
while j >= i && T(j) == ' '
  j = j - 1;
end
end

function items = split_items(P, o, c)
% [start end] of each item between the brackets at o and c.
at = P.comma(P.comma > o & P.comma < c & P.cdepth == P.depth(o));
starts = [o, at] + 1;
ends = [at, c] - 1;
items = zeros(0, 2);
for k = 1:numel(starts)
  [i, j] = trimmed(P.T, starts(k), ends(k));
  if i <= j
    items(end + 1, :) = [i, j];
  end
end
end

function S = walk_item(S, i, j, st)
[hd, o, c] = head_at(S.P, i, j);
if strcmp(hd, 'List')
  items = split_items(S.P, o, c);
  for k = 1:size(items, 1)
    [st, is_dir] = directive(S.P, items(k, 1), items(k, 2), st);
    if ~is_dir
      S = walk_item(S, items(k, 1), items(k, 2), st);
    end
  end
  return;
end
args = zeros(0, 2);
if ~isempty(hd)
  args = split_items(S.P, o, c);
end
switch hd
  case {'GraphicsGroup', 'Tooltip', 'Annotation'}
    if ~isempty(args)
      S = walk_item(S, args(1, 1), args(1, 2), st);
    end
  case 'Style'
    for k = 2:size(args, 1)
      st = directive(S.P, args(k, 1), args(k, 2), st);
    end
    if ~isempty(args)
      S = walk_item(S, args(1, 1), args(1, 2), st);
    end
  case {'Line', 'Arrow', 'Point', 'Polygon'}
    S = draw_points(S, hd, args, st, [i, j]);
  case 'Rectangle'
    S = draw_rectangle(S, args, st, [i, j]);
  case {'Circle', 'Disk'}
    S = draw_round(S, hd, args, st, [i, j]);
  case 'Text'
    S = draw_text(S, args, st, [i, j]);
  otherwise
    [st2, is_dir] = directive(S.P, i, j, st);
    if ~is_dir
      S = missed(S, i, j);
    end
end
end

function S = missed(S, i, j)
[hd, o] = head_at(S.P, i, j);
if isempty(hd)
  S.missed{end + 1} = shortened(S.P.T(i:j), 40);
else
  S.missed{end + 1} = [S.P.T(i:o), '...]'];
end
end

function [st, is_dir] = directive(P, i, j, st)
% Applies the directive T(i:j) to st; is_dir is false when it is none.
is_dir = true;
[hd, o, c] = head_at(P, i, j);
if isempty(hd)
  rgb = named_colour(strtrim(P.T(i:j)));
  if isempty(rgb)
    is_dir = false;
  else
    st.color = rgb;
  end
  return;
end
switch hd
  case {'RGBColor', 'GrayLevel', 'Hue'}
    [rgb, a] = colour(P, hd, o, c);
    if isempty(rgb)
      is_dir = false;
      return;
    end
    st.color = rgb;
    if ~isempty(a)
      st.alpha = a;
    end
  case 'Opacity'
    args = split_items(P, o, c);
    if isempty(args)
      return;
    end
    v = numbers(P, args(1, :));
    if numel(v) == 1
      st.alpha = v;
    end
    if size(args, 1) > 1
      st = directive(P, args(2, 1), args(2, 2), st);
    end
  case {'Thickness', 'AbsoluteThickness', 'PointSize', 'AbsolutePointSize'}
    arg = strtrim(P.T(o + 1:c - 1));
    sizes = {'Tiny', 'Small', 'Medium', 'Large'};
    k = find(strcmp(arg, sizes));
    point = ~isempty(strfind(hd, 'Point'));
    if ~isempty(k)
      if point
        v = [2 3 5 8];
      else
        v = [0.5 1 1.5 2.5];
      end
      v = v(k);
    else
      v = numbers(P, [o + 1, c - 1]);
      if numel(v) ~= 1
        return;
      end
      % Relative sizes are fractions of the plot's width.
      if isempty(strfind(hd, 'Absolute'))
        v = v * 360;
      end
    end
    if point
      st.size = max(v, 1);
    else
      st.width = max(v, 0.1);
    end
  case {'Dashing', 'AbsoluteDashing'}
    arg = strtrim(P.T(o + 1:c - 1));
    if strcmp(arg, '{}')
      st.dash = '-';
    elseif ~isempty(regexp(arg, '^\{?0\.?,', 'once'))
      st.dash = ':';
    else
      st.dash = '--';
    end
  case 'EdgeForm'
    st.edge = 'none';
    if c > o + 1
      e = st;
      e.color = [0 0 0];
      e = directive(P, o + 1, c - 1, e);
      st.edge = e.color;
    end
  case 'FaceForm'
    if c > o + 1
      f = directive(P, o + 1, c - 1, st);
      st.face = f.color;
    end
  case 'Directive'
    args = split_items(P, o, c);
    for k = 1:size(args, 1)
      st = directive(P, args(k, 1), args(k, 2), st);
    end
  otherwise
    is_dir = false;
end
end

function [rgb, a] = colour(P, hd, o, c)
rgb = [];
a = [];
v = numbers(P, [o + 1, c - 1]);
n = numel(v);
switch hd
  case 'RGBColor'
    if n == 3 || n == 4
      rgb = v(1:3);
    end
    if n == 4
      a = v(4);
    end
  case 'GrayLevel'
    if n == 1 || n == 2
      rgb = v([1 1 1]);
    end
    if n == 2
      a = v(2);
    end
  case 'Hue'
    if n == 1
      v = [v 1 1];
    end
    if numel(v) >= 3 && n ~= 2
      rgb = hsv2rgb([mod(v(1), 1), v(2), v(3)]);
    end
    if n == 4
      a = v(4);
    end
end
rgb = min(max(rgb, 0), 1);
end

function rgb = named_colour(name)
names = {'Red', 'Green', 'Blue', 'Black', 'White', 'Gray', 'Cyan', 'Magenta', 'Yellow', ...
         'Brown', 'Orange', 'Pink', 'Purple', 'LightGray'};
values = [1 0 0; 0 1 0; 0 0 1; 0 0 0; 1 1 1; 0.5 0.5 0.5; 0 1 1; 1 0 1; 1 1 0; ...
          0.6 0.4 0.2; 1 0.5 0; 1 0.5 0.5; 0.5 0 0.5; 0.85 0.85 0.85];
k = find(strcmp(name, names));
rgb = values(k, :);
end

function v = numbers(P, span)
% The numbers of T(i:j), a comma-separated sequence, as a row; [] when it
% holds anything else.
try
  v = QELM_matlabcall_to_double(['{', P.T(span(1):span(2)), '}']);
catch
  v = [];
end
if ~isnumeric(v) || ~isreal(v) || ~isvector(v)
  v = [];
end
end

function runs = point_runs(P, i, j, dim)
% The point lists of T(i:j) (one list of points, a single point, or a
% list of point lists) as a cell of K-by-dim matrices; empty when it is
% none of these.
runs = {};
try
  A = QELM_matlabcall_to_double(P.T(i:j));
catch
  err = lasterror;
  if ~strcmp(err.identifier, 'QELM_matlabcall_to_double:ragged')
    return;
  end
  % Lists of different lengths: read as one row of numbers, then cut at
  % the items' ends.
  [hd, o, c] = head_at(P, i, j);
  items = split_items(P, o, c);
  runs = cut_runs(P, i, j, items, dim);
  if ~isempty(runs)
    return;
  end
  for k = 1:size(items, 1)
    runs = [runs, point_runs(P, items(k, 1), items(k, 2), dim)];
  end
  return;
end
if ~isnumeric(A) || ~isreal(A) || isempty(A) || size(A, ndims(A)) ~= dim || ndims(A) > 3
  return;
end
if ndims(A) == 3
  for k = 1:size(A, 1)
    runs{end + 1} = reshape(A(k, :, :), size(A, 2), dim);
  end
else
  runs = {A};
end
end

function runs = cut_runs(P, i, j, items, dim)
% Each item a list of points: the points of item k are the numbers up to
% the k-th item's end, dim of them to a point. Empty when the items are
% not all such lists.
runs = {};
sub = P.T(i:j);
v = [];
if all(P.T(items(:, 1)) == '{')
  flat = sub;
  flat(flat == '{' | flat == '}') = ' ';
  try
    v = QELM_matlabcall_to_double(['{', flat, '}']);
  catch
    v = [];
  end
end
if isempty(v) || ~isnumeric(v) || ~isreal(v)
  return;
end
% The commas between points sit one level inside the items.
d = P.depth(items(1, 1));
at = P.comma(P.comma > i & P.comma < j & P.cdepth == d);
n = histc(at, [items(:, 1).', j + 1]);
n = n(1:size(items, 1)) + 1;
if numel(v) ~= dim * sum(n) || any(P.depth(items(:, 1)) ~= d)
  return;
end
X = reshape(v, dim, []).';
ends = cumsum(n);
runs = cell(1, numel(n));
for k = 1:numel(n)
  runs{k} = X(ends(k) - n(k) + 1:ends(k), :);
end
end

function S = draw_points(S, hd, args, st, whole)
runs = {};
if size(args, 1) == 1
  runs = point_runs(S.P, args(1, 1), args(1, 2), S.dim);
end
if isempty(runs)
  S = missed(S, whole(1), whole(2));
  return;
end
if strcmp(hd, 'Point')
  X = cat(1, runs{:});
  S.h(end + 1) = add_line(S, X, st, 'none', 'o');
  set(S.h(end), 'MarkerSize', st.size, 'MarkerFaceColor', blended(st));
  return;
end
if strcmp(hd, 'Polygon')
  S = draw_polygons(S, runs, st);
  return;
end
for k = 1:numel(runs)
  S.h(end + 1) = add_line(S, runs{k}, st, st.dash, 'none');
  if strcmp(hd, 'Arrow') && size(runs{k}, 1) >= 2
    S.arrows{end + 1} = {runs{k}(end - 1:end, :), st, numel(S.h)};
  end
end
end

function h = add_line(S, X, st, style, marker)
if size(X, 2) == 3
  h = line(X(:, 1), X(:, 2), X(:, 3), 'Parent', S.ax);
else
  h = line(X(:, 1), X(:, 2), 'Parent', S.ax);
end
% Lines have no transparency of their own: a translucent one is drawn in
% its colour blended with the white behind it.
set(h, 'Color', blended(st), 'LineWidth', st.width, 'LineStyle', style, 'Marker', marker);
end

function c = blended(st)
c = st.alpha * st.color + (1 - st.alpha) * [1 1 1];
end

function S = draw_polygons(S, runs, st)
% Polygons of one vertex count go in one patch object, as a surface does.
counts = cellfun(@(r) size(r, 1), runs);
for n = unique(counts)
  group = runs(counts == n);
  V = cat(1, group{:});
  F = reshape(1:size(V, 1), n, numel(group)).';
  split = S.dim == 3 && n > 3 && triangles_only(S.ax);
  if split
    outline = F;
    F = F(:, [ones(1, n - 2); 2:n - 1; 3:n]);
    F = reshape(F.', 3, []).';
  end
  S.h(end + 1) = patch('Faces', F, 'Vertices', V, 'Parent', S.ax);
  S = style_patch(S, S.h(end), st);
  if split && ~isempty(st.edge) && isnumeric(st.edge)
    % The mesh is the polygons' edges, not the triangles'.
    set(S.h(end), 'EdgeColor', 'none');
    k = [outline, outline(:, 1), NaN(size(outline, 1), 1)].';
    X = NaN(numel(k), 3);
    X(~isnan(k), :) = V(k(~isnan(k)), :);
    e = st;
    e.color = st.edge;
    e.width = 0.5;
    S.h(end + 1) = add_line(S, X, e, '-', 'none');
  end
end
end

function yes = triangles_only(ax)
% Octave's gnuplot toolkit fills no other polygons in 3-D.
yes = false;
if exist('OCTAVE_VERSION', 'builtin')
  yes = strcmp(get(ancestor(ax, 'figure'), '__graphics_toolkit__'), 'gnuplot');
end
end

function S = style_patch(S, h, st)
face = st.face;
if isempty(face)
  face = st.color;
end
edge = st.edge;
if isempty(edge)
  edge = 'none';
end
set(h, 'FaceColor', face, 'EdgeColor', edge);
if st.alpha < 1
  set(h, 'FaceAlpha', st.alpha);
end
end

function S = draw_rectangle(S, args, st, whole)
% Rectangle[] is the unit square {0, 0}-{1, 1}; Rectangle[{x, y}] the one
% with that corner.
a = [0 0];
if size(args, 1) >= 1
  a = numbers(S.P, [args(1, 1) + 1, args(1, 2) - 1]);
end
b = a + 1;
if size(args, 1) == 2
  b = numbers(S.P, [args(2, 1) + 1, args(2, 2) - 1]);
end
if numel(a) == 2 && numel(b) == 2 && size(args, 1) <= 2
  S.h(end + 1) = patch([a(1) b(1) b(1) a(1)], [a(2) a(2) b(2) b(2)], st.color, 'Parent', S.ax);
  S = style_patch(S, S.h(end), st);
  return;
end
S = missed(S, whole(1), whole(2));
end

function S = draw_round(S, hd, args, st, whole)
% Without arguments, the unit circle (or disk) about {0, 0}.
ok = size(args, 1) <= 3;
if ok
  c = [0 0];
  if size(args, 1) >= 1
    c = numbers(S.P, [args(1, 1) + 1, args(1, 2) - 1]);
  end
  r = 1;
  t = [0, 2 * pi];
  if size(args, 1) >= 2
    r = numbers(S.P, [args(2, 1), args(2, 2)]);
    if args(2, 1) < args(2, 2) && S.P.T(args(2, 1)) == '{'
      r = numbers(S.P, [args(2, 1) + 1, args(2, 2) - 1]);
    end
  end
  if size(args, 1) == 3
    t = numbers(S.P, [args(3, 1) + 1, args(3, 2) - 1]);
  end
  ok = numel(c) == 2 && any(numel(r) == [1 2]) && numel(t) == 2;
end
if ~ok
  S = missed(S, whole(1), whole(2));
  return;
end
r = r([1 end]);
n = max(8, ceil(abs(t(2) - t(1)) / (2 * pi) * 180));
a = linspace(t(1), t(2), n + 1);
x = c(1) + r(1) * cos(a);
y = c(2) + r(2) * sin(a);
if strcmp(hd, 'Circle')
  S.h(end + 1) = add_line(S, [x(:), y(:)], st, st.dash, 'none');
  return;
end
if abs(t(2) - t(1)) < 2 * pi - 1e-9
  x = [c(1), x];
  y = [c(2), y];
end
S.h(end + 1) = patch(x, y, st.color, 'Parent', S.ax);
S = style_patch(S, S.h(end), st);
end

function S = draw_text(S, args, st, whole)
if size(args, 1) >= 2
  at = numbers(S.P, [args(2, 1) + 1, args(2, 2) - 1]);
  if numel(at) == S.dim
    words = label_text(S.P, args(1, 1), args(1, 2));
    if S.dim == 3
      S.h(end + 1) = text(at(1), at(2), at(3), words, 'Parent', S.ax);
    else
      S.h(end + 1) = text(at(1), at(2), words, 'Parent', S.ax);
    end
    set(S.h(end), 'Color', st.color, 'HorizontalAlignment', 'center');
    S.texts{end + 1} = at;
    return;
  end
end
S = missed(S, whole(1), whole(2));
end

function S = text_room(S)
% Limits MATLAB chose hold the lines and patches, not the texts' places.
if isempty(S.texts)
  return;
end
at = cat(1, S.texts{:});
names = {'XLim', 'YLim'};
for m = 1:2
  if strcmp(get(S.ax, [names{m}, 'Mode']), 'auto')
    lim = get(S.ax, names{m});
    pad = 0.05 * max(diff(lim), eps);
    set(S.ax, names{m}, [min(lim(1), min(at(:, m)) - pad), max(lim(2), max(at(:, m)) + pad)]);
  end
end
end

function t = label_text(P, i, j)
% A string without its quotes and escapes, anything else as written.
[i, j] = trimmed(P.T, i, j);
t = P.T(i:j);
[hd, o, c] = head_at(P, i, j);
if strcmp(hd, 'Style')
  args = split_items(P, o, c);
  t = label_text(P, args(1, 1), args(1, 2));
elseif numel(t) >= 2 && t(1) == '"' && t(end) == '"'
  t = t(2:end - 1);
  t = strrep(t, '\n', char(10));
  t = regexprep(t, '\\(["\\])', '$1');
end
end

function S = options(S, rest)
% The graphic's options: Graphics[prims, {a -> x, ...}] or
% Graphics[prims, a -> x, ...].
P = S.P;
rules = zeros(0, 2);
for k = 1:size(rest, 1)
  [hd, o, c] = head_at(P, rest(k, 1), rest(k, 2));
  if strcmp(hd, 'List')
    rules = [rules; split_items(P, o, c)];
  else
    rules = [rules; rest(k, :)];
  end
end
ignored = {'PlotRangeClipping', 'PlotRangePadding', 'ImageSize', ...
           'ImagePadding', 'ImageMargins', 'DisplayFunction', 'ColorOutput', 'Method', ...
           'AxesStyle', 'ViewVertical', 'SphericalRegion', ...
           'Boxed', 'FaceGridsStyle'};
frame = false;
axes_on = false;
origin = [];
gridspec = [];
tickspec = [];
% Graphics keeps x and y to one scale unless told otherwise.
equal = S.dim == 2;
for k = 1:size(rules, 1)
  i = rules(k, 1);
  j = rules(k, 2);
  arrow = strfind(P.T(i:j), ' -> ');
  arrow = arrow(P.depth(i + arrow - 1) == P.depth(i) & ~P.instr(i + arrow - 1));
  if isempty(arrow)
    S = missed(S, i, j);
    continue;
  end
  name = P.T(i:i + arrow(1) - 2);
  vi = i + arrow(1) + 3;
  value = P.T(vi:j);
  done = true;
  switch name
    case 'PlotRange'
      done = plot_range(S, vi, j);
    case 'AxesLabel'
      [hd, o, c] = head_at(P, vi, j);
      if strcmp(hd, 'List')
        labels = split_items(P, o, c);
      elseif ~strcmp(value, 'None')
        labels = [vi, j];
      else
        labels = zeros(0, 2);
      end
      fns = {@xlabel, @ylabel, @zlabel};
      for m = 1:min(size(labels, 1), 3)
        words = label_text(P, labels(m, 1), labels(m, 2));
        if ~strcmp(words, 'None')
          fns{m}(S.ax, words);
        end
      end
    case 'PlotLabel'
      if ~strcmp(value, 'None')
        title(S.ax, label_text(P, vi, j));
      end
    case 'AspectRatio'
      r = numbers(P, [vi, j]);
      equal = strcmp(value, 'Automatic') && S.dim == 2;
      if equal
      elseif numel(r) == 1 && r > 0 && S.dim == 2
        set(S.ax, 'PlotBoxAspectRatio', [1, r, 1]);
      else
        done = false;
      end
    case 'BoxRatios'
      r = numbers(P, [vi + 1, j - 1]);
      done = (numel(r) == 3 && all(r > 0)) || strcmp(value, 'Automatic');
      if numel(r) == 3 && all(r > 0)
        S.box = r;
      end
    case 'ViewPoint'
      r = numbers(P, [vi + 1, j - 1]);
      done = numel(r) == 3 && any(r ~= 0);
      if done
        S.viewpoint = r;
      end
    case 'Lighting'
      S.lit = ~any(strcmp(value, {'None', 'False'}));
    case 'Frame'
      frame = strcmp(value, 'True') || strncmp(value, '{True', 5) || strncmp(value, '{{True', 6);
    case 'Axes'
      axes_on = strcmp(value, 'True') || strncmp(value, '{True', 5);
    case 'GridLines'
      gridspec = [vi, j];
    case 'Ticks'
      tickspec = [vi, j];
    case 'AxesOrigin'
      origin = numbers(P, [vi + 1, j - 1]);
      done = numel(origin) == 2 || strcmp(value, 'Automatic');
    case 'FrameLabel'
      done = frame_label(S, vi, j);
    otherwise
      done = any(strcmp(name, ignored));
  end
  if ~done
    S.missed{end + 1} = shortened(P.T(i:j), 40);
  end
end
S.axes_on = axes_on;
if S.dim == 3 || ~S.fresh
  return;
end
S = text_room(S);
if equal
  axis(S.ax, 'equal');
end
if ~isempty(tickspec) && ~ticks(S, tickspec(1), tickspec(2))
  S.missed{end + 1} = shortened(['Ticks -> ', P.T(tickspec(1):tickspec(2))], 40);
end
if ~isempty(gridspec) && ~grid_lines(S, gridspec(1), gridspec(2))
  S.missed{end + 1} = shortened(['GridLines -> ', P.T(gridspec(1):gridspec(2))], 40);
end
if frame
  box(S.ax, 'on');
elseif axes_on
  box(S.ax, 'off');
  cross_axes(S, origin);
else
  axis(S.ax, 'off');
end
end

function cross_axes(S, origin)
% MATLAB's axes lie at the box's edges; the kernel's cross at AxesOrigin.
% Where that is inside the range, the axes are drawn there as lines with
% their ticks and labels, and the box's own are hidden.
ax = S.ax;
xl = get(ax, 'XLim');
yl = get(ax, 'YLim');
if numel(origin) ~= 2
  origin = [min(max(0, xl(1)), xl(2)), min(max(0, yl(1)), yl(2))];
end
inside = origin(1) > xl(1) || origin(2) > yl(1);
if ~inside || any(origin < [xl(1), yl(1)]) || any(origin > [xl(2), yl(2)])
  return;
end
xt = get(ax, 'XTick');
yt = get(ax, 'YTick');
% Labels of the ticks: the given ones, or the places themselves, where
% the one at the crossing is left out as the kernel does.
[xs, xauto] = tick_labels(ax, 'X', xt);
[ys, yauto] = tick_labels(ax, 'Y', yt);
tx = 0.015 * diff(yl);
ty = 0.015 * diff(xl);
X = [xl(1), xl(2), NaN];
Y = [origin(2), origin(2), NaN];
for k = 1:numel(xt)
  X = [X, xt(k), xt(k), NaN];
  Y = [Y, origin(2), origin(2) + tx, NaN];
end
X = [X, origin(1), origin(1), NaN];
Y = [Y, yl(1), yl(2), NaN];
for k = 1:numel(yt)
  X = [X, origin(1), origin(1) + ty, NaN];
  Y = [Y, yt(k), yt(k), NaN];
end
line(X, Y, 'Parent', ax, 'Color', [0 0 0], 'Tag', 'QELM_matlabcall_plot:axes');
for k = 1:numel(xt)
  if ~xauto || abs(xt(k) - origin(1)) > ty / 10
    text(xt(k), origin(2) - tx, xs{k}, 'Parent', ax, 'HorizontalAlignment', 'center', ...
         'VerticalAlignment', 'top', 'Tag', 'QELM_matlabcall_plot:axes');
  end
end
for k = 1:numel(yt)
  if ~yauto || abs(yt(k) - origin(2)) > tx / 10
    text(origin(1) - ty, yt(k), ys{k}, 'Parent', ax, 'HorizontalAlignment', 'right', ...
         'VerticalAlignment', 'middle', 'Tag', 'QELM_matlabcall_plot:axes');
  end
end
% The axes' labels go to the ends of the axes, as the kernel puts them.
lx = get(get(ax, 'XLabel'), 'String');
ly = get(get(ax, 'YLabel'), 'String');
text(xl(2) + ty, origin(2), lx, 'Parent', ax, 'HorizontalAlignment', 'left', ...
     'VerticalAlignment', 'middle', 'Tag', 'QELM_matlabcall_plot:axes');
text(origin(1), yl(2) + 2 * tx, ly, 'Parent', ax, 'HorizontalAlignment', 'center', ...
     'VerticalAlignment', 'bottom', 'Tag', 'QELM_matlabcall_plot:axes');
% The room the box's own tick labels took stays, for these.
p = get(ax, 'Position');
paper = get(ancestor(ax, 'figure'), 'Color');
set(ax, 'XColor', paper, 'YColor', paper, 'XTickLabel', {}, 'YTickLabel', {}, 'TickLength', [0 0]);
% kept, for whoever reads them, but not shown twice
set([get(ax, 'XLabel'), get(ax, 'YLabel')], 'Visible', 'off');
if isprop(ax, 'PositionConstraint')
  set(ax, 'PositionConstraint', 'innerposition');
else
  set(ax, 'ActivePositionProperty', 'position');
end
set(ax, 'Position', p);
end

function [c, auto] = tick_labels(ax, name, at)
auto = strcmp(get(ax, [name, 'TickLabelMode']), 'auto');
c = get(ax, [name, 'TickLabel']);
if ischar(c)
  c = cellstr(c);
end
c = strtrim(c(:).');
if auto || numel(c) ~= numel(at)
  c = cell(1, numel(at));
  for k = 1:numel(at)
    c{k} = num2str(at(k));
  end
end
end

function done = ticks(S, i, j)
% Ticks -> None, Automatic, or {xticks, yticks}, each None, Automatic or a
% list of places, a place {x, label} with its own label.
P = S.P;
value = P.T(i:j);
done = true;
names = {'X', 'Y'};
if strcmp(value, 'Automatic')
  return;
end
if strcmp(value, 'None')
  set(S.ax, 'XTick', [], 'YTick', []);
  return;
end
parts = pair_of(P, i, j);
if isempty(parts)
  done = false;
  return;
end
for m = 1:2
  part = P.T(parts(m, 1):parts(m, 2));
  if strcmp(part, 'Automatic')
    continue;
  end
  if strcmp(part, 'None')
    set(S.ax, [names{m}, 'Tick'], []);
    continue;
  end
  [hd, o, c] = head_at(P, parts(m, 1), parts(m, 2));
  if ~strcmp(hd, 'List')
    done = false;
    continue;
  end
  items = split_items(P, o, c);
  at = zeros(1, size(items, 1));
  labels = cell(1, size(items, 1));
  ok = true;
  for k = 1:size(items, 1)
    [hd, o2, c2] = head_at(P, items(k, 1), items(k, 2));
    if strcmp(hd, 'List')
      bits = split_items(P, o2, c2);
      v = numbers(P, bits(1, :));
      t = '';
      if size(bits, 1) >= 2
        t = label_text(P, bits(2, 1), bits(2, 2));
      end
    else
      v = numbers(P, items(k, :));
      t = num2str(v);
    end
    ok = ok && numel(v) == 1;
    if ok
      at(k) = v;
      labels{k} = t;
    end
  end
  [at, order] = sort(at);
  if ok && all(diff(at) > 0)
    set(S.ax, [names{m}, 'Tick'], at, [names{m}, 'TickLabel'], labels(order));
  else
    done = false;
  end
end
end

function parts = pair_of(P, i, j)
% The spans of the two items of a list {x, y}; empty for anything else.
[hd, o, c] = head_at(P, i, j);
parts = zeros(0, 2);
if strcmp(hd, 'List')
  parts = split_items(P, o, c);
end
if size(parts, 1) ~= 2
  parts = zeros(0, 2);
end
end

function done = frame_label(S, i, j)
% FrameLabel -> {bottom, left}, or one label for the bottom.
P = S.P;
[hd, o, c] = head_at(P, i, j);
if strcmp(P.T(i:j), 'None')
  done = true;
  return;
end
if strcmp(hd, 'List')
  labels = split_items(P, o, c);
else
  labels = [i, j];
end
done = size(labels, 1) <= 2;
fns = {@xlabel, @ylabel};
for m = 1:min(size(labels, 1), 2)
  words = label_text(P, labels(m, 1), labels(m, 2));
  if ~strcmp(words, 'None')
    fns{m}(S.ax, words);
  end
end
end

function done = plot_range(S, i, j)
% Explicit ranges set the limits; All and Automatic leave MATLAB's own.
P = S.P;
value = P.T(i:j);
done = true;
if any(strcmp(value, {'All', 'Automatic', 'Full'}))
  return;
end
v = numbers(P, [i, j]);
if numel(v) == 1
  set_limits(S, S.dim, [-abs(v), abs(v)]);
  return;
end
[hd, o, c] = head_at(P, i, j);
if ~strcmp(hd, 'List')
  done = false;
  return;
end
parts = split_items(P, o, c);
v = numbers(P, [o + 1, c - 1]);
if numel(v) == 2 && size(parts, 1) == 2
  set_limits(S, S.dim, v);
  return;
end
for k = 1:size(parts, 1)
  w = numbers(P, [parts(k, 1) + 1, parts(k, 2) - 1]);
  if numel(w) == 2 && w(1) < w(2)
    set_limits(S, k, w);
  elseif ~any(strcmp(P.T(parts(k, 1):parts(k, 2)), {'All', 'Automatic', 'Full'}))
    done = false;
  end
end
end

function set_limits(S, k, w)
names = {'XLim', 'YLim', 'ZLim'};
if k <= S.dim && w(1) < w(2)
  set(S.ax, names{k}, w);
end
end

function done = grid_lines(S, i, j)
% GridLines -> Automatic (at the ticks) or {xs, ys}: light grey lines
% behind what is drawn.
P = S.P;
value = P.T(i:j);
done = true;
if strcmp(value, 'None')
  return;
end
places = {[], []};
if any(strcmp(value, {'Automatic', 'True'}))
  places = {get(S.ax, 'XTick'), get(S.ax, 'YTick')};
else
  parts = pair_of(P, i, j);
  if isempty(parts)
    done = false;
    return;
  end
  for k = 1:2
    part = P.T(parts(k, 1):parts(k, 2));
    if any(strcmp(part, {'Automatic', 'True'}))
      places{k} = get(S.ax, [char('X' + k - 1), 'Tick']);
    elseif ~strcmp(part, 'None')
      places{k} = numbers(P, [parts(k, 1) + 1, parts(k, 2) - 1]);
    end
  end
end
lims = {get(S.ax, 'XLim'), get(S.ax, 'YLim')};
X = [];
Y = [];
for a = places{1}
  X = [X, a, a, NaN];
  Y = [Y, lims{2}, NaN];
end
for a = places{2}
  X = [X, lims{1}, NaN];
  Y = [Y, a, a, NaN];
end
if isempty(X)
  return;
end
g = line(X, Y, 'Parent', S.ax, 'Color', [0.85 0.85 0.85], 'LineWidth', 0.5, ...
         'Tag', 'QELM_matlabcall_plot:grid');
kids = get(S.ax, 'Children');
set(S.ax, 'Children', [kids(kids ~= g); g]);
end

function S = arrow_heads(S)
% Heads are drawn last, sized from the final limits.
if isempty(S.arrows)
  return;
end
span = [diff(get(S.ax, 'XLim')), diff(get(S.ax, 'YLim'))];
for k = 1:numel(S.arrows)
  seg = S.arrows{k}{1};
  st = S.arrows{k}{2};
  tip = seg(2, 1:2);
  u = (seg(2, 1:2) - seg(1, 1:2)) ./ span;
  if norm(u) == 0
    continue;
  end
  u = u / norm(u) * 0.03;
  n = [-u(2), u(1)] / 2;
  pts = [tip; tip - (u + n) .* span; tip - (u - n) .* span];
  S.h(end + 1) = patch(pts(:, 1), pts(:, 2), st.color, 'EdgeColor', st.color, 'Parent', S.ax);
end
end

function S = dress_3d(S)
% The kernel's box (BoxRatios, else the ranges' own ratios) seen from its
% ViewPoint, the faces lit from the viewer's side.
ax = S.ax;
lims = [get(ax, 'XLim'); get(ax, 'YLim'); get(ax, 'ZLim')];
span = max(lims(:, 2) - lims(:, 1), eps).';
box = S.box;
if isempty(box)
  box = span;
end
box = box / max(box);
vp = S.viewpoint;
az = atan2(vp(1), -vp(2)) * 180 / pi;
el = atan2(vp(3), hypot(vp(1), vp(2))) * 180 / pi;
patches = findobj(S.h, 'flat', 'type', 'patch');
if S.lit
  % from above the viewer's left shoulder
  light = [vp(1) - vp(2), vp(1) + vp(2), 2 * vp(3)];
  light = light / norm(light);
  for k = 1:numel(patches)
    shade(patches(k), lims, span, box, light);
  end
end
if ~S.axes_on
  % Graphics3D shows no axes unless asked (Plot3D asks)
  axis(ax, 'off');
end
if ~box_by_hand(ax)
  set(ax, 'PlotBoxAspectRatio', box);
  view(ax, az, el);
  return;
end
% Octave's gnuplot toolkit draws the plot box of 3-D axes as it likes,
% but keeps units equal: the drawing goes into the box's own coordinates
% and the ticks are labelled with the data's.
names = {'X', 'Y', 'Z'};
ticks = cell(1, 3);
for m = 1:3
  ticks{m} = get(ax, [names{m}, 'Tick']);
end
into_box(S.h, lims, span, box);
setappdata(ax, 'QELM_matlabcall_plot_box', struct('lims', lims, 'span', span, 'box', box));
for m = 1:3
  t = ticks{m};
  t = t(t >= lims(m, 1) & t <= lims(m, 2));
  labels = cell(1, numel(t));
  for q = 1:numel(t)
    labels{q} = num2str(t(q));
  end
  set(ax, [names{m}, 'Lim'], [0, box(m)], [names{m}, 'Tick'], (t - lims(m, 1)) / span(m) * box(m), ...
      [names{m}, 'TickLabel'], labels);
end
set(ax, 'DataAspectRatio', [1 1 1]);
view(ax, az, el);
% Units kept equal, gnuplot draws the box small: the axes are made larger
% about their centre to fill the figure as the kernel's picture does.
p = get(ax, 'Position');
grow = 2.8;
set(ax, 'Position', [p(1:2) + p(3:4) * (1 - grow) / 2, p(3:4) * grow]);
end

function into_box(hs, lims, span, box)
for k = 1:numel(hs)
  h = hs(k);
  switch get(h, 'type')
    case 'patch'
      set(h, 'Vertices', to_box(get(h, 'Vertices'), lims, span, box));
    case 'line'
      x = get(h, 'XData');
      y = get(h, 'YData');
      z = get(h, 'ZData');
      V = to_box([x(:), y(:), z(:)], lims, span, box);
      set(h, 'XData', V(:, 1), 'YData', V(:, 2), 'ZData', V(:, 3));
    case 'text'
      set(h, 'Position', to_box(get(h, 'Position'), lims, span, box));
  end
end
end

function yes = box_by_hand(ax)
yes = false;
if exist('OCTAVE_VERSION', 'builtin')
  yes = strcmp(get(ancestor(ax, 'figure'), '__graphics_toolkit__'), 'gnuplot');
end
end

function V = to_box(V, lims, span, box)
for m = 1:3
  V(:, m) = (V(:, m) - lims(m, 1)) / span(m) * box(m);
end
end

function shade(h, lims, span, box, light)
% Flat shading of each face by the angle its normal makes with the light,
% both sides alike, in the box's coordinates so that a flat box's faces
% are lit as they are seen.
F = get(h, 'Faces');
V = to_box(get(h, 'Vertices'), lims, span, box);
if size(V, 2) ~= 3 || isempty(F)
  return;
end
last = sum(~isnan(F), 2);
a = V(F(:, 1), :);
b = V(F(:, 2), :);
c = V(F(sub2ind(size(F), (1:size(F, 1)).', last)), :);
n = cross(b - a, c - a, 2) + cross(c - b, a - b, 2);
len = sqrt(sum(n .^ 2, 2));
len(len == 0) = 1;
lit = abs(n * light(:)) ./ len;
base = get(h, 'FaceColor');
if ~isnumeric(base)
  return;
end
C = min(1, (0.35 + 0.65 * lit) * base(:).');
set(h, 'FaceVertexCData', C, 'FaceColor', 'flat');
end

function t = joined(names)
t = sprintf('%s, ', names{:});
t = t(1:end - 2);
end

function t = shortened(t, n)
if numel(t) > n
  t = [t(1:n - 3), '...'];
end
end
