% QELM_matlabcall_casetest  General test case of QELM_matlabcall.
%
%   Runs a table of commands through QELM_matlabcall and compares each
%   result, and what the call printed, with what the stand-in kernel
%   answers. Prints one line per case and ends with the line
%   'N passed, M failed'. When a case fails it then raises an error, so a
%   non-interactive run (octave-cli --eval QELM_matlabcall_casetest, or
%   matlab -r) ends with a non-zero exit status.
%
%   It closes the link first and last, and so ends the kernel: whatever
%   the session before it defined (functions, variables, the In and Out
%   history) is gone afterwards, and the next command starts a new kernel.
%   It says so in its first line.
%
%   The cases run in order on one link: later cases use definitions made
%   by earlier ones, and the last ones close the link and check that the
%   next command starts a new kernel.
%
%   The same kernel commands, as a notebook: QELM_matlabcall_casetest.nb.

% Columns: what the case shows; the command; the result expected ([] when a
% call raises an error, so no result is checked); texts that the call must
% print (a cell of strings, each found somewhere in what it printed); the
% text the error must hold ('' when the call must not raise one).
qc_cases = {
  'exact arithmetic',          '2+2',                          '4',                 {},                                    ''
  'big integer',               '2^100',                        '1267650600228229401496703205376', {},                      ''
  'rational arithmetic',       '1/3 + 1/6',                    '1/2',               {},                                    ''
  'machine real',              'N[1/3]',                       '0.3333333333333333', {},                                   ''
  'arbitrary precision',       'N[Pi, 20]',                    '3.1415926535897932385', {},                                ''
  'algebra: expand',           'Expand[(1 + x)^2]',            '1 + 2*x + x^2',     {},                                    ''
  'algebra: factor',           'Factor[x^2 - 1]',              '(-1 + x)*(1 + x)',  {},                                    ''
  'calculus: integral',        'Integrate[x^2, x]',            'x^3/3',             {},                                    ''
  'calculus: derivative',      'D[x^3 + 2*x, x]',              '2 + 3*x^2',         {},                                    ''
  'solving an equation',       'Solve[x^2 == 4, x]',           '{{x -> -2}, {x -> 2}}', {},                                ''
  'definition (file type)',    'f[x_] := x^2 + 1',             'Null',              {'Null'},                              ''
  'definition used',           'f[3]',                         '10',                {},                                    ''
  'suppressed result',         'y = 5;',                       '',                  {},                                    ''
  'assigned value used',       'y^2',                          '25',                {},                                    ''
  'Clear (file type)',         'Clear[f]',                     'Null',              {'Null'},                              ''
  'cleared definition',        'f[3]',                         'f[3]',              {},                                    ''
  'side output',               'Print["hello"]',               '',                  {'hello'},                             ''
  'message',                   '1/0',                          'ComplexInfinity',   {'Power', ' :: infy'},                 ''
  'syntax error',              '2 +* 3',                       [],                  {'2 +* 3', '^ Syntax Error'},          'Invalid error status'
  'input request',             'StringLength[InputString["name? "]]', 'StringLength[InputString["name? "]]', {'name? ', 'Invalid inputs'}, ''
  'input answered',            'World',                        '5',                 {},                                    ''
  'help keyword',              'help',                         'help',              {'QELM_Matlabcall Version 0.0.9.2', 'Documents in doc Folder...'}, ''
  'help keyword, upper case',  '/H',                           '/H',                {'Test Case List: '},                  ''
  'close keyword',             'close',                        'close',             {'QELMLINK Mathlink is Closed ...ok '}, ''
  'relaunch after close',      '2+2',                          '4',                 {},                                    ''
  'new kernel, no old values', 'y',                            'y',                 {},                                    ''
};

% Start from a closed link, so the run does not depend on earlier calls.
fprintf('QELM_matlabcall_casetest closes the link first and last: the kernel session is cleared.\n');
evalc('QELM_matlabcall(''close'');');

qc_passed = 0;
qc_failed = 0;
for qc_i = 1:size(qc_cases, 1)
  qc_label = qc_cases{qc_i, 1};
  qc_cmd = qc_cases{qc_i, 2};
  qc_want = qc_cases{qc_i, 3};
  qc_prints = qc_cases{qc_i, 4};
  qc_want_err = qc_cases{qc_i, 5};

  qc_r = [];
  qc_err = '';
  qc_out = evalc('try, qc_r = QELM_matlabcall(qc_cmd); catch, qc_e = lasterror; qc_err = qc_e.message; end');

  qc_why = '';
  if isempty(qc_want_err) && ~isempty(qc_err)
    qc_why = ['error: ' qc_err];
  elseif ~isempty(qc_want_err) && isempty(strfind(qc_err, qc_want_err))
    qc_why = ['expected an error holding "' qc_want_err '", got "' qc_err '"'];
  elseif ischar(qc_want)
    if ~ischar(qc_r)
      qc_why = ['expected "' qc_want '", got a ' class(qc_r)];
    elseif isempty(qc_want) && ~isempty(qc_r)
      qc_why = ['expected an empty result, got "' qc_r '"'];
    elseif ~isempty(qc_want) && ~strcmp(qc_r, qc_want)
      qc_why = ['expected "' qc_want '", got "' qc_r '"'];
    end
  end
  for qc_k = 1:numel(qc_prints)
    if isempty(qc_why) && isempty(strfind(qc_out, qc_prints{qc_k}))
      qc_why = ['expected the output to show "' qc_prints{qc_k} '"'];
    end
  end

  if ischar(qc_r)
    qc_shown = qc_r;
  else
    qc_shown = '(error)';
  end
  if isempty(qc_why)
    qc_passed = qc_passed + 1;
    fprintf('ok    %2d  %-26s %s -> %s\n', qc_i, qc_label, qc_cmd, qc_shown);
  else
    qc_failed = qc_failed + 1;
    fprintf('FAIL  %2d  %-26s %s: %s\n', qc_i, qc_label, qc_cmd, qc_why);
    if ~isempty(qc_out)
      fprintf('          printed: %s\n', strrep(qc_out, sprintf('\n'), sprintf('\n          ')));
    end
  end
end

evalc('QELM_matlabcall(''close'');');
fprintf('%d passed, %d failed\n', qc_passed, qc_failed);
qc_summary = [qc_passed, qc_failed];
clear qc_cases qc_i qc_label qc_cmd qc_want qc_prints qc_want_err qc_r qc_err qc_e qc_out qc_why qc_k qc_shown qc_passed
if qc_summary(2) > 0
  qc_failed = qc_summary(2);
  clear qc_summary
  error('QELM_matlabcall_casetest: %d case(s) failed', qc_failed);
end
clear qc_summary qc_failed
