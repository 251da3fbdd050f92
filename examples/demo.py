"""A short demonstration of quadrel."""
import quadrel

print(quadrel.__doc__)
