function qelm_report(name, r, e, id)
  % One machine-readable line per call: class, size, bytes of the result,
  % bytes of the error message and of its identifier.
  if nargin < 4
    id = '';
  end
  fflush(stdout);
  if ischar(r) || isnumeric(r) || islogical(r)
    hex = sprintf('%02x', mod(double(r(:)'), 256));
  else
    hex = '';
  end
  printf('@@R %s|%s|%s|%s|%s|%s@@\n', name, class(r), ...
         sprintf('%dx%d', size(r, 1), size(r, 2)), hex, sprintf('%02x', double(e)), ...
         sprintf('%02x', double(id)));
  fflush(stdout);
end
