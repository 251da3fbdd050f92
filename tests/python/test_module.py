import quadrel


def test_module_docstring():
    assert quadrel.__doc__ == "quadrel: 128-bit double-double arithmetic module"
