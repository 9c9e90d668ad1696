/*
 * Builds the dump of a crashing process in memory reserved at start-up. Reserve maps one arena;
 * Write later reads the memory map into it, stops the other threads, and then appends system,
 * thread, exception, module, process and Linux records through a MinidumpFile. Stack ranges and
 * modules are both derived from that single reading of the map. Data that other records point to
 * is appended first, since its offset must be known. Write leaves captured threads parked, so the
 * process is expected to end afterwards.
 */
#include "platform/MinidumpWriter.h"

#include <cpuid.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <utility>

#include "platform/ElfBuildId.h"
#include "platform/MinidumpContext.h"
#include "platform/MinidumpFile.h"
#include "platform/MinidumpThreads.h"
#include "platform/ProcMaps.h"

namespace platform {

namespace {

// The arena is backed for the whole run, so it holds what a crash of this
// program needs, not any process's: about 500 mappings (55 KiB of text) and
// 110 files are usual, and these are four times that. A longer list is cut
// short in the dump. A sanitizer's runtime maps its shadow memory in
// thousands of pieces below the program's own, so a sanitized build keeps
// room for them.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QM_SANITIZED_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QM_SANITIZED_BUILD 1
#endif
#endif
#ifdef QM_SANITIZED_BUILD
// A sanitized build reserves 2 MiB for the map text, against 256 KiB otherwise.
constexpr std::size_t kMapsBytes = 2 << 20;
constexpr std::size_t kMaxEntries = 16384;
constexpr std::size_t kMaxModules = 2048;
#else
constexpr std::size_t kMapsBytes = 256 << 10;
constexpr std::size_t kMaxEntries = 2048;
constexpr std::size_t kMaxModules = 256;
#endif
// Longest build-id, in bytes, that a module record can carry; it sizes a buffer on the handler's
// stack.
constexpr std::size_t kMaxBuildId = 64;
// Stack bytes kept per thread, from the stack pointer upwards (the frames a
// backtrace needs are the innermost ones), and the red zone below it.
constexpr std::uint64_t kMaxStackBytes = 512 << 10;
constexpr std::uint64_t kRedZone = 128;

// Working storage for one dump, kept off the handler's stack because of its size. threads,
// threadRecords and memory share an index until the memory list is packed; modules and
// moduleRecords share one throughout. chunk is scratch space for one append call at a time, so
// nothing in it survives the next call that takes it.
struct Arena {
  char maps[kMapsBytes];
  std::size_t mapsLength;
  MapsEntry entries[kMaxEntries];
  std::size_t entryCount;
  ModuleRange modules[kMaxModules];
  minidump::Module moduleRecords[kMaxModules];
  minidump::Directory directory[MinidumpFile::kMaxStreams];
  ThreadCapture threads[kMaxCapturedThreads];
  minidump::Thread threadRecords[kMaxCapturedThreads];
  minidump::MemoryDescriptor memory[kMaxCapturedThreads];
  std::uint8_t chunk[MinidumpFile::kChunkBytes];
};

// Stays null until Reserve succeeds, which is how Write knows whether it can run.
Arena* g_arena = nullptr;

// Keeps the raw text as well as the parsed entries, because WriteLinuxStreams later stores the
// same text as a stream.
void ReadMaps(Arena& arena) {
  arena.mapsLength = 0;
  const int in = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (in >= 0) {
    // The kernel hands out /proc/self/maps in pieces, so one read is not enough. The loop ends at
    // end of file, on an error or when the buffer is full.
    while (arena.mapsLength < kMapsBytes) {
      const ssize_t got = read(in, arena.maps + arena.mapsLength, kMapsBytes - arena.mapsLength);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      arena.mapsLength += static_cast<std::size_t>(got);
    }
    close(in);
  }
  // Also runs when the open failed; the length is then 0, and entryCount does not keep an old
  // value.
  arena.entryCount = ParseMaps(arena.maps, arena.mapsLength, arena.entries, kMaxEntries);
}

// Reads one number and steps over a following dot. For "6.8.0-45-generic" three calls give 6, 8
// and 0 and stop at the dash; a part without digits gives 0.
std::uint32_t ParseVersionPart(const char*& at) {
  std::uint32_t value = 0;
  while (*at >= '0' && *at <= '9') value = value * 10 + static_cast<std::uint32_t>(*at++ - '0');
  if (*at == '.') ++at;
  return value;
}

void WriteSystemInfo(MinidumpFile& file, std::uint8_t* chunk) {
  minidump::SystemInfo info{};
  info.processorArchitecture = minidump::kCpuArchitectureAmd64;
  info.platformId = minidump::kPlatformLinux;
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid(0, &eax, &ebx, &ecx, &edx) != 0) {
    // CPUID leaf 0 spreads the vendor string over EBX, EDX and ECX in that order, so this order
    // keeps the text readable.
    info.cpuVendorId[0] = ebx;
    info.cpuVendorId[1] = edx;
    info.cpuVendorId[2] = ecx;
  }
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) != 0) {
    info.cpuVersionInformation = eax;
    info.cpuFeatureInformation = edx;
    // Adds the base and extended family: for eax 0x00a20f12 that is 15 + 10 = 25. The revision
    // below then becomes 0x0102, from model nibble 1 and stepping 2.
    info.processorLevel = static_cast<std::uint16_t>(((eax >> 8) & 0xf) + ((eax >> 20) & 0xff));
    info.processorRevision = static_cast<std::uint16_t>((((eax >> 4) & 0xf) << 8) | (eax & 0xf));
  }
  cpu_set_t cpus;
  if (sched_getaffinity(0, sizeof cpus, &cpus) == 0) {
    // The field has 8 bits, so larger counts are held at 255 instead of wrapping. The count is of
    // processors this process may run on.
    info.numberOfProcessors = static_cast<std::uint8_t>(CPU_COUNT(&cpus) > 255 ? 255 : CPU_COUNT(&cpus));
  }
  utsname names{};
  char description[sizeof names.release + sizeof names.version + 2] = {};
  if (uname(&names) == 0) {
    const char* at = names.release;
    info.majorVersion = ParseVersionPart(at);
    info.minorVersion = ParseVersionPart(at);
    info.buildNumber = ParseVersionPart(at);
    std::size_t length = 0;
    const char* const parts[] = {names.release, " ", names.version};
    for (const char* part : parts) {
      // Stops one byte short of the end, so the zero-filled array stays terminated for the strlen
      // below.
      for (const char* c = part; *c != '\0' && length + 1 < sizeof description; ++c) description[length++] = *c;
    }
  }
  // The string has to be in the file before info is, because info stores its offset.
  info.csdVersionRva = file.AppendString(description, std::strlen(description), chunk);
  file.AddStream(minidump::kSystemInfoStream, file.Append(&info, sizeof info), sizeof info);
}

