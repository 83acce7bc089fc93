// VersionTable: the version check's table of manifest paths and their records. The manifest's
// own entries stay in the body they were read from, as rows sorted by path (found by binary
// search); names entered one at a time (SetVer) go beside them into a small hash table.
#pragma once

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "manifest/manifest.h"
#include "version/version_object.h"

namespace Zarvo {

class VersionTable {
 public:
  struct Row {
    size_t at = 0;
    uint32_t length = 0;
    VersionObject record;
  };

  // Takes the body and its rows (sorted by path, each path once) as the manifest's entries.
  // A name entered before that the rows also list takes the row's record; entries of an earlier
  // body that the rows do not list stay.
  void Assign(std::string body, std::vector<Row> rows) {
    for (const auto& r : _rows) {
      const std::string_view p = path(r);
      if (!FindRow(body, rows, p)) _extra.insert_or_assign(std::string(p), r.record);
    }
    _body = std::move(body);
    _rows = std::move(rows);
    for (auto it = _extra.begin(); it != _extra.end();) {
      if (FindRow(_body, _rows, it->first)) it = _extra.erase(it);
      else ++it;
    }
  }

  const VersionObject* Find(std::string_view p) const {
    if (const Row* r = FindRow(_body, _rows, p)) return &r->record;
    if (_extra.empty()) return nullptr;
    const auto it = _extra.find(std::string(p));
    return it == _extra.end() ? nullptr : &it->second;
  }
  VersionObject* Find(std::string_view p) {
    return const_cast<VersionObject*>(std::as_const(*this).Find(p));
  }
  const VersionObject& at(std::string_view p) const {
    if (const VersionObject* v = Find(p)) return *v;
    throw std::out_of_range("not in the version table: " + std::string(p));
  }
  size_t count(std::string_view p) const { return Find(p) ? 1 : 0; }
  // Enters `p` with `record` unless the table lists it.
  void TryAdd(std::string_view p, const VersionObject& record) {
    if (!FindRow(_body, _rows, p)) _extra.try_emplace(std::string(p), record);
  }
  size_t size() const { return _rows.size() + _extra.size(); }
  bool empty() const { return size() == 0; }
  void clear() {
    _body.clear();
    _rows.clear();
    _extra.clear();
  }
  // Calls f(path, record) for every entry: the rows in path order, then the names beside them.
  template <class F>
  void ForEach(F&& f) const {
    for (const auto& r : _rows) f(path(r), r.record);
    for (const auto& [p, v] : _extra) f(std::string_view(p), v);
  }

  std::string_view path(const Row& r) const { return std::string_view(_body).substr(r.at, r.length); }

 private:
  static const Row* FindRow(const std::string& body, const std::vector<Row>& rows, std::string_view p) {
    const std::string_view b(body);
    const auto it = std::lower_bound(rows.begin(), rows.end(), p, [&](const Row& r, std::string_view key) {
      return b.substr(r.at, r.length) < key;
    });
    if (it == rows.end() || b.substr(it->at, it->length) != p) return nullptr;
    return &*it;
  }

  std::string _body;
  std::vector<Row> _rows;
  std::unordered_map<std::string, VersionObject> _extra;
};

}  // namespace Zarvo
