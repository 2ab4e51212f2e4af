function [result, messages, printed] = QELM_matlabcall_eval(command, option)
% QELM_matlabcall_eval  A kernel's answer with its messages and printed output as data.
%
%   [R, MSGS, OUT] = QELM_matlabcall_eval(CMD) sends the command CMD to the
%   kernel as QELM_matlabcall does and returns what the kernel said besides
%   its result:
%
%     R      the result, the character row that QELM_matlabcall(CMD) gives
%     MSGS   the kernel's messages, in order, as a 1-by-N struct array
%            with the fields
%              symbol  the message's symbol, such as 'Power'
%              tag     its tag, such as 'infy'
%              text    its text, such as 'Infinite expression 1/0 encountered.'
%                      (a message the kernel lays out on several rows keeps
%                      them, joined with char(10))
%            and a 0-by-0 struct array with those fields when there is none
%     OUT    what the command printed (Print, the earlier results of a
%            command of several inputs, input prompts) as a character row,
%            its lines joined with char(10)
%
%   What is not asked for is shown in the command window as QELM_matlabcall
%   shows it: with one output the messages and the printed output, with two
%   the printed output. The module's own notices (the link closed, the
%   kernel ended) are always shown. All of it is shown when the call has
%   ended, not while the kernel works.
%
%   A syntax error in CMD raises an error (identifier
%   QELM_matlabcall_eval:syntax) whose message holds the kernel's message
%   text, the character where the kernel found the error, and the command's
%   line with a caret under that character. Any other error of the call is
%   raised again with the module's identifier (QELM_matlabcall:interrupted,
%   QELM_matlabcall:kernelEnded, ...).
%
%   [...] = QELM_matlabcall_eval(CMD, 'error') raises an error (identifier
%   QELM_matlabcall_eval:message) instead when the kernel gives any
%   message, with every message's text in err.message, for a script that
%   must not go on after 1/0. The printed output is then shown.
%
%   A text the kernel prints that looks like a message (a line that is a
%   symbol, then a line ' :: tag') is taken for one, and the lines that
%   follow a message and begin with a blank are taken for part of its text.
%
%   Examples:
%     [r, msgs] = QELM_matlabcall_eval('1/0')
%       % r = 'ComplexInfinity', msgs.symbol = 'Power', msgs.tag = 'infy'
%     [r, msgs, out] = QELM_matlabcall_eval('Print["step 1"]; N[Pi]')
%       % out = 'step 1'
%     r = QELM_matlabcall_eval('Inverse[{{1, 2}, {2, 4}}]', 'error')
%       % raises QELM_matlabcall_eval:message (Inverse::sing)
%     try
%       QELM_matlabcall_eval('1 + * 2');
%     catch
%       [text, id] = lasterr    % QELM_matlabcall_eval:syntax, at character 5
%     end
%
%   See also QELM_matlabcall, QELM_matlabcall_to_double,
%   QELM_matlabcall_to_function.

if nargin < 1
  error('QELM_matlabcall_eval:input', 'CMD is missing: give a command, such as ''1/0''');
end
stop_on_message = false;
if nargin > 1
  if ~ischar(option) || ~strcmpi(option, 'error')
    error('QELM_matlabcall_eval:input', 'The only option is ''error''');
  end
  stop_on_message = true;
end

r = '';
failed = false;
fail_text = '';
fail_id = '';
out = evalc('try, r = QELM_matlabcall(command); catch, failed = true; [fail_text, fail_id] = lasterr; end');
is_text = ischar(command) && ndims(command) == 2 && size(command, 1) == 1;

% A file-type command also prints its result, last: that is no output.
if ~failed && is_text && ischar(r) && is_file_type(command)
  echo = [exchanged(r), char(10)];
  if numel(out) >= numel(echo) && strcmp(out(end - numel(echo) + 1:end), echo)
    out = out(1:end - numel(echo));
  end
end

