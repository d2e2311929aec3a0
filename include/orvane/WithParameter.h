#ifndef ORVANE_WITHPARAMETER_H
#define ORVANE_WITHPARAMETER_H

#include <string>
#include <typeinfo>
#include <vector>

namespace ovn {

enum ParameterDirection { IN_PARAM = 0, OUT_PARAM = 1, INOUT_PARAM = 2 };

/// One declared plug-in parameter.
struct ParameterDescription {
  std::string name;         ///< the key of its value in the DataSet
  std::string type;         ///< typeid(T).name() of the value type
  std::string help;         ///< help text (HTML)
  std::string defaultValue; ///< default as text
  bool mandatory;
  ParameterDirection direction;

  ParameterDescription(const std::string& parameterName, const std::string& typeName,
                       const std::string& helpText, const std::string& defaultText,
                       bool isMandatory, ParameterDirection parameterDirection)
      : name(parameterName), type(typeName), help(helpText), defaultValue(defaultText),
        mandatory(isMandatory), direction(parameterDirection) {}
};

/// The declared parameters of a plug-in, in declaration order; names are unique.
class ParameterDescriptionList {
public:
  /// Appends a declaration unless one of that name exists (then nothing changes).
  template <typename T>
  void add(const std::string& parameterName, const std::string& help,
           const std::string& defaultValue, bool isMandatory = true,
           ParameterDirection direction = IN_PARAM) {
    for (const ParameterDescription& p : parameters)
      if (p.name == parameterName)
        return;
    ParameterDescription newParameter(parameterName, typeid(T).name(), help, defaultValue,
                                      isMandatory, direction);
    parameters.push_back(newParameter);
  }
  const std::vector<ParameterDescription>& getParameters() const { return parameters; }
  std::size_t size() const { return parameters.size(); }

private:
  std::vector<ParameterDescription> parameters;
};

/// A plug-in that declares parameters.
class WithParameter {
protected:
  ParameterDescriptionList parameters;

public:
  template <typename T>
  void addInParameter(const std::string& name, const std::string& help,
                      const std::string& defaultValue, bool isMandatory = true) {
    parameters.add<T>(name, help, defaultValue, isMandatory, IN_PARAM);
  }
  const ParameterDescriptionList& getParameters() const { return parameters; }
};

} // namespace ovn

#endif
