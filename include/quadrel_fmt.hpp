// quadrel: fmt::formatter<duon::float128>, for programs that use the fmt
// library (fmt 9 and later).  The format options are double's
// (quadrel_format_options.hpp): fmt::format("{:.40e}", x), "{:>20}", "{}"; as
// fmt does for double, %a prints its 0x.
#ifndef QUADREL_FMT_HPP
#define QUADREL_FMT_HPP

#include <fmt/format.h>

#include <algorithm>

#include "quadrel_format_options.hpp"

QUADREL_STRICT_FP_BEGIN

template <>
struct fmt::formatter<duon::float128> {
    duon::_quadrel_format_options options;

    constexpr auto parse(fmt::format_parse_context &ctx) -> decltype(ctx.begin()) {
        const char *error = nullptr;
        auto end = duon::_quadrel_parse_format_options(ctx.begin(), ctx.end(), options, &error);
        if (error) throw fmt::format_error(error);
        options.hex_prefix = true;
        return end;
    }

    template <class FormatContext>
    auto format(const duon::float128 &x, FormatContext &ctx) const -> decltype(ctx.out()) {
        std::string text = duon::_quadrel_format_text(x, options);
        return std::copy(text.begin(), text.end(), ctx.out());
    }
};

QUADREL_STRICT_FP_END

#endif  // QUADREL_FMT_HPP
