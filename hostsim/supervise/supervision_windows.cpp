// Supervision under Windows: the page is a file mapping the child inherits,
// the child is this program started again with the same command line, and a
// job object ends it, and every process it starts, with its parent or with
// the run.
#include <windows.h>

#include <array>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "hostsim/base/process_info.h"
#include "hostsim/base/streams.h"
#include "hostsim/base/windows_handle.h"
#include "hostsim/supervise/crash_internal.h"
#include "hostsim/supervise/supervision_platform.h"

namespace hostsim {

namespace {

// The environment variable that tells the child where its page is: the
// value of the mapping's handle, which it inherits.
constexpr wchar_t PAGE_VARIABLE[] = L"TIMEPIECE_HOST_SUPERVISOR";

// What the exit status of a process ended by an exception is: its code.
constexpr DWORD FIRST_EXCEPTION_CODE = 0xC0000000;

}  // namespace

struct Supervisor::Platform::Handles {
  FileHandle mapping;
  FileHandle job;
  FileHandle process;
  FileHandle thread;  // the child's first thread, until it is resumed
};

Supervisor::Platform::Platform() : handles(std::make_unique<Handles>()) {
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  handles->mapping.reset(CreateFileMappingW(INVALID_HANDLE_VALUE, &inherited, PAGE_READWRITE, 0,
                                            sizeof(SupervisedPage), nullptr));
  void* memory = handles->mapping != nullptr
                     ? MapViewOfFile(handles->mapping.get(), FILE_MAP_ALL_ACCESS, 0, 0, 0)
                     : nullptr;
  if (memory == nullptr) {
    const DWORD error = GetLastError();
    const std::string problem = MemoryFileLimitProblem(sizeof(SupervisedPage));
    throw ResourceShortage(std::string(internal::PAGE_PROBLEM) + WindowsError(error) +
                           (problem.empty() ? "" : "; " + problem));
  }
  shared = new (memory) SupervisedPage();
  // The child lives no longer than this process: closing the job's last
  // handle, as the end of this process does, ends it.
  handles->job.reset(CreateJobObjectW(nullptr, nullptr));
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION job_limits{};
  job_limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (handles->job != nullptr) {
    SetInformationJobObject(handles->job.get(), JobObjectExtendedLimitInformation, &job_limits,
                            sizeof job_limits);
  }
}

Supervisor::Platform::~Platform() {
  Stop();
  UnmapViewOfFile(shared);
}

std::int64_t Supervisor::Platform::Start(std::span<char*> /*args*/) {
  // The same command line, as the program was given it.
  std::wstring command_line = GetCommandLineW();
  std::wstring program(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetModuleFileNameW(nullptr, program.data(), static_cast<DWORD>(program.size()));
    if (length < program.size()) {
      program.resize(length);
      break;
    }
    program.resize(program.size() * 2);
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  for (HANDLE standard : {startup.hStdInput, startup.hStdOutput, startup.hStdError}) {
    if (standard != nullptr && standard != INVALID_HANDLE_VALUE) {
      SetHandleInformation(standard, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    }
  }
  const std::wstring page =
      std::to_wstring(reinterpret_cast<std::uintptr_t>(handles->mapping.get()));
  SetEnvironmentVariableW(PAGE_VARIABLE, page.c_str());
  PROCESS_INFORMATION started{};
  BOOL made = FALSE;
  DWORD error = ERROR_SUCCESS;
  // Under Wine on a loaded machine the start now and then fails with
  // ERROR_INTERNAL_ERROR (1359), and a moment later succeeds: a few tries.
  for (int attempt = 0; attempt < 5 && made == 0; ++attempt) {
    if (attempt > 0) {
      Sleep(100);
    }
    made = CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                          CREATE_SUSPENDED, nullptr, nullptr, &startup, &started);
    error = made != 0 ? ERROR_SUCCESS : GetLastError();
    if (made == 0 && error != ERROR_INTERNAL_ERROR) {
      break;
    }
  }
  SetEnvironmentVariableW(PAGE_VARIABLE, nullptr);
  if (made == 0) {
    throw std::runtime_error("cannot start the module's process: " + WindowsError(error));
  }
  handles->process.reset(started.hProcess);
  handles->thread.reset(started.hThread);
  if (handles->job != nullptr) {
    AssignProcessToJobObject(handles->job.get(), started.hProcess);
  }
  return started.dwProcessId;
}

void Supervisor::Platform::Resume() {
  if (handles->thread != nullptr) {
    ResumeThread(handles->thread.get());
    handles->thread.reset();
  }
}

std::size_t Supervisor::Platform::EndDescendants() {
  if (handles->job == nullptr) {
    return 0;
  }
  JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting{};
  const bool counted =
      QueryInformationJobObject(handles->job.get(), JobObjectBasicAccountingInformation,
                                &accounting, sizeof accounting, nullptr) != 0;
  TerminateJobObject(handles->job.get(), 1);
  // The child itself has ended by now; what is left in the job, it started.
  return counted ? accounting.ActiveProcesses : 0;
}

std::optional<internal::ChildExit> Supervisor::Platform::Poll(std::chrono::milliseconds wait) {
  if (handles->process == nullptr) {
    return internal::ChildExit{true, -1};
  }
  if (WaitForSingleObject(handles->process.get(), static_cast<DWORD>(wait.count())) !=
      WAIT_OBJECT_0) {
    return std::nullopt;
  }
  DWORD code = 0;
  GetExitCodeProcess(handles->process.get(), &code);
  handles->process.reset();
  return internal::ChildExit{true, static_cast<int>(code)};
}

void Supervisor::Platform::Stop() {
  if (handles->process == nullptr) {
    return;
  }
  TerminateProcess(handles->process.get(), 1);
  WaitForSingleObject(handles->process.get(), INFINITE);
  handles->process.reset();
}

namespace internal {

SupervisedPage* AttachSupervisingPage() {
  std::array<wchar_t, 32> value{};
  const DWORD length =
      GetEnvironmentVariableW(PAGE_VARIABLE, value.data(), static_cast<DWORD>(value.size()));
  if (length == 0 || length >= value.size()) {
    return nullptr;
  }
  SetEnvironmentVariableW(PAGE_VARIABLE, nullptr);
  // NOLINTNEXTLINE(performance-no-int-to-ptr): a handle's value, handed on as text
  auto* const mapping = reinterpret_cast<HANDLE>(std::wcstoull(value.data(), nullptr, 10));
  void* memory = MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(SupervisedPage));
  if (memory == nullptr) {
    Message("the page of the supervising process cannot be used");
    ExitProcess(1);
  }
  // What the module starts inherits nothing of it.
  SetHandleInformation(mapping, HANDLE_FLAG_INHERIT, 0);
  return static_cast<SupervisedPage*>(memory);
}

}  // namespace internal

std::int64_t ThisProcessId() noexcept {
  return GetCurrentProcessId();
}

bool IsAForkedCopy() noexcept {
  return false;
}

namespace internal {

void WatchForks() {}

std::string CrashCause(bool /*exited*/, int code) {
  const auto status = static_cast<DWORD>(code);
  if (status < FIRST_EXCEPTION_CODE) {
    return {};
  }
  std::array<char, 64> cause{};
  return CrashCauseText(status, cause.data(), cause.size());
}

std::string ExitDescription(bool /*exited*/, int code) {
  return "exit status " + std::to_string(static_cast<DWORD>(code));
}

std::string OutsideEnding(bool /*exited*/, int code) {
  // Wine gives a process that the system killed (its out-of-memory killer,
  // kill -9) exit status 0. Asked only of an end the records did not give,
  // it may as well be the module's own exit(0) or ExitProcess(0).
  if (code == 0) {
    return "under Wine a process the system kills, as its out-of-memory killer does, ends with "
           "exit status 0";
  }
  return {};
}

}  // namespace internal

}  // namespace hostsim
