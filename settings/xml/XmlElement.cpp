/*
 * Reads and extends a TinyXML tree through handles that hold one pointer. Copies of a handle refer
 * to the same element, so a change made through one is seen through the others. Child and
 * Attribute build on their Find counterparts and turn an empty answer into an XmlError that gives
 * the element's name and line. Nodes made here are linked into the tree at once, and the tree
 * frees them.
 */
#include "settings/xml/XmlElement.h"

#include <tinyxml.h>

#include "settings/xml/XmlError.h"

namespace xml {

XmlElement::XmlElement(TiXmlElement* element) : m_element(element) {}

std::string XmlElement::Name() const { return m_element->ValueStr(); }

int XmlElement::Row() const { return m_element->Row(); }

// An element made by AppendChild was never parsed, so its line is given as 0.
std::string XmlElement::Where() const {
  return "element \"" + Name() + "\" (line " + std::to_string(Row()) + ")";
}

XmlElement XmlElement::Child(const std::string& name) const {
  std::optional<XmlElement> child = FindChild(name);
  if (!child) throw XmlError(Where() + " has no child element \"" + name + "\"");
  return *child;
}

std::optional<XmlElement> XmlElement::FindChild(const std::string& name) const {
  TiXmlElement* child = m_element->FirstChildElement(name);
  if (!child) return std::nullopt;
  return XmlElement(child);
}

std::vector<XmlElement> XmlElement::Children(const std::string& name) const {
  std::vector<XmlElement> out;
  // Visits direct children only; comments and texts between them are passed over.
  for (TiXmlElement* c = m_element->FirstChildElement(); c; c = c->NextSiblingElement())
    if (name.empty() || c->ValueStr() == name) out.emplace_back(c);
  return out;
}

std::string XmlElement::Text() const {
  // GetText looks at the first child node alone: it gives null for an empty element and also when
  // another element comes before the text.
  const char* text = m_element->GetText();
  if (!text) throw XmlError(Where() + " has no text");
  return text;
}

std::string XmlElement::TextOr(const std::string& fallback) const {
  // The way to read an element that may be empty, for which Text() throws.
  const char* text = m_element->GetText();
  return text ? std::string(text) : fallback;
}

std::string XmlElement::Attribute(const std::string& name) const {
  std::optional<std::string> value = FindAttribute(name);
  if (!value) throw XmlError(Where() + " has no attribute \"" + name + "\"");
  return *value;
}

std::optional<std::string> XmlElement::FindAttribute(const std::string& name) const {
  // Null means that the attribute is absent; one written as name="" is found and gives an empty
  // string.
  const std::string* value = m_element->Attribute(name);
  if (!value) return std::nullopt;
  return *value;
}

XmlElement XmlElement::AppendChild(const std::string& name) {
  TiXmlElement* child = new TiXmlElement(name);
  m_element->LinkEndChild(child);
  return XmlElement(child);
}

XmlElement XmlElement::AppendTextChild(const std::string& name, const std::string& text) {
  XmlElement child = AppendChild(name);
  // Without a text node Text() throws on this element later, so a value that may be empty has to
  // be read with TextOr().
  if (!text.empty()) child.m_element->LinkEndChild(new TiXmlText(text));
  return child;
}

void XmlElement::SetAttribute(const std::string& name, const std::string& value) {
  // An attribute of that name that already exists gets the new value.
  m_element->SetAttribute(name, value);
}

}  // namespace xml
