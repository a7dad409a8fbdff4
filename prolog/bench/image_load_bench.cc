// Loading a memory image of model n, as kairo2 does on every vornread: the image is read
// straight into place and checked word by word; nothing else of the 32 MiB memory is touched.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "prolog/clause_store.h"
#include "prolog/image.h"
#include "prolog/image_check.h"
#include "prolog/image_file.h"
#include "prolog/memory.h"

namespace pl = velquor::prolog;

namespace {

// A program of the size of a translator: many predicates, rules with structures and lists.
std::string write_program(int predicates) {
  std::string path = "/tmp/velquor-image-bench.pl";
  std::FILE* fp = std::fopen(path.c_str(), "w");
  for (int k = 0; k < predicates; ++k) {
    std::fprintf(fp, "p%d(a%d, f(X, [1, 2, 3 | T]), T) :- q(X), r%d(T, g(X, b%d)).\n", k, k, k, k);
    std::fprintf(fp, "p%d(_, [], 0x%x).\n", k, k);
  }
  std::fclose(fp);
  return path;
}

void consult_file(const std::string& path) {
  std::FILE* fp = std::fopen(path.c_str(), "r");
  if (!fp) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    std::exit(1);
  }
  pl::consult(0, fp, pl::GOAL_STK_BTM, pl::GLBAL_STK_BTM, pl::TRAIL_STK_BTM, pl::MEM_SIZE);
  std::fclose(fp);
}

// Makes the image once per process: builtins plus the program, saved by the image_save builtin.
const std::string& image_path() {
  static const std::string path = [] {
    const std::string image = "/tmp/velquor-image-bench.img";
    pl::init_mem(pl::kModelN, 2);
    pl::mem_set(0, 0);  // touch nothing else: the memory stays as a fresh vornread finds it
    std::FILE* fp = std::fopen(VELQUOR_PRG_BLT, "r");
    pl::max_bltin_pred_id =
        pl::consult(1, fp, pl::GOAL_STK_BTM, pl::GLBAL_STK_BTM, pl::TRAIL_STK_BTM, pl::MEM_SIZE);
    std::fclose(fp);
    consult_file(write_program(1500));
    std::FILE* save = std::fopen("/tmp/velquor-image-bench-save.pl", "w");
    std::fprintf(save, "?- image_save('%s').\n", image.c_str());
    std::fclose(save);
    consult_file("/tmp/velquor-image-bench-save.pl");
    return image;
  }();
  return path;
}

// The same image as if saved from memory 4096 bytes further up, so that loading it moves every
// handle: the image is read into a scratch copy of the areas placed there, and saved again.
const std::string& moved_image_path() {
  static const std::string path = [] {
    const std::string moved = "/tmp/velquor-image-bench-moved.img";
    std::vector<std::uint32_t> scratch(pl::model_total_words(pl::kMemoryModels[2]));
    pl::ImagePlace place;
    place.areas = {scratch.data(), pl::TRAIL_STK_BTM, pl::MEM_SIZE, pl::ATOM_AREA_SIZE};
    place.mem_offset = pl::mem_arena_offset() + 4096;
    place.goal_stk_btm = pl::GOAL_STK_BTM;
    place.glbal_stk_btm = pl::GLBAL_STK_BTM;
    pl::ImageHeader header;
    std::FILE* in = std::fopen(image_path().c_str(), "rb");
    if (pl::image_read(in, place.areas, header) != pl::ImageStatus::ok ||
        !pl::image_check(place, header, nullptr))
      std::exit(1);
    std::fclose(in);
    header.base = place.mem_offset;
    std::FILE* out = std::fopen(moved.c_str(), "wb");
    pl::image_write(out, place.areas, header,
                    pl::image_atom_records(place, header.atom_append_posit));
    std::fclose(out);
    return moved;
  }();
  return path;
}

// Sends standard output (the loader's "image load completed.") away while timing.
struct Quiet {
  int saved;
  Quiet() {
    std::fflush(stdout);
    saved = dup(1);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    close(null);
  }
  ~Quiet() {
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
  }
};

void load(benchmark::State& state, const std::string& path) {
  long bytes = 0;
  {
    Quiet quiet;
    for (auto _ : state) {
      std::FILE* fp = std::fopen(path.c_str(), "rb");
      if (pl::image_load(fp) != 0) state.SkipWithError("image refused");
      std::fclose(fp);
    }
    std::FILE* fp = std::fopen(path.c_str(), "rb");
    std::fseek(fp, 0, SEEK_END);
    bytes = std::ftell(fp);
    std::fclose(fp);
  }
  state.SetBytesProcessed(state.iterations() * bytes);
  state.counters["image_bytes"] = static_cast<double>(bytes);
}

void BM_ImageLoadModelN(benchmark::State& state) { load(state, image_path()); }
void BM_ImageLoadModelNRelocated(benchmark::State& state) { load(state, moved_image_path()); }

BENCHMARK(BM_ImageLoadModelN)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImageLoadModelNRelocated)->Unit(benchmark::kMillisecond);

}  // namespace