// Where a thread's stack bytes are: from just below the stack pointer up to
// the end of its mapping (after an overflow the pointer sits in the guard
// page: the stack then starts at the next readable mapping above it).
bool StackRange(const Arena& arena, std::uint64_t sp, std::uint64_t& start, std::uint64_t& size) {
  // Guards against wrapping below zero when a corrupt stack pointer is smaller than the red zone.
  const std::uint64_t low = sp > kRedZone ? sp - kRedZone : 0;
  long index = FindMapping(arena.entries, arena.entryCount, sp);
  if (index < 0 || !arena.entries[index].readable) {
    index = -1;
    // The map lists addresses in ascending order, so the first match is the nearest mapping above
    // the pointer.
    for (std::size_t i = 0; i < arena.entryCount; ++i) {
      if (arena.entries[i].start > sp && arena.entries[i].readable) {
        index = static_cast<long>(i);
        break;
      }
    }
    if (index < 0) return false;
  }
  const MapsEntry& mapping = arena.entries[index];
  // Just below the pointer there may be a different mapping: with sp at the mapping's first byte,
  // low lies 128 bytes before it and is raised to the start.
  start = low < mapping.start ? mapping.start : low;
  // With 1 MiB between start and the end of the mapping, only the first 512 KiB are kept; with 20
  // KiB, everything up to the end is.
  const std::uint64_t end = mapping.end - start > kMaxStackBytes ? start + kMaxStackBytes : mapping.end;
  size = end - start;
  return true;
}

