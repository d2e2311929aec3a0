#include "ExportFormats.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <memory>

#include <dimacs/Compression.h>
#include <orvane/ExportModule.h>
#include <orvane/PluginLister.h>

namespace orvane::host {

namespace {

// Written by the DIMACS exports, chosen as the import's name says.
const char* const DIMACS_SUFFIXES[] = {"gr", "max", "min", "asn", "col"};

std::string lower(std::string text) {
  for (char& c : text)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool endsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The loaded exports with the extension each writes, in registration order.
std::vector<std::pair<std::string, std::string>> exportExtensions() {
  std::vector<std::pair<std::string, std::string>> found;
  for (const std::string& name : ovn::PluginLister::availablePlugins(ovn::EXPORT_CATEGORY)) {
    std::unique_ptr<ovn::Plugin> plugin(
        ovn::PluginLister::getPluginObject(name, nullptr, ovn::EXPORT_CATEGORY));
    if (const auto* e = dynamic_cast<const ovn::ExportModule*>(plugin.get()))
      if (!e->fileExtension().empty())
        found.emplace_back(lower(e->fileExtension()), name);
  }
  return found;
}

} // namespace

std::optional<ExportFormat> exportForName(const std::string& path, std::string& error) {
  std::string name = lower(path.substr(path.find_last_of('/') + 1));
  for (const dimacs::CompressionFormat& c : dimacs::COMPRESSIONS) {
    const std::string ending = std::string(".") + c.suffix;
    if (c.suffix[0] != '\0' && endsWith(name, ending)) {
      name.erase(name.size() - ending.size());
      break;
    }
  }
  const std::size_t dot = name.find_last_of('.');
  const std::string suffix = dot == std::string::npos || dot == 0 ? "" : name.substr(dot + 1);
  // A device or a pipe names no format: it gets what standard output would.
  struct stat st;
  if (suffix.empty() && ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) &&
      !S_ISDIR(st.st_mode))
    return ExportFormat{"", suffix};
  for (const char* d : DIMACS_SUFFIXES)
    if (suffix == d)
      return ExportFormat{"", suffix};
  const auto extensions = exportExtensions();
  for (const auto& [extension, plugin] : extensions)
    if (suffix == extension)
      return ExportFormat{plugin, suffix};
  std::vector<std::string> known(std::begin(DIMACS_SUFFIXES), std::end(DIMACS_SUFFIXES));
  for (const auto& entry : extensions)
    if (std::find(known.begin(), known.end(), entry.first) == known.end())
      known.push_back(entry.first);
  std::string list;
  for (const std::string& k : known)
    list += (list.empty() ? "." : ", .") + k;
  error = "--export " + path + ": " +
          (suffix.empty() ? std::string("the name has no suffix") : "no export writes ." + suffix) +
          "; the suffix chooses the format: " + list + " (each may end in " +
          dimacs::compressionSuffixes(" or ") + "), or --export-plugin names one";
  return std::nullopt;
}

void formatParameters(const FormatOptions& options,
                      std::vector<std::pair<std::string, std::string>>& texts,
                      std::vector<std::string>& flags) {
  if (!options.value.empty())
    texts.emplace_back("export::value", options.value);
  if (!options.undirected.empty())
    texts.emplace_back("export::undirected", options.undirected);
  if (!options.sourceFile.empty())
    texts.emplace_back("export::source_file", options.sourceFile);
  if (options.dropValues)
    flags.emplace_back("export::drop_values");
}

std::optional<std::string> formatOptionMisuse(const FormatOptions& options, bool dimacsExport,
                                              bool coordinatesAsked, const std::string& plugin) {
  if (!options.undirected.empty() && options.undirected != "smaller" &&
      options.undirected != "larger" && options.undirected != "either")
    return "--undirected takes smaller, larger or either, not \"" + options.undirected + "\"";
  if (!dimacsExport && coordinatesAsked)
    return std::string("--export-coordinates: only a DIMACS export (.gr) writes a coordinate file");
  if (!options.undirected.empty() && !dimacsExport && plugin != "METIS (.graph)")
    return std::string("--undirected: only the METIS export (.graph) makes a graph undirected");
  if (!dimacsExport)
    return std::nullopt;
  for (const auto& [given, option] :
       {std::pair<bool, const char*>{!options.value.empty(), "--export-value"},
        {!options.undirected.empty(), "--undirected"},
        {options.dropValues, "--drop-values"}})
    if (given)
      return std::string(option) + ": the DIMACS exports write every value; it is for .mtx, "
                                   ".graph, .el, .wel, .edges, .sg and .wsg";
  return std::nullopt;
}

std::string withOptionNames(std::string text) {
  const std::pair<const char*, const char*> names[] = {
      {"set \"export::drop_values\"", "give --drop-values"},
      {"set \"export::drop_labels\"", "give --drop-labels"},
      {"\"export::value\"", "--export-value"},
      {"\"export::undirected\"", "--undirected"},
      {"\"export::drop_values\"", "--drop-values"}};
  for (const auto& [from, to] : names)
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at))
      text.replace(at, std::char_traits<char>::length(from), to);
  return text;
}

} // namespace orvane::host
