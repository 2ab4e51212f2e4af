function qelm_report_pids(name)
  fflush(stdout);
  p = qelm_kernel_pids();
  printf('@@P %s|%s@@\n', name, strjoin(arrayfun(@num2str, p, 'UniformOutput', false), ','));
  fflush(stdout);
end
