// The translator run by the engine on vorn sources, with the design model replaced by a hook
// that records every record: the examples against their golden record texts, and broken
// sources against their messages.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "prolog/design_record.h"
#include "prolog/tests/engine_session.h"
#include "tests/support/temp_files.h"
#include "vorn/tests/record_text.h"

namespace velquor::vorn {
namespace {

namespace fs = std::filesystem;
using prolog::testing::EngineSession;

using testing::g_records;
using testing::kFirstHandle;
using testing::recording_fac_exp;
using test_support::read_file;

// Translates `source_text` (written as design.vorn in a fresh directory) and keeps what the
// engine printed and whether the translation succeeded.
class Translation {
 public:
  explicit Translation(const std::string& source_text, const char* mode = "sim") {
    g_records.clear();
    prolog::set_fac_exp_hook(recording_fac_exp);
    const fs::path dir = fs::temp_directory_path() / ("vorn_trns_" + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path home = fs::current_path();
    fs::current_path(dir);
    std::ofstream(dir / "design.vorn", std::ios::binary) << source_text;
    session_.run(read_file(fs::path(VORN_SOURCE_DIR) / "vorn_trns.pl"));
    output_ = session_.run(std::string(":- atom_value_set(file_name, 'design.vorn'),\n"
                                       "   atom_value_set(mode_flg, ") + mode + "),\n"
                           "   atom_value_set(trns_mode, severe).\n"
                           ":- vt_main.\n");
    fs::current_path(home);
    fs::remove_all(dir);
    prolog::set_fac_exp_hook(nullptr);
  }

  bool ok() const { return output_.find("\nno\n") == std::string::npos && output_.rfind("no\n", 0) != 0; }
  const std::string& output() const { return output_; }
  std::string records() const {
    std::string text;
    for (std::size_t i = 0; i < g_records.size(); ++i)
      text += "#" + std::to_string(i) + " = " + testing::record_text(g_records[i], kFirstHandle) + "\n";
    return text;
  }

 private:
  EngineSession session_;
  std::string output_;
};

// Each example of examples/ translates to the records of its golden file. UPDATE=1 rewrites
// the goldens (read them against the record catalogue before committing them).
TEST(VornTranslator, ExamplesGiveTheirGoldenRecords) {
  const fs::path examples(VORN_EXAMPLES_DIR);
  int seen = 0;
  for (const auto& entry : fs::directory_iterator(examples)) {
    if (entry.path().extension() != ".vorn") continue;
    ++seen;
    SCOPED_TRACE(entry.path().filename().string());
    Translation t(read_file(entry.path()));
    EXPECT_TRUE(t.ok()) << t.output();
    fs::path golden = examples / "records" / entry.path().filename().replace_extension(".records");
    if (std::getenv("UPDATE") != nullptr) std::ofstream(golden, std::ios::binary) << t.records();
    EXPECT_EQ(t.records(), read_file(golden));
  }
  EXPECT_GT(seen, 0);
}

struct Broken {
  const char* source;
  // The error line and the reader's position after it: the reader stops at most a token or
  // two past the offending one, since matching a token reads the next.
  const char* message;
};

TEST(VornTranslator, BrokenSourcesGiveOneMessageAtAPosition) {
  const Broken cases[] = {
      {"module m;\n  output q : 8;\n  q := x;\nend\n",
       "Error: unknown identifier x\n[FILE=design.vorn, LINE=3, COLUMN=9]\n"},
      {"module m;\n  output q : 4;\n  input a : 8;\n  q := a;\nend\n",
       "Error: width mismatch: q is 4 bits wide, the value 8\n[FILE=design.vorn, LINE=4, COLUMN=9]\n"},
      {"module m;\n  output q;\n  q := 1;\n",
       "Error: end expected, found the end of the source\n[FILE=design.vorn, LINE=4, COLUMN=1]\n"},
      {"module m;\n  output q;\n  input a;\n  q := (a & (a);\nend\n",
       "Error: ) expected, found ;\n[FILE=design.vorn, LINE=6, COLUMN=0]\n"},
      {"module m;\n  input a;\n  a := 1;\nend\n",
       "Error: input a cannot be written\n[FILE=design.vorn, LINE=3, COLUMN=6]\n"},
      {"module m;\n  output q : 2;\n  input a : 2;\n  if a then q := 1; end\nend\n",
       "Error: a condition must be 1 bit wide, not 2\n[FILE=design.vorn, LINE=4, COLUMN=12]\n"},
      {"module m;\n  reg r : 4 = 0x1F;\nend\n",
       "Error: a literal of 8 bits does not fit 4 bits\n[FILE=design.vorn, LINE=2, COLUMN=19]\n"},
      {"module m;\n  output q, q;\nend\n",
       "Error: q is declared twice\n[FILE=design.vorn, LINE=2, COLUMN=14]\n"},
      {"module m;\n  ram mem[16] : 8;\n  output q : 8;\n  q := mem;\nend\n",
       "Error: ram mem is read as mem[address]\n[FILE=design.vorn, LINE=4, COLUMN=11]\n"},
      {"module m;\nend\nmodule m;\nend\n",
       "Error: module m is defined twice\n[FILE=design.vorn, LINE=3, COLUMN=9]\n"},
      {"q := 1;\n", "Error: module expected, found q\n[FILE=design.vorn, LINE=1, COLUMN=4]\n"},
      {"module m;\n  sub u : m;\nend\n",
       "Error: unknown module m (a module is defined before its use)\n"},
      {"module a;\n  input i;\n  output o;\nend\nmodule m;\n  input c;\n  sub u : a;\n"
       "  if c then u.i := 1; end\nend\n",
       "Error: the connection of u.i must stand at the top of the module\n"},
      {"module a;\n  input i;\n  output o;\nend\nmodule m;\n  sub u : a;\n  u.o := 1;\nend\n",
       "Error: only an input or inout of u can be connected, not o\n"},
      {"module a;\n  input i;\nend\nmodule m;\n  output q;\n  sub u : a;\n  q := u.x;\nend\n",
       "Error: u has no terminal x\n"},
      {"module m;\n  stage g;\n    state a;\n      goto b;\n  end\nend\n",
       "Error: stage g has no state b\n"},
      {"module m;\n  stage g;\n    task t;\n    state a;\n  end\n  goto a;\nend\n",
       "Error: goto stands only in a state of a stage\n"},
      {"module m;\n  stage g;\n    task t;\n    state a;\n  end\n  start g.u;\nend\n",
       "Error: stage g has no task u\n"},
      {"module m;\n  output q;\n  invoke q;\nend\n", "Error: q is not an instruction terminal\n"},
      {"module m;\n  input a;\n  instr i(a);\n  end\nend\n",
       "Error: only a wire or output can be an instruction argument, not a\n"},
      {"module m;\n  instr i;\n  end\n  i := 1;\nend\n",
       "Error: instruction i is invoked, not written\n"},
      {"module m;\n  wire a;\n  instr i(a);\n  end\n  invoke i;\nend\n",
       "Error: instruction i takes arguments\n"},
      {"module m;\n  instr i;\n    invoke i;\n  end\nend\n", "Error: unknown identifier i\n"},
      {"module m;\n  stage g;\n    task t;\n    state a;\n      return;\n  end\nend\n",
       "Error: return stands only in a state of a segment\n"},
      {"module m;\n  stage g;\n    task t;\n    state a;\n      call s then a;\n  end\nend\n",
       "Error: stage g has no segment s\n"},
      {"module m;\n  stage g;\n    state a;\n      goto a;\n    segment s;\n      state x;\n"
       "        call s then a;\n    end\n  end\nend\n",
       "Error: call stands only in a state of a stage, not of a segment\n"},
      {"module m;\n  stage g;\n    state a;\n    segment s;\n      state x;\n        goto a;\n"
       "    end\n  end\nend\n",
       "Error: segment s has no state a\n"},
      {"module m;\n  stage g;\n    state a;\n    segment s;\n    end\n  end\nend\n",
       "Error: segment s has no state\n"},
      {"module m;\n  stage g;\n    task t;\n    state a;\n  end\n  relay g.t;\nend\n",
       "Error: relay stands only in a state of a stage\n"},
      {"module m;\n  output q : 8;\n  q := q[3:5];\nend\n",
       "Error: field [3:5] must name its high bit first\n[FILE=design.vorn, LINE=3, COLUMN=14]\n"},
  };
  for (const Broken& c : cases) {
    SCOPED_TRACE(c.source);
    Translation t(c.source);
    EXPECT_FALSE(t.ok());
    EXPECT_NE(t.output().find(c.message), std::string::npos) << t.output();
    EXPECT_EQ(t.output().find("Error:"), t.output().rfind("Error:")) << t.output();
    // A module goes to the design model once it is read: only the modules before the faulty
    // one leave records, which vornread drops with their classes.
    const std::string source(c.source);
    if (source.find("module", 1) == std::string::npos) {
      EXPECT_TRUE(g_records.empty());
    }
  }
}

// One declaration of many names (a generated netlist declares all its wires at once): a name
// repeated anywhere in the list is found, with the message and position of a short list, and
// a list without repeats translates.
TEST(VornTranslator, LongNameListsFindRepeatedNames) {
  // Names w0 .. w(n-1), with `repeat` inserted after the first `at` of them.
  const auto source = [](int n, int at, const std::string& repeat, const std::string& before) {
    std::string names;
    for (int i = 0; i < n; ++i) {
      if (i == at) names += repeat + ", ";
      names += "w" + std::to_string(i) + (i + 1 < n ? ", " : "");
    }
    return "module m;\n" + before + "  wire " + names + " : 32;\nend\n";
  };
  const struct {
    int at;
    const char* repeat;
    const char* before;
    const char* message;
  } cases[] = {
      {30, "w7", "", "Error: w7 is declared twice\n[FILE=design.vorn, LINE=2, COLUMN=150]\n"},
      {63, "w3", "", "Error: w3 is declared twice\n[FILE=design.vorn, LINE=2, COLUMN=315]\n"},
      {64, "w63", "", "Error: w63 is declared twice\n[FILE=design.vorn, LINE=2, COLUMN=321]\n"},
      {100, "w57", "", "Error: w57 is declared twice\n[FILE=design.vorn, LINE=2, COLUMN=501]\n"},
      {-1, "", "  input w150 : 3;\n",
       "Error: w150 is declared twice\n[FILE=design.vorn, LINE=3, COLUMN=802]\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    Translation t(source(200, c.at, c.repeat, c.before));
    EXPECT_FALSE(t.ok());
    EXPECT_NE(t.output().find(c.message), std::string::npos) << t.output();
  }
  Translation clean(source(3000, -1, "", ""));
  EXPECT_TRUE(clean.ok()) << clean.output();
}

TEST(VornTranslator, DeepNestingIsRefusedWithoutExhaustingTheEngine) {
  const std::string open(100000, '(');
  Translation t("module m;\n  output q;\n  q := " + open + "1;\nend\n");
  EXPECT_FALSE(t.ok());
  EXPECT_NE(t.output().find("Error: expression nested too deeply\n"), std::string::npos)
      << t.output().substr(0, 400);
}

// The synthesis mode runs the back end of vorn_synth.pl, which the synthesizers' images hold;
// the translator alone refuses it, as it refuses an unknown mode.
TEST(VornTranslator, SynthesisNeedsTheSynthesisProgram) {
  Translation t("module m;\nend\n", "exp");
  EXPECT_FALSE(t.ok());
  EXPECT_NE(t.output().find("Error: this image holds no synthesis program.\n"),
            std::string::npos) << t.output();
}

TEST(VornTranslator, AnUnknownModeIsRefused) {
  Translation t("module m;\nend\n", "chk");
  EXPECT_FALSE(t.ok());
  EXPECT_NE(t.output().find("Error: translation mode chk is not available yet.\n"),
            std::string::npos) << t.output();
}

}  // namespace
}  // namespace velquor::vorn
