#pragma once
// A set of strings that enumerates in the order they were added (a set loaded from a document
// keeps the document's order, followed by keys added since). It is only ever cleared whole.

#include <set>
#include <string>
#include <string_view>
#include <vector>

class OrderedKeySet {
 public:
  OrderedKeySet() = default;
  OrderedKeySet(std::initializer_list<std::string> keys) {
    for (const std::string& key : keys) Add(key);
  }

  // False when the key was already there.
  bool Add(const std::string& key) {
    if (!_keys.insert(key).second) return false;
    _order.push_back(key);
    return true;
  }
  bool Contains(std::string_view key) const { return _keys.find(key) != _keys.end(); }
  void Clear() {
    _keys.clear();
    _order.clear();
  }
  std::size_t Count() const { return _order.size(); }
  bool Empty() const { return _order.empty(); }

  std::vector<std::string>::const_iterator begin() const { return _order.begin(); }
  std::vector<std::string>::const_iterator end() const { return _order.end(); }

  bool operator==(const OrderedKeySet& other) const { return _order == other._order; }

 private:
  std::set<std::string, std::less<>> _keys;
  std::vector<std::string> _order;
};
