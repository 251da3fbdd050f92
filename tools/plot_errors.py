"""Plots the error of exp, log, sin and atan against the argument, and of
log near 1, sin over the whole double range, sinh and tanh near 0 and the
real part of the complex tangent.

For each case, evaluates the installed module on a few thousand random
double-double arguments, computes the exact value with mpmath at 300 bits and
plots the error in units of 2^-106 (relative, or absolute for sin, whose
argument reduction leaves an absolute error). Writes docs/img/error_<case>.png
and prints a summary table, then a table of the errors of the four operations
and the square root.

Usage:  pip install ".[docs]" && python tools/plot_errors.py [samples]
"""
import random
import sys
from pathlib import Path
from typing import Callable

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import mpmath  # noqa: E402

import quadrel  # noqa: E402
from quadrel import Float128  # noqa: E402

mpmath.mp.prec = 300
UNIT = mpmath.mpf(2) ** -106
OUT = Path(__file__).resolve().parents[1] / "docs" / "img"


def parts(x: Float128) -> tuple[float, float]:
    """hi and lo of a finite Float128: the subtraction of hi is exact and 32
    digits identify one double."""
    hi = float(str(x))
    lo = float(str(x - Float128(hi)))
    return hi, lo


def exact_value(x: Float128) -> mpmath.mpf:
    hi, lo = parts(x)
    return mpmath.mpf(hi) + mpmath.mpf(lo)


def random_pair(d: float) -> Float128:
    # a full 106-bit argument near d: a random trailing part below half an ulp
    return Float128(d) + Float128(d * random.uniform(-1.0, 1.0) * 2.0**-54)


def signed_log_uniform(lo: float, hi: float) -> float:
    return random.choice([-1, 1]) * 10.0 ** random.uniform(lo, hi)


def tan_real(x: Float128) -> Float128:
    """The real part of tan(0.5 + x i), which follows 2 sin(1) e^(-2|x|)."""
    return quadrel.tan(quadrel.Complex128(Float128(0.5), x)).real()


def mp_tan_real(x: mpmath.mpf) -> mpmath.mpf:
    # sin 2a / (cos 2a + cosh 2x) for a = 0.5: no cancellation
    return mpmath.sin(1) / (mpmath.cos(1) + mpmath.cosh(2 * x))


# name, module function, mpmath function, argument sampler, x scale ("abslog":
# the distance to the origin on a log scale; "log10": log10 x on a linear
# axis, the error on a log scale), error kind, and the origin
CASES: list[tuple[str, Callable[[Float128], Float128], Callable[[mpmath.mpf], mpmath.mpf],
                  Callable[[], float], str, str, float]] = [
    ("exp", quadrel.exp, mpmath.exp, lambda: random.uniform(-40.0, 40.0), "linear", "relative", 0.0),
    ("log", quadrel.log, mpmath.log, lambda: 10.0 ** random.uniform(-6.0, 6.0), "log", "relative", 0.0),
    ("sin", quadrel.sin, mpmath.sin, lambda: random.uniform(-20.0, 20.0), "linear", "absolute", 0.0),
    ("atan", quadrel.atan, mpmath.atan, lambda: signed_log_uniform(-4.0, 4.0), "symlog", "relative", 0.0),
    ("log_near_1", quadrel.log, mpmath.log, lambda: 1.0 + signed_log_uniform(-20.0, -0.61), "abslog",
     "relative", 1.0),
    ("sin_large", quadrel.sin, mpmath.sin, lambda: 10.0 ** random.uniform(0.0, 300.0), "log10", "absolute", 0.0),
    ("sinh_near_0", quadrel.sinh, mpmath.sinh, lambda: signed_log_uniform(-20.0, 0.3), "abslog", "relative", 0.0),
    ("tanh_near_0", quadrel.tanh, mpmath.tanh, lambda: signed_log_uniform(-20.0, 0.3), "abslog", "relative", 0.0),
    ("complex_tan_real", tan_real, mp_tan_real, lambda: random.uniform(0.5, 300.0), "linear", "relative", 0.0),
]


