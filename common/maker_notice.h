// The one-line notice naming the makers and the year, shown by both programs
// wherever they credit their makers.
#pragma once

namespace qfn {

inline constexpr char kMakerNotice[] = "(C) 2026 Quillfen Systems";

}  // namespace qfn