// Expects the crashing thread in slot 0 and hands back where its context was stored, for the
// exception stream. Contexts and stacks are appended inside the loop, the records that point to
// them only afterwards.
void WriteThreads(Arena& arena, std::size_t threadCount, MinidumpFile& file,
                  minidump::LocationDescriptor& crashContext) {
  std::uint32_t records = 0;
  for (std::size_t i = 0; i < threadCount; ++i) {
    const ThreadCapture& thread = arena.threads[i];
    minidump::Thread& record = arena.threadRecords[records];
    record = {};
    record.threadId = static_cast<std::uint32_t>(thread.tid);
    record.threadContext = {sizeof thread.context, file.Append(&thread.context, sizeof thread.context)};
    std::uint64_t start = 0, size = 0;
    // A thread whose stack cannot be located is still listed with its registers; its stack
    // descriptor stays zero.
    if (StackRange(arena, thread.context.rsp, start, size)) {
      record.stack.startOfMemoryRange = start;
      record.stack.memory = {static_cast<std::uint32_t>(size), file.AppendMemory(start, size, arena.chunk)};
    }
    arena.memory[records] = record.stack;
    // Saves the location, so the exception stream can refer to these bytes without a second copy.
    if (i == 0) crashContext = record.threadContext;
    ++records;
  }
  // Uses the unaligned append because padding after the 4-byte count would shift the records: with
  // the count at 0x1000 they must begin at 0x1004.
  const std::uint32_t rva = file.AppendUnaligned(&records, sizeof records);
  file.Append(arena.threadRecords, records * sizeof(minidump::Thread));
  file.AddStream(minidump::kThreadListStream, rva,
                 static_cast<std::uint32_t>(sizeof records + records * sizeof(minidump::Thread)));

  // The stacks again as the memory list, where debuggers look memory up.
  std::uint32_t ranges = 0;
  for (std::uint32_t i = 0; i < records; ++i) {
    // Packs in place. ranges never exceeds i, so no entry is overwritten before it has been read.
    // Threads without stack bytes drop out.
    if (arena.memory[i].memory.dataSize > 0) arena.memory[ranges++] = arena.memory[i];
  }
  const std::uint32_t listRva = file.AppendUnaligned(&ranges, sizeof ranges);
  file.Append(arena.memory, ranges * sizeof(minidump::MemoryDescriptor));
  file.AddStream(minidump::kMemoryListStream, listRva,
                 static_cast<std::uint32_t>(sizeof ranges + ranges * sizeof(minidump::MemoryDescriptor)));
}

// Must run after WriteThreads, which supplies the context location. The signal number and si_code
// take the places of the exception code and flags.
void WriteException(const CrashedThread& crash, const minidump::LocationDescriptor& context, MinidumpFile& file) {
  minidump::ExceptionStream stream{};
  stream.threadId = static_cast<std::uint32_t>(crash.tid);
  stream.exceptionRecord.exceptionCode = static_cast<std::uint32_t>(crash.signal);
  stream.exceptionRecord.exceptionFlags = static_cast<std::uint32_t>(crash.code);
  stream.exceptionRecord.exceptionAddress = crash.faultAddress;
  stream.threadContext = context;
  file.AddStream(minidump::kExceptionStream, file.Append(&stream, sizeof stream), sizeof stream);
}

// Names and build-ids are appended module by module while the records gather in the arena; writing
// the records in the same loop would break up the list, which has to be contiguous.
void WriteModules(Arena& arena, MinidumpFile& file) {
  const std::size_t count = CollectModules(arena.entries, arena.entryCount, arena.modules, kMaxModules);
  std::uint8_t buildId[4 + kMaxBuildId];
  for (std::size_t i = 0; i < count; ++i) {
    const ModuleRange& range = arena.modules[i];
    const MapsEntry& entry = arena.entries[range.firstEntry];
    minidump::Module& record = arena.moduleRecords[i];
    record = {};
    record.baseOfImage = range.base;
    record.sizeOfImage = static_cast<std::uint32_t>(range.end - range.base);
    record.moduleNameRva = file.AppendString(entry.path, entry.pathLength, arena.chunk);
    // The id is read from the loaded image in memory, behind 4 bytes left free for the signature.
    // A 20-byte id thus makes a 24-byte record; without an id, cvRecord stays zero.
    const std::size_t idLength = ReadElfBuildId(range.base, &ReadOwnMemory, nullptr, buildId + 4, kMaxBuildId);
    if (idLength > 0) {
      const std::uint32_t signature = minidump::kCvSignatureElfBuildId;
      std::memcpy(buildId, &signature, 4);
      record.cvRecord = {static_cast<std::uint32_t>(4 + idLength), file.Append(buildId, 4 + idLength)};
    }
  }
  const auto modules = static_cast<std::uint32_t>(count);
  const std::uint32_t rva = file.AppendUnaligned(&modules, sizeof modules);
  file.Append(arena.moduleRecords, count * sizeof(minidump::Module));
  file.AddStream(minidump::kModuleListStream, rva,
                 static_cast<std::uint32_t>(sizeof modules + count * sizeof(minidump::Module)));
}

