function targets = qelm_fd_targets(pid)
  % What each open descriptor of process PID refers to, as /proc shows it
  % ('socket:[123]', 'pipe:[45]', a file's path), one per cell.
  d = dir(sprintf('/proc/%d/fd', pid));
  targets = {};
  for k = 1:numel(d)
    if any(strcmp(d(k).name, {'.', '..'}))
      continue;
    end
    [t, err] = readlink(sprintf('/proc/%d/fd/%s', pid, d(k).name));
    if err == 0
      targets{end+1} = t;
    end
  end
end
