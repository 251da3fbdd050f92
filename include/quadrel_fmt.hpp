// quadrel: fmt::formatter<duon::float128>, for programs that use the fmt
// library (fmt 9 and later).  The format specification is double's
// (quadrel_format_spec.hpp): fmt::format("{:.40e}", x), "{:>20}", "{}"; as
// fmt does for double, %a prints its 0x.
#ifndef QUADREL_FMT_HPP
#define QUADREL_FMT_HPP

#include <fmt/format.h>

#include <algorithm>

#include "quadrel_format_spec.hpp"

template <>
struct fmt::formatter<duon::float128> {
    duon::_quadrel_format_spec spec;

    constexpr auto parse(fmt::format_parse_context &ctx) -> decltype(ctx.begin()) {
        const char *error = nullptr;
        auto end = duon::_quadrel_parse_format_spec(ctx.begin(), ctx.end(), spec, &error);
        if (error) throw fmt::format_error(error);
        spec.hex_prefix = true;
        return end;
    }

    template <class FormatContext>
    auto format(const duon::float128 &x, FormatContext &ctx) const -> decltype(ctx.out()) {
        std::string text = duon::_quadrel_format_text(x, spec);
        return std::copy(text.begin(), text.end(), ctx.out());
    }
};

#endif  // QUADREL_FMT_HPP
