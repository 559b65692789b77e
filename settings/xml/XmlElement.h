// A non-owning handle to one element of an XmlDocument: required reads throw XmlError, the
// Find* reads answer an empty optional. Valid while its document lives.
#pragma once

#include <optional>
#include <string>
#include <vector>

class TiXmlElement;

namespace xml {

class XmlElement {
 public:
  explicit XmlElement(TiXmlElement* element);

  std::string Name() const;
  int Row() const;

  // The first child element of that name.
  XmlElement Child(const std::string& name) const;
  std::optional<XmlElement> FindChild(const std::string& name) const;
  // Every child element of that name, in document order (all children for an empty name).
  std::vector<XmlElement> Children(const std::string& name = std::string()) const;

  // The element's text; Text() throws when there is none, TextOr() answers the fallback.
  std::string Text() const;
  std::string TextOr(const std::string& fallback) const;

  std::string Attribute(const std::string& name) const;
  std::optional<std::string> FindAttribute(const std::string& name) const;

  XmlElement AppendChild(const std::string& name);
  // A child holding the text; an empty text gives an empty element.
  XmlElement AppendTextChild(const std::string& name, const std::string& text);
  void SetAttribute(const std::string& name, const std::string& value);

 private:
  std::string Where() const;
  TiXmlElement* m_element;
};

}  // namespace xml
