// Readable text of design-model records, for the goldens of the translator's tests: one line
// per record, every word in hex except the handles of earlier records ("#n", the n-th record)
// and facility names (their text).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velquor::vorn::testing {

// `first_handle` is the handle the hook gave the first record; later ones follow in turn.
std::string record_text(const std::vector<std::uint32_t>& record, std::uint32_t first_handle);

// A design-model hook for the engine that keeps every record it is given, in order, and answers
// each with the next handle from kFirstHandle.
inline constexpr std::uint32_t kFirstHandle = 0x100;
extern std::vector<std::vector<std::uint32_t>> g_records;
std::uint32_t recording_fac_exp(const std::uint32_t* record, std::uint32_t words);

}  // namespace velquor::vorn::testing
