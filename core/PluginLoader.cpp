#include "orvane/PluginLoader.h"

#include <dirent.h>
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "orvane/Streams.h"

namespace ovn {

namespace {

bool endsWith(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() &&
         s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

void fail(PluginLoadError* error, const std::string& file, const std::string& message) {
  warning() << "Warning: cannot load plug-in library " << file << ": " << message << std::endl;
  if (error != nullptr) {
    error->file = file;
    error->message = message;
  }
}

// Reads size bytes at offset; false when the file holds fewer.
bool readAt(int fd, std::uint64_t offset, void* out, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n =
        ::pread(fd, static_cast<char*>(out) + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Whether [offset, offset + length) lies inside a file of fileSize bytes.
bool inside(std::uint64_t offset, std::uint64_t length, std::uint64_t fileSize) {
  return offset <= fileSize && length <= fileSize - offset;
}

// The ELF identity of the objects this build makes, which a library must share to be loaded.
#if defined(__x86_64__)
constexpr unsigned THIS_MACHINE = EM_X86_64;
#elif defined(__aarch64__)
constexpr unsigned THIS_MACHINE = EM_AARCH64;
#elif defined(__i386__)
constexpr unsigned THIS_MACHINE = EM_386;
#elif defined(__arm__)
constexpr unsigned THIS_MACHINE = EM_ARM;
#elif defined(__riscv)
constexpr unsigned THIS_MACHINE = EM_RISCV;
#elif defined(__powerpc64__)
constexpr unsigned THIS_MACHINE = EM_PPC64;
#elif defined(__s390x__)
constexpr unsigned THIS_MACHINE = EM_S390;
#else
constexpr unsigned THIS_MACHINE = EM_NONE; // unknown here: left to the dynamic loader
#endif
constexpr unsigned char THIS_CLASS = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr unsigned char THIS_DATA = ELFDATA2LSB;
#else
constexpr unsigned char THIS_DATA = ELFDATA2MSB;
#endif

// The names of the machines a plug-in is likely to have been built for.
std::string machineName(unsigned machine) {
  switch (machine) {
  case EM_X86_64:
    return "x86-64";
  case EM_386:
    return "x86 (i386)";
  case EM_AARCH64:
    return "ARM aarch64";
  case EM_ARM:
    return "ARM (32-bit)";
  case EM_RISCV:
    return "RISC-V";
  case EM_PPC64:
    return "PowerPC 64";
  case EM_PPC:
    return "PowerPC";
  case EM_S390:
    return "IBM S/390";
  case EM_MIPS:
    return "MIPS";
  case EM_SPARCV9:
    return "SPARC v9";
  case EM_LOONGARCH:
    return "LoongArch";
  default:
    return "ELF machine " + std::to_string(machine);
  }
}

std::string className(unsigned char elfClass) {
  return elfClass == ELFCLASS64 ? "64-bit" : elfClass == ELFCLASS32 ? "32-bit" : "unknown class";
}

std::string byteOrderName(unsigned char data) {
  return data == ELFDATA2LSB   ? "little-endian"
         : data == ELFDATA2MSB ? "big-endian"
                               : "unknown byte order";
}

// The dynamic loader refuses a library of another machine with "cannot open
// shared object file: No such file or directory", which sends the user looking
// for a file that is there; the header says what the library was built for.
// Class and byte order come first: e_machine is read in this build's layout.
std::string otherMachine(const Elf64_Ehdr& header) {
  const unsigned char elfClass = header.e_ident[EI_CLASS];
  const unsigned char data = header.e_ident[EI_DATA];
  if (elfClass != THIS_CLASS || data != THIS_DATA) {
    std::uint16_t machine = header.e_machine; // same offset in both classes
    if (data != THIS_DATA)
      machine = static_cast<std::uint16_t>((machine >> 8) | (machine << 8));
    return "an ELF file of another kind than this machine's (" + machineName(machine) + ", " +
           className(elfClass) + " " + byteOrderName(data) + "), this is " +
           machineName(THIS_MACHINE) + " (" + className(THIS_CLASS) + " " +
           byteOrderName(THIS_DATA) + ")";
  }
  if (THIS_MACHINE != EM_NONE && header.e_machine != THIS_MACHINE)
    return "built for another machine (" + machineName(header.e_machine) + "), this is " +
           machineName(THIS_MACHINE);
  return "";
}

// A library that the dynamic loader would map beyond its end makes the process
// die of SIGBUS at the first touch of the missing pages, so the ELF header and
// every table and loaded segment are checked against the file first. An empty
// result means the file looks whole; otherwise it says what is wrong.
std::string checkElf(const std::string& path, std::uint64_t fileSize) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return std::strerror(errno);
  Elf64_Ehdr header;
  std::string problem;
  if (!readAt(fd, 0, &header, sizeof header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) {
    problem = "not an ELF shared library";
  } else if (const std::string other = otherMachine(header); !other.empty()) {
    problem = other;
  } else if (header.e_phentsize != sizeof(Elf64_Phdr)) {
    problem = "an ELF file of another kind than this machine's";
  } else if (header.e_type != ET_DYN) {
    problem = "an ELF file that is not a shared library";
  } else if (!inside(header.e_phoff, std::uint64_t(header.e_phnum) * sizeof(Elf64_Phdr),
                     fileSize) ||
             (header.e_shnum > 0 &&
              !inside(header.e_shoff, std::uint64_t(header.e_shnum) * header.e_shentsize,
                      fileSize))) {
    problem = "cut short: its headers reach past its end at " + std::to_string(fileSize) + " bytes";
  } else {
    for (unsigned k = 0; k < header.e_phnum && problem.empty(); ++k) {
      Elf64_Phdr segment;
      if (!readAt(fd, header.e_phoff + std::uint64_t(k) * sizeof segment, &segment,
                  sizeof segment)) {
        problem = "cut short in its program headers";
      } else if ((segment.p_type == PT_LOAD || segment.p_type == PT_DYNAMIC) &&
                 !inside(segment.p_offset, segment.p_filesz, fileSize)) {
        problem = "cut short: a segment needs " +
                  std::to_string(segment.p_offset + segment.p_filesz) + " bytes, the file has " +
                  std::to_string(fileSize);
      }
    }
  }
  ::close(fd);
  return problem;
}

} // namespace

bool PluginLibraryLoader::loadPluginLibrary(const std::string& path, PluginLoadError* error) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    fail(error, path, std::strerror(errno));
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    fail(error, path, "not a regular file");
    return false;
  }
  const std::string problem = checkElf(path, static_cast<std::uint64_t>(st.st_size));
  if (!problem.empty()) {
    fail(error, path, problem);
    return false;
  }
  // A path without a slash would make dlopen search the library path instead.
  const std::string openPath = path.find('/') == std::string::npos ? "./" + path : path;
  // Loading runs the library's static registration. The handle is kept for
  // the life of the process: registered factories live in the library.
  if (::dlopen(openPath.c_str(), RTLD_NOW | RTLD_LOCAL) == nullptr) {
    const char* reason = ::dlerror();
    fail(error, path, reason != nullptr ? reason : "unknown dlopen failure");
    return false;
  }
  return true;
}

bool PluginLibraryLoader::loadPlugins(const std::string& folder,
                                      std::vector<PluginLoadError>& errors) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) {
    PluginLoadError e;
    fail(&e, folder, std::strerror(errno));
    errors.push_back(e);
    return false;
  }
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (endsWith(name, ".so"))
      names.push_back(name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  const std::string prefix = endsWith(folder, "/") ? folder : folder + "/";
  for (const std::string& name : names) {
    PluginLoadError e;
    if (!loadPluginLibrary(prefix + name, &e))
      errors.push_back(e);
  }
  return true;
}

} // namespace ovn
