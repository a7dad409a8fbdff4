/*
 * Connects the expression code in the model layer to the shell's globals. The expr and setbase
 * commands pass their tokens on with the loud host, so messages are printed and status changes
 * reach the environment.
 */
#include "sim/kernel/expr_host.h"

#include "sim/kernel/messages.h"
#include "sim/kernel/output_streams.h"
#include "sim/kernel/shell_state.h"

namespace velquor::kernel {

namespace {

class ShellExprHost final : public model::ExprHost {
 public:
  explicit ShellExprHost(bool quiet) : quiet_(quiet) {}

  int message(const char* id, int severity, const std::string& text) override {
    // Quiet mode drops the text but still returns the severity as a positive status, so both -200
    // and 200 come back as 200.
    if (quiet_) return severity < 0 ? -severity : severity;
    return runtime::error_print(id, severity, "%s", text.c_str());
  }
  std::uint32_t now() override { return Environment.time; }
  int last_status() override { return Environment.last_status; }
  int command_status() override { return Last_stat; }
  void set_last_status(int status) override {
    if (!quiet_) Environment.last_status = status;
  }
  std::FILE* speak() override { return speaking; }
  model::DesignView* design() override { return shell_hooks().design_view(); }

 private:
  bool quiet_;
};

}  // namespace

model::ExprHost& shell_expr_host(bool quiet) {
  // Both hosts are built on the first call and last until the program exits, so callers may keep
  // the reference.
  static ShellExprHost loud(false);
  static ShellExprHost silent(true);
  return quiet ? static_cast<model::ExprHost&>(silent) : loud;
}

int cmd_expr(Tokens& t) { return model::cmd_expr(shell_expr_host(), t); }

int cmd_setbase(Tokens& t) { return model::expr_base(shell_expr_host(), t); }

}  // namespace velquor::kernel
