/*
 * Files resources under their names and ends the run on a fatal error. `mod_res` creates a
 * resource on its first occurrence and extends it on later ones; `chg_pin2reg` then moves the same
 * object between tables. `fail` prints first and throws after, so the message is out before the
 * stack unwinds.
 */
#include "test/vecjoin/session.h"

#include <cstdarg>

namespace velquor::vecjoin {

std::string upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

Resource* ResourceTable::find(const std::string& name) const {
  auto it = by_name_.find(name);
  return it == by_name_.end() ? nullptr : it->second;
}

// A name already in the table keeps its resource: `emplace` does not replace it.
void ResourceTable::insert(Resource* resource) { by_name_.emplace(resource->name, resource); }

void ResourceTable::erase(const Resource* resource) {
  auto it = by_name_.find(resource->name);
  if (it != by_name_.end() && it->second == resource) by_name_.erase(it);
}

void Session::fail(int status, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::vfprintf(err, format, args);
  va_end(args);
  throw Stop{status};
}

void Session::warn(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::vfprintf(err, format, args);
  va_end(args);
}

// `kind` counts only at creation. Bits 2, 7, 3 in turn leave a highest bit of 7.
Resource* Session::mod_res(ResourceTable& table, const std::string& name, Kind kind,
                           int position, int bit, bool observation) {
  Resource* resource = table.find(name);
  if (resource == nullptr) {
    resource = &store.emplace_back();
    resource->name = name;
    resource->kind = kind;
    resource->highest_bit = bit;
    table.insert(resource);
  } else if (bit > resource->highest_bit) {
    resource->highest_bit = bit;
  }
  resource->occurrences.push_back({bit, position, observation});
  return resource;
}

void Session::chg_pin2reg(Resource* resource) {
  pins.erase(resource);
  resource->kind = Kind::Reg;
  registers.insert(resource);
}

Resource* Session::find_nazo(const std::string& name) {
  for (const Unresolved& entry : unresolved) {
    // The size test comes first, so the index is in range. The underscore lets "ff3" match "ff3_q"
    // but not "ff30_q".
    if (entry.name.size() > name.size() && entry.name[name.size()] == '_' &&
        entry.name.compare(0, name.size(), name) == 0) {
      if (entry.count != 2)
        fail(120,
             "Error[#120] This register(%s) didn't write in 'def-cnt' and 'def-obs' of  "
             "'tpd_file'\n",
             entry.name.c_str());
      return entry.resource;
    }
  }
  return nullptr;
}

}  // namespace velquor::vecjoin
