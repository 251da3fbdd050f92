"""float128 arrays compute in float128 or raise: no ufunc, array function or
cast quietly hands them to a narrower floating type.

The walk covers every ufunc of the numpy namespace, read from numpy itself,
so that a NumPy release that adds one is walked too.  Each call is held to
the same call with float64 in place of float128: where float64 gives a float,
float128 must give float128 with the same value (to float64's accuracy; the
digits beyond are the business of each function's own tests), where float64
gives bool or an integer, float128 must give the same type; or the call
raises a TypeError that names float128."""

import itertools
import re
import warnings
from fractions import Fraction

import numpy as np
import pytest

import quadrel

Q = np.dtype(quadrel.float128)

# A message that names this library's dtype, not NumPy's long double (which
# NumPy also calls float128: dtype('float128'), Float128DType).
NAMES_FLOAT128 = re.compile(r"quadrel|dtype\[[Ff]loat128\]|dtype\([Ff]loat128\)")

UFUNCS = sorted({id(v): v for v in vars(np).values() if isinstance(v, np.ufunc)}.values(), key=lambda u: u.__name__)
PARTNERS = [np.float16, np.float32, np.float64, np.longdouble, np.int8, np.int64, np.uint64, np.bool_]
NARROWER = [np.float16, np.float32, np.float64, np.longdouble, np.int8, np.int16, np.int32, np.int64, np.uint8,
            np.uint64, np.bool_]


def values(dtype):
    # (3, 3) suits every ufunc of numpy, the gufuncs matmul, vecdot, matvec and
    # vecmat included; the values lie in every function's domain where there is
    # one for all of them, and are exact in every type
    if dtype == np.bool_:
        return np.array([[True, False, True], [False, True, True], [True, True, False]])
    if np.dtype(dtype).kind in "iu":
        return np.array([[1, 2, 3], [2, 1, 3], [3, 2, 1]], dtype=dtype)
    return np.array([[0.5, 0.75, 0.25], [0.625, 0.375, 0.875], [0.125, 0.5, 0.75]], dtype=dtype)


def call(f, *args):
    with warnings.catch_warnings(), np.errstate(all="ignore"):
        warnings.simplefilter("ignore")
        try:
            result = f(*args)
        except Exception as e:  # noqa: BLE001 - the exception is what is checked
            return e
    return result if isinstance(result, tuple) else (result,)


def check_float128_or_refusal(ours, reference, what):
    """ours and reference: the results (tuples) or the exceptions of one call
    with float128 and with float64 in its place."""
    if isinstance(ours, Exception):
        assert isinstance(ours, TypeError), f"{what}: {type(ours).__name__}: {ours}"
        # where float64 is refused too (ldexp of two floats), NumPy's own words do
        if not isinstance(reference, TypeError):
            assert NAMES_FLOAT128.search(str(ours)), f"{what}: the TypeError does not name float128: {ours}"
        return
    assert not isinstance(reference, Exception), f"{what}: float128 computes where float64 raises {reference!r}"
    assert len(ours) == len(reference), what
    for got, expected in zip(ours, reference):
        got, expected = np.asarray(got), np.asarray(expected)
        if expected.dtype.kind in "fc":
            assert got.dtype == Q, f"{what}: {got.dtype} where float64 gives {expected.dtype}"
            if what.startswith("spacing "):
                continue  # the gap to the next value is float128's own, not float64's
            got = got.astype(np.float64)
            np.testing.assert_allclose(got, expected.astype(np.float64), rtol=1e-13, atol=1e-300, err_msg=what)
        else:
            assert got.dtype == expected.dtype, f"{what}: {got.dtype} where float64 gives {expected.dtype}"
            np.testing.assert_array_equal(got, expected, err_msg=what)


def operand_patterns(nin):
    """(float128 positions, partner type) pairs: every operand float128, and
    each position float128 beside each partner type elsewhere."""
    yield tuple(range(nin)), None
    if nin > 1:
        for position in range(nin):
            for partner in PARTNERS:
                yield (position,), partner


@pytest.mark.parametrize("ufunc", UFUNCS, ids=lambda u: u.__name__)
def test_every_ufunc_gives_float128_or_a_type_error_naming_it(ufunc):
    for positions, partner in operand_patterns(ufunc.nin):
        ours = [values(Q) if i in positions else values(partner) for i in range(ufunc.nin)]
        reference = [values(np.float64) if i in positions else values(partner) for i in range(ufunc.nin)]
        what = f"{ufunc.__name__} float128 at {positions} beside {partner and partner.__name__}"
        check_float128_or_refusal(call(ufunc, *ours), call(ufunc, *reference), what)


ARRAY_FUNCTIONS = {
    "concatenate": lambda a, b: np.concatenate([a, b]),
    "stack": lambda a, b: np.stack([a, b]),
    "where": lambda a, b: np.where(values(np.bool_), a, b),
    "clip": lambda a, b: np.clip(a, b, b + 1),
    "vecdot": np.vecdot,
    "matvec": np.matvec,
    "vecmat": np.vecmat,
}


@pytest.mark.parametrize("name", ARRAY_FUNCTIONS)
@pytest.mark.parametrize("partner", [None, *PARTNERS], ids=lambda t: t and t.__name__)
def test_array_functions_give_float128_or_a_type_error_naming_it(name, partner):
    f = ARRAY_FUNCTIONS[name]
    for ours, reference in [
        ((values(Q), values(partner or Q)), (values(np.float64), values(partner or np.float64))),
        ((values(partner or Q), values(Q)), (values(partner or np.float64), values(np.float64))),
    ]:
        check_float128_or_refusal(call(f, *ours), call(f, *reference), f"{name} beside {partner}")


