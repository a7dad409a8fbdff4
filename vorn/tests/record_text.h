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

}  // namespace velquor::vorn::testing
