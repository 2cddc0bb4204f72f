#pragma once
// Drawing without GL, the web process still loads Mesa's driver and the LLVM
// it links (WebKit sets up an EGL display there whatever it draws with).
// Loading them reads tens of MiB of their pages, which then stay mapped though
// nothing reads them again.
#include <cstddef>
#include <functional>
#include <string_view>

namespace kavo::web_extension {

// Pages out this process's resident pages of read-only file mappings whose
// path `chosen` accepts and that hold no page of their own (a mapping once
// written, as a library's relocated data, is left whole). They are read from
// the file again when touched. Answers the bytes that were resident in the
// mappings it paged out.
std::size_t page_out_file_pages(const std::function<bool(std::string_view path)>& chosen);

// Mesa's drivers and LLVM.
bool is_gl_library(std::string_view path);

// How long after the first page is loaded the web process pages out the GL
// libraries' pages: WebKit has set up its EGL display by then.
inline constexpr unsigned GL_PAGES_AFTER_SECONDS = 3;

}  // namespace kavo::web_extension
