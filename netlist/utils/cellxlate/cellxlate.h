// cellxlate: turns an HSL cell library into NLD module files, one per cell.
#pragma once

namespace velquor::cellxlate {

// The whole program: returns its exit status.
int cellxlate_main(int argc, char** argv);

}  // namespace velquor::cellxlate
