// quadrel: std::formatter<duon::float128>, where the standard library has
// <format> (__cpp_lib_format: libstdc++ 13 and later, libc++ 17 and later).
// With an older library (libstdc++ 12 of Debian 12) this header declares
// nothing.  The format options are double's (quadrel_format_options.hpp).
#ifndef QUADREL_STD_FORMAT_HPP
#define QUADREL_STD_FORMAT_HPP

#if __has_include(<version>)
#include <version>
#endif

#if defined(__cpp_lib_format)
#include <algorithm>
#include <format>

#include "quadrel_format_options.hpp"

QUADREL_STRICT_FP_BEGIN

template <>
struct std::formatter<duon::float128, char> {
    duon::_quadrel_format_options options;

    constexpr auto parse(std::format_parse_context &ctx) {
        const char *error = nullptr;
        auto end = duon::_quadrel_parse_format_options(ctx.begin(), ctx.end(), options, &error);
        if (error) throw std::format_error(error);
        return end;
    }

    template <class FormatContext>
    auto format(const duon::float128 &x, FormatContext &ctx) const {
        std::string text = duon::_quadrel_format_text(x, options);
        return std::copy(text.begin(), text.end(), ctx.out());
    }
};

QUADREL_STRICT_FP_END
#endif

#endif  // QUADREL_STD_FORMAT_HPP