caret = [];
if failed && strcmp(fail_id, 'QELM_matlabcall:invalidStatus') && is_text
  [out, caret] = without_syntax_echo(out, command);
end

[lines, complete] = split_lines(out);
[kind, messages, rows, said] = read_lines(lines);

if ~isempty(caret)
  syntax = strcmp({messages.symbol}, 'Syntax');
  show(lines, complete, kind ~= 1 | ~ismember(rows, find(syntax)));
  error('QELM_matlabcall_eval:syntax', '%s', syntax_text(messages(syntax), command, caret));
end
if failed
  show(lines, complete, true(size(kind)));
  rethrow(struct('message', fail_text, 'identifier', fail_id));
end
if stop_on_message && ~isempty(messages)
  show(lines, complete, kind ~= 1);
  error('QELM_matlabcall_eval:message', '%s', joined(said));
end
show(lines, complete, kind == 2 | (kind == 1 & nargout < 2) | (kind == 0 & nargout < 3));
result = r;
printed = joined(lines(kind == 0));
end

function yes = is_file_type(command)
% The module's test for the commands it evaluates as ToString[ToExpression[...]]
% (the guide lists the markers).
yes = any(command == '<' | command == '>' | command == '%' | command == '_');
words = {'Clear', 'Remove', 'Put', 'Get', 'Import', 'Export'};
for k = 1:numel(words)
  yes = yes || ~isempty(strfind(command, words{k}));
end
end

function t = exchanged(t)
% Line ends as the module exchanges them: CR for LF and LF for CR.
cr = t == 13;
lf = t == 10;
t(cr) = char(10);
t(lf) = char(13);
end

function [out, caret] = without_syntax_echo(out, command)
% The command and the caret line the module prints after a syntax error
% end the output; they are taken out, and the caret's place (the number of
% blanks before it) kept.
caret = [];
mark = '^ Syntax Error';
n = numel(out);
line_start = find(out(1:max(n - numel(mark) - 1, 0)) == 10, 1, 'last');
if isempty(line_start) || n < numel(mark) + 1 || ~strcmp(out(n - numel(mark):n), [mark, char(10)])
  return;
end
blanks_line = out(line_start + 1:n - numel(mark) - 1);
if any(blanks_line ~= ' ')
  return;
end
echo = [exchanged(command), char(10)];
first = line_start - numel(echo) + 1;
if first < 1 || ~strcmp(out(first:line_start), echo)
  return;
end
caret = numel(blanks_line);
out = out(1:first - 1);
end

function [lines, complete] = split_lines(out)
% The output's lines; complete is false when the last one has no line end.
ends = find(out == 10);
complete = isempty(out) || out(end) == 10;
if ~complete
  ends = [ends, numel(out) + 1];
end
starts = [1, ends(1:end - 1) + 1];
lines = cell(1, numel(ends));
for k = 1:numel(ends)
  lines{k} = out(starts(k):ends(k) - 1);
end
end

function [kind, messages, rows, said] = read_lines(lines)
% Each line's kind: 0 printed by the kernel, 1 part of a message, 2 the
% module's own notice; the messages; the message each line is part of; and
% each message as the kernel wrote it, SYMBOL::TAG: and its text.
n = numel(lines);
kind = zeros(1, n);
rows = zeros(1, n);
messages = struct('symbol', {}, 'tag', {}, 'text', {});
said = {};
k = 1;
while k <= n
  if is_module_line(lines{k})
    kind(k) = 2;
    k = k + 1;
  elseif is_header(lines, k)
    symbol = lines{k};
    tag = deblank(lines{k + 1}(5:end));
    [last, text] = message_body(lines, k + 2, [symbol, '::', tag, ':']);
    messages(end + 1) = struct('symbol', symbol, 'tag', tag, 'text', text);
    if last > k + 1
      said{end + 1} = joined(lines(k + 2:last));
    else
      said{end + 1} = [symbol, '::', tag];
    end
    kind(k:last) = 1;
    rows(k:last) = numel(messages);
    k = last + 1;
  else
    k = k + 1;
  end