// Stores the map text already held in the arena, so the stream agrees with the ranges used for
// stacks and modules, then copies the remaining files straight from disk or /proc.
void WriteLinuxStreams(Arena& arena, MinidumpFile& file) {
  file.AddStream(minidump::kLinuxMaps, file.Append(arena.maps, arena.mapsLength),
                 static_cast<std::uint32_t>(arena.mapsLength));
  const std::pair<std::uint32_t, const char*> files[] = {
      {minidump::kLinuxProcStatus, "/proc/self/status"}, {minidump::kLinuxCmdLine, "/proc/self/cmdline"},
      {minidump::kLinuxAuxv, "/proc/self/auxv"},         {minidump::kLinuxCpuInfo, "/proc/cpuinfo"},
      {minidump::kLinuxLsbRelease, "/etc/os-release"},
  };
  for (const auto& [type, path] : files) {
    std::uint32_t size = 0;
    const std::uint32_t rva = file.AppendFile(path, arena.chunk, size);
    // A file that is missing or empty takes up no directory slot.
    if (size > 0) file.AddStream(type, rva, size);
  }
}

}  // namespace

bool MinidumpWriter::Reserve() {
  // A repeated call keeps the existing arena and reports success.
  if (g_arena != nullptr) return true;
  // Every page is backed now (MAP_POPULATE, zero-filled by the kernel in one
  // go, cheaper than touching each) so that a crash under memory pressure
  // still has it.
  void* memory =
      mmap(nullptr, sizeof(Arena), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
  // On failure g_arena stays null, and a later Write returns false without touching the file.
  if (memory == MAP_FAILED) return false;
  g_arena = static_cast<Arena*>(memory);
  return true;
}

// Runs on the crashing thread. Captured threads may be parked while holding locks, the allocator's
// included, so code added here must neither allocate nor wait for a lock.
bool MinidumpWriter::Write(int fd, const CrashedThread& crash) {
  Arena* arena = g_arena;
  if (arena == nullptr || crash.context == nullptr) return false;
  ReadMaps(*arena);
  // Slot 0 is filled from the handler's own context, as the capture leaves out the crashing
  // thread. The others follow from slot 1, at most 159 of them.
  arena->threads[0].tid = crash.tid;
  ContextFromUcontext(*crash.context, arena->threads[0].context);
  // Has to precede WriteThreads, so that the captured threads are parked before their stacks are
  // copied.
  const std::size_t threadCount = 1 + CaptureOtherThreads(crash.tid, arena->threads + 1, kMaxCapturedThreads - 1);

  MinidumpFile file(fd, arena->directory);
  WriteSystemInfo(file, arena->chunk);
  minidump::LocationDescriptor crashContext{};
  WriteThreads(*arena, threadCount, file, crashContext);
  WriteException(crash, crashContext, file);
  WriteModules(*arena, file);
  minidump::MiscInfo misc{};
  misc.sizeOfInfo = sizeof misc;
  // Only the process id is flagged as valid; the time fields stay zero.
  misc.flags1 = minidump::kMiscInfoProcessId;
  misc.processId = static_cast<std::uint32_t>(getpid());
  file.AddStream(minidump::kMiscInfoStream, file.Append(&misc, sizeof misc), sizeof misc);
  WriteLinuxStreams(*arena, file);
  // The result covers every write since the file object was created, because ok_ is never set back
  // to true.
  return file.Finish(static_cast<std::uint32_t>(time(nullptr)));
}

}  // namespace platform
