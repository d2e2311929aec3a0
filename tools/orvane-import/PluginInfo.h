#ifndef ORVANE_IMPORT_PLUGININFO_H
#define ORVANE_IMPORT_PLUGININFO_H

#include <ostream>
#include <string>

namespace orvane::host {

/// Plain text of an HTML fragment: tags dropped (those that break a line, such
/// as <br> and <p>, become line breaks), character references decoded (named
/// ones of the common set, &#N; and &#xH; as UTF-8; unknown ones kept as
/// written), runs of blanks folded to one, lines trimmed, blank lines dropped.
std::string htmlToText(const std::string& html);

/// A readable name for a parameter type given as typeid(T).name(): "string"
/// for std::string, the C++ name of the common scalar types, otherwise the
/// demangled name (or the text unchanged when it does not demangle).
std::string parameterTypeName(const std::string& typeidName);

/// Writes every registered plug-in: name, group, category, release, and each
/// declared parameter with its type, default and help (as text).
void writePluginList(std::ostream& out);

} // namespace orvane::host

#endif
