/*
 * Owns a TinyXML tree and guards the way into it. LoadFile reads the bytes and goes through Parse,
 * so text from a file and text from memory meet the same limits on nesting and attributes before
 * TinyXML sees them. LoadFile, once the file is read, Parse and NewRoot replace the whole tree, so
 * XmlElement handles taken earlier must not be used afterwards. SaveFile writes what ToString
 * prints.
 */
#include "settings/xml/XmlDocument.h"

#include <tinyxml.h>

#include <mutex>

#include "shell/SafeFileWrite.h"
#include "settings/xml/XmlError.h"
#include "settings/xml/XmlNesting.h"

namespace xml {
namespace {

// TinyXML's default folds runs of blanks inside texts, which would change folder names; the
// switch is global, so it is set once, before any document of ours parses.
void keepWhiteSpace() {
  // call_once also covers documents made on several threads at the same time.
  static std::once_flag once;
  std::call_once(once, [] { TiXmlBase::SetCondenseWhiteSpace(false); });
}

}  // namespace

XmlDocument::XmlDocument() : m_doc(std::make_unique<TiXmlDocument>()) { keepWhiteSpace(); }

XmlDocument::~XmlDocument() = default;

void XmlDocument::LoadFile(const std::filesystem::path& path) {
  std::string text;
  try {
    // A failed read becomes an XmlError, so callers handle one kind of error for reading and
    // parsing.
    text = ReadWholeFile(path, kMaxXmlFileBytes);
  } catch (const std::runtime_error& e) {
    throw XmlError(e.what());
  }
  // Set before Parse, which puts it in front of its messages.
  m_source = path.string();
  Parse(text);
}

void XmlDocument::Parse(const std::string& text) {
  keepWhiteSpace();
  // The old content goes first, so a refused text leaves an empty document, for which Root throws.
  m_doc = std::make_unique<TiXmlDocument>();
  const std::string where = m_source.empty() ? std::string("XML text") : m_source;
  const XmlShape limits{kMaxXmlDepth, kMaxXmlAttributesPerElement, kMaxXmlAttributes};
  const XmlShape shape = MeasureXmlShape(text, limits);
  if (shape.depth > limits.depth)
    throw XmlError(where + ": elements nested deeper than " + std::to_string(limits.depth) +
                   " levels");
  if (shape.attributesPerElement > limits.attributesPerElement)
    throw XmlError(where + ": an element with more than " +
                   std::to_string(limits.attributesPerElement) + " attributes");
  if (shape.attributes > limits.attributes)
    throw XmlError(where + ": more than " + std::to_string(limits.attributes) + " attributes");
  m_doc->Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
  if (m_doc->Error()) {
    // The message is built before the document is replaced, because the description and the row
    // belong to the old one. A row of 0 means that no line is known.
    std::string msg = where + ": " + m_doc->ErrorDesc();
    if (m_doc->ErrorRow() > 0) msg += " (line " + std::to_string(m_doc->ErrorRow()) + ")";
    // Drops whatever part of the tree was built before the error.
    m_doc = std::make_unique<TiXmlDocument>();
    throw XmlError(msg);
  }
}

XmlElement XmlDocument::Root(const std::string& name) const {
  TiXmlElement* root = m_doc->RootElement();
  // An empty document has no root element, hence the test for null first.
  if (!root || root->ValueStr() != name)
    throw XmlError((m_source.empty() ? std::string("XML text") : m_source) +
                   ": the root element is not \"" + name + "\"");
  return XmlElement(root);
}

XmlElement XmlDocument::NewRoot(const std::string& name) {
  m_doc = std::make_unique<TiXmlDocument>();
  TiXmlElement* root = new TiXmlElement(name);
  // The document takes ownership of the new element and frees it; the handle returned only points
  // to it.
  m_doc->LinkEndChild(root);
  return XmlElement(root);
}

// Call this after NewRoot, which would discard the declaration with the rest. A declaration that
// is already the first node is replaced, not doubled.
void XmlDocument::SetDeclaration(const std::string& version, const std::string& encoding) {
  if (TiXmlDeclaration* old = m_doc->FirstChild() ? m_doc->FirstChild()->ToDeclaration() : nullptr)
    m_doc->RemoveChild(old);
  // A local object is enough, since both insert calls below store a copy of it.
  TiXmlDeclaration declaration(version, encoding, "");
  if (TiXmlNode* first = m_doc->FirstChild())
    m_doc->InsertBeforeChild(first, declaration);
  else
    m_doc->InsertEndChild(declaration);
}

std::string XmlDocument::ToString() const {
  TiXmlPrinter printer;
  m_doc->Accept(&printer);
  return printer.Str();
}

void XmlDocument::SaveFile(const std::filesystem::path& path) const {
  WriteFileReplacing(path, ToString());
}

}  // namespace xml