def test_casting_rules_keep_float128_from_narrower_types():
    for t in NARROWER:
        assert not np.can_cast(Q, t, "same_kind"), t
        assert np.can_cast(Q, t, "unsafe"), t
        assert np.can_cast(t, Q, "safe") == (t is not np.longdouble), t
    # NumPy's legacy rules make same-kind, same-size dtypes equivalent: none is
    for other in ("V16", np.longdouble, np.complex128, "S16", "U4"):
        assert not np.dtype(other) == Q and not np.can_cast(Q, other, "equiv")
    assert Q.kind == "V" and np.result_type(Q, np.float64) == Q and np.result_type(np.float16, Q) == Q
    with pytest.raises(TypeError, match=NAMES_FLOAT128):
        np.result_type(Q, np.longdouble)


def test_an_output_of_a_narrower_type_is_refused_not_rounded_into():
    a = values(Q)
    for out in (np.zeros((3, 3)), np.zeros((3, 3), np.float32), np.zeros((3, 3), np.longdouble)):
        with pytest.raises(TypeError, match=NAMES_FLOAT128):
            np.add(a, a, out=out)
    assert np.add(a, a, out=np.zeros((3, 3)), casting="unsafe").dtype == np.float64  # asked for explicitly


LINALG = {
    "solve": lambda m: np.linalg.solve(m, m[:, 0]),
    "inv": np.linalg.inv,
    "det": np.linalg.det,
    "slogdet": np.linalg.slogdet,
    "eig": np.linalg.eig,
    "eigh": np.linalg.eigh,
    "eigvals": np.linalg.eigvals,
    "svd": np.linalg.svd,
    "qr": np.linalg.qr,
    "cholesky": np.linalg.cholesky,
    "lstsq": lambda m: np.linalg.lstsq(m, m[:, 0]),
    "pinv": np.linalg.pinv,
    "matrix_rank": np.linalg.matrix_rank,
    "cond": np.linalg.cond,
    "norm-2": lambda m: np.linalg.norm(m, 2),
    "norm": np.linalg.norm,
    "vector_norm": lambda m: np.linalg.vector_norm(m[0]),
}


@pytest.mark.parametrize("name", LINALG)
def test_linalg_refuses_float128_rather_than_computing_in_float64(name):
    # a Hilbert matrix: float64 would lose about half its digits here
    n = 4
    m = np.array([[quadrel.Float128(1) / quadrel.Float128(i + j + 1) for j in range(n)] for i in range(n)], dtype=Q)
    result = call(LINALG[name], m)
    if isinstance(result, Exception):
        assert isinstance(result, (TypeError, np.linalg.LinAlgError)), repr(result)
        assert NAMES_FLOAT128.search(str(result)) or "float128" in str(result).lower(), repr(result)
        return
    if not issubclass(Q.type, np.inexact):
        # NumPy's linalg converts what it takes for no number with astype(float)
        pytest.xfail("np.linalg casts a dtype whose scalar type is no np.inexact to float64 explicitly")
    for part in result:
        assert np.asarray(part).dtype == Q, f"{name}: {np.asarray(part).dtype}"


def third_steps():
    """x_i = i/3 for i = 1..5 (1/3 and 2/3 inexact), and their exact values."""
    return np.arange(1, 6, dtype=Q) / quadrel.Float128(3), [Fraction(i, 3) for i in range(1, 6)]


def close(got, exact, rel=Fraction(1, 10**30)):
    got = np.asarray(got)
    assert got.dtype == Q, got.dtype
    values = [Fraction(*v.as_integer_ratio()) for v in got.reshape(-1)]
    assert all(abs(v - e) <= rel * abs(e) for v, e in zip(values, exact)), (values, exact)


def test_numpy_functions_compute_in_float128_or_refuse():
    x, exact = third_steps()
    close(np.cumprod(x), list(itertools.accumulate(exact, lambda a, b: a * b)))
    close(np.polyval(x[:3], x), [exact[0] * e * e + exact[1] * e + exact[2] for e in exact])
    close(np.clip(x, x[1:2], x[3:4]), [min(max(e, exact[1]), exact[3]) for e in exact])
    assert np.isclose(x, x + quadrel.Float128(1e-20)).all() and not np.isclose(x, x + 1e-3).any()
    assert np.allclose(x, x) and not np.allclose(x, x * 2)
    # NumPy's own steps, x * 100, rint, / 100, each in float128 (the exact
    # rounding: quadrel.around, tests/python/test_numpy_round_and_nan_to_num.py)
    close(np.round(x, 2), [Fraction(round(e * 100), 100) for e in exact])
    with pytest.raises(TypeError, match=NAMES_FLOAT128):
        np.interp(x, x, x)


# np.nan_to_num: tests/python/test_numpy_round_and_nan_to_num.py
@pytest.mark.parametrize("name", ["median", "ptp"])
def test_numpy_functions_needing_a_numpy_scalar_type(name):
    x, exact = third_steps()
    if not issubclass(Q.type, np.inexact):
        pytest.xfail("these need the dtype's scalar type to be a NumPy scalar")
    result = getattr(np, name)(x)
    expected = {"median": [exact[2]], "ptp": [exact[4] - exact[0]]}[name]
    close(result, expected)