end
end

function yes = is_module_line(line)
yes = ~isempty(regexp(line, '^( ?QELM| default PKT | FIRSTUSERPKT | LASTUSERPKT )', 'once'));
end

function yes = is_header(lines, k)
% The module shows a message as its symbol on one line and ' :: tag' on
% the next, before the message's text.
yes = k < numel(lines) && strncmp(lines{k + 1}, ' :: ', 4) && ...
      ~isempty(regexp(lines{k}, '^[A-Za-z$][A-Za-z0-9$`]*$', 'once'));
end

function [last, text] = message_body(lines, first, prefix)
% The rows of a message's text from line first on: a kernel that lays the
% text out in two dimensions puts rows above the one that begins with
% SYMBOL::TAG: and below it, and one that wraps a long text goes on in rows
% that begin with blanks. The prefix comes off its row, and as many
% blanks as it is wide off the others.
n = numel(lines);
last = first - 1;
text = '';
if first > n || is_header(lines, first) || is_module_line(lines{first})
  return;
end
m = first;
while m <= n && strncmp(lines{m}, ' ', 1) && ~is_module_line(lines{m})
  m = m + 1;
end
if m <= n && strncmp(lines{m}, prefix, numel(prefix))
  base = m;
  last = m;
  while last < n && strncmp(lines{last + 1}, ' ', 1) && ~is_module_line(lines{last + 1}) ...
        && ~strncmp(lines{last + 1}, ' :: ', 4)
    last = last + 1;
  end
else
  base = first;
  last = first;
end
width = numel(prefix) + 1;
texts = cell(1, last - first + 1);
for j = first:last
  row = lines{j};
  if j == base && strncmp(row, prefix, numel(prefix))
    row = row(numel(prefix) + 1:end);
    if strncmp(row, ' ', 1)
      row = row(2:end);
    end
  else
    lead = find(row ~= ' ', 1) - 1;
    if isempty(lead)
      lead = numel(row);
    end
    row = row(min(lead, width) + 1:end);
  end
  texts{j - first + 1} = deblank(row);
end
text = joined(texts);
end

function t = joined(parts)
% Character rows joined with line feeds.
if isempty(parts)
  t = '';
  return;
end
t = sprintf('%s\n', parts{:});
t = t(1:end - 1);
end

function show(lines, complete, which)
for k = find(which)
  if k == numel(lines) && ~complete
    fprintf('%s', lines{k});
  else
    fprintf('%s\n', lines{k});
  end
end
end

function t = syntax_text(found, command, caret)
% The kernel's message, where it found the error, and the command's line
% with a caret under that character.
at = caret + 1;
starts = 1;
k = 1;
while k <= numel(command)
  c = command(k);
  if c == 10 || c == 13
    % CR LF, or LF CR, is one line end.
    if k < numel(command) && (command(k + 1) == 10 || command(k + 1) == 13) && command(k + 1) ~= c
      k = k + 1;
    end
    starts(end + 1) = k + 1;
  end
  k = k + 1;
end
line = find(starts <= at, 1, 'last');
rest = command(starts(line):end);
stop = find(rest == 10 | rest == 13, 1);
if ~isempty(stop)
  rest = rest(1:stop - 1);
end
column = at - starts(line) + 1;
if numel(starts) == 1
  where = sprintf('at character %d', at);
else
  where = sprintf('at line %d, character %d', line, column);
end
if isempty(found)
  said = 'Syntax error';
else
  parts = cell(1, numel(found));
  for k = 1:numel(found)
    parts{k} = sprintf('%s::%s: %s', found(k).symbol, found(k).tag, found(k).text);
  end
  said = joined(parts);
end
t = sprintf('%s (%s)\n%s\n%s^', said, where, rest, repmat(' ', 1, column - 1));
end
