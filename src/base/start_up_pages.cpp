#include "base/start_up_pages.h"

#include <link.h>
#include <malloc.h>
#include <sys/auxv.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace tiloma {
namespace {

struct Walk {
  uintptr_t page;
  uintptr_t vdso;
  size_t bytes;
};

int ReleaseObject(dl_phdr_info* info, size_t, void* data) {
  Walk& walk = *static_cast<Walk*>(data);
  if (info->dlpi_addr == walk.vdso)
    return 0;  // the kernel's own page
  // What ld.so made read-only after relocating it is written memory, not the file's pages.
  uintptr_t relro_begin = 0;
  uintptr_t relro_end = 0;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& header = info->dlpi_phdr[i];
    if (header.p_type == PT_GNU_RELRO) {
      relro_begin = info->dlpi_addr + header.p_vaddr;
      relro_end = relro_begin + header.p_memsz;
    }
  }
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& header = info->dlpi_phdr[i];
    if (header.p_type != PT_LOAD || (header.p_flags & PF_W) != 0)
      continue;
    // Whole pages of the file's bytes only: a partial last page may share with what follows.
    const uintptr_t start = info->dlpi_addr + header.p_vaddr;
    const uintptr_t begin = (start + walk.page - 1) / walk.page * walk.page;
    const uintptr_t end = (start + header.p_filesz) / walk.page * walk.page;
    if (end <= begin || (relro_begin < end && relro_end > begin))
      continue;
    if (::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED) == 0)
      walk.bytes += end - begin;
  }
  return 0;
}

// The main thread's stack below the caller's frame (a page of it kept): what the start-up's
// deepest calls wrote and nothing has read since. Only the main thread's stack is [stack].
size_t ReleaseStackBelowCaller(uintptr_t page) {
  if (::getpid() != static_cast<pid_t>(::syscall(SYS_gettid)))
    return 0;
  std::FILE* maps = std::fopen("/proc/self/maps", "re");
  if (maps == nullptr)
    return 0;
  uintptr_t begin = 0;
  uintptr_t end = 0;
  char line[512];
  while (std::fgets(line, sizeof line, maps) != nullptr) {
    unsigned long low = 0;
    unsigned long high = 0;
    if (std::strstr(line, "[stack]") != nullptr && std::sscanf(line, "%lx-%lx", &low, &high) == 2) {
      begin = low;
      end = high;
      break;
    }
  }
  std::fclose(maps);
  const auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  if (here < begin || here >= end || here / page < 2)
    return 0;
  const uintptr_t below = (here / page - 1) * page;
  if (below <= begin ||
      ::madvise(reinterpret_cast<void*>(begin), below - begin, MADV_DONTNEED) != 0)
    return 0;
  return below - begin;
}

}  // namespace

size_t ReleaseStartUpPages() {
  const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
  Walk walk{page, ::getauxval(AT_SYSINFO_EHDR), 0};
  ::dl_iterate_phdr(&ReleaseObject, &walk);
  ::malloc_trim(0);
  return walk.bytes + ReleaseStackBelowCaller(page);
}

}  // namespace tiloma
