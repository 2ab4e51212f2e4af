function bench_workers(runs)
  % Throughput of independent commands: 16 FactorInteger of 30-digit numbers,
  % each the product of two 15-digit primes, in this session's one kernel and
  % over pools of 2, 4 and 8 workers (pararrayfun of Octave's parallel
  % package), each worker with a kernel of its own. The stand-in kernel's
  % factoring is randomised (one number takes from 0.1 s to several seconds),
  % so each figure is the mean of RUNS rounds of the 16. A pool's workers
  % and kernels are started before its timing, and that start is shown apart.
  if nargin < 1
    runs = 4;
  end
  if isempty(ver('parallel'))
    printf('bench_workers: Octave''s parallel package is not installed (Debian: octave-parallel)\n');
    return;
  end
  pkg load parallel

  [commands, answers] = semiprimes(16);
  QELM_matlabcall('1');            % this session's kernel, launched outside the timing
  t_one = zeros(runs, 1);
  for r = 1:runs
    t0 = tic;
    got = cell(size(commands));
    for k = 1:numel(commands)
      got{k} = QELM_matlabcall(commands{k});
    end
    t_one(r) = toc(t0);
    check(got, answers, 'one session');
  end
  t_one = mean(t_one);

  printf('commands: 16 FactorInteger of 30-digit numbers (two 15-digit prime factors)\n');
  printf('processor cores:                 %3d\n', nproc());
  printf('one session:                     %7.2f s  (%.2f s a command)\n', t_one, t_one / 16);
  if t_one / 16 < 0.05
    printf('  (a command takes under 50 ms here: the figures below measure the pool, not the kernels)\n');
  end
  for n = [2 4 8]
    if n > nproc()
      printf('%d workers: skipped, only %d processor cores\n', n, nproc());
      continue;
    end
    parcellfun_set_nproc(0);
    t0 = tic;
    start_pool(n);
    t_start = toc(t0);
    t = zeros(runs, 1);
    for r = 1:runs
      t0 = tic;
      got = pararrayfun(n, @(k) QELM_matlabcall(commands{k}), 1:numel(commands), ...
                        'UniformOutput', false);
      t(r) = toc(t0);
      check(got, answers, sprintf('%d workers', n));
    end
    t = mean(t);
    printf('%d workers:                       %7.2f s  one session / %d workers: %5.2f  (start of the pool and its kernels: %.2f s; with it: %5.2f)\n', ...
           n, t, n, t_one / t, t_start, t_one / (t + t_start));
  end
  parcellfun_set_nproc(0);
end

% Each worker of a fresh pool of N takes one of N first jobs, so this
% launches every worker's kernel.
function start_pool(n)
  pids = pararrayfun(n, @(k) [getpid(), str2double(QELM_matlabcall('$ProcessID'))], 1:n, ...
                     'UniformOutput', false);
  pids = cat(1, pids{:});
  if numel(unique(pids(:, 1))) ~= n || numel(unique(pids(:, 2))) ~= n
    error('bench_workers: %d workers did not each start a kernel of its own', n);
  end
end

% N commands FactorInteger[p q] with p and q of 15 digits, far enough
% apart that no shortcut for close factors applies, at irregular steps,
% and their answers.
function [commands, answers] = semiprimes(n)
  commands = cell(1, n);
  answers = cell(1, n);
  for k = 1:n
    p = next_prime(100000000000000 + k * 17320508075689);
    q = next_prime(999999999999999 - k * 31415926535897);
    product = QELM_matlabcall(sprintf('%d %d', p, q));
    if numel(product) ~= 30
      error('bench_workers: %d %d is %s, not of 30 digits', p, q, product);
    end
    commands{k} = ['FactorInteger[' product ']'];
    answers{k} = sprintf('{{%d, 1}, {%d, 1}}', min(p, q), max(p, q));
  end
end

function p = next_prime(p)
  while ~isprime(p)
    p = p + 1;
  end
end

function check(got, answers, what)
  for k = 1:numel(answers)
    if ~strcmp(got{k}, answers{k})
      error('bench_workers: %s: %s gave %s', what, answers{k}, got{k});
    end
  end
end
