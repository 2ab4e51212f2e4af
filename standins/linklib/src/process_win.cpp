#include "process_win.h"

#include <vector>

#include "win_calls.h"

namespace qlk {
namespace {

OpenFailure create_failure(DWORD e) {
  switch (e) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_BAD_EXE_FORMAT:
    case ERROR_ACCESS_DENIED:
    case ERROR_EXE_MACHINE_TYPE_MISMATCH:
      return OpenFailure::kNotExecutable;
    default:
      return OpenFailure::kLaunchFailed;
  }
}

// A job that ends the program and everything it starts when its last handle
// closes: when we close it, or when the host process dies.
HANDLE make_job() {
  HANDLE job = win::CreateJobObjectA(nullptr, nullptr);
  if (!job) return nullptr;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!win::SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
    CloseHandle(job);
    return nullptr;
  }
  return job;
}

}  // namespace

std::string resolve_program(const std::string &given) {
  size_t slash = given.find_last_of("\\/:");
  std::string base = slash == std::string::npos ? given : given.substr(slash + 1);
  std::string file = given;
  if (base.find('.') == std::string::npos) file += ".exe";
  if (slash == std::string::npos) {
    char found[MAX_PATH];
    DWORD n = SearchPathA(nullptr, file.c_str(), nullptr, sizeof found, found, nullptr);
    return n > 0 && n < sizeof found ? std::string(found, n) : std::string();
  }
  DWORD attributes = GetFileAttributesA(file.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return std::string();
  return file;
}

OpenFailure start_program(const std::string &program, const std::string &command_line, HANDLE std_in,
                          HANDLE std_out, Program *started) {
  Handle job(make_job());
  if (!job.h) return OpenFailure::kLaunchFailed;

  // Only the two standard handles are inherited, whatever else the host has
  // made inheritable.
  SIZE_T list_size = 0;
  InitializeProcThreadAttributeList(nullptr, 1, 0, &list_size);
  std::vector<char> list_mem(list_size);
  auto *list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list_mem.data());
  if (!win::InitializeProcThreadAttributeList(list, 1, 0, &list_size)) return OpenFailure::kLaunchFailed;
  HANDLE inherited[2] = {std_in, std_out};
  bool listed = win::UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                               sizeof inherited, nullptr, nullptr);
  STARTUPINFOEXA si = {};
  si.StartupInfo.cb = sizeof si;
  si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  si.StartupInfo.hStdInput = std_in;
  si.StartupInfo.hStdOutput = std_out;
  si.StartupInfo.hStdError = nullptr;
  si.lpAttributeList = list;
  std::vector<char> line(command_line.begin(), command_line.end());
  line.push_back('\0');
  PROCESS_INFORMATION pi = {};
  BOOL ok = listed && win::CreateProcessA(program.c_str(), line.data(), nullptr, nullptr, TRUE,
                                          CREATE_SUSPENDED | CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT,
                                          nullptr, nullptr, &si.StartupInfo, &pi);
  DWORD e = GetLastError();
  DeleteProcThreadAttributeList(list);
  if (!ok) return listed ? create_failure(e) : OpenFailure::kLaunchFailed;
  // In the job before it runs a single instruction, so nothing it starts escapes.
  // A host that is itself in a job that forbids this still gets its program,
  // which ends at the end of its input.
  if (!win::AssignProcessToJobObject(job.h, pi.hProcess)) CloseHandle(job.release());
  bool running = win::ResumeThread(pi.hThread) != DWORD(-1);
  CloseHandle(pi.hThread);
  if (!running) {
    // Never to run, it would only hold the handshake to its bound. It has
    // started nothing yet.
    TerminateProcess(pi.hProcess, 1);
    WaitForSingleObject(pi.hProcess, INFINITE);
    CloseHandle(pi.hProcess);
    return OpenFailure::kLaunchFailed;
  }
  started->process = pi.hProcess;
  started->job = job.release();
  started->pid = pi.dwProcessId;
  return OpenFailure::kNone;
}

bool program_exited(const Program &program) {
  return program.process && win::WaitForSingleObject(program.process, 0) == WAIT_OBJECT_0;
}

void end_program(Program *program, long deadline_ms) {
  if (!program->process) return;
  long left = deadline_ms - monotonic_ms();
  if (win::WaitForSingleObject(program->process, left > 0 ? DWORD(left) : 0) != WAIT_OBJECT_0) {
    // The job holds the program and whatever it started.
    if (!program->job || !win::TerminateJobObject(program->job, 1)) TerminateProcess(program->process, 1);
    WaitForSingleObject(program->process, INFINITE);
  }
  CloseHandle(program->process);
  if (program->job) CloseHandle(program->job);
  *program = Program();
}

}  // namespace qlk
