function qelm_mark(name)
  % Opens the span of output that belongs to the call NAME.
  fflush(stdout);
  printf('@@B %s@@\n', name);
  fflush(stdout);
end
