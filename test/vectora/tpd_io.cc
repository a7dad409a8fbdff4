// TPD files of vectora: the writer of the last generation run (vectora_data, vectora_verify)
// and the reader that re-simulates every pattern of a file, checks its expected outputs and
// checks that each listed fault changes an output (tpdread). The file text itself is read and
// written by the shared TPD library.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <unordered_map>
#include <string>

#include "runtime/replacing_file.h"
#include "runtime/stamp_time.h"
#include "test/tpd/tpd_file.h"
#include "test/vectora/cone_sim.h"
#include "test/vectora/lexer.h"
#include "test/vectora/shell.h"
#include "test/vectora/tg.h"

namespace velquor::vectora {

namespace {

// The entry of a control or observation pin: a free-register component stands for its pin.
std::string pin_entry(const Token* pin) {
  if (pin->owner && pin->owner->kind == kInstFreeReg) {
    std::string name = *pin->owner->name;
    if (pin->owner->index >= 0) name += "[" + std::to_string(pin->owner->index) + "]";
    return name + ".";
  }
  return display_name(pin);
}

char value_char(uint8_t code, bool input) {
  if (code == 3) return '1';
  if (code == 0) return '0';
  // An input the generator left open was simulated as 0; the file says what was simulated.
  return input ? '0' : 'x';
}

tpd::TpdFile build_file(Session& s, bool with_faults) {
  TestGen& tg = tg_state(s);
  tpd::TpdFile file;
  Token* module = nullptr;
  for (Token* m : s.root_modcls->members) {
    if (m->kind == kModule) {
      module = m;
      break;
    }
  }
  file.module = module ? *module->name : std::string();
  for (const Token* p : s.inp_cp) file.controls.push_back(pin_entry(p));
  for (const Token* p : s.out_cp) file.observations.push_back(pin_entry(p));
  std::map<uint32_t, std::size_t> written;  // record index -> pattern of the file
  for (uint32_t i = 1; i < tg.next_patt_no; ++i) {
    const TestPattern& rec = tg.patterns[i];
    if (!rec.has_outputs) continue;
    tpd::Pattern pattern;
    for (int k = 0; k < tg.inp_count; ++k) pattern.inputs.push_back(value_char(pattern_code(rec.inputs, k), true));
    for (int k = 0; k < tg.out_count; ++k) pattern.outputs.push_back(value_char(pattern_code(rec.outputs, k), false));
    pattern.has_faults = with_faults;
    written[i] = file.patterns.size();
    file.patterns.push_back(std::move(pattern));
  }
  if (with_faults) {
    for (Token* module_token : s.root_modcls->members) {
      if (module_token->kind != kModule) continue;
      for (Token* net : module_token->members) {
        if (net->kind != kNet) continue;
        for (const Token* m : net->members) {
          for (int fault = 0; fault < 2; ++fault) {
            auto it = written.find(m->detect[fault]);
            if (m->detect[fault] == 0 || it == written.end()) continue;
            tpd::Pattern& p = file.patterns[it->second];
            // Each faulty pin by its own name: the component entry of a free register would
            // name its output for a fault on its data input.
            (fault == 0 ? p.fix_0 : p.fix_1).push_back(display_name(m));
          }
        }
      }
    }
  }
  return file;
}

void write_data(Session& s, bool with_faults) {
  TestGen& tg = tg_state(s);
  const std::string* name = get_script(s);
  if (!tg.generated) {
    // Nothing to write: an earlier file of the same name is left as it is.
    say(s.claimfp, "no test pattern generated.\n");
    return;
  }
  tpd::TpdFile file = build_file(s, with_faults);
  tpd::RunSummary run;
  run.date = tpd::date_text(runtime::stamp_time());
  run.ratio = tg.fault_total ? static_cast<float>(tg.detected) * 100.0 / static_cast<double>(tg.fault_total) : 0.0;
  run.detected = tg.detected;
  run.targeted = tg.fault_total;
  run.seconds = tg.exec_time;
  char* buffer = nullptr;
  std::size_t size = 0;
  std::FILE* text = open_memstream(&buffer, &size);
  if (!text) return;
  tpd::write_tpd(text, file, run);
  std::fclose(text);
  // The file replaces the old one only when it is whole; a failed write keeps the old file.
  auto put = [&](const std::string& path) {
    runtime::ReplacingFile out(path);
    if (!out.get()) return false;
    const bool whole = std::fwrite(buffer, 1, size, out.get()) == size;
    if (!(whole && out.commit())) {
      say(s.claimfp, "cannot write %s : the file is left as it was.\n", path.c_str());
      s.failed = true;
    }
    return true;
  };
  if (!(name && put(*name)) && !put(s.retain_path + file.module + ".tpd")) {
    std::fwrite(buffer, 1, size, stdout);
    flush_streams(s);
  }
  std::free(buffer);
}

// ---- Verification ----

struct Verifier {
  Session& s;
  Token* module;
  std::string tpd_name;
  std::vector<Token*> cnt, obs;
  std::vector<uint32_t> cnt_value, obs_value;
  int test_point = 0, no_effect = 0;

