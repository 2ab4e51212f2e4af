function qelm_value(name, f, want)
  % Calls F and prints one line: whether its value equals WANT in class,
  % size, complexity and value (NaN equal to NaN), the value itself, and the
  % identifier and message of the error F raised, if any.
  got = [];
  id = '';
  msg = '';
  try
    got = f();
  catch err
    id = err.identifier;
    msg = err.message;
  end
  same = isempty(msg) && strcmp(class(got), class(want)) && isequal(size(got), size(want)) ...
         && isreal(got) == isreal(want) && isequaln(got, want);
  if ischar(got)
    shown = got;
  elseif isreal(got)
    shown = sprintf('%.17g ', got);
  else
    shown = sprintf('%.17g%+.17gi ', [real(got(:)).'; imag(got(:)).']);
  end
  dims = sprintf('%dx', size(got));
  fflush(stdout);
  printf('@@V %s|%d|%s|%s|%s|%s|%s@@\n', name, same, class(got), dims(1:end - 1), ...
         sprintf('%02x', mod(double(shown), 256)), sprintf('%02x', double(id)), ...
         sprintf('%02x', double(msg)));
  fflush(stdout);
end
