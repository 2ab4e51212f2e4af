function pids = qelm_kernel_pids()
  % Live (not zombie) processes below this Octave whose command line names
  % MathKernel, in ascending order.
  d = dir('/proc');
  pid = [];
  ppid = [];
  for k = 1:numel(d)
    n = str2double(d(k).name);
    if isnan(n)
      continue;
    end
    fid = fopen(sprintf('/proc/%d/stat', n), 'r');
    if fid < 0
      continue;
    end
    s = fgetl(fid);
    fclose(fid);
    if ~ischar(s)
      continue;
    end
    j = find(s == ')', 1, 'last');
    f = strsplit(strtrim(s(j+1:end)), ' ');
    if strcmp(f{1}, 'Z') || strcmp(f{1}, 'X')
      continue;
    end
    pid(end+1) = n;
    ppid(end+1) = str2double(f{2});
  end
  below = [];
  frontier = getpid();
  while ~isempty(frontier)
    kids = pid(ismember(ppid, frontier));
    below = [below, kids];
    frontier = kids;
  end
  pids = [];
  for p = below
    fid = fopen(sprintf('/proc/%d/cmdline', p), 'r');
    if fid < 0
      continue;
    end
    c = fread(fid, Inf, 'uint8=>char')';
    fclose(fid);
    if ~isempty(strfind(c, 'MathKernel'))
      pids(end+1) = p;
    end
  end
  pids = sort(pids);
end
