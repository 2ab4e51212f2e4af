function out = qelm_worker_call(command)
  % One command in this process's own session, for a worker of a pool: the
  % result (or the error's identifier and message), this process's id, the
  % kernel's own process id and the kernels found below this process.
  r = '';
  id = '';
  msg = '';
  try
    r = QELM_matlabcall(command);
  catch
    e = lasterror();
    id = e.identifier;
    msg = e.message;
  end
  out = struct('result', r, 'identifier', id, 'message', msg, 'pid', getpid(), ...
               'kernel', str2double(QELM_matlabcall('$ProcessID')), ...
               'below', qelm_kernel_pids());
end