def main() -> None:
    samples = int(sys.argv[1]) if len(sys.argv) > 1 else 3000
    random.seed(20261216)
    OUT.mkdir(parents=True, exist_ok=True)
    print("| case | arguments (|x - 1| for log near 1, |x| near 0) | error unit | max | mean | samples |")
    print("|---|---|---|---|---|---|")
    for name, f, ref, sample, scale, kind, origin in CASES:
        xs, errs = [], []
        for _ in range(samples):
            x = random_pair(sample())
            exact = ref(exact_value(x))
            err = abs(exact_value(f(x)) - exact)
            if kind == "relative":
                err /= abs(exact)
            offset = exact_value(x) - origin
            if scale == "abslog":
                offset = abs(offset)
            elif scale == "log10":
                offset = mpmath.log10(offset)
            xs.append(float(offset))
            errs.append(float(err / UNIT))
        fig, ax = plt.subplots(figsize=(7, 3.6), dpi=100)
        ax.plot(xs, errs, ".", markersize=2, alpha=0.6)
        if scale == "log10":
            # where the exact reduction takes over: 2^20 pi/2
            ax.axvline(mpmath.log10(2**20 * mpmath.pi / 2), color="gray", linewidth=0.8)
            ax.set_yscale("log")
            ax.set_xlabel("log10 x")
        else:
            ax.set_xscale("log" if scale == "abslog" else scale)
            ax.set_xlabel(("|x - 1|" if origin else "|x|") if scale == "abslog" else "x")
        ax.set_ylabel(f"{kind} error / 2^-106")
        ax.set_title(f"quadrel {name}(x): {kind} error against mpmath, {samples} random arguments")
        ax.grid(True, alpha=0.3)
        fig.tight_layout()
        fig.savefig(OUT / f"error_{name}.png")
        plt.close(fig)
        lo_x, hi_x = min(xs), max(xs)
        if scale == "log10":
            lo_x, hi_x = 10.0**lo_x, 10.0**hi_x
        print(f"| {name} | [{lo_x:.3g}, {hi_x:.3g}] | {kind} 2^-106 | {max(errs):.2f} | "
              f"{sum(errs) / len(errs):.2f} | {samples} |")


def random_operand() -> Float128:
    x = Float128(random.uniform(1.0, 2.0)) / Float128(random.uniform(1.0, 2.0))
    x = x * Float128(2.0 ** random.randint(-30, 30))
    return -x if random.random() < 0.5 else x


def arithmetic_table(samples: int) -> None:
    """Relative error of +, -, *, / and sqrt; for + and -, also the error
    relative to |a| + |b|, with half of the pairs nearly cancelling."""
    ops: list[tuple[str, Callable[[Float128, Float128], Float128],
                    Callable[[mpmath.mpf, mpmath.mpf], mpmath.mpf]]] = [
        ("a + b", lambda a, b: a + b, lambda a, b: a + b),
        ("a - b", lambda a, b: a - b, lambda a, b: a - b),
        ("a * b", lambda a, b: a * b, lambda a, b: a * b),
        ("a / b", lambda a, b: a / b, lambda a, b: a / b),
        ("sqrt(a)", lambda a, b: quadrel.sqrt(quadrel.abs(a)), lambda a, b: mpmath.sqrt(abs(a))),
    ]
    print()
    print("| operation | max relative error / 2^-106 | max error / (2^-106 (\\|a\\| + \\|b\\|)) | samples |")
    print("|---|---|---|---|")
    for name, f, ref in ops:
        worst_rel = worst_sum = mpmath.mpf(0)
        for i in range(samples):
            a, b = random_operand(), random_operand()
            if name in ("a + b", "a - b") and i % 2:
                # b close to -a (for +) or a (for -): cancellation of k bits
                near = a if name == "a - b" else -a
                b = near * (Float128(1.0) + Float128(random.uniform(-1, 1) * 2.0 ** -random.randint(1, 60)))
            ea, eb = exact_value(a), exact_value(b)
            exact = ref(ea, eb)
            if exact == 0:
                continue
            err = abs(exact_value(f(a, b)) - exact)
            worst_rel = max(worst_rel, err / abs(exact) / UNIT)
            worst_sum = max(worst_sum, err / (abs(ea) + abs(eb)) / UNIT)
        sum_cell = f"{float(worst_sum):.2f}" if name in ("a + b", "a - b") else "–"
        print(f"| {name} | {float(worst_rel):.3g} | {sum_cell} | {samples} |")


if __name__ == "__main__":
    main()
    arithmetic_table(int(sys.argv[1]) if len(sys.argv) > 1 else 3000)
