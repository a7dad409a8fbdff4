// The install tree: the root is the environment variable VELQUOR, or /usr/local/velquor when it
// is not set (set but empty gives the empty root). Programs and helper programs live in
// <root>/com; Prolog images, sources, scripts and help files are found from the root itself.
#pragma once

#include <cstddef>
#include <string>

namespace velquor::runtime {

using velquor_dir_fn = const char* (*)();

// The root, read from the environment on every call; never null.
const char* velquor_prefix();
// <root>/com, rebuilt on every call in a 1025-byte buffer owned by each accessor: the text is
// overwritten by the next call of the same accessor.
const char* velquor_bindir();
const char* velquor_libexecdir();
// The root.
const char* velquor_libdir();
const char* velquor_datadir();

// Joins the directory that `dir_fn` returns (empty when null) and `sub` (empty when null) with
// a "/" in buffer[0 .. length), normalizing before and after. A text that does not fit is cut,
// never written past `length`. Returns buffer (null when buffer is null).
char* velquor_path(char* buffer, std::size_t length, velquor_dir_fn dir_fn, const char* sub);
// Every backslash becomes a slash; one trailing slash is dropped unless the path is "/" alone.
void velquor_path_normalize(char* path);

// The path velquor_path builds from `dir_fn` and `sub`, whole. False, with `path` cleared, when
// it needs more than `limit` bytes with its terminating zero: a path cut to a buffer names some
// other file, so a caller reports it as one that cannot be opened.
inline constexpr std::size_t kInstallPathLimit = 1025;
bool install_path(std::string& path, velquor_dir_fn dir_fn, const char* sub,
                  std::size_t limit = kInstallPathLimit);

}  // namespace velquor::runtime
