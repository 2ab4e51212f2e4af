function bench_call(n)
  % Median cost of one call: the module on an open link, a MEX file that only
  % returns its argument, and a bare pipe echo to a child process.
  if nargin < 1
    n = 10000;
  end
  QELM_matlabcall('1');            % launch the kernel outside the timing
  qelm_bench_pipe('1');            % start the echo child likewise
  qelm_bench_echo('1');

  t = zeros(n, 1);
  for i = 1:n
    t0 = tic; r = QELM_matlabcall('1'); t(i) = toc(t0);
  end
  if ~strcmp(r, '1')
    error('bench_call: the kernel answered %s to 1', r);
  end
  t_module = median(t);

  for i = 1:n
    t0 = tic; r = qelm_bench_echo('1'); t(i) = toc(t0);
  end
  t_echo = median(t);

  for i = 1:n
    t0 = tic; r = qelm_bench_pipe('1'); t(i) = toc(t0);
  end
  t_pipe = median(t);

  for i = 1:n
    t0 = tic; t(i) = toc(t0);
  end
  t_timer = median(t);

  printf('calls per figure:                 %d\n', n);
  printf('timer overhead (tic/toc):         %9.4f ms\n', 1e3 * t_timer);
  printf('QELM_matlabcall(''1''), open link:  %9.4f ms\n', 1e3 * t_module);
  printf('trivial MEX returning its input:  %9.4f ms\n', 1e3 * t_echo);
  printf('bare pipe echo to a child:        %9.4f ms\n', 1e3 * t_pipe);
  printf('module / trivial MEX:             %9.1f\n', t_module / t_echo);
  printf('module / pipe echo:               %9.1f\n', t_module / t_pipe);
  printf('pipe echo / trivial MEX:          %9.1f\n', t_pipe / t_echo);
end
