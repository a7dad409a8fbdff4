// The drawing records of netdraw: modules and instances, pins, nets and their connections, and
// the location, column, page and channel records that layout hangs on them. Lists are singly
// linked and built by pushing at the head; every sort over them is stable, so records with
// equal keys keep their list order (listings and layouts depend on it).
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace velquor::netdraw {

struct ModCell;
struct PinCell;
struct DotCell;
struct NetCell;
struct LocateCell;

// Pin type codes.
enum PinType : int32_t {
  kPinInput = 16,
  kPinUnused = 21,
  kPinDummyWord = 24,
  kPinOutput = 32,
  kPinBusDummy = 40,   // a dummy pin where a page net passes over a column
  kPinModuleIn = 49,   // terminals of a page
  kPinModuleOut = 50,
  kPinRelayIn = 51,
  kPinRelayOut = 52,
  kPinJog = 114,       // the pair of dummy pins that joins the two halves of a jogged net
};

inline bool is_input_type(int t) { return t >= 16 && t <= 23; }
inline bool is_output_type(int t) { return t >= 32 && t <= 38; }

enum LocateKind : int32_t { kLocModule = 16, kLocPin = 17 };

// The position of a module, instance, pin, terminal, dummy pin or channel net.
struct LocateCell {
  int32_t placed = 0;
  int32_t key = 0;
  int32_t spread_row = 0;
  int32_t kind = 0;
  ModCell* mod = nullptr;  // owner when kind is kLocModule
  PinCell* pin = nullptr;  // owner when kind is kLocPin
  int32_t height = 0;
  int32_t width = 0;
  int32_t page = 0;
  int32_t order = 0;
  int32_t column = 0;
  int32_t pin_x = -1;
  int32_t row = -1;
  double x = 0, y = 0;
  LocateCell* next = nullptr;
};

// An EPS symbol named by a SYMBOL-MAP form; an empty one marks a built-in kind as used.
struct SymCell {
  std::string path;
  int32_t slot = 0;
  int32_t rows = 0;
  int32_t columns = 0;
  double origin_x = 0, origin_y = 0, bound_x = 0, bound_y = 0;
};

struct PinCell {
  int32_t line_kind = 1;  // 1, or 4 for a bus pin
  int32_t done = 0;
  int32_t order = 0;
  int32_t type = 0;
  std::string name;
  ModCell* owner = nullptr;
  LocateCell* locate = nullptr;
  DotCell* page_dot = nullptr;
  DotCell* module_dot = nullptr;
  DotCell* inst_dot = nullptr;
  PinCell* next = nullptr;
};

struct DotCell {
  int32_t kind = 0;  // 1 instance pin, 2 module pin, 3 page connection
  int32_t line_kind = 1;
  int32_t index = 0;
  PinCell* pin = nullptr;
  NetCell* net = nullptr;
  DotCell* chan_next = nullptr;
  DotCell* side_next = nullptr;
  DotCell* page_next = nullptr;
  DotCell* next = nullptr;
};

struct NetCell {
  int32_t inter_page = 0;
  int32_t done = 0;
  int32_t index = 0;
  std::string connector;  // empty: none
  DotCell* dots = nullptr;
  DotCell* top = nullptr;
  DotCell* bottom = nullptr;
  DotCell* sinks = nullptr;
  DotCell* sources = nullptr;
  LocateCell* locate = nullptr;
  NetCell* chan_next = nullptr;
  NetCell* next = nullptr;
};

struct ModCell {
  int32_t def_flag = 0;
  int32_t symbol = 0;
  std::string class_name;
  std::string inst_name;
  SymCell* sym = nullptr;
  PinCell* conn_pins = nullptr;
  PinCell* in_pins = nullptr;
  PinCell* out_pins = nullptr;
  ModCell* parent = nullptr;
  ModCell* insts = nullptr;
  NetCell* nets = nullptr;
  LocateCell* locate = nullptr;
  ModCell* next = nullptr;
  // A definition's instances by (class name, instance name), the order of `insts`: finds an
  // instance, and the place of a new one, without walking the list.
  std::map<std::pair<std::string, std::string>, ModCell*> inst_order;
  std::map<std::string, ModCell*> inst_by_name;
};

struct ChannelCell {
  NetCell* nets = nullptr;
  ChannelCell* next = nullptr;
};

struct ClusterCell {
  int32_t number = 0;
  int32_t total_height = 0;
  int32_t passing = 0;
  LocateCell* locates = nullptr;
  ChannelCell* channels = nullptr;
  NetCell* chan_nets = nullptr;
  ClusterCell* next = nullptr;
};

struct PageCell {
  int32_t across = 1;
  int32_t down = 1;
  int32_t number = 0;
  int32_t height = 0;
  NetCell* nets = nullptr;
  ClusterCell* clusters = nullptr;
  PageCell* next = nullptr;
};

// Raised when memory runs out while a record is made; the program ends with the record's name
// in its message.
struct RecordShortage {
  const char* record;
};

// Records of one type, made in blocks of 4096 that never move.
template <class T>
class Pool {
 public:
  explicit Pool(const char* record) : record_(record) {}
  T* make() {
    if (used_ == kBlock || blocks_.empty()) {
      try {
        blocks_.reserve(blocks_.size() + 1);
        blocks_.push_back(std::make_unique<T[]>(kBlock));
      } catch (const std::bad_alloc&) {
        throw RecordShortage{record_};
      }
      used_ = 0;
    }
    return &blocks_.back()[used_++];
  }
  void clear() {
    blocks_.clear();
    used_ = 0;
  }

 private:
  static constexpr std::size_t kBlock = 4096;
  const char* record_;
  std::vector<std::unique_ptr<T[]>> blocks_;
  std::size_t used_ = 0;
};

// Owns every record made; records live until the store is cleared. Module, pin and net records
// of the loaded design live for the run; a module's layout records go into a store that is
// cleared once the module is drawn.
class Store {
 public:
  template <class T>
  T* make() {
    return pool<T>().make();
  }
  void clear() {
    mods_.clear(); pins_.clear(); dots_.clear(); nets_.clear(); locs_.clear();
    clusters_.clear(); pages_.clear(); channels_.clear(); syms_.clear();
  }

 private:
  template <class T> Pool<T>& pool();
  Pool<ModCell> mods_{"MOD"};
  Pool<PinCell> pins_{"PIN"};
  Pool<DotCell> dots_{"DOT"};
  Pool<NetCell> nets_{"NET"};
  Pool<LocateCell> locs_{"LOCATE"};
  Pool<ClusterCell> clusters_{"CLUSTER"};
  Pool<PageCell> pages_{"PAGE"};
  Pool<ChannelCell> channels_{"CHANNEL"};
  Pool<SymCell> syms_{"SYM"};
};
template <> inline Pool<ModCell>& Store::pool() { return mods_; }
template <> inline Pool<PinCell>& Store::pool() { return pins_; }
template <> inline Pool<DotCell>& Store::pool() { return dots_; }
template <> inline Pool<NetCell>& Store::pool() { return nets_; }
template <> inline Pool<LocateCell>& Store::pool() { return locs_; }
template <> inline Pool<ClusterCell>& Store::pool() { return clusters_; }
template <> inline Pool<PageCell>& Store::pool() { return pages_; }
template <> inline Pool<ChannelCell>& Store::pool() { return channels_; }
template <> inline Pool<SymCell>& Store::pool() { return syms_; }

// Stable sort of a singly linked list through its `next`-type member, by a strict "comes
// before" test: records with equal keys keep their order.
template <class T, class Less>
T* sort_list(T* head, T* T::*link, Less less) {
  std::vector<T*> v;
  for (T* p = head; p; p = p->*link) v.push_back(p);
  std::stable_sort(v.begin(), v.end(), less);
  for (std::size_t i = 0; i < v.size(); ++i) v[i]->*link = i + 1 < v.size() ? v[i + 1] : nullptr;
  return v.empty() ? nullptr : v[0];
}

}  // namespace velquor::netdraw
