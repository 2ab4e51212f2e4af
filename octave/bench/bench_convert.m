function bench_convert(runs)
  % Best of RUNS timings of the toolbox's converters on big data, each beside
  % Octave's own scan or print of the same numbers in the same run.
  if nargin < 1
    runs = 3;
  end
  range_text = QELM_matlabcall('Range[10^6]');
  if ~isequal(QELM_matlabcall_to_double(range_text), 1:1e6)
    error('bench_convert: Range[10^6] did not read back as 1:1e6');
  end
  bare = strrep(strrep(strrep(range_text, '{', ' '), '}', ' '), ',', ' ');
  t_read = best(@() QELM_matlabcall_to_double(range_text), runs);
  t_scan = best(@() sscanf(bare, '%f'), runs);

  rand('state', 1);
  A = rand(1000);
  matrix_text = QELM_matlabcall_to_command(A);
  if ~isequal(QELM_matlabcall_to_double(matrix_text), A)
    error('bench_convert: the 1000x1000 matrix did not read back');
  end
  t_write = best(@() QELM_matlabcall_to_command(A), runs);
  t_print = best(@() sprintf('%.17g, ', A), runs);
  t_back = best(@() QELM_matlabcall_to_double(matrix_text), runs);

  % Complex numbers and rationals take the general reader.
  z = complex(rand(1, 1e5), -rand(1, 1e5));
  complex_text = QELM_matlabcall_to_command(z);
  t_complex = best(@() QELM_matlabcall_to_double(complex_text), runs);
  t_complex_scan = best(@() sscanf(strrep(strrep(strrep(strrep(strrep(complex_text, ...
    '{', ' '), '}', ' '), ',', ' '), '*I', ' '), ' - ', ' -'), '%f'), runs);

  % A nest as deep as its text is long: the shape is read in one pass, so
  % it costs about what a flat list of as many characters does.
  deep_text = [repmat('{', 1, 1e5), '1', repmat('}', 1, 1e5)];
  flat_text = ['{', repmat('1,', 1, 1e5 - 1), '1}'];
  t_deep = best(@() QELM_matlabcall_to_double(deep_text), runs);
  t_flat = best(@() QELM_matlabcall_to_double(flat_text), runs);

  fprintf('runs per figure (best taken):              %d\n', runs);
  fprintf('Range[10^6] text (%.1f MB) to double:       %8.3f s\n', numel(range_text) / 1e6, t_read);
  fprintf('  sscanf of the same numbers:              %8.3f s\n', t_scan);
  fprintf('  to_double / sscanf:                      %8.2f\n', t_read / t_scan);
  fprintf('1000x1000 matrix to command (%.1f MB):     %8.3f s\n', numel(matrix_text) / 1e6, t_write);
  fprintf('  sprintf %%.17g of the same numbers:       %8.3f s\n', t_print);
  fprintf('  to_command / sprintf:                    %8.2f\n', t_write / t_print);
  fprintf('that command text back to double:          %8.3f s\n', t_back);
  fprintf('  to_double / sscanf of the numbers:       %8.2f\n', t_back / best(@() sscanf( ...
    strrep(strrep(strrep(strrep(matrix_text, '{', ' '), '}', ' '), ',', ' '), '*^', 'e'), '%f'), runs));
  fprintf('10^5 complex numbers, text to double:      %8.3f s\n', t_complex);
  fprintf('  to_double / sscanf of their parts:       %8.2f\n', t_complex / t_complex_scan);
  fprintf('10^5 nested lists around one number:       %8.3f s\n', t_deep);
  fprintf('  to_double / a flat list of 10^5:         %8.2f\n', t_deep / t_flat);
end

function t = best(f, runs)
  t = Inf;
  for i = 1:runs
    t0 = tic;
    f();
    t = min(t, toc(t0));
  end
end
