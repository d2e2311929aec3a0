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
  } else if (header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_ident[EI_DATA] != ELFDATA2LSB ||
             header.e_phentsize != sizeof(Elf64_Phdr)) {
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
