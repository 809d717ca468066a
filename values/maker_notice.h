// The makers' one-line notice and the truncator's version.
//
// The one-line notice naming the makers and the year, shown by both programs
// wherever they credit their makers, and the truncator's version, which its
// banner, trailer lines and menu title show beside it.
#pragma once

namespace qfn {

inline constexpr char kMakerNotice[] = "(C) 2026 Quillfen Systems";
inline constexpr char version_text[] = "v1.0";

}  // namespace qfn
