/*
 * Parses a whole XML text into a tree of elements with expat, and answers typed lookups on that
 * tree. Parse sets up the limits and handlers; expat then calls the handlers in document order,
 * and they share one ParseState whose stack holds the open elements. A handler that won't go on
 * records a reason and stops the parser, and Parse turns that reason into the error. The caller
 * gets either a complete tree or null with an error text.
 */
#include "platform/toolkit/xml.h"

#include <expat.h>

#include <cstdlib>

namespace gui {
namespace {

struct ParseState {
  XML_Parser parser = nullptr;
  const XmlLimits* limits = nullptr;
  std::unique_ptr<XmlElement> root;
  // Open elements, innermost last. The tree owns them through unique_ptr, so these pointers stay
  // valid while the child vectors grow.
  std::vector<XmlElement*> stack;
  std::string refusal;

  void Refuse(const std::string& why) {
    // The first reason is kept, since expat may still make a few callbacks after being stopped.
    // XML_FALSE makes the stop final.
    if (refusal.empty()) refusal = why;
    XML_StopParser(parser, XML_FALSE);
  }
};

void XMLCALL OnStart(void* data, const XML_Char* name, const XML_Char** attrs) {
  auto* st = static_cast<ParseState*>(data);
  // The root counts as depth 1: with maxDepth 3, a fourth nested element finds three on the stack
  // and is refused.
  if (static_cast<int>(st->stack.size()) >= st->limits->maxDepth) {
    st->Refuse("elements nest deeper than " + std::to_string(st->limits->maxDepth));
    return;
  }
  auto el = std::make_unique<XmlElement>();
  el->name = name;
  // Expat passes names and values in turn, ended by a null.
  for (size_t i = 0; attrs[i] && attrs[i + 1]; i += 2) el->attributes.emplace_back(attrs[i], attrs[i + 1]);
  // Taken before the move, which leaves el empty.
  XmlElement* raw = el.get();
  if (st->stack.empty()) st->root = std::move(el);
  else st->stack.back()->children.push_back(std::move(el));
  st->stack.push_back(raw);
}

void XMLCALL OnEnd(void* data, const XML_Char*) {
  auto* st = static_cast<ParseState*>(data);
  if (!st->stack.empty()) st->stack.pop_back();
}

void XMLCALL OnText(void* data, const XML_Char* s, int len) {
  auto* st = static_cast<ParseState*>(data);
  // Expat may deliver one run of text in several pieces, without a closing zero, so each is
  // appended by length. Text before and after a child element ends up joined in the parent's
  // string.
  if (!st->stack.empty()) st->stack.back()->text.append(s, static_cast<size_t>(len));
}

void XMLCALL OnDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
  // Entities are declared inside the document type, so refusing it at its start also keeps their
  // expansion out.
  static_cast<ParseState*>(data)->Refuse("a document type declaration is not accepted");
}

void XMLCALL OnEntity(void* data, const XML_Char* name, int, const XML_Char*, int, const XML_Char*,
                      const XML_Char*, const XML_Char*, const XML_Char*) {
  static_cast<ParseState*>(data)->Refuse(std::string("the entity declaration \"") + name + "\" is not accepted");
}

}  // namespace

bool XmlElement::HasAttribute(const std::string& key) const {
  for (auto& [k, v] : attributes)
    if (k == key) return true;
  return false;
}

std::string XmlElement::GetAttribute(const std::string& key, const std::string& fallback) const {
  for (auto& [k, v] : attributes)
    if (k == key) return v;
  return fallback;
}

int XmlElement::GetAttributeInt(const std::string& key, int fallback) const {
  std::string v = GetAttribute(key);
  if (v.empty()) return fallback;
  char* end = nullptr;
  long n = std::strtol(v.c_str(), &end, 10);
  // The whole value has to be a number: "42" gives 42, while "42px" gives the fallback, as does a
  // missing or empty attribute.
  return end && *end == '\0' && n >= INT32_MIN && n <= INT32_MAX ? static_cast<int>(n) : fallback;
}

float XmlElement::GetAttributeFloat(const std::string& key, float fallback) const {
  std::string v = GetAttribute(key);
  if (v.empty()) return fallback;
  char* end = nullptr;
  float f = std::strtof(v.c_str(), &end);
  // As for integers, trailing characters give the fallback: "1.5" is read, "1.5x" is not.
  return end && *end == '\0' ? f : fallback;
}

bool XmlElement::GetAttributeBool(const std::string& key, bool fallback) const {
  std::string v = GetAttribute(key);
  // Case matters: "True" matches neither line and gives the fallback.
  if (v == "true" || v == "1") return true;
  if (v == "false" || v == "0") return false;
  return fallback;
}

// Looks at direct children only and returns the first match in document order. The pointer is
// borrowed and lives as long as this element's tree.
const XmlElement* XmlElement::Child(const std::string& childName) const {
  for (auto& c : children)
    if (c->name == childName) return c.get();
  return nullptr;
}

std::vector<const XmlElement*> XmlElement::Elements(const std::string& childName) const {
  std::vector<const XmlElement*> out;
  for (auto& c : children)
    if (c->name == childName) out.push_back(c.get());
  return out;
}

std::unique_ptr<XmlElement> Xml::Parse(const std::string& text, std::string& error, const XmlLimits& limits) {
  error.clear();
  // Checked before any parsing. The size is cast to int for XML_Parse, so maxBytes has to stay
  // within the range of int.
  if (text.size() > limits.maxBytes) {
    error = "the document is " + std::to_string(text.size()) + " bytes, more than " + std::to_string(limits.maxBytes);
    return nullptr;
  }
  ParseState st;
  st.limits = &limits;
  st.parser = XML_ParserCreate("UTF-8");
  if (!st.parser) {
    error = "no memory for the XML parser";
    return nullptr;
  }
  XML_SetUserData(st.parser, &st);
  XML_SetElementHandler(st.parser, OnStart, OnEnd);
  XML_SetCharacterDataHandler(st.parser, OnText);
  XML_SetStartDoctypeDeclHandler(st.parser, OnDoctype);
  XML_SetEntityDeclHandler(st.parser, OnEntity);
  // Nothing outside the document is ever read.
  XML_SetParamEntityParsing(st.parser, XML_PARAM_ENTITY_PARSING_NEVER);
  // XML_TRUE marks this as the last piece, so an element left open is reported as an error.
  XML_Status status = XML_Parse(st.parser, text.data(), static_cast<int>(text.size()), XML_TRUE);
  // Has to be read before the parser is freed.
  unsigned long line = XML_GetCurrentLineNumber(st.parser);
  // A refusal comes first, because stopping also makes XML_Parse fail, and expat's own message
  // would only say that parsing was aborted.
  if (!st.refusal.empty()) error = "line " + std::to_string(line) + ": " + st.refusal;
  else if (status != XML_STATUS_OK)
    error = "line " + std::to_string(line) + ": " + XML_ErrorString(XML_GetErrorCode(st.parser));
  else if (!st.root) error = "no root element";
  XML_ParserFree(st.parser);
  // A half-built tree is freed along with st.
  if (!error.empty()) return nullptr;
  return std::move(st.root);
}

}  // namespace gui