  // A pin entry of the file: a module pin, "comp.pin" or "comp." (the component's pin by
  // class). An entry that names nothing ends the run, as the Part of the reader says for each
  // kind of fault in it.
  // Module pins and components by the names a file uses for them, the first of each name.
  std::unordered_map<std::string, Token*> pin_names, comp_names;

  void index_names() {
    for (Token* m : module->members) {
      if (m->kind == kModulePin) pin_names.emplace(display_name(m), m);
    }
    for (Token* cell : module->members) {
      if (!is_cell_type(cell->kind)) continue;
      for (Token* inst : cell->instances) {
        std::string name = *inst->name;
        if (inst->index >= 0) name += "[" + std::to_string(inst->index) + "]";
        comp_names.emplace(std::move(name), inst);
      }
    }
  }

  Token* resolve(const std::string& entry, bool observation) {
    if (pin_names.empty() && comp_names.empty()) index_names();
    const std::size_t dot = entry.find('.');
    const std::string comp = entry.substr(0, dot);
    if (dot == std::string::npos) {
      auto it = pin_names.find(comp);
      if (it != pin_names.end()) return it->second;
    }
    {
      auto found = comp_names.find(comp);
      if (found != comp_names.end()) {
        Token* inst = found->second;
        if (dot == std::string::npos) {
          say(s.claimfp, "%s: near '%s' , ", tpd_name.c_str(), entry.c_str());
          std::fflush(s.claimfp);
          say(s.out, "key character '.' expected.\n\n");
          fatal_stop(s);
        }
        const std::string pin = entry.substr(dot + 1);
        for (Token* p : inst->pins) {
          if (!pin.empty()) {
            std::string pn = *p->name;
            if (p->index >= 0) pn += "[" + std::to_string(p->index) + "]";
            if (pn == pin) return p;
            continue;
          }
          const int cls = p->pin_class & 7;
          if (observation ? (p->kind == kPinCompanion && cls == kClassCompanion)
                          : ((is_output_like(p)) && (cls == kClassFreeRegOut || cls == kClassRegisterOut)))
            return p;
        }
        if (!pin.empty()) {
          say(s.claimfp, "comp pin name expected.(%s)\n", pin.c_str());
          fatal_stop(s);
        }
        return nullptr;
      }
    }
    say(s.claimfp, "illegal pin name.(%s)\n", entry.c_str());
    fatal_stop(s);
  }

  void resolve_all(const std::vector<std::string>& entries, bool observation, std::vector<Token*>& out) {
    for (const std::string& e : entries) {
      Token* p = resolve(e, observation);
      if (!p) {
        say(s.claimfp, "illegal pin name.(%s)\n", e.c_str());
        fatal_stop(s);
      }
      out.push_back(p);
    }
  }

  static uint32_t word_of(char c) {
    return c == '0' ? kAllZero : c == '1' ? kAllOne : kAllUnknown;
  }

  static char char_of(uint32_t w) {
    const uint32_t h = (w >> 16) & 1, l = w & 1;
    return h && l ? '1' : !h && !l ? '0' : l ? 'x' : 'z';
  }

  uint32_t simulated(const Token* p) const { return s.v_v[s.vIc[get_self_vix(p)]]; }

  void load(const std::string& values, std::vector<Token*>& pins, std::vector<uint32_t>& into) {
    for (std::size_t i = 0; i < values.size() && !pins.empty(); ++i) {
      into[std::min(i, pins.size() - 1)] = word_of(values[i]);
    }
  }

  // The state the generator simulated the pattern in: clock and constant nets held, the
  // file's control values applied.
  void restart_with_controls() {
    sim_restart(s);
    restore_fixed_nets(s);
    for (std::size_t i = 0; i < cnt.size(); ++i) set_bind_data(s, cnt[i], cnt_value[i]);
  }

  void apply_and_simulate() {
    restart_with_controls();
    func_simulation(s);
  }

  void dump(const char* relation) {
    std::string line = "[";
    for (uint32_t w : cnt_value) line += char_of(w);
    line += "] [";
    for (uint32_t w : obs_value) line += char_of(w);
    line += "]";
    say(s.listfp, "\n%s \n", "def-tpd");
    say(s.listfp, "%s", line.c_str());
    say(s.listfp, "\n%s\n", relation);
    line = "[";
    for (const Token* p : cnt) line += char_of(simulated(p));
    line += "] [";
    for (const Token* p : obs) line += char_of(simulated(p));
    line += "]\n";
    say(s.listfp, "%s", line.c_str());
  }

  // Over all patterns: a known value against its opposite, or a half-known value that is not
  // the file's.
  bool mismatch(uint32_t got, uint32_t want) const {
    const uint32_t gh = got >> 16, gl = got & 0xFFFFu, wh = want >> 16, wl = want & 0xFFFFu;
    const uint32_t known = ~(gh ^ gl) & 0xFFFFu;
    const uint32_t opposite = known & ~(wh ^ wl) & (gl ^ wl);
    const uint32_t half = ~known & 0xFFFFu & ((gh ^ wh) | (gl ^ wl));
    return (opposite | half) != 0;
  }

