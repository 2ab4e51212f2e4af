function bench_call(testkernel_dir, n)
  % Median cost of one call: the module on an open link to the stand-in
  % kernel and to the C++ test kernel (found first on PATH when
  % testkernel_dir is put before it), a MEX file that only returns its
  % argument, and a bare pipe echo to a child process. The target: the
  % module's round trip to the test kernel within 1.5 times the pipe echo.
  if nargin < 2
    n = 10000;
  end
  qelm_bench_pipe('1');            % start the echo child outside the timing
  qelm_bench_echo('1');

  t_stand_in = median_call(n);
  QELM_matlabcall('close');

  % The target pair is measured call by call in turn, so that both see the
  % same load of the machine.
  path_before = getenv('PATH');
  setenv('PATH', [testkernel_dir pathsep path_before]);
  QELM_matlabcall('1');
  tm = zeros(n, 1);
  tp = zeros(n, 1);
  for i = 1:n
    t0 = tic; r = QELM_matlabcall('1'); tm(i) = toc(t0);
    t0 = tic; p = qelm_bench_pipe('1'); tp(i) = toc(t0);
  end
  if ~strcmp(r, '1') || ~strcmp(p, '1')
    error('bench_call: the test kernel answered %s and the echo %s to 1', r, p);
  end
  t_module = median(tm);
  t_pipe = median(tp);
  QELM_matlabcall('close');
  setenv('PATH', path_before);

  t = zeros(n, 1);
  for i = 1:n
    t0 = tic; r = qelm_bench_echo('1'); t(i) = toc(t0);
  end
  t_echo = median(t);

  for i = 1:n
    t0 = tic; t(i) = toc(t0);
  end
  t_timer = median(t);

  printf('calls per figure:                           %d\n', n);
  printf('timer overhead (tic/toc):                   %9.4f ms\n', 1e3 * t_timer);
  printf('QELM_matlabcall(''1''), C++ test kernel:      %9.4f ms\n', 1e3 * t_module);
  printf('QELM_matlabcall(''1''), stand-in kernel:      %9.4f ms\n', 1e3 * t_stand_in);
  printf('trivial MEX returning its input:            %9.4f ms\n', 1e3 * t_echo);
  printf('bare pipe echo to a child:                  %9.4f ms\n', 1e3 * t_pipe);
  printf('module (test kernel) / pipe echo:           %9.2f   (target <= 1.5)\n', t_module / t_pipe);
  printf('module (stand-in kernel) / pipe echo:       %9.2f\n', t_stand_in / t_pipe);
  printf('module (test kernel) / trivial MEX:         %9.1f\n', t_module / t_echo);
  printf('pipe echo / trivial MEX:                    %9.1f\n', t_pipe / t_echo);
end

% The kernel is launched outside the timing.
function t_median = median_call(n)
  QELM_matlabcall('1');
  t = zeros(n, 1);
  for i = 1:n
    t0 = tic; r = QELM_matlabcall('1'); t(i) = toc(t0);
  end
  if ~strcmp(r, '1')
    error('bench_call: the kernel answered %s to 1', r);
  end
  t_median = median(t);
end
