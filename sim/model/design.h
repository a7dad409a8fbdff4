// The design view over the model's records: what names, printing and expressions read of a
// facility. The simulation kernel answers the step questions; until it joins, a record is
// reported as it stands.
#pragma once

#include "sim/model/design_view.h"
#include "sim/model/facility.h"

namespace velquor::model {

class ModelView : public DesignView {
 public:
  std::uint16_t type_code(const FACILITY* f) const override { return f->type; }
  const FACILITY* parent(const FACILITY* f) const override { return f->parent; }
  const char* name(const FACILITY* f) const override { return f->name; }
  int seq_num(const FACILITY* f) const override { return f->seq_num; }
  std::uint16_t flags(const FACILITY* f) const override { return f->flags; }
  int width(const FACILITY* f) const override { return f->width; }
  std::uint32_t length(const FACILITY* f) const override { return f->length; }
  std::vector<const FACILITY*> link_terminals(const FACILITY* f) const override;
  const FACILITY* link_record(const FACILITY* f) const override { return f->link; }
  const VALUE* value(const FACILITY* f) const override { return f->value; }
  const VALUE* default_value(const FACILITY* f) const override { return f->default_val; }
  const FACILITY* current_state(const FACILITY* f) const override { return f->state; }
  const VALUE* mem_read(const FACILITY* f, std::uint32_t address) const override;
  const FACILITY* lookup(std::string_view path) const override;

  ExprValue next(const FACILITY* f) override;
  bool writing(const FACILITY*) override { return false; }
  bool staying(const FACILITY*, bool) override { return true; }
  bool starting(const FACILITY*) override { return false; }
  bool ending(const FACILITY*) override { return false; }
  std::uint32_t ntasks(const FACILITY*) override { return 0; }
  VALUE* mem_next(const FACILITY* f, std::uint32_t address) override;
  bool mwriting(const FACILITY*, const VALUE*) override { return false; }
  void refresh() override {}
};

// The view over the loaded model.
ModelView& model_view();

}  // namespace velquor::model