  bool pattern(const tpd::Pattern& pat, int number) {
    say(s.listfp, "<<< def-tpd #%d >>>  --- start --- \n", number);
    load(pat.inputs, cnt, cnt_value);
    load(pat.outputs, obs, obs_value);
    apply_and_simulate();
    for (int pass = 0; pass < 2; ++pass) {
      const auto& pins = pass == 0 ? cnt : obs;
      const auto& want = pass == 0 ? cnt_value : obs_value;
      for (std::size_t i = 0; i < pins.size(); ++i) {
        if (!mismatch(simulated(pins[i]), want[i])) continue;
        say(s.claimfp, "!!!  PIN COMPARE ERROR : at ");
        say(s.listfp, "%s", display_name(pins[i]).c_str());
        dump(" != ");
        s.failed = true;
        return false;
      }
    }
    for (int fault = 0; fault < 2; ++fault) {
      if (!pat.has_faults) break;
      say(s.listfp, fault == 0 ? "    fix_0 test start\n" : "    fix_1 test start\n");
      std::vector<Token*> pins;
      resolve_all(fault == 0 ? pat.fix_0 : pat.fix_1, false, pins);
      // From the pattern's good values (simulated above) each fault costs only what it reaches,
      // and an observation point it does not reach shows its good value, which the file's
      // value was found to accept.
      ConeSim* cone = usable_cone_sim(s);
      if (cone) cone->observe(std::vector<const Token*>(obs.begin(), obs.end()));
      for (Token* pin : pins) {
        const uint32_t stuck = fault == 0 ? kAllZero : kAllOne;
        if (cone) {
          cone->run_fault(pin, stuck);
        } else {
          restart_with_controls();
          set_fault(s, pin, stuck);
          func_simulation(s);
        }
        bool seen = false;
        auto look = [&](std::size_t i) {
          const uint32_t got = simulated(obs[i]), want = obs_value[i];
          const uint32_t gh = (got >> 16) & 1, gl = got & 1, wh = (want >> 16) & 1, wl = want & 1;
          seen = gh == gl && wh == wl && gl != wl;
        };
        if (cone) {
          for (int i : cone->changed_observed()) {
            look(static_cast<std::size_t>(i));
            if (seen) break;
          }
        } else {
          for (std::size_t i = 0; i < obs.size() && !seen; ++i) look(i);
        }
        if (seen) {
          ++test_point;
        } else {
          ++no_effect;
          say(s.listfp, "    !!! OUT PIN NO EFFECT ERROR !!!  (at %s)\n", display_name(pin).c_str());
          dump(" == ");
        }
        if (cone) cone->undo();
        else reset_fault(s, pin);
        if (!seen) {
          s.failed = true;
          return false;
        }
      }
    }
    return true;
  }
};

}  // namespace

void c_vectora_data(Session& s) { write_data(s, false); }

void c_vectora_verify(Session& s) {
  if (!tg_state(s).generated) {
    get_script(s);
    return;
  }
  write_data(s, true);
}

void c_tpdread(Session& s) {
  const std::string* arg = get_script(s);
  if (chk_nld_exist(s)) return;
  const std::string name = arg ? *arg : *s.now_mod->name + ".tpd";
  const std::string path = make_file_path(s, s.pathname, name);
  std::FILE* in = std::fopen(path.c_str(), "r");
  if (!in) {
    say(s.out, "file '%s' open error\n", name.c_str());
    s.failed = true;
    return;
  }
  tpd::TpdFile file;
  tpd::ReadError error;
  const bool ok = tpd::read_tpd(in, file, error);
  std::fclose(in);
  if (!ok) {
    say(s.claimfp, "%s(%d): %s\n", name.c_str(), error.line, error.message.c_str());
    s.failed = true;
    if (error.kind == tpd::ReadError::kFixSymbol) fatal_stop(s);
    return;
  }
  if (!s.now_mod || file.module != *s.now_mod->name) {
    say(s.claimfp, "%s: ", name.c_str());
    std::fflush(s.claimfp);
    say(s.out, "no nld module\n");
    s.failed = true;
    return;
  }
  Verifier v{s, s.now_mod, name, {}, {}, {}, {}, 0, 0, {}, {}};
  v.resolve_all(file.controls, false, v.cnt);
  v.resolve_all(file.observations, true, v.obs);
  v.cnt_value.assign(v.cnt.size(), kAllUnknown);
  v.obs_value.assign(v.obs.size(), kAllUnknown);
  s.flg_p_reset = false;
  for (std::size_t i = 0; i < file.patterns.size(); ++i) {
    if (!v.pattern(file.patterns[i], static_cast<int>(i) + 1)) return;
  }
  say(s.claimfp, "tpd_test_point = %d \n", v.test_point);
  say(s.claimfp, "tpd_no_effect  = %d \n", v.no_effect);
}

}  // namespace velquor::vectora
