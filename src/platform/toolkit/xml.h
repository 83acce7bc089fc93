// An XML reader over libexpat: a document read whole into a tree of elements (name,
// attributes in document order, the text directly inside, child elements). Reading refuses
// documents that declare entities or a document type (no entity expansion at all), nest deeper
// than maxDepth, or are longer than maxBytes, with the reason and the line it was found on.
// Any thread (no shared state).
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace gui {

class XmlElement {
 public:
  std::string name;
  std::vector<std::pair<std::string, std::string>> attributes;
  // The character data directly inside the element (its children's text not included).
  std::string text;
  std::vector<std::unique_ptr<XmlElement>> children;

  bool HasAttribute(const std::string& key) const;
  std::string GetAttribute(const std::string& key, const std::string& fallback = "") const;
  int GetAttributeInt(const std::string& key, int fallback = 0) const;
  float GetAttributeFloat(const std::string& key, float fallback = 0) const;
  bool GetAttributeBool(const std::string& key, bool fallback = false) const;
  // The first child of that name, or null; every child of that name.
  const XmlElement* Child(const std::string& childName) const;
  std::vector<const XmlElement*> Elements(const std::string& childName) const;
};

struct XmlLimits {
  size_t maxBytes = 16 << 20;
  int maxDepth = 256;
};

class Xml {
 public:
  // The root element, or null with `error` set ("line N: reason").
  static std::unique_ptr<XmlElement> Parse(const std::string& text, std::string& error,
                                           const XmlLimits& limits = {});
};

}  // namespace gui
