// An XML document of the program's files: parsed as UTF-8 with white space kept as written,
// printed in TinyXML's layout (one element per line, four blanks per level).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "settings/xml/XmlElement.h"

class TiXmlDocument;

namespace xml {

// Our files are a few levels deep and a few kilobytes long; anything far beyond is refused
// before the recursive parser sees it.
constexpr std::size_t kMaxXmlDepth = 64;
constexpr std::uintmax_t kMaxXmlFileBytes = 4u << 20;
// Our elements carry a handful of attributes (TinyXML's duplicate check is quadratic in
// them); the total leaves room for a large camera database.
constexpr std::size_t kMaxXmlAttributesPerElement = 256;
constexpr std::size_t kMaxXmlAttributes = 1u << 18;

class XmlDocument {
 public:
  XmlDocument();
  ~XmlDocument();
  XmlDocument(const XmlDocument&) = delete;
  XmlDocument& operator=(const XmlDocument&) = delete;

  // Replace the content; throw XmlError when the file cannot be read, is larger than
  // kMaxXmlFileBytes, nests deeper than kMaxXmlDepth, has more attributes than the caps above
  // or does not parse.
  void LoadFile(const std::filesystem::path& path);
  void Parse(const std::string& text);

  // The root element, which must carry that name.
  XmlElement Root(const std::string& name) const;
  // Discards any content and starts a document with this root element.
  XmlElement NewRoot(const std::string& name);
  // Puts an XML declaration (no standalone attribute) before the root element.
  void SetDeclaration(const std::string& version, const std::string& encoding);

  std::string ToString() const;
  // Writes through a temporary file renamed into place; throws std::runtime_error on failure.
  void SaveFile(const std::filesystem::path& path) const;

 private:
  std::unique_ptr<TiXmlDocument> m_doc;
  std::string m_source;  // file name for messages
};

}  // namespace xml
